#include "packageformat/WindowsNames.h"

#include <algorithm>
#include <locale>

namespace {

bool IsDeviceName(const std::wstring& name)
{
    std::wstring stem = WindowsUpperCase(name.substr(0, name.find(L'.')));
    while (!stem.empty() && stem.back() == L' ')
        stem.pop_back();
    if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL")
        return true;
    return stem.size() == 4 && (stem.starts_with(L"COM") || stem.starts_with(L"LPT")) && stem[3] >= L'1' &&
           stem[3] <= L'9';
}

}  // namespace

wchar_t WindowsUpper(wchar_t c)
{
    if (c < 0x80)
        return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - (L'a' - L'A')) : c;
    static const std::locale utf8("C.UTF-8");
    static const auto& ctype = std::use_facet<std::ctype<wchar_t>>(utf8);
    return ctype.toupper(c);
}

std::wstring WindowsUpperCase(const std::wstring& text)
{
    std::wstring upper = text;
    for (auto& c : upper)
        c = WindowsUpper(c);
    return upper;
}

std::optional<std::wstring> WindowsNameProblem(const std::wstring& name)
{
    if (name.find_first_of(L"\"\\:*?<>|/") != std::wstring::npos)
        return L"(a reserved character)";
    if (std::any_of(name.begin(), name.end(), [](wchar_t c) { return c < 0x20; }))
        return L"(a control character)";
    if (name.back() == L'.' || name.back() == L' ')
        return L"(a trailing dot or blank)";
    if (IsDeviceName(name))
        return L"(a device name)";
    return std::nullopt;
}
