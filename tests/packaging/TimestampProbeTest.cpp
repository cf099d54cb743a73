// The time-stamp server, asked before any work: one that stamps passes; one that cannot be
// reached, or that takes the request and never answers, is named within the bound.
#include "packaging/TimestampProbe.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

#include "packaging/PackagingTestSupport.h"
#include "platform/TextConversion.h"
#include "support/SigningFixture.h"

namespace {

using namespace PackagingTest;

// A server on the loopback interface that takes connections and never says a word.
class SilentServer {
public:
    SilentServer()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(socket, reinterpret_cast<sockaddr*>(&address), size);
        ::listen(socket, 4);
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size);
        url = L"http://127.0.0.1:" + std::to_wstring(ntohs(address.sin_port)) + L"/tsa";
    }
    ~SilentServer() { ::close(socket); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    std::wstring url;
};

TEST(TimestampProbe, AServerThatStampsPasses)
{
    const SigningFixture fixture(ScratchFolder() / "keys");
    const TimeStampAuthority authority(fixture);
    const auto problem = ProbeTimestampServer(Platform::WidenHostText(authority.Url()), std::chrono::seconds(30));
    EXPECT_FALSE(problem) << Platform::NarrowHostText(problem->sentence);
}

TEST(TimestampProbe, AServerThatDoesNotAnswerIsNamed)
{
    const SilentServer silent;
    const std::wstring unreachable = Platform::WidenHostText(UnreachableUrl());
    for (const std::wstring& url : {unreachable, silent.url}) {
        SCOPED_TRACE(Platform::NarrowHostText(url));
        const auto problem = ProbeTimestampServer(url, std::chrono::seconds(2));
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->subject, PreflightSubject::TimestampServer);
        EXPECT_TRUE(
            problem->sentence.starts_with(L"The time-stamp server " + url + L" did not answer within 2 seconds: "))
            << Platform::NarrowHostText(problem->sentence);
    }
}

}  // namespace
