#include "intunewin/IntuneWinWriter.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "intunewin/ContentDescription.h"
#include "support/ChildRun.h"
#include "support/Files.h"
#include "support/TestFolder.h"

namespace {

namespace fs = std::filesystem;
using TestSupport::ReadBytes;
using TestSupport::ScratchFolder;
using TestSupport::Tree;
using TestSupport::WriteBytes;

std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(generator());
    return bytes;
}

IntuneWin::WriteOutcome Write(const fs::path& setup, const std::string& name, const fs::path& target)
{
    return IntuneWin::WriteContent(setup.string(), name, target.string(), [](auto, auto) { return true; });
}

std::string DescriptionOf(const fs::path& content)
{
    return TestSupport::RunChild("/usr/bin/unzip", {"-p", content.string(), std::string(IntuneWin::kDescriptionEntry)})
        .out;
}

// The content checked by unzip, python3 and openssl alone, for setup files whose sizes
// and names matter: none, exactly one cipher block (a whole block of padding), more than
// one of the writer's pieces and not a block's multiple, and names XML and ZIP must carry
// as they are.
TEST(IntuneWinWriter, ContentPassesTheIndependentCheck)
{
    const struct {
        std::size_t size;
        std::string name;
    } cases[] = {
        {0, "Empty.exe"},
        {16, "VeskorEndpoint.exe"},
        {(std::size_t{3} << 20) + 5, "Setup & <Co> \"x\" 'y'.exe"},
        {1000, "Überspiel.exe"},
    };
    for (const auto& [size, name] : cases) {
        SCOPED_TRACE(name);
        const fs::path folder = ScratchFolder() / std::to_string(size);
        const fs::path setup = folder / "setup.bin";
        WriteBytes(setup, RandomBytes(size, static_cast<unsigned>(size)));
        const fs::path target = folder / "VeskorEndpoint.intunewin";

        const auto outcome = Write(setup, name, target);
        ASSERT_TRUE(outcome) << outcome.reason;
        EXPECT_EQ(Tree(folder), (std::set<std::string>{"setup.bin", "VeskorEndpoint.intunewin"}));
        struct stat status{};
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600U) << "the file holds the keys";

        const auto check = TestSupport::RunChild(HALVEX_CHECK_INTUNEWIN, {target.string(), setup.string()});
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
        EXPECT_NE(check.out.find("\nin order\n"), std::string::npos) << check.out;
    }
}

TEST(IntuneWinWriter, EachWriteHasFreshKeysAndIv)
{
    const fs::path setup = ScratchFolder() / "VeskorEndpoint.exe";
    WriteBytes(setup, RandomBytes(4096, 1));
    ASSERT_TRUE(Write(setup, "VeskorEndpoint.exe", ScratchFolder() / "one.intunewin"));
    ASSERT_TRUE(Write(setup, "VeskorEndpoint.exe", ScratchFolder() / "two.intunewin"));

    auto one = IntuneWin::ReadDescriptionXml(DescriptionOf(ScratchFolder() / "one.intunewin"));
    auto two = IntuneWin::ReadDescriptionXml(DescriptionOf(ScratchFolder() / "two.intunewin"));
    ASSERT_TRUE(std::holds_alternative<IntuneWin::ContentDescription>(one));
    ASSERT_TRUE(std::holds_alternative<IntuneWin::ContentDescription>(two));
    const auto& first = std::get<IntuneWin::ContentDescription>(one);
    const auto& second = std::get<IntuneWin::ContentDescription>(two);
    EXPECT_NE(first.encryptionKey, second.encryptionKey);
    EXPECT_NE(first.macKey, second.macKey);
    EXPECT_NE(first.iv, second.iv);
    EXPECT_NE(first.encryptionKey, first.macKey);
    EXPECT_EQ(first.fileDigest, second.fileDigest) << "the same setup file makes the same inner ZIP";
}

// A write that cannot be done says why, with the errno a caller can act on, and leaves the
// folder as it found it: a file already at the target keeps its bytes.
TEST(IntuneWinWriter, RefusalsLeaveTheFolderAsItWas)
{
    const fs::path setup = ScratchFolder() / "VeskorEndpoint.exe";
    WriteBytes(setup, RandomBytes(1024, 2));
    const fs::path taken = ScratchFolder() / "taken.intunewin";
    WriteBytes(taken, "someone's file");
    fs::create_symlink(ScratchFolder() / "elsewhere", ScratchFolder() / "link.intunewin");
    fs::create_directory(ScratchFolder() / "folder.exe");

    const struct {
        const char* what;
        fs::path setup;
        std::string name;
        fs::path target;
        int error;
        std::string said;
    } cases[] = {
        {"target exists", setup, "VeskorEndpoint.exe", taken, EEXIST, "taken.intunewin"},
        {"target is a link", setup, "VeskorEndpoint.exe", ScratchFolder() / "link.intunewin", EEXIST, "link"},
        {"target's folder missing", setup, "VeskorEndpoint.exe", ScratchFolder() / "no" / "x.intunewin", ENOENT,
         "x.intunewin"},
        {"setup missing", ScratchFolder() / "missing.exe", "VeskorEndpoint.exe", ScratchFolder() / "a.intunewin",
         ENOENT, "missing.exe"},
        {"setup is a folder", ScratchFolder() / "folder.exe", "VeskorEndpoint.exe", ScratchFolder() / "b.intunewin",
         EISDIR, "folder.exe"},
        {"name is a path", setup, "../VeskorEndpoint.exe", ScratchFolder() / "c.intunewin", EINVAL, "path"},
        {"name is a Windows path", setup, "sub\\VeskorEndpoint.exe", ScratchFolder() / "d.intunewin", EINVAL, "path"},
        {"name is empty", setup, "", ScratchFolder() / "e.intunewin", EINVAL, "empty"},
        {"name has a line end", setup, "Veskor\nEndpoint.exe", ScratchFolder() / "f.intunewin", EINVAL, "control"},
    };
    const auto before = Tree(ScratchFolder());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto outcome = Write(c.setup, c.name, c.target);
        EXPECT_FALSE(outcome);
        EXPECT_EQ(outcome.error, c.error) << outcome.reason;
        EXPECT_NE(outcome.reason.find(c.said), std::string::npos) << outcome.reason;
        EXPECT_EQ(outcome.reason.find('\n'), std::string::npos) << "one line for the log";
        EXPECT_EQ(Tree(ScratchFolder()), before);
    }
    EXPECT_EQ(ReadBytes(taken), "someone's file");
}

// keepGoing sees the bytes done grow towards the total over all three passes, and its
// false at any point stops the write with nothing left behind.
TEST(IntuneWinWriter, StopAnywhereLeavesNothing)
{
    const fs::path folder = ScratchFolder() / "out";
    const fs::path setup = ScratchFolder() / "VeskorEndpoint.exe";
    const std::size_t size = std::size_t{6} << 20;
    WriteBytes(setup, RandomBytes(size, 3));
    fs::create_directory(folder);
    const fs::path target = folder / "VeskorEndpoint.intunewin";

    std::vector<std::uint64_t> seen;
    std::uint64_t seenTotal = 0;
    ASSERT_TRUE(IntuneWin::WriteContent(setup.string(), "VeskorEndpoint.exe", target.string(),
                                        [&](std::uint64_t done, std::uint64_t total) {
                                            seen.push_back(done);
                                            seenTotal = total;
                                            return true;
                                        }));
    EXPECT_EQ(seenTotal, 3 * size);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    ASSERT_FALSE(seen.empty());
    EXPECT_GE(seen.back(), seenTotal * 9 / 10);
    fs::remove(target);

    // Stops in the first zipping, in the encryption and in the second zipping.
    for (const double at : {0.0, 0.2, 0.5, 0.9}) {
        SCOPED_TRACE(at);
        bool stopped = false;
        const auto outcome = IntuneWin::WriteContent(
            setup.string(), "VeskorEndpoint.exe", target.string(), [&](std::uint64_t done, std::uint64_t total) {
                stopped = static_cast<double>(done) >= at * static_cast<double>(total);
                return !stopped;
            });
        EXPECT_TRUE(stopped);
        EXPECT_EQ(outcome.error, ECANCELED) << outcome.reason;
        EXPECT_NE(outcome.reason.find("stopped"), std::string::npos) << outcome.reason;
        EXPECT_TRUE(Tree(folder).empty());
    }
}

}  // namespace
