#pragma once

#include <optional>
#include <string>

// What a Windows client can hold as the name of one file or folder, and how it compares
// names: without regard to letter case.

// One character as Windows compares it: in upper case, ASCII by arithmetic, the rest as
// the C.UTF-8 locale has it.
wchar_t WindowsUpper(wchar_t c);
std::wstring WindowsUpperCase(const std::wstring& text);

// Why a Windows client cannot hold `name` (a reserved or control character, a trailing dot
// or blank, a device name), in parentheses; nothing when it can. `name` is not empty.
std::optional<std::wstring> WindowsNameProblem(const std::wstring& name);
