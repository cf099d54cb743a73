#include "platform/ProgramRun.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/TestFolder.h"

namespace {

Platform::ProgramRun Shell(const std::string& script)
{
    return {.arguments = {L"/bin/sh", L"-c", std::wstring(script.begin(), script.end())}};
}

// All of a long output, passed on in pieces while the program runs, and its error output
// and exit code once it has ended; or what a start that fails says.
TEST(ProgramRun, PassesTheOutputOnAndReportsHowTheProgramEnded)
{
    std::string taken;
    Platform::ProgramRun streamed = Shell("seq 1 30000; echo trouble >&2; exit 3");
    streamed.output = [&taken](std::string_view piece) {
        taken += piece;
        return true;
    };
    const Platform::ProgramOutcome ran = Platform::RunProgram(streamed);
    EXPECT_TRUE(ran.started);
    EXPECT_EQ(ran.code, 3);
    EXPECT_FALSE(ran.stopped);
    EXPECT_EQ(ran.output, "") << "the output went to the caller, not into the outcome";
    EXPECT_EQ(ran.errors, "trouble\n");
    std::string expected;
    for (int i = 1; i <= 30000; ++i)
        expected += std::to_string(i) + "\n";
    EXPECT_EQ(taken, expected);

    const Platform::ProgramOutcome kept = Platform::RunProgram(Shell("echo kept"));
    EXPECT_EQ(kept.code, 0);
    EXPECT_EQ(kept.output, "kept\n");

    const Platform::ProgramOutcome missing = Platform::RunProgram({.arguments = {L"/nonexistent/program"}});
    EXPECT_FALSE(missing.started);
    EXPECT_EQ(missing.code, ENOENT);
}

// A program that would never end on its own is ended by each of the three ways to stop it.
TEST(ProgramRun, StopRequestDeadlineAndRefusedOutputEndTheProgram)
{
    struct Case {
        const char* name;
        Platform::ProgramRun run;
        bool stopped;
        bool timedOut;
    };
    Platform::ProgramRun asked = Shell("exec sleep 100000");
    asked.stopRequested = [] { return true; };
    Platform::ProgramRun late = Shell("exec sleep 100000");
    late.deadline = std::chrono::milliseconds(0);
    Platform::ProgramRun refused = Shell("echo first; exec sleep 100000");
    refused.output = [](std::string_view) { return false; };
    const Case cases[] = {
        {"stop requested", asked, true, false},
        {"deadline passed", late, false, true},
        {"output refused", refused, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Platform::ProgramOutcome ran = Platform::RunProgram(c.run);
        EXPECT_EQ(ran.stopped, c.stopped);
        EXPECT_EQ(ran.timedOut, c.timedOut);
        EXPECT_EQ(ran.code, 128 + SIGTERM);
        EXPECT_EQ(ran.endingSignal, SIGTERM);
    }
}

// The caller has its turns while the program runs: this program ends only once a turn
// has made the file it waits for.
TEST(ProgramRun, TheCallerHasItsTurnsWhileTheProgramRuns)
{
    const std::filesystem::path flag = TestSupport::ScratchFolder() / "turn-flag";
    std::filesystem::remove(flag);
    Platform::ProgramRun run = Shell("while [ ! -e '" + flag.string() + "' ]; do sleep 0.01; done; echo seen");
    int turns = 0;
    run.eachTurn = [&] {
        if (++turns == 3)
            std::ofstream(flag) << "";
    };
    const Platform::ProgramOutcome ran = Platform::RunProgram(run);
    EXPECT_EQ(ran.code, 0);
    EXPECT_EQ(ran.output, "seen\n");
    EXPECT_GE(turns, 3);
}

// A descriptor the caller opened without close-on-exec, and the run's own capture files,
// do not reach the program: it sees its three standard streams and nothing else.
TEST(ProgramRun, TheProgramInheritsOnlyItsStandardStreams)
{
    const int open = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(open, 0);
    ASSERT_EQ(::dup2(open, 200), 200);
    // Builtins only, so the descriptors looked at are the shell's own.
    const Platform::ProgramOutcome ran = Platform::RunProgram(
        Shell("for fd in 0 1 2 3 4 5 6 7 8 9 10 11 12 200; do [ -e /proc/$$/fd/$fd ] && echo $fd; done; true"));
    ::close(200);
    ::close(open);
    EXPECT_EQ(ran.code, 0) << ran.errors;
    EXPECT_EQ(ran.output, "0\n1\n2\n");
}

}  // namespace
