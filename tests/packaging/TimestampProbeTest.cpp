// The time-stamp server, asked before any work: one that stamps passes; one that cannot be
// reached, or that takes the request and never answers, is named within the bound.
#include "packaging/TimestampProbe.h"

#include <optional>

#include "packaging/PackagingTestSupport.h"
#include "platform/TextConversion.h"
#include "support/SigningFixture.h"

namespace {

using namespace PackagingTest;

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
    for (const std::wstring& url : {unreachable, Platform::WidenHostText(silent.Url())}) {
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
