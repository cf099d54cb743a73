#include "packaging/IntuneUploadDescription.h"

#include <nlohmann/json.hpp>

#include "core/DetectionRule.h"
#include "core/IntuneNames.h"
#include "core/PackageOptions.h"
#include "platform/TextConversion.h"

namespace {

using Json = nlohmann::ordered_json;

// What the package's exit codes mean to Intune: the installer conventions the package
// follows, and Windows Installer's own for a reboot it started or one in progress.
constexpr std::pair<int, const char*> kReturnCodes[] = {
    {0, "success"}, {1707, "success"}, {3010, "softReboot"}, {1641, "hardReboot"}, {1618, "retry"},
};

// Intune's own default for the oldest Windows a Win32 app goes to.
constexpr const char* kMinimumWindowsRelease = "1607";
// Intune's default time for an installation; a whole suite fits in it.
constexpr int kMaxRunTimeMinutes = 60;

std::string Utf8(const std::wstring& text)
{
    return Platform::NarrowHostText(text);
}

std::string OrDefault(const std::wstring& value, std::wstring_view fallback)
{
    return Utf8(value.empty() ? std::wstring(fallback) : value);
}

std::string Architectures(const PackageOptions& options)
{
    if (options.GetInclude32Bit() && !options.GetInclude64Bit())
        return "x86";
    if (options.GetInclude64Bit() && !options.GetInclude32Bit())
        return "x64";
    return "x86,x64";
}

std::string Description(const PackageOptions& options, const std::wstring& packageName)
{
    std::string text =
        "The Veskor endpoint-security suite, installed by the self-extracting package " + Utf8(packageName) +
        " that Halvex made: " + (options.GetManaged() ? "managed by the remote management system" : "unmanaged");
    const std::pair<bool, const char*> features[] = {
        {options.GetFirewall(), "client firewall"},
        {options.GetExploitPrevention(), "exploit prevention"},
        {options.GetPatch(), "patch agent"},
        {options.GetTrafficDetection(), "malicious-traffic detection"},
    };
    for (const auto& [chosen, feature] : features)
        if (chosen)
            text += std::string(", ") + feature;
    text += options.GetIncludeComponents() ? "; the components travel in the package."
                                           : "; auto-update downloads the components.";
    return text;
}

Json Rule(const DetectionRule& rule)
{
    const bool compares = !rule.comparison.empty();
    if (rule.kind == DetectionRule::Kind::File)
        return {
            {"@odata.type", "#microsoft.graph.win32LobAppFileSystemRule"},
            {"ruleType", "detection"},
            {"path", Utf8(rule.path)},
            {"fileOrFolderName", Utf8(rule.name)},
            {"check32BitOn64System", rule.check32BitOn64System},
            {"operationType", "exists"},
            {"operator", "notConfigured"},
        };
    Json registry = {
        {"@odata.type", "#microsoft.graph.win32LobAppRegistryRule"},
        {"ruleType", "detection"},
        {"keyPath", Utf8(rule.path)},
        {"valueName", Utf8(rule.name)},
        {"check32BitOn64System", rule.check32BitOn64System},
        {"operationType", compares ? "version" : "exists"},
        {"operator", compares ? Utf8(rule.comparison) : "notConfigured"},
    };
    if (compares)
        registry["comparisonValue"] = Utf8(rule.version);
    return registry;
}

}  // namespace

std::wstring IntuneInstallCommand(const std::wstring& setupName)
{
    return setupName.find_first_of(L" \t") == std::wstring::npos ? setupName : L"\"" + setupName + L"\"";
}

std::optional<std::string> IntuneUploadDescription(const PackageOptions& options, const std::wstring& packageName,
                                                   std::wstring* problem)
{
    Json rules = Json::array();
    if (const std::wstring& text = options.GetIntuneDetection(); !text.empty()) {
        const std::optional<DetectionRule> rule = ParseDetectionRule(text, problem);
        if (!rule)
            return std::nullopt;
        rules.push_back(Rule(*rule));
    }
    Json returnCodes = Json::array();
    for (const auto& [code, type] : kReturnCodes)
        returnCodes.push_back(
            {{"@odata.type", "microsoft.graph.win32LobAppReturnCode"}, {"returnCode", code}, {"type", type}});

    const Json body = {
        {"@odata.type", "#microsoft.graph.win32LobApp"},
        {"displayName", OrDefault(options.GetIntuneName(), kIntuneDefaultName)},
        {"description", Description(options, packageName)},
        {"publisher", OrDefault(options.GetIntunePublisher(), kIntuneDefaultPublisher)},
        {"displayVersion", Utf8(options.GetIntuneVersion())},
        {"fileName", Utf8(IntuneContentName(packageName))},
        {"setupFilePath", Utf8(packageName)},
        {"installCommandLine", Utf8(IntuneInstallCommand(packageName))},
        {"uninstallCommandLine", Utf8(options.GetIntuneUninstall())},
        {"applicableArchitectures", Architectures(options)},
        {"minimumSupportedWindowsRelease", kMinimumWindowsRelease},
        {"installExperience",
         {
             {"@odata.type", "microsoft.graph.win32LobAppInstallExperience"},
             {"runAsAccount", "system"},
             {"deviceRestartBehavior", "basedOnReturnCode"},
             {"maxRunTimeInMinutes", kMaxRunTimeMinutes},
         }},
        {"returnCodes", returnCodes},
        {"rules", rules},
    };
    // Text from the options is valid UTF-8 on this host; a stray byte would still become a
    // replacement character rather than an exception.
    return body.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}
