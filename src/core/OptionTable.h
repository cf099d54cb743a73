#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/PackageOptions.h"

// Every option in one table: what the parser matches and what it does with it, its line in
// --help, the option member it reaches, under which name the dialog remembers it, and how
// the setup script carries it. The parser, --help, the dialog's bindings, the script writer
// and the inspector's reading of a script all work from these rows, so a new option is one
// row here plus whatever is its very own behaviour.

// Where an option stands: the program's own options, the signing and the Intune options (matched
// without a "Found argument:" line), the setup parameters (PackageOptions' known
// parameters), or a member only the dialog sets.
enum class OptionGroup { Program, Signing, Intune, Setup, DialogOnly };

// What the parser does with an option it matched.
enum class ParseRule {
    SetFlag,  // the flag member becomes true
    ClearFlag,  // the flag member becomes false
    SetText,  // the text member becomes the value
    Passed,  // the name and its value go among the setup parameters as they are
    OwnCode,  // the parser's own code: more than one member, or a rule between options
    Unparsed,  // not on the command line
};

// How the setup line carries the option, at its switch's place on that line.
enum class ScriptForm {
    Switch,  // the switch when the flag member is set
    YesNo,  // the switch and "yes" or "no" from the flag member, always
    WriterCode,  // the script writer's own code (a value, or a condition of its own)
    Parameter,  // through the setup parameters, after the switches
    Unwritten,  // not on the setup line
};

struct OptionRow {
    std::wstring_view name;  // the switch, lower case; empty for a member only the dialog sets
    OptionGroup group;
    // The next argument, when there is one, is its value: exactly when --help names a value.
    bool takesValue;
    // The member, named as in PackageOptions; a flag's or a text's accessors.
    const char* member;
    bool (PackageOptions::*getFlag)() const;
    void (PackageOptions::*setFlag)(bool);
    const std::wstring& (PackageOptions::*getText)() const;
    void (PackageOptions::*setText)(const std::wstring&);
    ParseRule parse;
    const char* logLine;  // the parser's line when it applies the option
    bool logsValue;  // the value follows the line (never for a password)
    std::string_view usage;  // --help: the switch and its value's name
    std::string_view help;  // --help: what it does
    bool remembered;  // the dialog keeps its value for the next start, under `member`
    ScriptForm script;
    // What the switch asks of the suite's setup, as the inspector describes it on a setup
    // line; empty for an option the setup line never carries.
    std::string_view meaning = {};

    constexpr OptionRow Described(std::string_view text) const
    {
        OptionRow row = *this;
        row.meaning = text;
        return row;
    }
};

namespace OptionTableRows {
using O = PackageOptions;
using enum OptionGroup;
using enum ParseRule;

constexpr bool TakesValue(std::string_view usage)
{
    return usage.find(' ') != std::string_view::npos;
}

constexpr OptionRow Flag(std::wstring_view name, OptionGroup group, const char* member, bool (O::*get)() const,
                         void (O::*set)(bool), ParseRule parse, const char* logLine, std::string_view usage,
                         std::string_view help, bool remembered, ScriptForm script)
{
    return {name,  group, TakesValue(usage), member, get, set, nullptr, nullptr, parse, logLine, false,
            usage, help,  remembered,        script};
}

constexpr OptionRow Text(std::wstring_view name, OptionGroup group, const char* member,
                         const std::wstring& (O::*get)() const, void (O::*set)(const std::wstring&), ParseRule parse,
                         const char* logLine, bool logsValue, std::string_view usage, std::string_view help,
                         bool remembered, ScriptForm script)
{
    return {name,  group,   TakesValue(usage), member, nullptr, nullptr,    get,   set,
            parse, logLine, logsValue,         usage,  help,    remembered, script};
}

// An option without a member of its own: it acts through the setup parameters or its own code.
constexpr OptionRow Bare(std::wstring_view name, OptionGroup group, ParseRule parse, std::string_view usage,
                         std::string_view help, ScriptForm script)
{
    return {name,  group, TakesValue(usage), nullptr, nullptr, nullptr, nullptr, nullptr, parse, {}, false, usage, help,
            false, script};
}

using enum ScriptForm;

// In the order --help lists them.
inline constexpr std::array kOptions = {
    Flag(L"-cli", Program, "commandLineMode", &O::GetCommandLineMode, &O::SetCommandLineMode, SetFlag,
         "Command line interface mode set", "-cli", "build without the dialog; status lines on standard output", false,
         Unwritten),
    Text(L"-cidpath", Program, "sourceFolder", &O::GetSourceFolder, &O::SetSourceFolder, SetText,
         "Package source path set to: ", true, "-cidpath FOLDER", "the CID to build from", true, Unwritten),
    Text(L"-sfxpath", Program, "outputPackage", &O::GetOutputPackage, &O::SetOutputPackage, SetText,
         "Destination folder path set to: ", true, "-sfxpath PATH",
         "the package to write, or a folder for VeskorEndpoint.exe", true, Unwritten),
    Bare(L"-arch", Program, OwnCode, "-arch 32bit|64bit", "only the 32-bit or only the 64-bit components", Unwritten),
    Flag(L"-lorvonly", Program, "includeComponents", &O::GetIncludeComponents, &O::SetIncludeComponents, ClearFlag,
         "LORV only option set", "-lorvonly", "leave the components out; auto-update downloads them", true, WriterCode),
    Flag(L"-nocheck", Program, "skipChecks", &O::GetSkipChecks, &O::SetSkipChecks, SetFlag, "No check option set",
         "-nocheck", "skip every check of the options", false, Unwritten),
    Bare(L"-nodetect", Program, OwnCode, "-nodetect", "accepted and logged; the package carries nothing for it",
         Unwritten),

    Text(L"-signpkcs12", Signing, "signPkcs12", &O::GetSignPkcs12, &O::SetSignPkcs12, SetText,
         "Signing PKCS#12 file set to:", true, "-signpkcs12 FILE",
         "sign with the key and certificates in a PKCS#12 file", false, Unwritten),
    Text(L"-signcert", Signing, "signCertificate", &O::GetSignCertificate, &O::SetSignCertificate, SetText,
         "Signing certificate set to:", true, "-signcert FILE", "or with this certificate (PEM, its chain after it)...",
         false, Unwritten),
    Text(L"-signkey", Signing, "signKey", &O::GetSignKey, &O::SetSignKey, SetText, "Signing key set to:", true,
         "-signkey KEY", "...and its key: a PEM file, or pkcs11:... on a token", false, Unwritten),
    Text(L"-signmodule", Signing, "signModule", &O::GetSignModule, &O::SetSignModule, SetText,
         "Signing token module set to:", true, "-signmodule LIB", "the token's PKCS#11 module, for a pkcs11: key",
         false, Unwritten),
    Text(L"-signpass", Signing, "signPasswordSource", &O::GetSignPasswordSource, &O::SetSignPasswordSource, OwnCode,
         "Signing password source set to:", true, "-signpass FILE|-",
         "the key's password or PIN: FILE's first line, or stdin", false, Unwritten),
    Text(L"-timestamp", Signing, "timestampUrl", &O::GetTimestampUrl, &O::SetTimestampUrl, SetText,
         "Time-stamp server set to:", true, "-timestamp URL", "an RFC 3161 time-stamp server", true, Unwritten),
    Text(L"-timestamptimeout", Signing, "timestampTimeout", &O::GetTimestampTimeout, &O::SetTimestampTimeout, SetText,
         "Time-stamp timeout set to:", true, "-timestamptimeout SECONDS", "how long it may take (60; 1 to 3600)", false,
         Unwritten),
    Text(L"-signdesc", Signing, "signDescription", &O::GetSignDescription, &O::SetSignDescription, SetText,
         "Signature description set to:", true, "-signdesc TEXT", "the signature's description (Veskor Endpoint Setup)",
         false, Unwritten),
    Text(L"-signurl", Signing, "signUrl", &O::GetSignUrl, &O::SetSignUrl, SetText, "Signature URL set to:", true,
         "-signurl URL", "the signature's URL (the management server, if any)", false, Unwritten),

    Flag(L"-intunewin", Intune, "intuneApp", &O::GetIntuneApp, &O::SetIntuneApp, SetFlag, "Intune app option set",
         "-intunewin", "also write NAME.intunewin and NAME.intune.json for Intune", true, Unwritten),
    Text(L"-intunename", Intune, "intuneName", &O::GetIntuneName, &O::SetIntuneName, SetText,
         "Intune display name set to:", true, "-intunename TEXT", "the app's name in Intune (Veskor Endpoint)", true,
         Unwritten),
    Text(L"-intunepublisher", Intune, "intunePublisher", &O::GetIntunePublisher, &O::SetIntunePublisher, SetText,
         "Intune publisher set to:", true, "-intunepublisher TEXT", "its publisher (Veskor Plc)", true, Unwritten),
    Text(L"-intuneversion", Intune, "intuneVersion", &O::GetIntuneVersion, &O::SetIntuneVersion, SetText,
         "Intune version set to:", true, "-intuneversion TEXT", "the version Intune shows (none)", true, Unwritten),
    Text(L"-intuneuninstall", Intune, "intuneUninstall", &O::GetIntuneUninstall, &O::SetIntuneUninstall, SetText,
         "Intune uninstall command set to:", true, "-intuneuninstall COMMAND",
         "the command that removes the suite from a client", true, Unwritten),
    Text(L"-intunedetect", Intune, "intuneDetection", &O::GetIntuneDetection, &O::SetIntuneDetection, SetText,
         "Intune detection rule set to:", true, "-intunedetect RULE", "file:PATH or registry:KEY[;VALUE[OP VERSION]]",
         true, Unwritten),

    Flag(L"-s", Setup, "silent", &O::GetSilent, &O::SetSilent, OwnCode, "Silent option set", "-s",
         "silent setup (wins over -ni)", false, Switch)
        .Described("silent: setup shows nothing and asks nothing"),
    Flag(L"-ni", Setup, "nonInteractive", &O::GetNonInteractive, &O::SetNonInteractive, OwnCode,
         "Non-interactive option set", "-ni", "non-interactive setup", false, Switch)
        .Described("non-interactive: setup shows its progress and asks nothing"),
    Flag(L"-mng", Setup, "managed", &O::GetManaged, &O::SetManaged, OwnCode, "KETT option found, package is",
         "-mng yes|no", "managed for yes, ye or y; else unmanaged, ConfigUpdate.exe", true, YesNo)
        .Described("whether the remote management system manages the client"),
    Flag(L"-wofa", Setup, "firewall", &O::GetFirewall, &O::SetFirewall, SetFlag, "WOFA option set", "-wofa",
         "include the client firewall", true, Switch)
        .Described("installs the client firewall"),
    Flag(L"-pexo", Setup, "exploitPrevention", &O::GetExploitPrevention, &O::SetExploitPrevention, SetFlag,
         "Exploit Prevention option set", "-pexo", "include exploit prevention (KELDWIN beside the CID)", true, Switch)
        .Described("installs exploit prevention"),
    Flag(L"-patch", Setup, "patch", &O::GetPatch, &O::SetPatch, OwnCode, "Patch option set", "-patch URL",
         "include the patch agent; URL of the management server", true, WriterCode)
        .Described("installs the patch agent; its management server"),
    Text(L"-updp", Setup, "primaryUpdateLocation", &O::GetPrimaryUpdateLocation, &O::SetPrimaryUpdateLocation, SetText,
         "Update path option set", false, "-updp LOCATION", "the primary update location", true, WriterCode)
        .Described("primary update location: AutoUpdate downloads the components from there"),
    Text(L"-user", Setup, "primaryUserName", &O::GetPrimaryUserName, &O::SetPrimaryUserName, SetText, "User option set",
         false, "-user NAME", "the user name for the primary update location", true, WriterCode)
        .Described("user name for the primary update location"),
    Text(L"-opwd", Setup, "primaryPassword", &O::GetPrimaryPassword, &O::SetPrimaryPassword, OwnCode,
         "Password option set", false, "-opwd TOKEN", "its password, as the token halvex-obscure prints", false,
         WriterCode)
        .Described("password for the primary update location, as an obscured token"),
    Text(L"-pwd", Setup, "primaryPassword", &O::GetPrimaryPassword, &O::SetPrimaryPassword, SetText,
         "Password option set", false, "-pwd PASSWORD", "its password in plain text, seen by every local user", false,
         Unwritten),
    Bare(L"-ouser", Setup, OwnCode, "-ouser VALUE", "accepted and ignored", Unwritten),
    Bare(L"-mngcfg", Setup, Passed, "-mngcfg VALUE", "passed to setup with its value", Parameter)
        .Described("management configuration"),
    Bare(L"-g", Setup, Passed, "-g VALUE", "passed to setup with its value (the first -g counts)", Parameter)
        .Described("group on the management server"),
    Bare(L"-group", Setup, Passed, "-group VALUE", "passed to setup with its value", Parameter)
        .Described("group on the management server"),
    Bare(L"-bexu", Setup, Passed, "-bexu VALUE", "passed to setup with its value", Parameter)
        .Described("competitor removal tool setting"),
    Bare(L"-login", Setup, Passed, "-login", "passed to setup", Parameter).Described("passed on to setup"),
    Bare(L"-rlogin", Setup, Passed, "-rlogin", "passed to setup", Parameter).Described("passed on to setup"),

    Text({}, DialogOnly, "managementServerUrl", &O::GetManagementServerUrl, &O::SetManagementServerUrl, Unparsed, {},
         false, {}, {}, true, WriterCode),
    Flag({}, DialogOnly, "trafficDetection", &O::GetTrafficDetection, &O::SetTrafficDetection, Unparsed, {}, {}, {},
         true, Unwritten),
    Flag({}, DialogOnly, "useSecondaryLocation", &O::GetUseSecondaryLocation, &O::SetUseSecondaryLocation, Unparsed, {},
         {}, {}, true, WriterCode),
    Text({}, DialogOnly, "secondaryUpdateLocation", &O::GetSecondaryUpdateLocation, &O::SetSecondaryUpdateLocation,
         Unparsed, {}, false, {}, {}, true, WriterCode),
    Text({}, DialogOnly, "secondaryUserName", &O::GetSecondaryUserName, &O::SetSecondaryUserName, Unparsed, {}, false,
         {}, {}, true, WriterCode),
    Text({}, DialogOnly, "secondaryPassword", &O::GetSecondaryPassword, &O::SetSecondaryPassword, Unparsed, {}, false,
         {}, {}, false, WriterCode),
};
}  // namespace OptionTableRows

using OptionTableRows::kOptions;

namespace OptionTableRows {
// Each row carries what its rules reach through: the flag's accessors where a flag is set,
// written or read back, the text's where a text is set, a member wherever the dialog
// remembers it; a switch is lower case, unique, and the parser's rows log what they do.
consteval bool RowsAreWhole()
{
    for (std::size_t i = 0; i < kOptions.size(); ++i) {
        const OptionRow& row = kOptions[i];
        const bool flag = row.getFlag != nullptr && row.setFlag != nullptr;
        const bool text = row.getText != nullptr && row.setText != nullptr;
        if ((row.parse == SetFlag || row.parse == ClearFlag || row.script == Switch || row.script == YesNo) && !flag)
            return false;
        if (row.parse == SetText && (!text || row.logLine == nullptr))
            return false;
        if ((row.parse == SetFlag || row.parse == ClearFlag) && row.logLine == nullptr)
            return false;
        if (row.remembered && row.member == nullptr)
            return false;
        if (row.name.empty() != (row.group == DialogOnly) || row.name.empty() != (row.parse == Unparsed))
            return false;
        for (const wchar_t c : row.name)
            if (c >= L'A' && c <= L'Z')
                return false;
        for (std::size_t j = i + 1; j < kOptions.size(); ++j)
            if (!row.name.empty() && kOptions[j].name == row.name)
                return false;
    }
    return true;
}
static_assert(RowsAreWhole());
}  // namespace OptionTableRows

// The row whose switch is exactly `name`, or null.
constexpr const OptionRow* FindOption(std::wstring_view name)
{
    for (const OptionRow& row : kOptions)
        if (!row.name.empty() && row.name == name)
            return &row;
    return nullptr;
}

// The first row that reaches `member`, or null.
constexpr const OptionRow* FindOptionMember(std::string_view member)
{
    for (const OptionRow& row : kOptions)
        if (row.member != nullptr && std::string_view(row.member) == member)
            return &row;
    return nullptr;
}
