#include "platform/FileAccess.h"

#include <filesystem>
#include <fstream>

#include <cerrno>

#include <gtest/gtest.h>

#include "support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

TEST(FileAccess, AnswersTheSystemsReasonForEachPath)
{
    const fs::path folder = TestSupport::ScratchFolder() / "access";
    fs::create_directories(folder / "folder");
    std::ofstream(folder / "file.txt") << "text";
    const struct {
        fs::path path;
        Platform::Access access;
        int error;
    } cases[] = {
        {folder / "file.txt", Platform::Access::Read, 0},
        {folder / "folder", Platform::Access::WriteEntries, 0},
        {folder / "missing.txt", Platform::Access::Read, ENOENT},
        {folder / "missing", Platform::Access::WriteEntries, ENOENT},
        {folder / "file.txt" / "below", Platform::Access::Read, ENOTDIR},
        {fs::path(), Platform::Access::Read, ENOENT},
    };
    for (const auto& each : cases)
        EXPECT_EQ(Platform::AccessError(each.path.wstring(), each.access), each.error) << each.path;
}

}  // namespace
