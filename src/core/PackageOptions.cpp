#include "core/PackageOptions.h"

#include "core/OptionTable.h"

PackageOptions::PackageOptions()
{
    // The setup parameters the parser recognises, and whether each takes a value.
    for (const OptionRow& row : kOptions)
        if (row.group == OptionGroup::Setup)
            knownSetupParameters.emplace(row.name, row.takesValue);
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
