#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A program run over a package (the archiver, the signature verifier), what it prints
// passed on piece by piece as it comes and let go of, so a listing or an entry however
// large is never held whole.
struct StreamedRun {
    // The program's exit code, or the system error code of a failed start.
    int code = 0;
    bool started = false;
    // The reader answered false and the archiver was ended.
    bool stopped = false;
    // The first line the program wrote on standard error that says something.
    std::string said{};
};

// `take` answers false to end the run early.
StreamedRun RunStreaming(const std::vector<std::wstring>& arguments, const std::function<bool(std::string_view)>& take);
