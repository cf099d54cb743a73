#include "platform/WorkFolder.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <regex>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

// A lock on `file`, in its folder opened as a caller opens it.
std::unique_ptr<Platform::RunLock> LockAt(const fs::path& file,
                                          Platform::RunLock::File use = Platform::RunLock::File::Keep)
{
    const Platform::FileDescriptor folder(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return std::make_unique<Platform::RunLock>(folder, file.filename().string(), 0600, use);
}

class WorkFolder : public testing::Test {
protected:
    void SetUp() override
    {
        base = TestSupport::ScratchFolder() / "base";
        fs::create_directories(base);
    }
    fs::path base;
};

// The work folder is the user's own folder at the designed name when it can be, the one
// named after the user when something else sits there, and never what was planted.
TEST_F(WorkFolder, ClaimTakesTheUsersOwnFolderAndPassesOverWhatIsNot)
{
    const std::string own = Platform::WorkFolderNames("Halvex").back();
    ASSERT_EQ(Platform::WorkFolderNames("Halvex").front(), "Halvex");
    ASSERT_NE(own, "Halvex");
    struct Case {
        const char* name;
        std::function<void()> plant;
        // The name held; empty when none is.
        std::string held;
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"nothing", [] {}, "Halvex"},
        {"an earlier run's folder, left open to others",
         [&] {
             fs::create_directories(base / "Halvex/NORDAVIN");
             fs::permissions(base / "Halvex", fs::perms::all);
         },
         "Halvex"},
        {"a link to another folder",
         [&] {
             fs::create_directories(base / "elsewhere");
             std::ofstream(base / "elsewhere/precious") << "keep";
             fs::create_directory_symlink(base / "elsewhere", base / "Halvex");
         },
         own},
        {"a dangling link", [&] { fs::create_symlink(base / "nowhere", base / "Halvex"); }, own},
        {"a file", [&] { std::ofstream(base / "Halvex") << "x"; }, own},
        {"another user's folder",
         [&] {
             fs::create_directory(base / "Halvex");
             ASSERT_EQ(::chown((base / "Halvex").c_str(), 65534, 65534), 0);
         },
         own, true},
        {"a link and a file at both names",
         [&] {
             fs::create_symlink(base / "nowhere", base / "Halvex");
             std::ofstream(base / own) << "x";
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        c.plant();
        {
            const Platform::WorkFolderClaim claim(base.string(), "Halvex");
            if (c.held.empty()) {
                EXPECT_EQ(claim.GetState(), Platform::WorkFolderClaim::State::Unusable);
                EXPECT_NE(claim.Reason().find((base / own).string() + ": "), std::string::npos) << claim.Reason();
                EXPECT_EQ(claim.PassedOver().size(), 2u);
            } else {
                ASSERT_EQ(claim.GetState(), Platform::WorkFolderClaim::State::Held) << claim.Reason();
                EXPECT_EQ(claim.Path(), (base / c.held).string());
                EXPECT_EQ(fs::symlink_status(base / c.held).permissions() & fs::perms::all, fs::perms::owner_all);
                EXPECT_EQ(claim.PassedOver().size(), c.held == "Halvex" ? 0u : 1u);
                for (const std::string& passed : claim.PassedOver())
                    EXPECT_EQ(passed.rfind((base / "Halvex").string() + ": ", 0), 0u) << passed;
            }
            EXPECT_TRUE(claim.CreatedFolders().empty());
        }
        EXPECT_FALSE(fs::exists(base / "nowhere"));
        if (fs::exists(base / "elsewhere")) {
            EXPECT_EQ(fs::directory_iterator(base / "elsewhere")->path().filename(), "precious");
        }
        fs::remove_all(base);
        fs::create_directories(base);
    }
}

// Two runs of one user that would share the work folder: the second is kept out at once and
// told who holds it, whatever else differs between them, and may have it once the first ends.
TEST_F(WorkFolder, ClaimedFolderKeepsOutASecondRunAndNamesTheHolder)
{
    {
        const Platform::WorkFolderClaim first(base.string(), "Halvex");
        ASSERT_EQ(first.GetState(), Platform::WorkFolderClaim::State::Held);
        const Platform::WorkFolderClaim second(base.string(), "Halvex");
        EXPECT_EQ(second.GetState(), Platform::WorkFolderClaim::State::Busy);
        EXPECT_EQ(second.Path(), (base / "Halvex").string());
        EXPECT_EQ(second.Holder(), "process " + std::to_string(::getpid()));
    }
    const Platform::WorkFolderClaim again(base.string(), "Halvex");
    EXPECT_EQ(again.GetState(), Platform::WorkFolderClaim::State::Held);
}

// A missing temporary folder is made for the user, and said, so the run can remove it; one
// others may write to without the sticky bit is refused.
TEST_F(WorkFolder, ClaimMakesAMissingBaseAndRefusesAnOpenOne)
{
    {
        const Platform::WorkFolderClaim claim((base / "a/b").string(), "Halvex");
        ASSERT_EQ(claim.GetState(), Platform::WorkFolderClaim::State::Held) << claim.Reason();
        EXPECT_EQ(claim.CreatedFolders(), (std::vector<std::string>{(base / "a").string(), (base / "a/b").string()}));
        EXPECT_EQ(fs::status(base / "a").permissions() & fs::perms::all, fs::perms::owner_all);
    }
    fs::create_directory(base / "open");
    fs::permissions(base / "open", fs::perms::all);
    const Platform::WorkFolderClaim claim((base / "open").string(), "Halvex");
    EXPECT_EQ(claim.GetState(), Platform::WorkFolderClaim::State::Unusable);
    EXPECT_EQ(claim.Reason(), (base / "open").string() + ": others may write to it (mode 0777)");
    EXPECT_FALSE(fs::exists(base / "open/Halvex"));
}

// The output folder's lock is a file of the user's own that goes with the run; anyone who
// can read the folder may lock the folder itself, which keeps no run out, and nothing that
// another user or a link put at the lock's name is used or followed.
TEST_F(WorkFolder, OutputFolderLockIsTheUsersOwnFile)
{
    const fs::path lockFile = base / (".halvex-" + std::to_string(::geteuid()) + ".lock");
    {
        // What any reader of the folder can do.
        const int reader = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_EQ(::flock(reader, LOCK_EX | LOCK_NB), 0);
        const Platform::FolderLock first(base.wstring());
        ASSERT_EQ(first.GetState(), Platform::FolderLock::State::Held) << first.Reason();
        ::close(reader);
        EXPECT_EQ(first.LockPath(), lockFile.string());
        EXPECT_EQ(fs::symlink_status(lockFile).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        const Platform::FolderLock second(base.wstring());
        EXPECT_EQ(second.GetState(), Platform::FolderLock::State::Busy);
        EXPECT_EQ(second.Holder().rfind("process " + std::to_string(::getpid()) + " since ", 0), 0u) << second.Holder();
    }
    EXPECT_TRUE(fs::is_empty(base)) << "the lock file goes with the run";

    struct Case {
        const char* name;
        std::function<void()> plant;
        bool needsRoot;
    };
    const Case cases[] = {
        {"a link", [&] { fs::create_symlink(base / "nowhere", lockFile); }, false},
        {"a folder", [&] { fs::create_directory(lockFile); }, false},
        {"a file others may write to",
         [&] {
             std::ofstream(lockFile) << "";
             fs::permissions(lockFile, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_write);
         },
         false},
        {"another user's file",
         [&] {
             std::ofstream(lockFile) << "";
             ASSERT_EQ(::chown(lockFile.c_str(), 65534, 65534), 0);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        c.plant();
        {
            const Platform::FolderLock lock(base.wstring());
            EXPECT_EQ(lock.GetState(), Platform::FolderLock::State::Foreign);
            EXPECT_FALSE(lock.Reason().empty());
        }
        EXPECT_FALSE(fs::exists(base / "nowhere"));
        EXPECT_TRUE(fs::exists(fs::symlink_status(lockFile))) << "left as it was";
        fs::remove_all(base);
        fs::create_directories(base);
    }
    const Platform::FolderLock missing((base / "missing").wstring());
    EXPECT_EQ(missing.GetState(), Platform::FolderLock::State::Unusable);
    EXPECT_EQ(missing.Error(), ENOENT);
}

TEST_F(WorkFolder, SecondRunLockIsBusyUntilTheFirstEnds)
{
    const fs::path lockFile = base / "Halvex.lock";
    {
        const auto first = LockAt(lockFile);
        EXPECT_EQ(first->GetState(), Platform::RunLock::State::Held);
        const auto second = LockAt(lockFile);
        EXPECT_EQ(second->GetState(), Platform::RunLock::State::Busy);
    }
    const auto again = LockAt(lockFile);
    EXPECT_EQ(again->GetState(), Platform::RunLock::State::Held);
}

TEST_F(WorkFolder, LockFileGoesWithTheRunThatMadeItOnlyWhenAsked)
{
    const fs::path lockFile = base / "Halvex.lock";
    {
        const auto first = LockAt(lockFile, Platform::RunLock::File::OnlyALock);
        ASSERT_EQ(first->GetState(), Platform::RunLock::State::Held);
        const auto second = LockAt(lockFile, Platform::RunLock::File::OnlyALock);
        EXPECT_EQ(second->GetState(), Platform::RunLock::State::Busy);
    }
    EXPECT_FALSE(fs::exists(base / "Halvex.lock"))
        << "the busy run leaves the holder's file alone; the holder removes it";
    {
        const auto kept = LockAt(lockFile);
        EXPECT_EQ(kept->GetState(), Platform::RunLock::State::Held);
    }
    EXPECT_TRUE(fs::exists(base / "Halvex.lock"));
}

// Runs that remove their lock file as they end must still exclude each other: four
// processes take and release the lock as fast as they can, and never two hold it at once.
TEST_F(WorkFolder, RemovedLockFilesStillExcludeConcurrentRuns)
{
    const fs::path lockFile = base / "Halvex.lock";
    struct Shared {
        std::atomic<int> holders{0};
        std::atomic<int> overlaps{0};
        std::atomic<int> held{0};
    };
    void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* shared = new (memory) Shared;
    std::vector<pid_t> children;
    for (int child = 0; child < 4; ++child) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (int turn = 0; turn < 2000; ++turn) {
                const auto lock = LockAt(lockFile, Platform::RunLock::File::OnlyALock);
                if (lock->GetState() != Platform::RunLock::State::Held)
                    continue;
                if (shared->holders.fetch_add(1) != 0)
                    shared->overlaps.fetch_add(1);
                shared->held.fetch_add(1);
                ::sched_yield();
                shared->holders.fetch_sub(1);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(shared->overlaps.load(), 0);
    EXPECT_GT(shared->held.load(), 0);
    EXPECT_FALSE(fs::exists(base / "Halvex.lock"));
    ::munmap(memory, sizeof(Shared));
}

// A lock that is only a lock names its holder to a run it keeps out, and is not used where
// anyone else could have made it or could change it.
TEST_F(WorkFolder, LockOnlyFileNamesItsHolderAndIsRefusedWhereOthersReach)
{
    const fs::path folder = base / "locks";
    const fs::path lockFile = folder / "Halvex.lock";
    fs::create_directories(folder);
    {
        const auto first = LockAt(lockFile, Platform::RunLock::File::OnlyALock);
        ASSERT_EQ(first->GetState(), Platform::RunLock::State::Held);
        const auto second = LockAt(lockFile, Platform::RunLock::File::OnlyALock);
        EXPECT_EQ(second->GetState(), Platform::RunLock::State::Busy);
        EXPECT_TRUE(std::regex_match(second->Holder(),
                                     std::regex("process " + std::to_string(::getpid()) +
                                                " since [0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}")))
            << second->Holder();
    }
    fs::remove_all(folder);

    struct Case {
        const char* name;
        std::function<void()> spoil;
        bool needsRoot;
    };
    const Case cases[] = {
        {"a lock file others may write to",
         [&] {
             fs::create_directory(folder);
             std::ofstream(folder / "Halvex.lock") << "";
             fs::permissions(folder / "Halvex.lock",
                             fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_write);
         },
         false},
        {"a lock file that is a folder", [&] { fs::create_directories(folder / "Halvex.lock"); }, false},
        {"a lock file that is a link",
         [&] {
             fs::create_directory(folder);
             fs::create_symlink(base / "nowhere", folder / "Halvex.lock");
         },
         false},
        {"a lock file of another user",
         [&] {
             fs::create_directory(folder);
             std::ofstream(folder / "Halvex.lock") << "";
             ASSERT_EQ(::chown((folder / "Halvex.lock").c_str(), 65534, 65534), 0);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        fs::create_directories(folder);
        c.spoil();
        const auto lock = LockAt(lockFile, Platform::RunLock::File::OnlyALock);
        EXPECT_EQ(lock->GetState(), Platform::RunLock::State::Unusable);
        EXPECT_EQ(lock->Error(), EPERM);
        EXPECT_FALSE(fs::exists(base / "nowhere"));
        fs::remove_all(folder);
        fs::remove_all(base / "elsewhere");
    }
}

TEST_F(WorkFolder, LinkedLockFileIsNotFollowed)
{
    fs::create_symlink(base / "elsewhere", base / "Halvex.lock");
    const auto lock = LockAt(base / "Halvex.lock");
    EXPECT_EQ(lock->GetState(), Platform::RunLock::State::Unusable);
    EXPECT_FALSE(fs::exists(base / "elsewhere"));
}

}  // namespace
