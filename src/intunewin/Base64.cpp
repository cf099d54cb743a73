#include "intunewin/Base64.h"

#include <openssl/evp.h>

namespace IntuneWin {

std::string Base64Encode(std::string_view bytes)
{
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(written));
    return text;
}

std::optional<std::string> Base64Decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string bytes(text.size() / 4 * 3, '\0');
    const int decoded =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (decoded < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts the padding as zero bytes and skips blanks around the text:
    // the padding is taken off, and encoding again must give the very text back.
    std::size_t padding = 0;
    if (text.ends_with("=="))
        padding = 2;
    else if (text.ends_with('='))
        padding = 1;
    if (static_cast<std::size_t>(decoded) < padding)
        return std::nullopt;
    bytes.resize(static_cast<std::size_t>(decoded) - padding);
    if (Base64Encode(bytes) != text)
        return std::nullopt;
    return bytes;
}

}  // namespace IntuneWin
