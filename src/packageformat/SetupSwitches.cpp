#include "packageformat/SetupSwitches.h"

#include <algorithm>

const SetupSwitchDefinition* FindSetupSwitch(std::string_view name)
{
    const auto found = std::ranges::find_if(SetupSwitches::kAll,
                                            [&](const SetupSwitchDefinition& known) { return known.name == name; });
    return found == SetupSwitches::kAll.end() ? nullptr : &*found;
}
