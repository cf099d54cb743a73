#include "inspect/StreamedRun.h"

#include <sstream>

#include "platform/ProgramRun.h"

namespace {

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
    const Platform::ProgramOutcome ran = Platform::RunProgram({.arguments = arguments, .output = take});
    StreamedRun run{.code = ran.code, .started = ran.started, .stopped = ran.stopped};
    if (ran.started)
        run.said = FirstLine(ran.errors);
    return run;
}
