#include "core/SecretRedaction.h"

#include <cwctype>

namespace {

constexpr std::wstring_view kScheme = L"pkcs11:";

bool IsHexDigit(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

int HexValue(wchar_t c)
{
    return c <= L'9' ? c - L'0' : (c | 0x20) - L'a' + 10;
}

// An attribute's name as the token reads it: percent-decoded, in lower case.
std::wstring NameOf(std::wstring_view text)
{
    std::wstring name;
    for (std::size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c == L'%' && i + 2 < text.size() && IsHexDigit(text[i + 1]) && IsHexDigit(text[i + 2])) {
            c = static_cast<wchar_t>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        }
        name.push_back(c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c);
    }
    return name;
}

bool IsSecret(std::wstring_view name)
{
    const std::wstring decoded = NameOf(name);
    return decoded == L"pin-value" || decoded == L"pin-source";
}

bool EndsUri(wchar_t c)
{
    return std::iswspace(static_cast<wint_t>(c)) || c == L'"' || c == L'\'';
}

bool StartsScheme(std::wstring_view text, std::size_t at)
{
    if (text.size() - at < kScheme.size())
        return false;
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        wchar_t c = text[at + i];
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != kScheme[i])
            return false;
    }
    return true;
}

}  // namespace

std::wstring RedactPkcs11Secrets(std::wstring_view text)
{
    // No URI without its scheme's colon: most text, every path of a large copy among it.
    if (text.find(L':') == std::wstring_view::npos)
        return std::wstring(text);
    std::wstring result;
    result.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        if (!StartsScheme(text, at)) {
            result.push_back(text[at++]);
            continue;
        }
        result.append(text.substr(at, kScheme.size()));
        at += kScheme.size();
        // Attribute by attribute up to the URI's end: path attributes end at ';' or '?',
        // query attributes at '&'.
        while (at < text.size() && !EndsUri(text[at])) {
            std::size_t end = at;
            while (end < text.size() && !EndsUri(text[end]) && text[end] != L';' && text[end] != L'?' &&
                   text[end] != L'&')
                ++end;
            const std::wstring_view attribute = text.substr(at, end - at);
            const std::size_t equals = attribute.find(L'=');
            if (equals != std::wstring_view::npos && IsSecret(attribute.substr(0, equals))) {
                result.append(attribute.substr(0, equals + 1));
                result.append(kHiddenValue);
            } else {
                result.append(attribute);
            }
            at = end;
            if (at < text.size() && !EndsUri(text[at]))
                result.push_back(text[at++]);
        }
    }
    return result;
}
