#include "inspect/ScriptOptions.h"

#include <algorithm>

#include "core/OptionTable.h"
#include "core/PackageNames.h"
#include "packageformat/SetupSwitches.h"
#include "packaging/SetupScript.h"
#include "platform/TextConversion.h"

namespace {

// A token is Base64: nothing in it can end the script's string or its command line.
bool IsToken(const std::string& text)
{
    return std::ranges::all_of(text, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
               c == '=';
    });
}

// The script drops up to two trailing backslashes of the primary location: one left
// means there were three.
std::wstring PrimaryLocation(const std::string& written)
{
    std::wstring location = Platform::WidenHostText(written);
    if (location.ends_with(L'\\'))
        location += L"\\\\";
    return location;
}

std::string Suffix(std::string_view name)
{
    return std::string("\\") + std::string(name);
}

std::string ReadSetupSwitches(const std::vector<std::string>& words, PackageOptions& options)
{
    using namespace SetupSwitches;
    bool primarySet = false;
    bool removalToolSet = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& name = words[i];
        const SetupSwitchDefinition* known = FindSetupSwitch(name);
        const auto parameter = options.GetKnownSetupParameters().find(Platform::WidenHostText(name));
        const bool takesValue = known ? known->takesValue
                                : parameter != options.GetKnownSetupParameters().end()
                                    ? parameter->second
                                    : i + 1 < words.size() && !words[i + 1].starts_with('-');
        if (takesValue && i + 1 == words.size())
            return "the setup switch " + name + " has no value";
        const std::string value = takesValue ? words[++i] : std::string();
        const std::wstring wide = Platform::WidenHostText(value);
        const OptionRow* option = FindOption(Platform::WidenHostText(name));
        if (name == kRemovalTool.name && !removalToolSet) {
            // The first is always written the same; a rewrite shows any other value.
            removalToolSet = true;
        } else if (option != nullptr && option->script == ScriptForm::Switch) {
            (options.*option->setFlag)(true);
        } else if (option != nullptr && option->script == ScriptForm::YesNo) {
            (options.*option->setFlag)(value == "yes");
        } else if (name == kPatch.name) {
            options.SetPatch(true);
            options.SetManagementServerUrl(wide);
        } else if (name == kUpdateLocation.name) {
            options.SetPrimaryUpdateLocation(PrimaryLocation(value));
            primarySet = true;
        } else if (name == kUserName.name) {
            options.SetPrimaryUserName(wide);
            primarySet = true;
        } else if (name == kPasswordToken.name) {
            if (value.empty() || !IsToken(value))
                return "the setup switch " + name + " carries something other than an obscured token";
            options.SetPrimaryPassword(wide);
            primarySet = true;
        } else if (name == "-pwd" || name == "-ouser") {
            // Taken by halvex's own command line, never passed on.
            return "the setup command line carries " + name + ", which halvex never writes";
        } else if (name.starts_with('-')) {
            options.GetSetupParameters().emplace(Platform::WidenHostText(name), wide);
        } else {
            return "the setup command line holds " + name + ", which is no switch";
        }
    }
    // The primary location goes to setup only when setup downloads the components.
    if (primarySet)
        options.SetIncludeComponents(false);
    return std::string();
}

// The words after the program, as the script wrote them.
std::vector<std::string> WrittenArguments(const ScriptRun& run)
{
    if (run.writtenWords.empty())
        return {};
    return std::vector<std::string>(run.writtenWords.begin() + 1, run.writtenWords.end());
}

std::string ReadConfigToolRun(const ScriptRun& run, PackageOptions& options)
{
    const auto arguments = WrittenArguments(run);
    if (arguments.size() != 4 || (arguments[3] != "0" && arguments[3] != "1") || !IsToken(arguments[2]))
        return std::string("the setup script runs ") + kConfigToolName.narrow + " with arguments halvex never writes";
    if (arguments[3] == "0") {
        options.SetPrimaryUpdateLocation(PrimaryLocation(arguments[0]));
        options.SetPrimaryUserName(Platform::WidenHostText(arguments[1]));
        options.SetPrimaryPassword(Platform::WidenHostText(arguments[2]));
    } else {
        options.SetUseSecondaryLocation(true);
        options.SetSecondaryUpdateLocation(Platform::WidenHostText(arguments[0]));
        options.SetSecondaryUserName(Platform::WidenHostText(arguments[1]));
        options.SetSecondaryPassword(Platform::WidenHostText(arguments[2]));
    }
    return std::string();
}

std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end + 1 - start));
        start = end == std::string_view::npos ? text.size() : end + 1;
    }
    return lines;
}

// A line as the report shows it: in quotes, cut short when long.
std::string Quoted(std::string_view line)
{
    constexpr std::size_t kShown = 160;
    while (line.ends_with('\n') || line.ends_with('\r'))
        line.remove_suffix(1);
    const std::string shown(line.substr(0, kShown));
    return "\"" + Platform::NarrowHostText(Platform::FromWindows1252(shown)) + "\"" +
           (line.size() > kShown ? "..." : "");
}

}  // namespace

ScriptOptions ReadScriptOptions(const ScriptFacts& facts)
{
    ScriptOptions read;
    PackageOptions options;
    const std::string setupProgram = Suffix(kCidFolderName.narrow) + Suffix(kSuiteSetupName.narrow);
    const std::string toolProgram = Suffix(kConfigToolName.narrow);
    const ScriptRun* setupRun = nullptr;
    for (const auto& run : facts.runs) {
        if (run.program.ends_with(setupProgram)) {
            if (setupRun) {
                read.problem = "its setup.vbs runs the suite's setup twice";
                return read;
            }
            setupRun = &run;
        } else if (!run.program.ends_with(toolProgram)) {
            read.problem = "its setup.vbs runs " + run.program;
            return read;
        }
    }
    if (!setupRun) {
        read.problem = "its setup.vbs never runs the suite's setup";
        return read;
    }
    if (std::string problem = ReadSetupSwitches(WrittenArguments(*setupRun), options); !problem.empty()) {
        read.problem = std::move(problem);
        return read;
    }
    for (const auto& run : facts.runs) {
        if (&run == setupRun)
            continue;
        if (std::string problem = ReadConfigToolRun(run, options); !problem.empty()) {
            read.problem = std::move(problem);
            return read;
        }
    }
    read.options = std::move(options);
    return read;
}

std::string RewrittenScript(const PackageOptions& options)
{
    return CSetupScript(options, [](const std::wstring& token) { return token; }).ScriptText();
}

std::optional<std::string> TextDifference(std::string_view found, std::string_view expected)
{
    if (found == expected)
        return std::nullopt;
    const auto foundLines = Lines(found);
    const auto expectedLines = Lines(expected);
    std::size_t line = 0;
    while (line < foundLines.size() && line < expectedLines.size() && foundLines[line] == expectedLines[line])
        ++line;
    const std::string number = "line " + std::to_string(line + 1);
    if (line == expectedLines.size())
        return number + " is " + Quoted(foundLines[line]) + " where halvex's text has ended";
    if (line == foundLines.size())
        return number + " is missing; halvex writes " + Quoted(expectedLines[line]);
    return number + " is " + Quoted(foundLines[line]) + " where halvex writes " + Quoted(expectedLines[line]);
}
