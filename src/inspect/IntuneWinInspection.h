#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inspect/PackageInspection.h"

// What an administrator uploads to Intune, read back: the content file's checks, the
// package inside it inspected as any package, and the upload description beside it.

struct DetectionRule {
    // "file" or "registry"
    std::string kind;
    // One line saying what the rule looks for.
    std::string text;
};

struct ReturnCode {
    std::int64_t code = 0;
    std::string type;
};

// The upload description `<stem>.intune.json` beside the content.
struct DeploymentFacts {
    std::string path;
    // "present", "absent" or "not in order"
    std::string state = "absent";
    std::string displayName;
    std::string description;
    std::string publisher;
    std::string displayVersion;
    std::string fileName;
    std::string setupFilePath;
    std::string installCommandLine;
    std::string uninstallCommandLine;
    std::string applicableArchitectures;
    std::string minimumSupportedWindowsRelease;
    std::string runAsAccount;
    std::string deviceRestartBehavior;
    std::int64_t maxRunTimeInMinutes = 0;
    std::vector<ReturnCode> returnCodes;
    std::vector<DetectionRule> rules;
};

struct IntuneWinReport {
    std::string path;
    // The content's checks that passed, in order.
    std::vector<std::string> checks;
    std::string name;
    std::string setupFile;
    std::uint64_t encryptedSize = 0;
    std::uint64_t unencryptedContentSize = 0;
    std::string fileDigest;
    DeploymentFacts deployment;
    // The package inside, when the content checked out far enough to extract it; its
    // problems include the content's and the description's.
    std::optional<PackageReport> package;
    // Every problem, the content's first.
    std::vector<std::string> problems;
};

struct IntuneWinInspection {
    std::optional<IntuneWinReport> report;
    // Why the file is not read as Intune content at all.
    std::string failure;
};

// Reads the content file `settings.package`: decrypted into a private folder under the
// temporary folder, which is removed again, and the package inside inspected as
// InspectPackage inspects any package.
IntuneWinInspection InspectIntuneWin(const InspectionSettings& settings);

// True when `path` names Intune content (it ends in ".intunewin", in any letter case).
bool IsIntuneWinPath(const std::string& path);

// The upload description's facts read from its text; its problems are added to `problems`.
DeploymentFacts ReadDeployment(const std::string& text, const std::string& contentName, const std::string& setupFile,
                               std::vector<std::string>& problems);
