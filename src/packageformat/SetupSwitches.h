#pragma once

#include <array>
#include <string_view>

#include "core/OptionTable.h"

// The switches a package's script passes to the suite's setup, with what each asks of it.
struct SetupSwitchDefinition {
    std::string_view name;
    bool takesValue = false;
    std::string_view meaning;
};

namespace SetupSwitches {

// The setup switch of the option `name`, as the option table describes it.
constexpr SetupSwitchDefinition FromOption(std::wstring_view name)
{
    const OptionRow* row = FindOption(name);
    if (row == nullptr || row->meaning.empty())
        throw "no setup switch of that name";
    return {row->usage.substr(0, row->usage.find(' ')), row->takesValue, row->meaning};
}

// The switches the script's writer and readers name.
inline constexpr SetupSwitchDefinition kRemovalTool = FromOption(L"-bexu");
inline constexpr SetupSwitchDefinition kManaged = FromOption(L"-mng");
inline constexpr SetupSwitchDefinition kPatch = FromOption(L"-patch");
inline constexpr SetupSwitchDefinition kUpdateLocation = FromOption(L"-updp");
inline constexpr SetupSwitchDefinition kUserName = FromOption(L"-user");
inline constexpr SetupSwitchDefinition kPasswordToken = FromOption(L"-opwd");

// Every switch setup is known to take, in its place on the setup line.
inline constexpr std::array kAll = {
    kRemovalTool,
    FromOption(L"-s"),
    FromOption(L"-ni"),
    kManaged,
    FromOption(L"-wofa"),
    kPatch,
    FromOption(L"-pexo"),
    kUpdateLocation,
    kUserName,
    kPasswordToken,
    FromOption(L"-mngcfg"),
    FromOption(L"-g"),
    FromOption(L"-group"),
    FromOption(L"-login"),
    FromOption(L"-rlogin"),
};

}  // namespace SetupSwitches

// The switch named `name` exactly; nothing for a name setup is not known to take.
const SetupSwitchDefinition* FindSetupSwitch(std::string_view name);
