#include "platform/PrivateFolder.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// What runs ended outright left goes; a live run's folder, another user's, and anything
// that only has the name stay.
TEST(PrivateFolder, LeftRunFoldersGoAndNothingElse)
{
    const fs::path parent = TestSupport::ScratchFolder() / "output";
    fs::create_directories(parent / ".halvex-run-0000000000aa");
    std::ofstream(parent / ".halvex-run-0000000000aa/partial.exe") << "half a package";
    fs::create_directories(parent / "elsewhere");
    std::ofstream(parent / "elsewhere/precious") << "keep";
    fs::create_directory_symlink(parent / "elsewhere", parent / ".halvex-run-0000000000bb");
    std::ofstream(parent / ".halvex-run-0000000000cc") << "a file";
    std::set<std::string> kept = {"elsewhere", ".halvex-run-0000000000bb", ".halvex-run-0000000000cc"};
    if (::geteuid() == 0) {
        fs::create_directories(parent / ".halvex-run-0000000000dd/theirs");
        for (const char* path : {".halvex-run-0000000000dd", ".halvex-run-0000000000dd/theirs"})
            ASSERT_EQ(::chown((parent / path).c_str(), 65534, 65534), 0);
        kept.insert(".halvex-run-0000000000dd");
    }
    const Platform::PrivateFolder live(parent.wstring());
    ASSERT_EQ(live.Error(), 0);
    kept.insert(fs::path(live.Name()).filename().string());

    EXPECT_EQ(Platform::RemoveLeftRunFolders(parent.wstring()),
              std::vector<std::string>{(parent / ".halvex-run-0000000000aa").string()});
    EXPECT_EQ(Names(parent), kept);
    EXPECT_EQ(Names(parent / "elsewhere"), std::set<std::string>{"precious"});
}

}  // namespace
