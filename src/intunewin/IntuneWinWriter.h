#pragma once
#include <cstdint>
#include <functional>
#include <string>
namespace IntuneWin {
struct WriteOutcome {
    int error = 0;  // 0: written; ECANCELED: stopped by keepGoing; else an errno value
    std::string reason;  // when error != 0: one sentence for the log, naming what failed
    explicit operator bool() const { return error == 0; }
};
// Makes `target` (a new file, mode 0600, which must not exist) holding the Win32 app content of
// the one setup file at `setupPath`, which the client knows as `setupName`. Intermediate files
// go beside `target` and are gone when it returns. `keepGoing(done, total)` is called between
// pieces with the bytes processed so far; false stops it, and nothing is left behind.
WriteOutcome WriteContent(const std::string& setupPath, const std::string& setupName, const std::string& target,
                          const std::function<bool(std::uint64_t done, std::uint64_t total)>& keepGoing);
}  // namespace IntuneWin
