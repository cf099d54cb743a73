#include "ui/OptionBindings.h"

#include "core/OptionTable.h"
#include "ui/HalvexDlgControls.h"

namespace Ui {
namespace {

using enum Opening;
using enum Transfer;

// A field bound to the option member named `member`, remembered under that name when the
// option table says it is remembered. A name the table lacks does not compile.
consteval TextBinding Text(int id, std::string_view member, Opening opening, Transfer transfer, bool localPath = false)
{
    const OptionRow* row = FindOptionMember(member);
    if (row == nullptr || row->getText == nullptr)
        throw "no text option of that name";
    return {id, row->getText, row->setText, row->remembered ? row->member : nullptr, opening, transfer, localPath};
}

consteval TickBinding Tick(int id, std::string_view member, Transfer transfer, int otherwise = kNoId)
{
    const OptionRow* row = FindOptionMember(member);
    if (row == nullptr || row->getFlag == nullptr || !row->remembered)
        throw "no remembered flag of that name";
    return {id, row->getFlag, row->setFlag, row->member, otherwise, transfer};
}

// The secondary location and its credentials always open empty, whatever the options hold,
// and go into the options over what the parameters field set.
constexpr TextBinding kTexts[] = {
    Text(IDC_SOURCE_FOLDER, "sourceFolder", FromOption, BeforeParameters),
    Text(IDC_OUTPUT_PACKAGE, "outputPackage", FromOption, BeforeParameters, true),
    Text(IDC_SERVER_URL, "managementServerUrl", FromOption, BeforeParameters),
    Text(IDC_PRIMARY_LOCATION, "primaryUpdateLocation", FromOption, BeforeParameters),
    Text(IDC_PRIMARY_USER, "primaryUserName", FromOption, BeforeParameters),
    Text(IDC_PRIMARY_PASSWORD, "primaryPassword", FromOption, BeforeParameters),
    Text(IDC_SECONDARY_LOCATION, "secondaryUpdateLocation", Remembered, AfterParameters),
    Text(IDC_SECONDARY_USER, "secondaryUserName", Remembered, AfterParameters),
    Text(IDC_SECONDARY_PASSWORD, "secondaryPassword", Remembered, AfterParameters),
    // The signing fields make the request themselves; the dialog reads them.
    {IDC_SIGN_FILE, nullptr, nullptr, "signingFile", Remembered, Signing, true},
    {IDC_SIGN_PASSWORD, nullptr, nullptr, nullptr, Remembered, Signing, false},
    Text(IDC_TIMESTAMP_URL, "timestampUrl", FromOption, Signing),
    Text(IDC_INTUNE_NAME, "intuneName", FromOption, BeforeParameters),
    Text(IDC_INTUNE_PUBLISHER, "intunePublisher", FromOption, BeforeParameters),
    Text(IDC_INTUNE_VERSION, "intuneVersion", FromOption, BeforeParameters),
    Text(IDC_INTUNE_UNINSTALL, "intuneUninstall", FromOption, BeforeParameters),
    Text(IDC_INTUNE_DETECTION, "intuneDetection", FromOption, BeforeParameters),
};

constexpr TickBinding kTicks[] = {
    Tick(IDC_MANAGED, "managed", BeforeParameters),
    Tick(IDC_FIREWALL, "firewall", BeforeParameters),
    Tick(IDC_PATCH, "patch", BeforeParameters),
    Tick(IDC_TRAFFIC_DETECTION, "trafficDetection", BeforeParameters),
    Tick(IDC_EXPLOIT_PREVENTION, "exploitPrevention", BeforeParameters),
    Tick(IDC_IN_PACKAGE, "includeComponents", BeforeParameters, IDC_AUTOUPDATE_DOWNLOADS),
    Tick(IDC_USE_SECONDARY, "useSecondaryLocation", AfterParameters),
    Tick(IDC_INTUNE_APP, "intuneApp", BeforeParameters),
};

}  // namespace

const ChoiceBinding kArchitectureChoice = {
    "architecture", {{{IDC_32BIT_ONLY, "32-bit"}, {IDC_64BIT_ONLY, "64-bit"}, {IDC_BOTH_ARCHITECTURES, "both"}}}};
const ChoiceBinding kInstallationTypeChoice = {
    "installationType",
    {{{IDC_SILENT, "silent"}, {IDC_INTERACTIVE, "interactive"}, {IDC_NON_INTERACTIVE, "non-interactive"}}}};

std::span<const TextBinding> TextBindings()
{
    return kTexts;
}

std::span<const TickBinding> TickBindings()
{
    return kTicks;
}

}  // namespace Ui
