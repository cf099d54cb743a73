// The rules between the main dialog's controls: which ones a tick enables, greys or holds.

#include "ui/HalvexDlg.h"
#include "ui/HalvexDlgControls.h"

#include <QAbstractButton>

void CHalvexDlg::ApplyPatchRule()
{
    SetEnabled({IDC_SERVER_URL_LABEL, IDC_SERVER_URL}, IsTicked(IDC_PATCH));
}

void CHalvexDlg::ApplyExploitPreventionRule()
{
    // Exploit prevention needs the remote management system, so it holds that box ticked.
    if (IsTicked(IDC_EXPLOIT_PREVENTION)) {
        Button(IDC_MANAGED)->setChecked(true);
        UpdateControls();
        Button(IDC_MANAGED)->setEnabled(false);
    } else {
        Button(IDC_MANAGED)->setEnabled(true);
    }
}

void CHalvexDlg::ApplyIntuneRule()
{
    // The administrator's facts describe the Intune app: without it they do nothing.
    SetEnabled({IDC_INTUNE_NAME_LABEL, IDC_INTUNE_NAME, IDC_INTUNE_PUBLISHER_LABEL, IDC_INTUNE_PUBLISHER,
                IDC_INTUNE_VERSION_LABEL, IDC_INTUNE_VERSION, IDC_INTUNE_UNINSTALL_LABEL, IDC_INTUNE_UNINSTALL,
                IDC_INTUNE_DETECTION_LABEL, IDC_INTUNE_DETECTION},
               IsTicked(IDC_INTUNE_APP));
}

void CHalvexDlg::UpdateControls()
{
    // A managed client that gets its components in the package is updated through the
    // management system: the update locations do not apply to it.
    const bool updating = !(IsTicked(IDC_MANAGED) && IsTicked(IDC_IN_PACKAGE));
    SetEnabled({IDC_PRIMARY_LOCATION, IDC_PRIMARY_USER, IDC_PRIMARY_PASSWORD, IDC_PRIMARY_LOCATION_LABEL,
                IDC_PRIMARY_USER_LABEL, IDC_PRIMARY_PASSWORD_LABEL, IDC_BROWSE_PRIMARY, IDC_USE_SECONDARY},
               updating);
    SetEnabled({IDC_SECONDARY_LOCATION, IDC_SECONDARY_USER, IDC_SECONDARY_PASSWORD, IDC_SECONDARY_LOCATION_LABEL,
                IDC_SECONDARY_USER_LABEL, IDC_SECONDARY_PASSWORD_LABEL, IDC_BROWSE_SECONDARY},
               updating && IsTicked(IDC_USE_SECONDARY));
    SetEnabled({IDC_OS_TYPE_LABEL, IDC_32BIT_ONLY, IDC_64BIT_ONLY, IDC_BOTH_ARCHITECTURES},
               IsTicked(IDC_IN_PACKAGE) && (IsTicked(IDC_PATCH) || IsTicked(IDC_TRAFFIC_DETECTION)));
}
