// The main dialog's Browse buttons: where each browser starts, and what a choice fills in.

#include "ui/HalvexDlg.h"
#include "ui/HalvexDlgControls.h"

#include "core/PackageNames.h"
#include "platform/StringTable.h"
#include "ui/DialogText.h"
#include "ui/FileFilter.h"
#include "ui/RememberedChoices.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

#include <string>

namespace {

using Ui::LoadText;
using Ui::ToQString;

}  // namespace

std::wstring CHalvexDlg::BrowseForFolder(unsigned titleId, const QString& field, const QString& current)
{
    QFileDialog browser(this, ToQString(LoadText(titleId)));
    browser.setFileMode(QFileDialog::Directory);
    browser.setOption(QFileDialog::ShowDirsOnly);
    StartBrowserIn(browser, StartFolder(current, false, field));
    if (host.RunModal(browser) != QDialog::Accepted)
        return {};
    const QStringList chosen = browser.selectedFiles();
    if (chosen.isEmpty())
        return {};
    Ui::RememberBrowsedFolder(field, chosen.first());
    return chosen.first().toStdWString();
}

QString CHalvexDlg::StartFolder(const QString& current, bool namesFile, const QString& field)
{
    // The folder the field names (or holds the file it names) when that is a local folder;
    // a UNC path or an address is not one here.
    if (QDir::isAbsolutePath(current)) {
        const QFileInfo info(current);
        const QString folder = namesFile ? info.absolutePath() : info.absoluteFilePath();
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return Ui::LastBrowsedFolder(field);
}

void CHalvexDlg::StartBrowserIn(QFileDialog& browser, const QString& folder)
{
    // Without a folder of its own the browser keeps its usual start.
    if (!folder.isEmpty())
        browser.setDirectory(folder);
}

void CHalvexDlg::BrowseForSource()
{
    const std::wstring folder =
        BrowseForFolder(Platform::TextId::SourceTitle, QStringLiteral("source"), Edit(IDC_SOURCE_FOLDER)->text());
    if (!folder.empty())
        Edit(IDC_SOURCE_FOLDER)->setText(ToQString(folder));
}

void CHalvexDlg::BrowseForPrimary()
{
    const std::wstring folder = BrowseForFolder(Platform::TextId::PrimaryLocationTitle, QStringLiteral("primary"),
                                                Edit(IDC_PRIMARY_LOCATION)->text());
    if (!folder.empty())
        Edit(IDC_PRIMARY_LOCATION)->setText(ToQString(folder));
}

void CHalvexDlg::BrowseForSecondary()
{
    const std::wstring folder = BrowseForFolder(Platform::TextId::SecondaryLocationTitle, QStringLiteral("secondary"),
                                                Combo(IDC_SECONDARY_LOCATION)->currentText());
    if (folder.empty())
        return;
    Combo(IDC_SECONDARY_LOCATION)->lineEdit()->setText(ToQString(folder));
    SelectOrAddLocation(ToQString(folder));
}

void CHalvexDlg::BrowseForPackage()
{
    QFileDialog saveBox(this, ToQString(LoadText(Platform::TextId::OutputTitle)));
    saveBox.setAcceptMode(QFileDialog::AcceptSave);
    saveBox.setFileMode(QFileDialog::AnyFile);
    saveBox.setDefaultSuffix(QStringLiteral("exe"));
    saveBox.setNameFilters(Ui::ToNameFilters(LoadText(Platform::TextId::ExecutableFilter)));
    StartBrowserIn(saveBox, StartFolder(Edit(IDC_OUTPUT_PACKAGE)->text(), true, QStringLiteral("output")));
    saveBox.selectFile(QString::fromLatin1(kDefaultPackageName.narrow));
    saveBox.setOption(QFileDialog::DontConfirmOverwrite);
    if (host.RunModal(saveBox) != QDialog::Accepted)
        return;
    const QStringList chosen = saveBox.selectedFiles();
    if (chosen.isEmpty())
        return;
    Ui::RememberBrowsedFolder(QStringLiteral("output"), QFileInfo(chosen.first()).absolutePath());
    Edit(IDC_OUTPUT_PACKAGE)->setText(chosen.first());
}

void CHalvexDlg::BrowseForSigningFile()
{
    QFileDialog browser(this, QStringLiteral("Signing certificate or PKCS#12 file"));
    browser.setFileMode(QFileDialog::ExistingFile);
    browser.setNameFilters(
        {QStringLiteral("Certificates and keys (*.p12 *.pfx *.pem)"), QStringLiteral("All files (*)")});
    StartBrowserIn(browser, StartFolder(Edit(IDC_SIGN_FILE)->text(), true, QStringLiteral("signing")));
    if (host.RunModal(browser) != QDialog::Accepted)
        return;
    const QStringList chosen = browser.selectedFiles();
    if (chosen.isEmpty())
        return;
    Ui::RememberBrowsedFolder(QStringLiteral("signing"), QFileInfo(chosen.first()).absolutePath());
    Edit(IDC_SIGN_FILE)->setText(chosen.first());
}

void CHalvexDlg::SelectOrAddLocation(const QString& location)
{
    QComboBox* secondary = Combo(IDC_SECONDARY_LOCATION);
    const int existing = secondary->findText(location, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (existing >= 0) {
        secondary->setCurrentIndex(existing);
        return;
    }
    // Adding keeps the list sorted and leaves the edit field as it is.
    int position = 0;
    while (position < secondary->count() &&
           QString::compare(secondary->itemText(position), location, Qt::CaseInsensitive) <= 0)
        ++position;
    const QString shown = secondary->currentText();
    const QSignalBlocker quiet(secondary);
    secondary->insertItem(position, location);
    secondary->setEditText(shown);
}

void CHalvexDlg::RememberSecondaryLocation()
{
    const QString location = Combo(IDC_SECONDARY_LOCATION)->currentText();
    if (!location.isEmpty())
        SelectOrAddLocation(location);
}
