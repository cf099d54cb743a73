#include "core/DetectionRule.h"

#include <array>
#include <utility>

#include "core/AsciiLowerCase.h"

namespace {

constexpr std::wstring_view kBlanks = L" \t";

// The registry's roots, each with the short name Windows tools also take.
constexpr std::array<std::pair<std::wstring_view, std::wstring_view>, 5> kRegistryRoots = {{
    {L"HKEY_LOCAL_MACHINE", L"HKLM"},
    {L"HKEY_CURRENT_USER", L"HKCU"},
    {L"HKEY_CLASSES_ROOT", L"HKCR"},
    {L"HKEY_USERS", L"HKU"},
    {L"HKEY_CURRENT_CONFIG", L"HKCC"},
}};

// Longer spellings first, so ">=" is never read as ">".
constexpr std::array<std::pair<std::wstring_view, std::wstring_view>, 6> kOperators = {{
    {L">=", L"greaterThanOrEqual"},
    {L"<=", L"lessThanOrEqual"},
    {L"!=", L"notEqual"},
    {L"=", L"equal"},
    {L">", L"greaterThan"},
    {L"<", L"lessThan"},
}};

std::wstring_view Trimmed(std::wstring_view text)
{
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::wstring_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::optional<DetectionRule> Refuse(std::wstring* problem, std::wstring text)
{
    if (problem != nullptr)
        *problem = std::move(text);
    return std::nullopt;
}

bool HasControlCharacter(std::wstring_view text)
{
    for (const wchar_t c : text)
        if (c < L' ' || c == 0x7F)
            return true;
    return false;
}

// A version Intune compares part by part: one to four whole numbers joined by dots.
bool IsVersion(std::wstring_view text)
{
    int parts = 0;
    std::size_t digits = 0;
    for (const wchar_t c : text) {
        if (c >= L'0' && c <= L'9') {
            if (++digits > 9)
                return false;
        } else if (c == L'.' && digits > 0) {
            ++parts;
            digits = 0;
        } else {
            return false;
        }
    }
    return digits > 0 && parts < 4;
}

std::optional<DetectionRule> ParseFile(std::wstring_view path, DetectionRule rule, std::wstring* problem)
{
    const bool fromDrive = path.size() >= 3 &&
                           ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
                           path[1] == L':' && path[2] == L'\\';
    const bool fromVariable = path.size() >= 3 && path[0] == L'%' && path.find(L"%\\", 1) != std::wstring_view::npos;
    if (!fromDrive && !fromVariable)
        return Refuse(problem,
                      L"the file rule's path must be a full Windows path, from a drive (C:\\...) or an "
                      L"environment variable (%ProgramFiles%\\...)");
    if (path.find_first_of(L"/<>\"|?*", 0) != std::wstring_view::npos ||
        path.find(L':', fromDrive ? 2 : 0) != std::wstring_view::npos || HasControlCharacter(path))
        return Refuse(problem,
                      L"the file rule's path holds a character a Windows path cannot hold "
                      L"(/ : < > \" | ? * or a control character); separate its folders with \\");
    if (path.find(L"\\\\") != std::wstring_view::npos)
        return Refuse(problem, L"the file rule's path has an empty folder name (\\\\)");
    const std::size_t last = path.rfind(L'\\');
    if (last + 1 == path.size())
        return Refuse(problem, L"the file rule's path ends with \\: name the file or folder itself");
    rule.path = std::wstring(path.substr(0, last));
    // A drive's root keeps its separator: "C:" alone names the drive's current folder.
    if (fromDrive && last == 2)
        rule.path += L'\\';
    rule.name = std::wstring(path.substr(last + 1));
    return rule;
}

std::optional<DetectionRule> ParseRegistry(std::wstring_view text, DetectionRule rule, std::wstring* problem)
{
    const std::size_t semicolon = text.find(L';');
    const std::wstring_view key = Trimmed(text.substr(0, semicolon));
    const std::wstring_view root = key.substr(0, key.find(L'\\'));
    const std::wstring upperRoot = [root] {
        std::wstring upper(root);
        for (wchar_t& c : upper)
            if (c >= L'a' && c <= L'z')
                c = static_cast<wchar_t>(c - L'a' + L'A');
        return upper;
    }();
    std::wstring_view fullRoot;
    for (const auto& [full, abbreviation] : kRegistryRoots)
        if (upperRoot == full || upperRoot == abbreviation)
            fullRoot = full;
    if (fullRoot.empty())
        return Refuse(problem,
                      L"the registry rule's key must start with its root, such as HKEY_LOCAL_MACHINE\\ "
                      L"or HKLM\\");
    const std::wstring_view below = key.substr(root.size());
    if (below.size() < 2 || below.find(L"\\\\") != std::wstring_view::npos || below.back() == L'\\')
        return Refuse(problem,
                      L"the registry rule's key must name a key below its root, without empty parts "
                      L"(HKLM\\SOFTWARE\\Veskor)");
    if (HasControlCharacter(text))
        return Refuse(problem, L"the registry rule holds a control character");
    rule.path = std::wstring(fullRoot) + std::wstring(below);
    if (semicolon == std::wstring_view::npos)
        return rule;

    std::wstring_view value = text.substr(semicolon + 1);
    const std::size_t operatorAt = value.find_first_of(L"<>=!");
    rule.name = std::wstring(Trimmed(value.substr(0, operatorAt)));
    if (operatorAt == std::wstring_view::npos) {
        if (rule.name.empty())
            return Refuse(problem, L"the registry rule has a ; but no value name after it");
        return rule;
    }
    value = value.substr(operatorAt);
    for (const auto& [symbol, name] : kOperators) {
        if (!value.starts_with(symbol))
            continue;
        const std::wstring_view version = Trimmed(value.substr(symbol.size()));
        if (!IsVersion(version))
            return Refuse(problem, L"the registry rule compares with \"" + std::wstring(version) +
                                       L"\", which is not a version (one to four whole numbers joined by dots, "
                                       L"such as 1.3.3)");
        rule.comparison = name;
        rule.version = version;
        return rule;
    }
    return Refuse(problem, L"the registry rule's comparison must be one of = != > >= < <=");
}

}  // namespace

std::optional<DetectionRule> ParseDetectionRule(std::wstring_view text, std::wstring* problem)
{
    const std::size_t colon = text.find(L':');
    const std::wstring kind = AsciiLowerCase(text.substr(0, colon == std::wstring_view::npos ? 0 : colon));
    DetectionRule rule;
    rule.check32BitOn64System = kind.ends_with(L"32");
    const std::wstring_view rest = Trimmed(text.substr(colon + 1));
    if (kind == L"file" || kind == L"file32") {
        rule.kind = DetectionRule::Kind::File;
        return ParseFile(rest, rule, problem);
    }
    if (kind == L"registry" || kind == L"registry32") {
        rule.kind = DetectionRule::Kind::Registry;
        return ParseRegistry(rest, rule, problem);
    }
    return Refuse(problem, L"a detection rule starts with file:, file32:, registry: or registry32:");
}
