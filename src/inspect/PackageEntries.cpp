#include "inspect/PackageEntries.h"

#include <algorithm>
#include <functional>

#include "core/PackageNames.h"
#include "packageformat/Components.h"
#include "packageformat/WindowsNames.h"
#include "platform/TextConversion.h"

namespace {

// A package holds a CID: tens of thousands of files at most. Far more is not a package
// halvex made, and is read no further.
constexpr std::uint64_t kMaxEntries = 1 << 20;
// Distinct component folders told in the report; a CID has a few dozen.
constexpr std::size_t kMaxComponents = 1024;
// Problems told one by one; the count says the rest.
constexpr std::size_t kMaxProblems = 20;

// The parts of a path as the client splits it: at both of Windows' separators.
std::vector<std::string> Parts(const std::string& path)
{
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = path.find_first_of("/\\", start);
        parts.push_back(path.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// Why the client cannot take `path` as a name below its folder, or nothing.
std::optional<std::string> PathProblem(const std::string& path)
{
    if (path.empty())
        return "an entry without a name";
    if (path.front() == '/' || path.front() == '\\')
        return "an absolute name: " + path;
    for (const auto& part : Parts(path)) {
        if (part == "..")
            return "a name that leads out of the package's folder: " + path;
        if (part.empty() || part == ".")
            return "a name with an empty part: " + path;
        if (const auto problem = WindowsNameProblem(Platform::WidenHostText(part)))
            return "a name a Windows client cannot hold: " + path + " " + Platform::NarrowHostText(*problem);
    }
    // halvex packs names from this host, where a backslash is part of a name, and refuses those.
    if (path.find('\\') != std::string::npos)
        return "a name a Windows client cannot hold: " + path + " (a reserved character)";
    return std::nullopt;
}

}  // namespace

void PackageEntries::Problem(std::string text)
{
    if (problems.size() < kMaxProblems)
        problems.push_back(std::move(text));
    else
        ++problemsLeftOut;
}

std::uint64_t PackageEntries::Digest(const std::string& path) const
{
    return std::hash<std::wstring>{}(WindowsUpperCase(Platform::WidenHostText(path)));
}

bool PackageEntries::Take(const ListedEntry& entry)
{
    if (++count > kMaxEntries) {
        tooMany = true;
        return false;
    }
    const std::string& path = entry.path;
    digests.push_back(Digest(path));
    if (entry.unreadable)
        Problem("an entry whose size or CRC cannot be read: " + path);
    if (const auto problem = PathProblem(path)) {
        Problem(*problem);
        return true;
    }
    const auto slash = path.find('/');
    const std::string top = path.substr(0, slash);
    const bool below = slash != std::string::npos;
    if (top == kSetupScriptName.narrow && !below && !entry.folder) {
        if (!script)
            script = Script{entry.size, entry.crc};
    } else if (top == kConfigToolName.narrow && !below && !entry.folder) {
        configTool = true;
    } else if (top == kManagementConfigName.narrow && !below && !entry.folder) {
        managementConfig = true;
    } else if (top == kCidFolderName.narrow && (below || entry.folder)) {
        cidFolder = true;
    } else if (top == kExploitPreventionFolderName.narrow && (below || entry.folder)) {
        exploitPrevention = true;
    } else {
        Problem("an entry halvex never packs: " + path);
        return true;
    }
    if (!entry.folder) {
        ++files;
        bytes += entry.size.value_or(0);
    }
    // Each folder below the CID's folder and below KELDWIN is a component, with its files.
    const auto second = below ? path.find('/', slash + 1) : std::string::npos;
    if (!below || (second == std::string::npos && !entry.folder))
        return true;
    const std::string folder = path.substr(0, second);
    auto found = components.find(folder);
    if (found == components.end()) {
        if (components.size() >= kMaxComponents) {
            Problem("more component folders than any CID holds");
            return true;
        }
        const Component* known = FindComponent(folder.substr(slash + 1), top == kExploitPreventionFolderName.narrow);
        ComponentContents contents;
        contents.folder = folder;
        contents.name = known ? std::string(known->name) : "not a component of the suite";
        contents.architecture = known ? std::string(known->architecture) : "";
        found = components.emplace(folder, std::move(contents)).first;
    }
    if (!entry.folder) {
        ++found->second.files;
        found->second.bytes += entry.size.value_or(0);
    }
    return true;
}

void PackageEntries::Finish()
{
    if (!script)
        Problem(std::string("no ") + kSetupScriptName.narrow + " at the top of the archive");
    if (!cidFolder)
        Problem(std::string("no ") + kCidFolderName.narrow + " folder in the archive");
    std::vector<std::uint64_t> sorted = digests;
    std::ranges::sort(sorted);
    for (std::size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i] == sorted[i - 1])
            duplicateDigests.insert(sorted[i]);
    digests.clear();
    digests.shrink_to_fit();
}

bool PackageEntries::IsDuplicate(const std::string& path) const
{
    return duplicateDigests.contains(Digest(path));
}

void PackageEntries::NameDuplicate(const std::string& path)
{
    auto& names = duplicateNames[Digest(path)];
    names.push_back(path);
    if (names.size() == 2 && duplicateNames.size() <= kMaxProblems)
        Problem("a name held twice, which the client's file system takes as one: " + names[0] + " and " + names[1]);
}

void PackageEntries::Report(PackageReport& report) const
{
    report.files = files;
    report.bytes = bytes;
    for (const auto& [folder, component] : components) {
        // Exploit prevention carries both of its variants whatever the architecture choice.
        if (!component.architecture.empty() &&
            !folder.starts_with(std::string(kExploitPreventionFolderName.narrow) + "/") &&
            std::ranges::find(report.architectures, component.architecture) == report.architectures.end())
            report.architectures.push_back(component.architecture);
        report.components.push_back(component);
    }
    std::ranges::sort(report.architectures);
    if (problemsLeftOut > 0)
        report.problems.push_back(std::to_string(problemsLeftOut) + " more entries break the rules");
}
