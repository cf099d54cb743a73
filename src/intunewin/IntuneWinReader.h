#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace IntuneWin {

// What reading a content file found.
struct ContentReading {
    // Why the file is not read as Intune content at all (it cannot be opened, or is no
    // ZIP archive); the rest is then empty.
    std::string failure;
    // The checks passed, in order, each a line for the report.
    std::vector<std::string> checks;
    // What does not check out: the content is not in order. Reading stops at the first
    // problem that leaves nothing further to check.
    std::vector<std::string> problems;

    // From Detection.xml, once it was read.
    std::string name;
    std::string setupFile;
    std::uint64_t unencryptedContentSize = 0;
    // The encrypted content's size and the inner ZIP's SHA-256 in hex.
    std::uint64_t encryptedSize = 0;
    std::string fileDigest;

    // True when every check passed and the setup file was extracted.
    bool extracted = false;
};

// Reads the Intune content file `content`: its outer layout (the two entries and nothing
// else), Detection.xml, the sizes, the MAC, the decryption and the inner ZIP's digest and
// layout (one file, named as SetupFile). The inner ZIP is decrypted into `folder`, which
// must be a folder for this process alone, and the setup file extracted there as
// SetupFile; the inner ZIP is removed again. All of it streams in bounded memory.
// `keepGoing(done, total)` is called between pieces; its false stops the reading with a
// problem saying so.
ContentReading ReadContent(const std::string& content, const std::string& folder,
                           const std::function<bool(std::uint64_t done, std::uint64_t total)>& keepGoing);

}  // namespace IntuneWin
