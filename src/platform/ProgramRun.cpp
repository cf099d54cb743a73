#include "platform/ProgramRun.h"

#include "platform/ChildProcess.h"

namespace Platform {
namespace {

// How much of the output is passed on at a time.
constexpr std::size_t kOutputPiece = 64 << 10;

}  // namespace

ProgramOutcome RunProgram(const ProgramRun& run)
{
    ProgramOutcome outcome;
    ChildProcess child =
        run.input ? ChildProcess(run.arguments, run.folder, *run.input) : ChildProcess(run.arguments, run.folder);
    if ((outcome.code = child.StartError()) != 0)
        return outcome;
    outcome.started = true;
    const auto started = std::chrono::steady_clock::now();
    while (true) {
        const auto code = child.Poll();
        // Once the program has ended, this takes the rest of what it printed.
        if (run.output)
            for (std::string piece; !outcome.stopped && !(piece = child.TakeOutput(kOutputPiece)).empty();)
                outcome.stopped = !run.output(piece);
        if (!outcome.stopped && code) {
            outcome.code = *code;
            break;
        }
        outcome.timedOut =
            !outcome.stopped && run.deadline && std::chrono::steady_clock::now() - started >= *run.deadline;
        if (!outcome.stopped && !outcome.timedOut && run.stopRequested)
            outcome.stopped = run.stopRequested();
        if (outcome.stopped || outcome.timedOut) {
            child.Terminate();
            outcome.code = child.Poll().value_or(-1);
            break;
        }
        if (run.eachTurn)
            run.eachTurn();
        child.WaitForEnd(kTurn);
    }
    outcome.endingSignal = child.EndingSignal();
    if (!run.output)
        outcome.output = child.Output();
    outcome.errors = child.ErrorOutput();
    return outcome;
}

}  // namespace Platform
