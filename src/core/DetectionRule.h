#pragma once

#include <optional>
#include <string>
#include <string_view>

// How Intune tells that the suite is installed on a client, as the administrator writes it
// in one value:
//   file:PATH                 the file or folder PATH exists
//   registry:KEY              the registry key KEY exists
//   registry:KEY;VALUE        the value VALUE of KEY exists
//   registry:KEY;VALUE OP V   the value, read as a version, compares with version V by OP,
//                             one of = != > >= < <=
// "file32:" and "registry32:" look in the 32-bit view of a 64-bit client. PATH is a Windows
// path from a drive ("C:\...") or an environment variable ("%ProgramFiles%\..."); KEY
// starts with its root, HKEY_LOCAL_MACHINE or HKLM and the like.
struct DetectionRule {
    enum class Kind { File, Registry };
    Kind kind = Kind::File;
    bool check32BitOn64System = false;
    // A file's folder, or the registry key.
    std::wstring path;
    // The file's or folder's name, or the registry value's (empty: the key itself).
    std::wstring name;
    // How the value compares, as Intune names it ("greaterThanOrEqual"); empty when the
    // rule only asks that it exists.
    std::wstring comparison;
    std::wstring version;
};

// The rule `text` states, or nothing with a sentence in `problem` that says what is wrong.
std::optional<DetectionRule> ParseDetectionRule(std::wstring_view text, std::wstring* problem);
