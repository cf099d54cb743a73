#include "intunewin/ContentCipher.h"

#include <cerrno>
#include <memory>
#include <vector>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace IntuneWin {

namespace {

// Large enough that each call into OpenSSL and the file system does real work, small
// enough to keep the memory bounded whatever the content's size.
constexpr std::size_t kPieceSize = std::size_t{1} << 20;
constexpr std::size_t kBlockSize = 16;

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
struct MacFree {
    void operator()(EVP_MAC_CTX* context) const { EVP_MAC_CTX_free(context); }
};
struct MacTypeFree {
    void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
};
struct DigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// HMAC-SHA256, the digest SHA-256 and the cipher AES-256-CBC, each over the stream.
class Primitives {
public:
    Primitives(const unsigned char* macKey, std::size_t macKeySize)
        : cipher(EVP_CIPHER_CTX_new()),
          digest(EVP_MD_CTX_new())
    {
        const std::unique_ptr<EVP_MAC, MacTypeFree> hmac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
        if (hmac)
            mac.reset(EVP_MAC_CTX_new(hmac.get()));
        char digestName[] = "SHA256";
        const OSSL_PARAM parameters[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
            OSSL_PARAM_construct_end(),
        };
        ready = cipher && digest && mac && EVP_MAC_init(mac.get(), macKey, macKeySize, parameters) == 1 &&
                EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) == 1;
    }

    bool Ready() const { return ready; }
    EVP_CIPHER_CTX* Cipher() const { return cipher.get(); }
    bool Mac(const unsigned char* bytes, std::size_t size) const { return EVP_MAC_update(mac.get(), bytes, size) == 1; }
    bool Digest(const unsigned char* bytes, std::size_t size) const
    {
        return EVP_DigestUpdate(digest.get(), bytes, size) == 1;
    }
    bool Finish(CipherOutcome& outcome) const
    {
        unsigned char value[EVP_MAX_MD_SIZE];
        std::size_t macSize = 0;
        if (EVP_MAC_final(mac.get(), value, &macSize, sizeof value) != 1)
            return false;
        outcome.mac.assign(reinterpret_cast<const char*>(value), macSize);
        unsigned int digestSize = 0;
        if (EVP_DigestFinal_ex(digest.get(), value, &digestSize) != 1)
            return false;
        outcome.digest.assign(reinterpret_cast<const char*>(value), digestSize);
        return true;
    }

private:
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> cipher;
    std::unique_ptr<EVP_MAC_CTX, MacFree> mac;
    std::unique_ptr<EVP_MD_CTX, DigestFree> digest;
    bool ready = false;
};

template <typename Outcome>
Outcome Failed(int error, const std::string& reason)
{
    Outcome outcome;
    outcome.error = error;
    outcome.reason = reason;
    return outcome;
}

// Fills `buffer` from `read` as far as the stream goes: the bytes read, or minus the
// system error code.
std::ptrdiff_t Fill(const ReadPiece& read, unsigned char* buffer, std::size_t size)
{
    std::size_t filled = 0;
    while (filled < size) {
        const std::ptrdiff_t got = read(buffer + filled, size - filled);
        if (got < 0)
            return got;
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    return static_cast<std::ptrdiff_t>(filled);
}

}  // namespace

CipherOutcome EncryptContent(const ContentKeys& keys, const ReadPiece& read, const WritePiece& write,
                             const KeepGoing& keepGoing)
{
    const Primitives primitives(keys.macKey.data(), keys.macKey.size());
    if (!primitives.Ready() || EVP_EncryptInit_ex(primitives.Cipher(), EVP_aes_256_cbc(), nullptr,
                                                  keys.encryptionKey.data(), keys.iv.data()) != 1)
        return Failed<CipherOutcome>(EIO, "setting up OpenSSL's AES-256-CBC and HMAC-SHA256");
    if (!primitives.Mac(keys.iv.data(), keys.iv.size()))
        return Failed<CipherOutcome>(EIO, "computing the MAC");
    if (const int error = write(keys.iv.data(), keys.iv.size()); error != 0)
        return Failed<CipherOutcome>(error, "writing the encrypted content");

    std::vector<unsigned char> plain(kPieceSize);
    std::vector<unsigned char> encrypted(kPieceSize + kBlockSize);
    CipherOutcome outcome;
    for (bool last = false; !last;) {
        const std::ptrdiff_t got = Fill(read, plain.data(), plain.size());
        if (got < 0)
            return Failed<CipherOutcome>(static_cast<int>(-got), "reading the content to encrypt");
        last = static_cast<std::size_t>(got) < plain.size();
        int size = 0;
        int tail = 0;
        if (!primitives.Digest(plain.data(), static_cast<std::size_t>(got)) ||
            EVP_EncryptUpdate(primitives.Cipher(), encrypted.data(), &size, plain.data(), static_cast<int>(got)) != 1 ||
            (last && EVP_EncryptFinal_ex(primitives.Cipher(), encrypted.data() + size, &tail) != 1))
            return Failed<CipherOutcome>(EIO, "encrypting the content");
        const auto out = static_cast<std::size_t>(size) + static_cast<std::size_t>(tail);
        if (!primitives.Mac(encrypted.data(), out))
            return Failed<CipherOutcome>(EIO, "computing the MAC");
        if (const int error = write(encrypted.data(), out); error != 0)
            return Failed<CipherOutcome>(error, "writing the encrypted content");
        outcome.plainSize += static_cast<std::uint64_t>(got);
        if (!keepGoing(outcome.plainSize))
            return Failed<CipherOutcome>(ECANCELED, "stopped");
    }
    OPENSSL_cleanse(plain.data(), plain.size());
    if (!primitives.Finish(outcome))
        return Failed<CipherOutcome>(EIO, "computing the MAC and the digest");
    return outcome;
}

DecryptOutcome DecryptContent(const std::string& encryptionKey, const std::string& macKey, const ReadPiece& read,
                              const WritePiece& write, const KeepGoing& keepGoing)
{
    const Primitives primitives(reinterpret_cast<const unsigned char*>(macKey.data()), macKey.size());
    if (!primitives.Ready() || encryptionKey.size() != ContentKeys::kKeySize)
        return Failed<DecryptOutcome>(EIO, "setting up OpenSSL's AES-256-CBC and HMAC-SHA256");

    std::vector<unsigned char> encrypted(kPieceSize);
    constexpr std::size_t kHeadSize = ContentKeys::kMacSize + ContentKeys::kIvSize;
    const std::ptrdiff_t head = Fill(read, encrypted.data(), kHeadSize);
    if (head < 0)
        return Failed<DecryptOutcome>(static_cast<int>(-head), "reading the encrypted content");
    if (static_cast<std::size_t>(head) < kHeadSize)
        return Failed<DecryptOutcome>(EBADMSG, "the encrypted content is too short to hold its MAC and IV");
    DecryptOutcome outcome;
    outcome.storedMac.assign(reinterpret_cast<const char*>(encrypted.data()), ContentKeys::kMacSize);
    const unsigned char* iv = encrypted.data() + ContentKeys::kMacSize;
    outcome.storedIv.assign(reinterpret_cast<const char*>(iv), ContentKeys::kIvSize);
    if (!primitives.Mac(iv, ContentKeys::kIvSize) ||
        EVP_DecryptInit_ex(primitives.Cipher(), EVP_aes_256_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(encryptionKey.data()), iv) != 1)
        return Failed<DecryptOutcome>(EIO, "setting up OpenSSL's AES-256-CBC and HMAC-SHA256");

    std::vector<unsigned char> plain(kPieceSize + kBlockSize);
    std::uint64_t encryptedSize = 0;
    bool undecryptable = false;
    for (bool last = false; !last;) {
        const std::ptrdiff_t got = Fill(read, encrypted.data(), encrypted.size());
        if (got < 0)
            return Failed<DecryptOutcome>(static_cast<int>(-got), "reading the encrypted content");
        last = static_cast<std::size_t>(got) < encrypted.size();
        encryptedSize += static_cast<std::uint64_t>(got);
        int size = 0;
        int tail = 0;
        if (!primitives.Mac(encrypted.data(), static_cast<std::size_t>(got)) ||
            EVP_DecryptUpdate(primitives.Cipher(), plain.data(), &size, encrypted.data(), static_cast<int>(got)) != 1)
            return Failed<DecryptOutcome>(EIO, "decrypting the content");
        // Content that does not decrypt still has its MAC computed, so that the caller can
        // say first whether it is the content that was written.
        if (last && (encryptedSize == 0 || encryptedSize % kBlockSize != 0 ||
                     EVP_DecryptFinal_ex(primitives.Cipher(), plain.data() + size, &tail) != 1)) {
            undecryptable = true;
            tail = 0;
        }
        const auto out = static_cast<std::size_t>(size) + static_cast<std::size_t>(tail);
        if (!primitives.Digest(plain.data(), out))
            return Failed<DecryptOutcome>(EIO, "computing the digest");
        if (const int error = write(plain.data(), out); error != 0)
            return Failed<DecryptOutcome>(error, "writing the decrypted content");
        outcome.plainSize += out;
        if (!keepGoing(encryptedSize))
            return Failed<DecryptOutcome>(ECANCELED, "stopped");
    }
    OPENSSL_cleanse(plain.data(), plain.size());
    if (!primitives.Finish(outcome))
        return Failed<DecryptOutcome>(EIO, "computing the MAC and the digest");
    if (undecryptable) {
        outcome.error = EBADMSG;
        outcome.reason =
            "the encrypted content does not decrypt: its length or padding is not that of AES-256-CBC "
            "with PKCS#7 padding";
    }
    return outcome;
}

bool MacsEqual(const std::string& one, const std::string& other)
{
    return one.size() == other.size() && CRYPTO_memcmp(one.data(), other.data(), one.size()) == 0;
}

}  // namespace IntuneWin
