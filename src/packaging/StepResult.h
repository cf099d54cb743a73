#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/system/error_code.hpp>

#include "core/Logging.h"

namespace boost::filesystem {
class path;
}

// What one step of the packaging job came to: success, or why it failed. A step logs its
// failure where it finds it and answers that line as its reason (the path concerned and the
// system's own text), with the first lines of the archiver's or the signing tool's output
// behind it: a failure notice quotes what the log says without reading the log back.
class [[nodiscard]] StepResult {
public:
    // Success.
    StepResult() = default;

    // The failure `line` describes, as the step logged it, followed by the first
    // kToolLines of `toolLines` (a tool's output as logged, however long it is).
    static StepResult Failure(std::wstring line, const std::vector<std::wstring>& toolLines = {});
    static constexpr std::size_t kToolLines = 7;

    // Keeps the first failure: `next` counts only while this is still a success.
    void Add(StepResult next)
    {
        if (Succeeded())
            *this = std::move(next);
    }

    bool Succeeded() const { return !reason; }
    explicit operator bool() const { return Succeeded(); }
    // Empty on success.
    const std::wstring& Reason() const;

private:
    explicit StepResult(std::wstring reason) : reason(std::move(reason)) {}

    std::optional<std::wstring> reason;
};

// Logs one line of `items` and answers the failure it describes.
template <typename... Items>
StepResult LogFailure(CLogging& log, const Items&... items)
{
    return StepResult::Failure((log << ... << items).WriteLine());
}

// A failed file-system call as Boost describes it: the call, the path and the system's text.
std::wstring FileSystemErrorText(const char* operation, const boost::filesystem::path& path,
                                 const boost::system::error_code& error);

// Logs a failed file-system call as Boost describes it (the call, the path and the
// system's text) and answers the failure.
StepResult FileSystemFailure(CLogging& log, const char* operation, const boost::filesystem::path& path,
                             const boost::system::error_code& error);
StepResult FileSystemFailure(CLogging& log, const char* operation, const boost::filesystem::path& path, int error);
StepResult FileSystemFailure(CLogging& log, const char* operation, const boost::filesystem::path& from,
                             const boost::filesystem::path& to, int error);
