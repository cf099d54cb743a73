#include "core/PackageOptions.h"

#include <utility>

PackageOptions::PackageOptions()
{
    // The setup parameter names the parser recognises, and whether each takes a value.
    static constexpr std::pair<const wchar_t*, bool> known[] = {
        {L"-mng", true},     {L"-wofa", false}, {L"-pexo", false}, {L"-patch", true}, {L"-updp", true},
        {L"-user", true},    {L"-pwd", true},   {L"-ouser", true}, {L"-opwd", true},  {L"-mngcfg", true},
        {L"-g", true},       {L"-group", true}, {L"-s", false},    {L"-ni", false},   {L"-login", false},
        {L"-rlogin", false}, {L"-bexu", true},
    };
    for (const auto& [name, takesValue] : known)
        knownSetupParameters.emplace(name, takesValue);
}

std::optional<int> TimestampTimeoutSeconds(const PackageOptions& options)
{
    const std::wstring& given = options.GetTimestampTimeout();
    if (given.empty())
        return kDefaultTimestampTimeout;
    if (given.size() > 4 || given.find_first_not_of(L"0123456789") != std::wstring::npos)
        return std::nullopt;
    const int seconds = std::stoi(given);
    if (seconds < 1 || seconds > 3600)
        return std::nullopt;
    return seconds;
}
