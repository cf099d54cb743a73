#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "inspect/PackageInspection.h"
#include "packageformat/ArchiveListing.h"

// The entries of a package's archive judged as the listing comes, one at a time: the
// names halvex packs at the top (setup.vbs, the CID's folder, ConfigUpdate.exe, the
// management configuration and KELDWIN), names a Windows client can hold, no '..', no absolute name, and no name twice
// in any letter case. Only a digest of each name is kept, with the counts per component.
class PackageEntries {
public:
    // False once the listing has more entries than any package holds: it is read no further.
    bool Take(const ListedEntry& entry);
    // The listing has ended: names listed twice are found.
    void Finish();

    // The paths the digests of names listed twice belong to; a second listing names them.
    bool IsDuplicate(const std::string& path) const;
    void NameDuplicate(const std::string& path);

    bool TooMany() const { return tooMany; }
    // The entry setup.vbs at the top, with its size and CRC.
    struct Script {
        std::optional<std::uint64_t> size;
        std::optional<std::uint32_t> crc;
    };
    const std::optional<Script>& SetupScript() const { return script; }
    bool HasDuplicates() const { return !duplicateDigests.empty(); }
    bool HasConfigTool() const { return configTool; }
    bool HasManagementConfig() const { return managementConfig; }
    bool HasExploitPrevention() const { return exploitPrevention; }

    // What breaks the rules, in the order met; the names listed twice once Finish found them.
    const std::vector<std::string>& Problems() const { return problems; }

    // The components found and the totals, for the report.
    void Report(PackageReport& report) const;

private:
    void Problem(std::string text);
    std::uint64_t Digest(const std::string& path) const;

    std::uint64_t count = 0;
    bool tooMany = false;
    std::optional<Script> script;
    bool configTool = false;
    bool managementConfig = false;
    bool exploitPrevention = false;
    bool cidFolder = false;
    std::vector<std::uint64_t> digests;
    std::set<std::uint64_t> duplicateDigests;
    std::map<std::uint64_t, std::vector<std::string>> duplicateNames;
    std::map<std::string, ComponentContents> components;
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    std::vector<std::string> problems;
    std::size_t problemsLeftOut = 0;
};
