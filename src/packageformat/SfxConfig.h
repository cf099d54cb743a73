#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The installer module's configuration text: halvex writes it between the module and the
// archive, and the module (7-Zip's SFX setup module) finds it in its own file.

// The text halvex writes, markers included: where to unpack, what to run, no progress window.
std::string SfxConfigText();

// The configuration block as the module finds it: it scans its file from the start for
// the first ";!@Install@!UTF-8!" and takes what follows up to the first
// ";!@InstallEnd@!". The module gives up after about 2 MiB; this reader does not look
// past kSfxConfigScanLimit bytes, so whatever it finds the module finds too.
struct SfxConfigBlock {
    // The file offset of the start marker's first byte, and the one just past the end marker.
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    // The text between the two markers.
    std::string body;
};

inline constexpr std::uint64_t kSfxConfigScanLimit = 1 << 21;

enum class SfxConfigSearch {
    Found,
    // No start marker: the module runs with no configuration at all.
    NoStart,
    // A start marker with no end marker after it, or a NUL byte before it: the module refuses to run.
    Unterminated,
};

// `head` is the file's first bytes (up to kSfxConfigScanLimit of them).
std::pair<SfxConfigSearch, SfxConfigBlock> FindSfxConfig(std::string_view head);

// The pairs of a configuration body as the module reads them: `Key = "value"` pairs
// separated by blanks or line ends, in any number per line; ';' starts a comment to the
// line's end; \n, \t, \\ and \" inside a value stand for a line end, a TAB, a backslash
// and a quote. Nothing when the module refuses the text ("Config failed").
using SfxConfigPairs = std::vector<std::pair<std::string, std::string>>;
std::optional<SfxConfigPairs> ParseSfxConfig(std::string_view body);

// The value the module takes for `key`: the first pair whose key is exactly `key`, letter
// case included; none when no pair has it.
std::optional<std::string> SfxConfigValue(const SfxConfigPairs& pairs, std::string_view key);
