#include "inspect/StreamedRun.h"

#include <chrono>
#include <sstream>
#include <thread>

#include "platform/ChildProcess.h"

namespace {

constexpr std::size_t kPiece = 64 << 10;

std::string FirstLine(const std::string& text)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (const auto start = line.find_first_not_of(" \t"); start != std::string::npos)
            return line.substr(start);
    }
    return std::string();
}

}  // namespace

StreamedRun RunStreaming(const std::vector<std::wstring>& arguments, const std::function<bool(std::string_view)>& take)
{
    Platform::ChildProcess archiver(arguments);
    StreamedRun run;
    if ((run.code = archiver.StartError()) != 0)
        return run;
    run.started = true;
    while (true) {
        const auto code = archiver.Poll();
        // Once the archiver has ended, this takes the rest of what it printed.
        for (std::string piece; !run.stopped && !(piece = archiver.TakeOutput(kPiece)).empty();)
            run.stopped = !take(piece);
        if (run.stopped) {
            archiver.Terminate();
            run.code = archiver.Poll().value_or(-1);
            break;
        }
        if (code) {
            run.code = *code;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.said = FirstLine(archiver.ErrorOutput());
    return run;
}
