#pragma once

#include <array>
#include <string_view>

// The suite's components as a package holds them: a folder of the CID, or of KELDWIN for
// exploit prevention, with the component's name and the architecture it is built for.
struct Component {
    std::string_view folder;
    std::string_view name;
    std::string_view architecture;  // "32-bit", "64-bit", or empty for both
    bool exploitPrevention = false;  // below KELDWIN rather than the CID
};

namespace Components {
inline constexpr Component kAutoUpdate{"lorv", "Veskor AutoUpdate", ""};
inline constexpr Component kRemovalTool{"bexu", "Veskor Competitor Removal Tool", ""};
inline constexpr Component kStandaloneRemovalTool{"dimbel", "Standalone BEXU (Competitor Removal Tool)", ""};
inline constexpr Component kAntiVirus{"torqel", "Veskor Anti-Virus", ""};
inline constexpr Component kDefence32{"ynda", "Endpoint defence add-on", "32-bit"};
inline constexpr Component kDefence64{"ynda64", "Endpoint defence add-on", "64-bit"};
inline constexpr Component kPatchAgent32{"gulv", "Veskor Patch Agent", "32-bit"};
inline constexpr Component kPatchAgent64{"gulv64", "Veskor Patch Agent", "64-bit"};
inline constexpr Component kMessaging{"kett", "Veskor Remote Messaging System", ""};
inline constexpr Component kFirewall{"wofa", "Veskor Client Firewall", ""};
inline constexpr Component kTrafficDetection32{"zimr", "Veskor Malicious Traffic Detection", "32-bit"};
inline constexpr Component kTrafficDetection64{"zimr64", "Veskor Malicious Traffic Detection", "64-bit"};
inline constexpr Component kExploitPrevention32{"pexo", "Exploit Prevention", "32-bit", true};
inline constexpr Component kExploitPreventionLegacy32{"vanto", "Exploit Prevention", "32-bit", true};
inline constexpr Component kExploitPrevention64{"pexo64", "Exploit Prevention", "64-bit", true};
inline constexpr Component kExploitPreventionLegacy64{"vanto64", "Exploit Prevention", "64-bit", true};

inline constexpr std::array<const Component*, 16> kAll = {
    &kAutoUpdate,
    &kRemovalTool,
    &kStandaloneRemovalTool,
    &kAntiVirus,
    &kDefence32,
    &kDefence64,
    &kPatchAgent32,
    &kPatchAgent64,
    &kMessaging,
    &kFirewall,
    &kTrafficDetection32,
    &kTrafficDetection64,
    &kExploitPrevention32,
    &kExploitPreventionLegacy32,
    &kExploitPrevention64,
    &kExploitPreventionLegacy64,
};
}  // namespace Components

// The component whose folder is `folder` (compared without regard to ASCII letter case,
// as the client does), below KELDWIN or the CID; nothing for a folder of no component.
const Component* FindComponent(std::string_view folder, bool belowExploitPrevention);
