#pragma once

#include <algorithm>
#include <string>
#include <string_view>

// Lower-cases the letters A to Z only, whatever the process locale (the graphical
// session switches it to the user's), so option names, schemes, script words and hex
// digests match the same way in both run modes.
template <typename Char>
std::basic_string<Char> AsciiLowerCase(std::basic_string_view<Char> text)
{
    std::basic_string<Char> lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](Char c) {
        return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
    });
    return lower;
}

inline std::wstring AsciiLowerCase(std::wstring_view text)
{
    return AsciiLowerCase<wchar_t>(text);
}

inline std::string AsciiLowerCase(std::string_view text)
{
    return AsciiLowerCase<char>(text);
}
