#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "intunewin/ContentKeys.h"

namespace IntuneWin {

// Reads up to `size` bytes into `into`: the bytes read, 0 at the end, or minus the system
// error code.
using ReadPiece = std::function<std::ptrdiff_t(unsigned char* into, std::size_t size)>;
// Writes all `size` bytes: 0, or the system error code.
using WritePiece = std::function<int(const unsigned char* bytes, std::size_t size)>;
// Called after each piece with the bytes read so far; false stops the work.
using KeepGoing = std::function<bool(std::uint64_t done)>;

struct CipherOutcome {
    // 0, ECANCELED when stopped, EBADMSG for content that does not decrypt, else the system
    // error code of a read or write.
    int error = 0;
    // When error != 0: what failed, as the end of a sentence ("reading the inner ZIP").
    std::string reason;
    // HMAC-SHA256 over the IV and the ciphertext, as computed here.
    std::string mac;
    // SHA-256 of the plain content.
    std::string digest;
    std::uint64_t plainSize = 0;
};

// Writes the IV, then the plain content from `read` encrypted with AES-256-CBC and PKCS#7
// padding, to `write`. The MAC that belongs before the IV is the caller's to place.
CipherOutcome EncryptContent(const ContentKeys& keys, const ReadPiece& read, const WritePiece& write,
                             const KeepGoing& keepGoing);

// What decrypting a content file found besides the plain content.
struct DecryptOutcome : CipherOutcome {
    // The MAC stored at the head of the content, and the IV after it.
    std::string storedMac;
    std::string storedIv;
};

// Reads a content file (MAC, IV, ciphertext) from `read` and writes the plain content to
// `write`, computing the MAC and the digest as it goes. Content too short to hold the MAC,
// the IV and one block, or whose padding is wrong, is EBADMSG. The caller compares the MACs
// (MacsEqual) and must not use what was written unless they are equal.
DecryptOutcome DecryptContent(const std::string& encryptionKey, const std::string& macKey, const ReadPiece& read,
                              const WritePiece& write, const KeepGoing& keepGoing);

// Compares two MACs in time that does not depend on where they differ.
bool MacsEqual(const std::string& one, const std::string& other);

}  // namespace IntuneWin
