#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// One program run to its end through a ChildProcess, and what its caller wants meanwhile:
// its output as it comes, a stop when asked for, a bound on its time, and a turn every
// kTurn at the most for the caller's own work (the interface, a hash read alongside).
struct ProgramRun {
    std::vector<std::wstring> arguments{};
    // The caller's current folder when empty.
    std::wstring folder{};
    // On the program's standard input (ChildProcess::kMaxInput at most); nothing when unset.
    std::optional<std::string> input{};
    // Each piece of the standard output as it comes, then let go of: a long output is never
    // held whole. Answering false ends the program. Unset: the outcome holds all of it.
    std::function<bool(std::string_view)> output{};
    // Asked at every turn; true ends the program.
    std::function<bool()> stopRequested{};
    // Called at every turn while the program runs.
    std::function<void()> eachTurn{};
    // The program is ended once it has run this long.
    std::optional<std::chrono::milliseconds> deadline{};
};

struct ProgramOutcome {
    // The exit code (128 + the signal number when a signal ended it), or the system error
    // code of a failed start (2 for a missing program).
    int code = 0;
    bool started = false;
    // Ended early: a stop was asked for, or `output` answered false.
    bool stopped = false;
    // Ended at the deadline.
    bool timedOut = false;
    std::optional<int> endingSignal;
    // The standard output, unless `output` took it.
    std::string output;
    std::string errors;
};

inline constexpr std::chrono::milliseconds kTurn{10};

ProgramOutcome RunProgram(const ProgramRun& run);

}  // namespace Platform
