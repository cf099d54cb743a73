#include "packaging/PackagingJob.h"

#include "packageformat/Components.h"
#include "platform/StringTable.h"

namespace {

std::wstring Folder(const Component& component)
{
    return std::wstring(component.folder.begin(), component.folder.end());
}

}  // namespace

void PackagingJob::SelectComponents(FolderList& componentFolders, FolderList& exploitPreventionFolders)
{
    ReportStatus(Platform::TextId::StatusSelecting);
    log << "About to establish which sub-packages to transfer..." << "\n";

    log << "Adding Veskor AutoUpdate to the list" << "\n";
    componentFolders.push_back(Folder(Components::kAutoUpdate));
    log << "Adding Veskor Competitor Removal Tool to the list" << "\n";
    componentFolders.push_back(Folder(Components::kRemovalTool));
    componentFolders.push_back(Folder(Components::kStandaloneRemovalTool));

    const bool withComponents = options.GetIncludeComponents();
    const bool with32Bit = options.GetInclude32Bit();
    const bool with64Bit = options.GetInclude64Bit();
    if (withComponents) {
        log << "Adding Veskor Anti-Virus to the list" << "\n";
        componentFolders.push_back(Folder(Components::kAntiVirus));
        if (with32Bit)
            componentFolders.push_back(Folder(Components::kDefence32));
        if (with64Bit)
            componentFolders.push_back(Folder(Components::kDefence64));
        if (options.GetPatch()) {
            log << "Adding Veskor Patch Agent to the list" << "\n";
            if (with32Bit)
                componentFolders.push_back(Folder(Components::kPatchAgent32));
            if (with64Bit)
                componentFolders.push_back(Folder(Components::kPatchAgent64));
        }
        if (options.GetManaged()) {
            log << "Adding Veskor Remote Messaging System to the list" << "\n";
            componentFolders.push_back(Folder(Components::kMessaging));
        }
        if (options.GetFirewall()) {
            log << "Adding Veskor Client Firewall to the list" << "\n";
            componentFolders.push_back(Folder(Components::kFirewall));
        }
        if (options.GetTrafficDetection()) {
            // One line per architecture: with both, the line appears twice.
            if (with32Bit) {
                log << "Adding Veskor Malicious Traffic Detection to the list" << "\n";
                componentFolders.push_back(Folder(Components::kTrafficDetection32));
            }
            if (with64Bit) {
                log << "Adding Veskor Malicious Traffic Detection to the list" << "\n";
                componentFolders.push_back(Folder(Components::kTrafficDetection64));
            }
        }

        exploitPreventionFolders.clear();
        if (options.GetExploitPrevention()) {
            log << "Adding Exploit Prevention to the list" << "\n";
            exploitPreventionFolders.insert(
                exploitPreventionFolders.end(),
                {Folder(Components::kExploitPrevention32), Folder(Components::kExploitPreventionLegacy32),
                 Folder(Components::kExploitPrevention64), Folder(Components::kExploitPreventionLegacy64)});
        }
    }

    progress.SetProgress(20);
}
