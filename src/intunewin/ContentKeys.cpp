#include "intunewin/ContentKeys.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace IntuneWin {

ContentKeys::~ContentKeys()
{
    OPENSSL_cleanse(encryptionKey.data(), encryptionKey.size());
    OPENSSL_cleanse(macKey.data(), macKey.size());
    OPENSSL_cleanse(iv.data(), iv.size());
}

bool ContentKeys::Generate()
{
    return RAND_bytes(encryptionKey.data(), static_cast<int>(encryptionKey.size())) == 1 &&
           RAND_bytes(macKey.data(), static_cast<int>(macKey.size())) == 1 &&
           RAND_bytes(iv.data(), static_cast<int>(iv.size())) == 1;
}

}  // namespace IntuneWin
