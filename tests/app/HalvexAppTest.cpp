// Whole runs of the program, as an administrator or a script starts it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "support/ChildRun.h"
#include "support/CidBuilder.h"
#include "support/LogLines.h"
#include "support/TestFolder.h"

namespace fs = boost::filesystem;

namespace {

using namespace TestSupport;
using Lines = std::vector<std::string>;

class HalvexApp : public testing::Test {
protected:
    void SetUp() override
    {
        root = fs::path(ScratchFolder().string()) / "runs";
        programData = root / "programdata";
        fs::create_directories(programData);
        cid = CidBuilder((root / "cid" / "NORDAVIN").string()).File("setup.exe", "setup stand-in\n").Path().string();
        out = root / "out";
        fs::create_directories(out);
    }

    // Runs the program without any display; `environment` adds or (with nothing) removes
    // variables. asNobody drops root's rights first, so permissions bite.
    ChildResult Run(const std::vector<std::string>& arguments,
                    const std::map<std::string, std::optional<std::string>>& environment = {},
                    ChildOutput output = ChildOutput::Captured, bool asNobody = false)
    {
        ChildOptions options;
        options.environment = {
            {"ProgramData", programData.string()}, {"DISPLAY", {}}, {"WAYLAND_DISPLAY", {}}, {"QT_QPA_PLATFORM", {}}};
        for (const auto& [name, value] : environment)
            options.environment[name] = value;
        options.output = output;
        options.asNobody = asNobody;
        return RunChild(asNobody ? NobodysProgram() : std::string(HALVEX_PROGRAM), arguments, options);
    }

    // An unprivileged run may not enter the checkout (a home folder of mode 700): it runs a
    // copy of the program from the test's own folder, beside a program folder of its own.
    std::string NobodysProgram() const
    {
        const fs::path program = root / "program" / "halvex";
        if (!fs::exists(program)) {
            MakeProgramFolder(std::filesystem::path(root.string()));
            fs::copy_file(HALVEX_PROGRAM, program);
        }
        return program.string();
    }

    std::string LogFile() const { return (programData / "Veskor/Zastrel/Log/log.txt").string(); }

    std::string Notice(const std::string& logFile) const
    {
        return "Veskor Zastrel: Package generation failed. See \"" + logFile + "\" for details.\n";
    }

    // Lets an unprivileged run reach the test's folders; the application-data folder is
    // shared as /tmp is, sticky, so that no user can replace another's folders in it.
    void OpenToEveryone()
    {
        for (fs::path folder = root; folder != fs::path(ScratchFolder().string()).parent_path();
             folder = folder.parent_path())
            fs::permissions(folder, fs::add_perms | fs::others_read | fs::others_exe);
        fs::permissions(programData, fs::all_all | fs::sticky_bit);
    }

    fs::path root;
    fs::path programData;
    fs::path cid;
    fs::path out;
};

TEST_F(HalvexApp, MissingParametersGiveTheNoticeTheLogAndCode82)
{
    const Lines expected = {
        "About to process argument list... ",
        "Command line interface mode set ",
        "Source path:    does not exist ",
        "Destination path:    is zero length ",
        "Source folder cannot be blank. Enter a software distribution location and try again. ",
        "Output package cannot be blank. Enter a folder path and try again. ",
    };
    for (int run = 0; run < 2; ++run) {
        const ChildResult result = Run({"-cli"});
        EXPECT_EQ(result.exitCode, 82);
        EXPECT_EQ(result.out, "");
        // The notice, then why, from the log.
        EXPECT_EQ(result.err, Notice(LogFile()) +
                                  "halvex: Source folder cannot be blank. Enter a software distribution location and "
                                  "try again.\n"
                                  "halvex: Output package cannot be blank. Enter a folder path and try again.\n");
        EXPECT_EQ(LogLines::All(LogFile()), expected) << "run " << run + 1 << " starts an empty log";
    }
}

TEST_F(HalvexApp, RunsThatEndInTheNotice)
{
    std::ofstream((root / "afile").string()) << "x";
    struct Case {
        std::vector<std::string> arguments;
        std::string lastLine;
        // What follows the notice on standard error: why, with -cli.
        std::string reason;
    };
    const std::string notAFolder =
        "halvex: Error: boost::filesystem::directory_iterator::construct: Not a directory: \"" +
        (root / "afile").string() + "\"\n";
    const std::vector<Case> cases = {
        // The construction checks run in both modes: a source that is a file ends the run even without -cli.
        {{"-cidpath", (root / "afile").string()}, "Error: ", ""},
        {{"-cli", "-cidpath", (root / "afile").string()}, "Error: ", notAFolder},
        {{"-opwd", "not$base64", "-cli"}, "Option \xE2\x80\x93opwd is not a valid password. ", ""},
        {{"-cli", "-opwd", "Bw"},
         "Option \xE2\x80\x93opwd is not a valid password. ",
         "halvex: Option \xE2\x80\x93opwd is not a valid password.\n"},
        {{"-cli", "-cidpath", cid.string(), "-sfxpath", out.string(), "-patch", "ftp://kett"},
         "Management server URL \"ftp://kett\" is not in the correct format. Enter an HTTP location and try again. ",
         "halvex: URL:  ftp://kett  is invalid\nhalvex: Management server URL \"ftp://kett\" is not in the correct "
         "format. Enter an HTTP location and try again.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
        const ChildResult result = Run(c.arguments);
        EXPECT_EQ(result.exitCode, 82);
        EXPECT_EQ(result.out, "");
        const Lines lines = LogLines::All(LogFile());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().substr(0, c.lastLine.size()), c.lastLine);
        EXPECT_EQ(result.err, Notice(LogFile()) + c.reason);
    }
}

TEST_F(HalvexApp, ArgumentsKeepBlanksQuotesAndNonAscii)
{
    const fs::path spaced = CidBuilder((root / "my cid \xC3\xA4\xE4\xB8\xAD").string()).Path().string();
    const ChildResult result =
        Run({"-cli", "-cidpath", spaced.string(), "-sfxpath", out.string(), "/note", "say\"hi\"", "-g", ""});
    EXPECT_EQ(result.err.find("Package generation failed. See"), std::string::npos) << result.err;
    const Lines lines = LogLines::All(LogFile());
    const Lines expected = {
        "Package source path set to:  " + spaced.string() + " ",
        "Unknown argument  /note  found. Using it anyway ",
        "Found parameter:  say\"hi\" ",
        "Found parameter:   ",
        "Source path:  " + spaced.string() + "  is OK ",
    };
    for (const std::string& line : expected)
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

TEST_F(HalvexApp, ClosedOrBrokenStandardOutputNeverHurtsTheRunOrTheLog)
{
    for (const ChildOutput output : {ChildOutput::Closed, ChildOutput::BrokenPipe}) {
        const ChildResult result = Run({"-cli", "-cidpath", cid.string(), "-sfxpath", out.string()}, {}, output);
        EXPECT_EQ(result.signal, 0);
        EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 82) << result.exitCode;
        const Lines lines = LogLines::All(LogFile());
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.front(), "About to process argument list... ");
    }
}

// A run that can write no log says why on standard error, and its notice names no log file
// that is not there.
TEST_F(HalvexApp, WithoutALogTheRunGoesOnAndSaysWhyInsteadOfNamingALog)
{
    std::ofstream((root / "notafolder").string()) << "x";
    const std::string why = (root / "notafolder").string() + ": it, or a folder on its way, is not a folder";
    const ChildResult result = Run({"-cli"}, {{"ProgramData", (root / "notafolder").string()}});
    EXPECT_EQ(result.exitCode, 82);
    EXPECT_NE(result.err.find("halvex: no log is written: " + why + "\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Veskor Zastrel: Package generation failed. No log was written: " + why + ".\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("log.txt"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("halvex: Source folder cannot be blank."), std::string::npos)
        << "the reason reaches the terminal even without a log";
}

TEST_F(HalvexApp, UnprivilegedRunsMeetUnreadableAndUnwritableFolders)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "drops root's rights to make permissions bite";
    OpenToEveryone();
    fs::permissions(cid, fs::no_perms);
    const ChildResult unreadable =
        Run({"-cli", "-cidpath", cid.string(), "-sfxpath", out.string()}, {}, ChildOutput::Captured, true);
    EXPECT_EQ(unreadable.exitCode, 82);
    const Lines lines = LogLines::All(LogFile());
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("Permission denied"), std::string::npos) << lines.back();
    EXPECT_EQ(unreadable.err,
              Notice(LogFile()) + "halvex: " + lines.back().substr(0, lines.back().find_last_not_of(' ') + 1) + "\n");

    const fs::path readOnly = root / "readonly";
    fs::create_directories(readOnly);
    fs::permissions(readOnly, fs::owner_read | fs::owner_exe | fs::others_read | fs::others_exe);
    const ChildResult unwritable = Run({"-cli"}, {{"ProgramData", readOnly.string()}}, ChildOutput::Captured, true);
    EXPECT_EQ(unwritable.exitCode, 82);
    EXPECT_NE(
        unwritable.err.find("halvex: no log is written: " + (readOnly / "Veskor").string() + ": Permission denied\n"),
        std::string::npos)
        << unwritable.err;
    EXPECT_NE(unwritable.err.find("Veskor Zastrel: Package generation failed. No log was written: " +
                                  (readOnly / "Veskor").string() + ": Permission denied.\n"),
              std::string::npos)
        << unwritable.err;
    fs::permissions(cid, fs::owner_all);
}

TEST_F(HalvexApp, UnprivilegedCopyAndOutputFailuresNameTheirReason)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "drops root's rights to make permissions bite";
    // A CID with every component, so the copy reaches the folder it cannot read.
    for (const char* folder : {"lorv", "bexu", "dimbel", "torqel", "ynda", "ynda64", "kett"}) {
        fs::create_directories(cid / folder);
        std::ofstream((cid / folder / "payload.txt").string()) << folder;
    }
    const fs::path temp = root / "temp";
    fs::create_directories(temp);
    OpenToEveryone();
    fs::permissions(temp, fs::all_all | fs::sticky_bit);
    fs::permissions(out, fs::all_all);
    const std::map<std::string, std::optional<std::string>> environment = {{"TEMP", temp.string()}};
    const std::vector<std::string> arguments = {
        "-cli", "-mng", "yes", "-cidpath", cid.string(), "-sfxpath", (out / "pkg.exe").string()};
    const auto has = [](const Lines& lines, const std::string& start) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.rfind(start, 0) == 0; });
    };
    {
        SCOPED_TRACE("a component folder that cannot be read");
        fs::permissions(cid / "torqel", fs::no_perms);
        const ChildResult result = Run(arguments, environment, ChildOutput::Captured, true);
        fs::permissions(cid / "torqel", fs::owner_all | fs::others_read | fs::others_exe);
        EXPECT_EQ(result.exitCode, 82);
        const Lines lines = LogLines::All(LogFile());
        EXPECT_TRUE(has(lines,
                        "Boost file system error: boost::filesystem::directory_iterator::construct: "
                        "Permission denied: \"" +
                            (cid / "torqel").string() + "\""));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Zastrel failed ");
        EXPECT_FALSE(fs::exists(temp / "Halvex")) << "the work folder is removed";
        EXPECT_TRUE(fs::is_empty(out));
    }
    {
        SCOPED_TRACE("an output folder that cannot take files");
        fs::permissions(out, fs::owner_read | fs::owner_exe | fs::others_read | fs::others_exe);
        const ChildResult result = Run(arguments, environment, ChildOutput::Captured, true);
        fs::permissions(out, fs::all_all);
        EXPECT_EQ(result.exitCode, 82);
        EXPECT_EQ(result.err, Notice(LogFile()) + "halvex: Destination path:  " + (out / "pkg.exe").string() +
                                  "  is invalid\nhalvex: Output package path \"" + (out / "pkg.exe").string() +
                                  "\" is invalid.\n");
        const Lines lines = LogLines::All(LogFile());
        EXPECT_TRUE(has(lines, "Destination path:  " + (out / "pkg.exe").string() + "  is invalid "));
        EXPECT_TRUE(has(lines, "Output package path \"" + (out / "pkg.exe").string() + "\" is invalid."));
        EXPECT_FALSE(has(lines, "About to copy package from source...")) << "refused before any copying";
    }
}

TEST_F(HalvexApp, GraphicalModeWithoutADisplayEndsCleanly)
{
    const std::map<std::string, std::optional<std::string>> environments[] = {
        {},
        {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":97"}},
    };
    for (const auto& environment : environments) {
        const ChildResult result = Run({"-cidpath", cid.string()}, environment);
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exitCode, 82);
        EXPECT_NE(result.err.find("no display"), std::string::npos) << result.err;
    }
}

}  // namespace

// What another user can plant around the log of a run, by root and by nobody: each case is
// refused with its reason on standard error, touches nothing planted, and never reaches
// the file a link points to.
TEST_F(HalvexApp, LogIsNeverWrittenThroughAnotherUsersFileLinkOrFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "plants files of other users";
    OpenToEveryone();
    constexpr uid_t kOther = 4242;
    struct Case {
        const char* name;
        std::function<void(const fs::path& log, const fs::path& victim)> plant;
        const char* reason;  // the end of the line on standard error
    };
    const auto file = [](const fs::path& path, unsigned mode) {
        std::ofstream(path.string()) << "planted\n";
        fs::permissions(path, static_cast<fs::perms>(mode));
    };
    const std::vector<Case> cases = {
        {"a link at log.txt",
         [](const fs::path& log, const fs::path& victim) { fs::create_symlink(victim, log / "log.txt"); },
         "log.txt: it is a link"},
        {"another user's log.txt",
         [&](const fs::path& log, const fs::path&) {
             file(log / "log.txt", 0644);
             ASSERT_EQ(::chown((log / "log.txt").c_str(), kOther, kOther), 0);
         },
         "log.txt: it belongs to another user (uid 4242)"},
        {"a FIFO at log.txt",
         [](const fs::path& log, const fs::path&) {
             ASSERT_EQ(::mkfifo((log / "log.txt").c_str(), 0600), 0);
             fs::permissions(log / "log.txt", fs::perms(0666));
         },
         "log.txt: it is not a regular file"},
        {"a log.txt others may write to", [&](const fs::path& log, const fs::path&) { file(log / "log.txt", 0666); },
         "log.txt: others may write to it (mode 0666)"},
        {"a log folder others may write to",
         [](const fs::path& log, const fs::path&) { fs::permissions(log, fs::all_all); },
         "Log: others may write to it (mode 0777)"},
        {"another user's folder above the log",
         [](const fs::path& log, const fs::path&) { ASSERT_EQ(::chown(log.parent_path().c_str(), kOther, kOther), 0); },
         "Zastrel: it belongs to another user (uid 4242)"},
        {"a link in place of the log folder",
         [](const fs::path& log, const fs::path& victim) {
             fs::remove_all(log);
             fs::create_directory_symlink(victim.parent_path(), log);
         },
         "Log: it is a link"},
    };
    for (const bool asNobody : {false, true}) {
        for (const auto& each : cases) {
            SCOPED_TRACE(std::string(each.name) + (asNobody ? " (run by nobody)" : " (run by root)"));
            fs::remove_all(programData / "Veskor");
            const fs::path log = programData / "Veskor/Zastrel/Log";
            fs::create_directories(log);
            if (asNobody) {
                for (const fs::path& folder : {log, log.parent_path(), log.parent_path().parent_path()})
                    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
            }
            const fs::path victim = root / "victim" / "secret";
            fs::create_directories(victim.parent_path());
            std::ofstream(victim.string()) << "victim\n";
            fs::permissions(victim, fs::owner_read | fs::owner_write);
            each.plant(log, victim);
            const auto before = fs::last_write_time(victim);
            const ChildResult result = Run({"-cli"}, {}, ChildOutput::Captured, asNobody);
            EXPECT_EQ(result.exitCode, 82);
            const std::string first = result.err.substr(0, result.err.find('\n'));
            EXPECT_TRUE(first.starts_with("halvex: no log is written: ")) << result.err;
            EXPECT_TRUE(first.ends_with(each.reason)) << first;
            std::ifstream read(victim.string());
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(read), {}), "victim\n");
            EXPECT_EQ(fs::last_write_time(victim), before);
            boost::system::error_code missing;
            if (fs::is_regular_file(fs::symlink_status(log / "log.txt")) && !fs::is_symlink(log)) {
                std::ifstream planted((log / "log.txt").string());
                EXPECT_EQ(std::string(std::istreambuf_iterator<char>(planted), {}), "planted\n");
            }
            fs::remove_all(programData / "Veskor", missing);
        }
    }
}

// Under umask 000 the run's own folders and log still get the modes it means them to have.
TEST_F(HalvexApp, LogAndItsFoldersHaveTheirModesWhateverTheUmask)
{
    const mode_t before = ::umask(0);
    const ChildResult result = Run({"-cli"});
    ::umask(before);
    EXPECT_EQ(result.exitCode, 82);
    for (const char* folder : {"Veskor", "Veskor/Zastrel", "Veskor/Zastrel/Log"})
        EXPECT_EQ(fs::status(programData / folder).permissions(), fs::perms(0755)) << folder;
    EXPECT_EQ(fs::status(LogFile()).permissions(), fs::perms(0644));
}

// Something swaps log.txt between a file and a link to a victim as fast as it can while
// runs start: no run ever writes the victim.
TEST_F(HalvexApp, LogLinkRaceNeverReachesTheVictim)
{
    const fs::path log = programData / "Veskor/Zastrel/Log";
    fs::create_directories(log);
    const fs::path victim = root / "victim";
    std::ofstream(victim.string()) << "victim\n";
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
        const std::string link = (log / "link").string();
        const std::string plain = (log / "plain").string();
        const std::string target = (log / "log.txt").string();
        while (!stop) {
            if (::symlink(victim.c_str(), link.c_str()) == 0)
                ::rename(link.c_str(), target.c_str());
            std::ofstream(plain) << "";
            ::rename(plain.c_str(), target.c_str());
        }
    });
    int hits = 0;
    int refused = 0;
    constexpr int kTrials = 40;
    for (int trial = 0; trial < kTrials; ++trial) {
        const ChildResult result = Run({"-cli"});
        std::ifstream read(victim.string());
        if (std::string(std::istreambuf_iterator<char>(read), {}) != "victim\n") {
            ++hits;
            std::ofstream(victim.string()) << "victim\n";
        }
        if (result.err.find("log.txt: it is a link") != std::string::npos)
            ++refused;
    }
    stop = true;
    swapper.join();
    RecordProperty("trials", kTrials);
    RecordProperty("refused", refused);
    std::cout << "log link race: " << kTrials << " trials, " << hits << " hits, " << refused
              << " runs met the link and wrote no log\n";
    EXPECT_EQ(hits, 0);
}

// What another user can put into a shared temporary, output or application-data folder
// neither blocks a run nor is used by it, and a run of either user leaves nothing of its own
// but the package: each case is planted as the other user would, then a run as root or as
// nobody builds the package and leaves the planted thing as it was.
TEST_F(HalvexApp, NoOtherUserCanBlockARun)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "plants another user's files and drops root's rights";
    for (const char* folder : {"lorv", "bexu", "dimbel", "torqel", "ynda", "ynda64", "kett"}) {
        fs::create_directories(cid / folder);
        std::ofstream((cid / folder / "payload.txt").string()) << folder;
    }
    const fs::path temp = root / "temp";
    const auto nobodys = [](const fs::path& path) { ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0) << path; };
    const auto owner = [](const fs::path& path) {
        struct stat status{};
        return ::lstat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_uid) : -1;
    };
    const auto names = [](const fs::path& folder) {
        std::set<std::string> found;
        for (fs::directory_iterator entry(folder), end; entry != end; ++entry)
            found.insert(entry->path().filename().string());
        return found;
    };
    pid_t locker = -1;
    struct Case {
        const char* name;
        bool asNobody;
        std::function<void()> plant;
        // A line the run's log holds, or its standard error when it writes no log.
        std::string line;
        std::function<void()> check;
        std::string tempBelow = "";
    };
    const Case cases[] = {
        {"another user's work folder", false,
         [&] {
             fs::create_directory(temp / "Halvex");
             nobodys(temp / "Halvex");
         },
         "Work folder not used: " + (temp / "Halvex").string() + ": it belongs to another user (uid 65534) ",
         [&] {
             EXPECT_EQ(owner(temp / "Halvex"), 65534);
             EXPECT_FALSE(fs::exists(temp / "Halvex-root"));
         }},
        {"root's work folder, for nobody", true, [&] { fs::create_directory(temp / "Halvex"); },
         "Work folder not used: " + (temp / "Halvex").string() + ": ",
         [&] {
             EXPECT_EQ(owner(temp / "Halvex"), 0);
             EXPECT_FALSE(fs::exists(temp / "Halvex-nobody"));
         }},
        {"another user locking the output folder", false,
         [&] {
             int ready[2];
             ASSERT_EQ(::pipe(ready), 0);
             locker = ::fork();
             if (locker == 0) {
                 const int folder = ::open(out.c_str(), O_RDONLY | O_DIRECTORY);
                 const char held =
                     ::setgid(65534) == 0 && ::setuid(65534) == 0 && ::flock(folder, LOCK_EX | LOCK_NB) == 0 ? 'y'
                                                                                                             : 'n';
                 [[maybe_unused]] const auto told = ::write(ready[1], &held, 1);
                 ::pause();
                 ::_exit(0);
             }
             char held = 0;
             EXPECT_EQ(::read(ready[0], &held, 1), 1);
             EXPECT_EQ(held, 'y');
             ::close(ready[0]);
             ::close(ready[1]);
         },
         "Successfully created an archive at: ",
         [&] {
             ::kill(locker, SIGKILL);
             ::waitpid(locker, nullptr, 0);
         }},
        {"another user's file at the output folder's lock", false,
         [&] {
             std::ofstream((out / ".halvex-0.lock").string()) << "";
             nobodys(out / ".halvex-0.lock");
         },
         "The output folder's lock file is not used: " + (out / ".halvex-0.lock").string() +
             " it belongs to another user (uid 65534) ",
         [&] { EXPECT_EQ(owner(out / ".halvex-0.lock"), 65534); }},
        {"another user's link at the output folder's lock", false,
         [&] {
             fs::create_symlink(root / "victim", out / ".halvex-0.lock");
             nobodys(out / ".halvex-0.lock");
         },
         "The output folder's lock file is not used: " + (out / ".halvex-0.lock").string() + " it is a link ",
         [&] {
             EXPECT_TRUE(fs::is_symlink(out / ".halvex-0.lock"));
             EXPECT_FALSE(fs::exists(root / "victim"));
         }},
        {"a killed run's private folder beside another user's", false,
         [&] {
             fs::create_directories(out / ".halvex-run-0000000000aa");
             std::ofstream((out / ".halvex-run-0000000000aa/pkg.exe").string()) << "half a package";
             fs::create_directories(out / ".halvex-run-0000000000bb");
             std::ofstream((out / ".halvex-run-0000000000bb/pkg.exe").string()) << "theirs";
             nobodys(out / ".halvex-run-0000000000bb/pkg.exe");
             nobodys(out / ".halvex-run-0000000000bb");
         },
         "Removed the folder an earlier run left: " + (out / ".halvex-run-0000000000aa").string() + " ",
         [&] {
             EXPECT_FALSE(fs::exists(out / ".halvex-run-0000000000aa"));
             EXPECT_EQ(owner(out / ".halvex-run-0000000000bb/pkg.exe"), 65534);
         }},
        {"a missing TEMP", false, [] {}, "Successfully created an archive at: ",
         [&] { EXPECT_FALSE(fs::exists(temp / "a")) << "the folders made for TEMP go with the run"; }, "a/b"},
        {"root's log file, for nobody", true,
         [&] {
             fs::create_directories(programData / "Veskor/Zastrel/Log");
             std::ofstream((programData / "Veskor/Zastrel/Log/log.txt").string()) << "root's log\n";
         },
         "halvex: no log is written: " + (programData / "Veskor/Zastrel/Log/log.txt").string() + ": Permission denied",
         [&] {
             std::ifstream read((programData / "Veskor/Zastrel/Log/log.txt").string());
             EXPECT_EQ(std::string(std::istreambuf_iterator<char>(read), {}), "root's log\n");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const fs::path& shared : {temp, out, programData}) {
            fs::remove_all(shared);
            fs::create_directories(shared);
        }
        OpenToEveryone();
        for (const fs::path& shared : {temp, out})
            fs::permissions(shared, fs::all_all | fs::sticky_bit);
        c.plant();
        const std::set<std::string> planted = names(temp);
        std::set<std::string> output = names(out);
        output.erase(".halvex-run-0000000000aa");
        output.insert({"pkg.exe", "pkg.exe.sha256"});
        const fs::path tempUsed = c.tempBelow.empty() ? temp : temp / c.tempBelow;
        const ChildResult result =
            Run({"-cli", "-mng", "yes", "-cidpath", cid.string(), "-sfxpath", (out / "pkg.exe").string()},
                {{"TEMP", tempUsed.string()}}, ChildOutput::Captured, c.asNobody);
        c.check();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(fs::is_regular_file(out / "pkg.exe"));
        if (c.line.starts_with("halvex: ")) {
            EXPECT_NE(result.err.find(c.line), std::string::npos) << result.err;
        } else {
            const Lines lines = LogLines::All(LogFile());
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.starts_with(c.line);
            })) << result.err;
        }
        EXPECT_EQ(names(temp), planted) << "nothing of the run's is left in TEMP";
        EXPECT_EQ(names(out), output) << "nothing of the run's but the package is left in the output folder";
    }
}

// The archiver reads the work folder as a pattern: a TEMP with a wildcard in it is refused
// before anything is copied.
TEST_F(HalvexApp, ATempThatIsAPatternIsRefused)
{
    const fs::path temp = root / "te?mp";
    const ChildResult result =
        Run({"-cli", "-mng", "yes", "-cidpath", cid.string(), "-sfxpath", out.string()}, {{"TEMP", temp.string()}});
    EXPECT_EQ(result.exitCode, 82);
    const Lines lines = LogLines::All(LogFile());
    EXPECT_NE(
        std::find(lines.begin(), lines.end(),
                  "The work folder " + (temp / "Halvex").string() +
                      " holds * or ?, which the archiver takes as a wildcard: set TEMP to a folder without them "),
        lines.end());
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_FALSE(fs::exists(temp));
}
