#include "inspect/IntuneWinInspection.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>
#include <utility>

#include <boost/filesystem/path.hpp>
#include <nlohmann/json.hpp>

#include "core/AsciiLowerCase.h"
#include "intunewin/IntuneWinReader.h"
#include "platform/HostFolders.h"
#include "platform/OpenFile.h"
#include "platform/OpenFolder.h"
#include "platform/PrivateFolder.h"
#include "platform/TextConversion.h"
#include "platform/WorkFolder.h"

namespace {

namespace fs = boost::filesystem;
using nlohmann::json;

constexpr std::string_view kContentSuffix = ".intunewin";
constexpr std::string_view kDeploymentSuffix = ".intune.json";
// halvex writes a few kilobytes; anything past this is refused unread.
constexpr std::size_t kMaxDeploymentFile = 1 << 20;

// Reads the members of one JSON object, each problem said once with where it is.
class Members {
public:
    Members(const json& object, std::string where, std::vector<std::string>& problems)
        : object(object),
          where(std::move(where)),
          problems(problems)
    {}

    std::string String(const char* key)
    {
        const json* value = Find(key);
        if (value == nullptr || !value->is_string()) {
            Wrong(key, value, "a string");
            return std::string();
        }
        return value->get<std::string>();
    }
    std::int64_t Integer(const char* key)
    {
        const json* value = Find(key);
        if (value == nullptr || !value->is_number_integer()) {
            Wrong(key, value, "a whole number");
            return 0;
        }
        return value->get<std::int64_t>();
    }
    bool Bool(const char* key)
    {
        const json* value = Find(key);
        if (value == nullptr || !value->is_boolean()) {
            Wrong(key, value, "true or false");
            return false;
        }
        return value->get<bool>();
    }
    const json* Array(const char* key)
    {
        const json* value = Find(key);
        if (value == nullptr || !value->is_array()) {
            Wrong(key, value, "an array");
            return nullptr;
        }
        return value;
    }
    const json* Object(const char* key)
    {
        const json* value = Find(key);
        if (value == nullptr || !value->is_object()) {
            Wrong(key, value, "an object");
            return nullptr;
        }
        return value;
    }
    // The string `key`, which must be `expected`.
    void Expect(const char* key, const std::string& expected)
    {
        const json* value = Find(key);
        if (value != nullptr && value->is_string() && value->get<std::string>() != expected)
            problems.push_back(where + "'s " + key + " is \"" + value->get<std::string>() + "\", not \"" + expected +
                               "\"");
        else if (value == nullptr || !value->is_string())
            Wrong(key, value, "\"" + expected + "\"");
    }

private:
    const json* Find(const char* key) const
    {
        const auto found = object.find(key);
        return found == object.end() ? nullptr : &*found;
    }
    void Wrong(const char* key, const json* value, const std::string& wanted)
    {
        problems.push_back(where + (value == nullptr ? " has no " + std::string(key)
                                                     : "'s " + std::string(key) + " is not " + wanted));
    }

    const json& object;
    std::string where;
    std::vector<std::string>& problems;
};

std::optional<DetectionRule> ReadRule(const json& rule, const std::string& where, std::vector<std::string>& problems)
{
    if (!rule.is_object()) {
        problems.push_back(where + " is not an object");
        return std::nullopt;
    }
    Members members(rule, where, problems);
    const std::string type = members.String("@odata.type");
    members.Expect("ruleType", "detection");
    const bool view32 = members.Bool("check32BitOn64System");
    const std::string view = view32 ? " (32-bit view on 64-bit Windows)" : "";
    if (type == "#microsoft.graph.win32LobAppFileSystemRule") {
        const std::string path = members.String("path");
        const std::string name = members.String("fileOrFolderName");
        members.Expect("operationType", "exists");
        members.Expect("operator", "notConfigured");
        return DetectionRule{"file", "the file or folder " + path + "\\" + name + " exists" + view};
    }
    if (type == "#microsoft.graph.win32LobAppRegistryRule") {
        const std::string key = members.String("keyPath");
        const std::string value = members.String("valueName");
        const std::string operation = members.String("operationType");
        if (operation == "exists") {
            members.Expect("operator", "notConfigured");
            return DetectionRule{"registry", "the registry value " + key + "\\" + value + " exists" + view};
        }
        if (operation == "version") {
            const std::string comparison = members.String("operator");
            const std::string compared = members.String("comparisonValue");
            return DetectionRule{"registry", "the registry value " + key + "\\" + value + ", as a version, " +
                                                 comparison + " " + compared + view};
        }
        problems.push_back(where + "'s operationType is \"" + operation + "\", not \"exists\" or \"version\"");
        return std::nullopt;
    }
    problems.push_back(where + " is a rule of type \"" + type + "\", neither a file nor a registry rule");
    return std::nullopt;
}

// The Win32 app's return codes as halvex writes them.
const std::set<std::pair<std::int64_t, std::string>>& KnownReturnCodes()
{
    static const std::set<std::pair<std::int64_t, std::string>> codes{
        {0, "success"}, {1707, "success"}, {3010, "softReboot"}, {1641, "hardReboot"}, {1618, "retry"}};
    return codes;
}

void ReadDeploymentFile(const fs::path& content, const std::string& setupFile, DeploymentFacts& facts,
                        std::vector<std::string>& problems)
{
    const std::string contentName = Platform::NarrowHostText(content.filename().wstring());
    const std::string stem = contentName.substr(0, contentName.size() - kContentSuffix.size());
    const std::string name = stem + std::string(kDeploymentSuffix);
    const fs::path folderPath = content.has_parent_path() ? content.parent_path() : fs::path(".");
    facts.path = Platform::NarrowHostText((folderPath / Platform::WidenHostText(name)).wstring());
    Platform::OpenFolder folder;
    Platform::OpenFile file;
    int error = folder.Open(Platform::NarrowHostText(folderPath.wstring()));
    if (error == 0)
        error = file.OpenIn(folder, name);
    if (error == ENOENT) {
        facts.state = "absent";
        return;
    }
    facts.state = "not in order";
    std::string text;
    if (error == 0 && file.Size() <= kMaxDeploymentFile)
        error = file.ReadAt(0, kMaxDeploymentFile, text);
    if (error != 0) {
        problems.push_back("the upload description " + facts.path +
                           " cannot be read: " + Platform::SystemErrorText(error));
        return;
    }
    if (file.Size() > kMaxDeploymentFile) {
        problems.push_back("the upload description " + facts.path + " is larger than " +
                           std::to_string(kMaxDeploymentFile) + " bytes");
        return;
    }
    const std::size_t before = problems.size();
    DeploymentFacts read = ReadDeployment(text, contentName, setupFile, problems);
    read.path = facts.path;
    read.state = problems.size() == before ? "present" : "not in order";
    facts = std::move(read);
}

}  // namespace

bool IsIntuneWinPath(const std::string& path)
{
    return path.size() > kContentSuffix.size() &&
           AsciiLowerCase(path.substr(path.size() - kContentSuffix.size())) == kContentSuffix;
}

DeploymentFacts ReadDeployment(const std::string& text, const std::string& contentName, const std::string& setupFile,
                               std::vector<std::string>& problems)
{
    DeploymentFacts facts;
    const std::string where = "the upload description";
    const json body = json::parse(text, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        problems.push_back(where + " is not a JSON object");
        return facts;
    }
    Members members(body, where, problems);
    members.Expect("@odata.type", "#microsoft.graph.win32LobApp");
    facts.displayName = members.String("displayName");
    facts.description = members.String("description");
    facts.publisher = members.String("publisher");
    facts.displayVersion = members.String("displayVersion");
    facts.fileName = members.String("fileName");
    facts.setupFilePath = members.String("setupFilePath");
    facts.installCommandLine = members.String("installCommandLine");
    facts.uninstallCommandLine = members.String("uninstallCommandLine");
    facts.applicableArchitectures = members.String("applicableArchitectures");
    facts.minimumSupportedWindowsRelease = members.String("minimumSupportedWindowsRelease");
    if (body.contains("fileName") && body["fileName"].is_string() && facts.fileName != contentName)
        problems.push_back(where + " names the content file \"" + facts.fileName + "\", not " + contentName);
    if (!setupFile.empty() && body.contains("setupFilePath") && body["setupFilePath"].is_string() &&
        facts.setupFilePath != setupFile)
        problems.push_back(where + " names the setup file \"" + facts.setupFilePath + "\", where the content holds " +
                           setupFile);
    static const std::set<std::string> architectures{"x86", "x64", "x86,x64"};
    if (!facts.applicableArchitectures.empty() && architectures.count(facts.applicableArchitectures) == 0)
        problems.push_back(where + "'s applicableArchitectures is \"" + facts.applicableArchitectures +
                           "\", not x86, x64 or x86,x64");

    if (const json* experience = members.Object("installExperience")) {
        Members install(*experience, where + "'s installExperience", problems);
        install.Expect("@odata.type", "microsoft.graph.win32LobAppInstallExperience");
        facts.runAsAccount = install.String("runAsAccount");
        facts.deviceRestartBehavior = install.String("deviceRestartBehavior");
        facts.maxRunTimeInMinutes = install.Integer("maxRunTimeInMinutes");
    }
    if (const json* codes = members.Array("returnCodes")) {
        std::set<std::pair<std::int64_t, std::string>> seen;
        for (std::size_t i = 0; i < codes->size(); ++i) {
            const json& entry = (*codes)[i];
            const std::string at = where + "'s return code " + std::to_string(i + 1);
            if (!entry.is_object()) {
                problems.push_back(at + " is not an object");
                continue;
            }
            Members code(entry, at, problems);
            code.Expect("@odata.type", "microsoft.graph.win32LobAppReturnCode");
            const ReturnCode read{code.Integer("returnCode"), code.String("type")};
            facts.returnCodes.push_back(read);
            seen.emplace(read.code, read.type);
        }
        if (seen != KnownReturnCodes() || facts.returnCodes.size() != KnownReturnCodes().size())
            problems.push_back(where +
                               "'s return codes are not exactly 0 success, 1707 success, 3010 softReboot, "
                               "1641 hardReboot and 1618 retry");
    }
    if (const json* rules = members.Array("rules")) {
        for (std::size_t i = 0; i < rules->size(); ++i) {
            if (auto rule = ReadRule((*rules)[i], where + "'s rule " + std::to_string(i + 1), problems))
                facts.rules.push_back(std::move(*rule));
        }
    }
    return facts;
}

IntuneWinInspection InspectIntuneWin(const InspectionSettings& settings)
{
    IntuneWinInspection inspection;
    const std::string path = Platform::NarrowHostText(settings.package);
    Platform::PrivateFolder folder(Platform::TempBase());
    if (folder.Error() != 0) {
        inspection.failure = "cannot make a private temporary folder in " +
                             Platform::NarrowHostText(Platform::TempBase()) + ": " +
                             Platform::SystemErrorText(folder.Error());
        return inspection;
    }
    const IntuneWin::ContentReading reading =
        IntuneWin::ReadContent(path, Platform::NarrowHostText(folder.HeldPath()), [](auto, auto) { return true; });
    if (!reading.failure.empty()) {
        inspection.failure = reading.failure;
        return inspection;
    }
    IntuneWinReport report;
    report.path = path;
    report.checks = reading.checks;
    report.name = reading.name;
    report.setupFile = reading.setupFile;
    report.encryptedSize = reading.encryptedSize;
    report.unencryptedContentSize = reading.unencryptedContentSize;
    report.fileDigest = reading.fileDigest;
    report.problems = reading.problems;
    const fs::path content(settings.package);
    ReadDeploymentFile(content, reading.setupFile, report.deployment, report.problems);

    if (reading.extracted) {
        InspectionSettings inside = settings;
        // By the folder's name: the package reader opens the folder and refuses a link,
        // which the held path is. Others cannot rename a private folder in the sticky
        // temporary folder nor reach into it.
        inside.package = folder.Name() + L"/" + Platform::WidenHostText(reading.setupFile);
        inside.shownPackage = ((content.has_parent_path() ? content.parent_path() : fs::path(".")) /
                               Platform::WidenHostText(reading.setupFile))
                                  .wstring();
        Inspection package = InspectPackage(inside);
        if (!package.report) {
            report.problems.push_back("the package inside is not one halvex reads: " + package.failure);
        } else {
            package.report->problems.insert(package.report->problems.begin(), report.problems.begin(),
                                            report.problems.end());
            report.problems = package.report->problems;
            report.package = std::move(package.report);
        }
    }
    folder.Remove();
    inspection.report = std::move(report);
    return inspection;
}
