#pragma once

#include <array>
#include <string_view>

// The switches a package's script passes to the suite's setup, with what each asks of it.
struct SetupSwitchDefinition {
    std::string_view name;
    bool takesValue = false;
    std::string_view meaning;
};

namespace SetupSwitches {
inline constexpr SetupSwitchDefinition kRemovalTool{"-bexu", true, "competitor removal tool setting"};
inline constexpr SetupSwitchDefinition kSilent{"-s", false, "silent: setup shows nothing and asks nothing"};
inline constexpr SetupSwitchDefinition kNonInteractive{"-ni", false,
                                                       "non-interactive: setup shows its progress and asks nothing"};
inline constexpr SetupSwitchDefinition kManaged{"-mng", true,
                                                "whether the remote management system manages the client"};
inline constexpr SetupSwitchDefinition kFirewall{"-wofa", false, "installs the client firewall"};
inline constexpr SetupSwitchDefinition kPatch{"-patch", true, "installs the patch agent; its management server"};
inline constexpr SetupSwitchDefinition kExploitPrevention{"-pexo", false, "installs exploit prevention"};
inline constexpr SetupSwitchDefinition kUpdateLocation{
    "-updp", true, "primary update location: AutoUpdate downloads the components from there"};
inline constexpr SetupSwitchDefinition kUserName{"-user", true, "user name for the primary update location"};
inline constexpr SetupSwitchDefinition kPasswordToken{"-opwd", true,
                                                      "password for the primary update location, as an obscured token"};
inline constexpr SetupSwitchDefinition kManagementConfiguration{"-mngcfg", true, "management configuration"};
inline constexpr SetupSwitchDefinition kGroup{"-g", true, "group on the management server"};
inline constexpr SetupSwitchDefinition kGroupLong{"-group", true, "group on the management server"};
inline constexpr SetupSwitchDefinition kLogin{"-login", false, "passed on to setup"};
inline constexpr SetupSwitchDefinition kRemoteLogin{"-rlogin", false, "passed on to setup"};

inline constexpr std::array<const SetupSwitchDefinition*, 15> kAll = {
    &kRemovalTool,
    &kSilent,
    &kNonInteractive,
    &kManaged,
    &kFirewall,
    &kPatch,
    &kExploitPrevention,
    &kUpdateLocation,
    &kUserName,
    &kPasswordToken,
    &kManagementConfiguration,
    &kGroup,
    &kGroupLong,
    &kLogin,
    &kRemoteLogin,
};
}  // namespace SetupSwitches

// The switch named `name` exactly; nothing for a name setup is not known to take.
const SetupSwitchDefinition* FindSetupSwitch(std::string_view name);
