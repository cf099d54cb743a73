#pragma once

#include <array>
#include <cstddef>

namespace IntuneWin {

// The secrets of one content file, wiped from memory when it goes.
struct ContentKeys {
    static constexpr std::size_t kKeySize = 32;
    static constexpr std::size_t kIvSize = 16;
    static constexpr std::size_t kMacSize = 32;

    std::array<unsigned char, kKeySize> encryptionKey{};
    std::array<unsigned char, kKeySize> macKey{};
    std::array<unsigned char, kIvSize> iv{};

    ContentKeys() = default;
    ~ContentKeys();
    ContentKeys(const ContentKeys&) = delete;
    ContentKeys& operator=(const ContentKeys&) = delete;

    // Fresh keys and IV from OpenSSL's random generator; false when it has none to give.
    bool Generate();
};

}  // namespace IntuneWin
