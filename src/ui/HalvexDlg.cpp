// The main dialog itself: opening and closing it, Help and About, and Build Package, which
// runs the checks and then the build with its progress window.

#include "ui/HalvexDlg.h"
#include "ui/HalvexDlgControls.h"

#include "core/Logging.h"
#include "core/PackageNames.h"
#include "core/PackageOptions.h"
#include "packaging/PreflightProblem.h"
#include "platform/StringTable.h"
#include "ui/AboutDlg.h"
#include "ui/ApplicationIcon.h"
#include "ui/BuildRun.h"
#include "ui/DialogMessage.h"
#include "ui/DialogText.h"
#include "ui/RememberedChoices.h"

#include <QApplication>
#include <QDir>
#include <QScopeGuard>

#include <exception>
#include <optional>
#include <string>

namespace {

using Ui::ToQString;

// The wait cursor for the time of a handler, restored however the handler ends.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The field that holds a value the checks before any work can refuse; kNoId for what the
// program's installation supplies.
int PreflightField(PreflightSubject subject)
{
    switch (subject) {
    case PreflightSubject::OutputFolder:
        return IDC_OUTPUT_PACKAGE;
    case PreflightSubject::SigningFile:
    case PreflightSubject::SigningKey:
    case PreflightSubject::SigningCertificate:
    case PreflightSubject::SigningEngine:
        return IDC_SIGN_FILE;
    case PreflightSubject::SigningPassword:
        return IDC_SIGN_PASSWORD;
    case PreflightSubject::TimestampServer:
        return IDC_TIMESTAMP_URL;
    case PreflightSubject::Archiver:
    case PreflightSubject::InstallerModule:
    case PreflightSubject::ConfigTool:
        break;
    }
    return kNoId;
}

}  // namespace

CHalvexDlg::CHalvexDlg(PackageOptions& packageOptions, QWidget* parent, Ui::IDialogHost& dialogHost)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      options(packageOptions),
      log(GetLogging()),
      icon(Ui::ApplicationIcon()),
      host(dialogHost)
{
    CreateControls();
    ConnectControls();
    const Ui::RememberedChoices remembered = Ui::RememberedChoices::Load();
    // The arguments choose the installation type only by setting one of the two flags,
    // which opening the dialog changes.
    const bool typeGiven = options.GetSilent() || options.GetNonInteractive();
    FillFromRemembered(remembered);
    OnInitDialog();
    RestoreAfterOpening(remembered, typeGiven);
    NoteForgottenPasswords(remembered);
}

void CHalvexDlg::done(int result)
{
    RememberChoices();
    QDialog::done(result);
}

int CHalvexDlg::DoModal()
{
    return exec();
}

void CHalvexDlg::OnAbout()
{
    CAboutDlg about(this);
    host.RunModal(about);
}

void CHalvexDlg::OpenHelp()
{
    host.OpenAddress(std::wstring(documentationAddress), *this, [this] { ShowHelpAddress(); });
}

void CHalvexDlg::ShowHelpAddress()
{
    // Without a browser the user still needs the address: shown where it can be copied,
    // beside the dialog, which goes on taking input. One box serves every failed request.
    if (helpAddressBox) {
        helpAddressBox->raise();
        helpAddressBox->activateWindow();
        return;
    }
    const std::optional<std::wstring> caption = Platform::LoadString(Platform::TextId::Caption);
    if (!caption)
        return;
    auto* box = new QMessageBox(QMessageBox::Information, ToQString(*caption),
                                QStringLiteral("The help could not be opened in a web browser. It is at:\n\n") +
                                    ToQString(std::wstring(documentationAddress)),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("helpAddress"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setTextFormat(Qt::PlainText);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    helpAddressBox = box;
    box->show();
}

void CHalvexDlg::OnBuildPackage()
{
    // The toolkit cannot carry an exception through its event loop, and ending the
    // program would throw away everything typed: an error stops this build only, with
    // its reason in a box, and the dialog stays as it was.
    try {
        BuildPackage();
    } catch (const std::exception& error) {
        ReportBuildError(QString::fromUtf8(error.what()));
    } catch (...) {
        ReportBuildError(QString());
    }
}

void CHalvexDlg::ReportBuildError(const QString& reason)
{
    log << "Package build stopped by an error:" << reason.toStdWString() << "\n";
    if (reason.isEmpty())
        ShowMessage(log.FailureNotice(), QMessageBox::Critical);
    else
        ShowCheckMessage({reason.toStdWString(), kNoId});
}

void CHalvexDlg::BuildPackage()
{
    const WaitCursor waitCursor;
    // The key's password lives in the options only for the time of one build.
    const auto forgetPassword = qScopeGuard([this] { options.SetSignPassword(std::string()); });
    RememberChoices();
    if (const std::optional<Refusal> refusal = OverlongField()) {
        ShowCheckMessage(*refusal);
        return;
    }
    if (const std::optional<Refusal> refusal = TransferToOptions()) {
        ShowCheckMessage(*refusal);
        return;
    }
    if (!ValidateInput())
        return;
    if (!ConfirmUnknownSwitches() || !ConfirmMissingPasswords())
        return;
    if (!ConfirmReplacement())
        return;
    Ui::BuildRun run(*this, host, log);
    const auto fieldOf = [this](PreflightSubject subject) {
        const QWidget* field = GetDlgItem(PreflightField(subject));
        return field != nullptr ? field->accessibleName().toStdWString() : std::wstring();
    };
    if (run.Run(options, WrittenPackage(), fieldOf) == Ui::BuildRun::Outcome::EndRequested) {
        done(endRequested);
        return;
    }
    raise();
    activateWindow();
    // A value the checks before any work refused is where the user goes on.
    if (const auto subject = run.FailedPreflight())
        if (QWidget* field = GetDlgItem(PreflightField(*subject)); field && field->isEnabledTo(this))
            field->setFocus(Qt::OtherFocusReason);
}

std::wstring CHalvexDlg::WrittenPackage() const
{
    if (!options.GetOutputIsFolder())
        return options.GetOutputPackage();
    return QDir(ToQString(options.GetOutputPackage()))
        .filePath(QString::fromLatin1(kDefaultPackageName.narrow))
        .toStdWString();
}

void CHalvexDlg::ShowMessage(const std::wstring& text, QMessageBox::Icon icon)
{
    Ui::ShowDialogMessage(*this, host, text, icon);
}
