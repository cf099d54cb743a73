// The main dialog's checks before a build: the fields' limits, the input checks the command
// line shares in their one order, the output folder, and the questions the user answers.

#include "ui/HalvexDlg.h"
#include "ui/HalvexDlgControls.h"

#include "cli/InputCheckOrder.h"
#include "cli/InputChecks.h"
#include "cli/SigningChecks.h"
#include "core/Logging.h"
#include "core/PackageNames.h"
#include "core/PackageOptions.h"
#include "platform/FileAccess.h"
#include "platform/ProgramSearch.h"
#include "platform/StringTable.h"
#include "platform/TextConversion.h"
#include "platform/WorkFolder.h"
#include "ui/DialogMessage.h"
#include "ui/DialogText.h"
#include "ui/FileAddress.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

#include <boost/system/system_error.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Ui::ToQString;

// The longest value each limited field carries into a package. The fields themselves
// take longer text, so nothing typed or pasted is ever cut short: Build refuses it and
// names the field.
constexpr std::pair<int, int> kFieldLimits[] = {
    {IDC_PRIMARY_LOCATION, 150},   {IDC_PRIMARY_USER, 248},   {IDC_PRIMARY_PASSWORD, 50},
    {IDC_SECONDARY_LOCATION, 150}, {IDC_SECONDARY_USER, 248}, {IDC_SECONDARY_PASSWORD, 50},
};

}  // namespace

std::optional<CHalvexDlg::Refusal> CHalvexDlg::OverlongField() const
{
    for (const auto& [id, limit] : kFieldLimits) {
        const QWidget* field = GetDlgItem(id);
        const qsizetype length = FieldText(id).size();
        // A greyed field does not go into the package.
        if (length <= limit || !field->isEnabledTo(this))
            continue;
        return Refusal{field->accessibleName().toStdWString() + L" is " + std::to_wstring(length) +
                           L" characters long; it can hold at most " + std::to_wstring(limit) + L". Nothing was built.",
                       id};
    }
    return std::nullopt;
}

bool CHalvexDlg::ValidateInput()
{
    const std::optional<Refusal> problem = FirstInputProblem();
    if (!problem)
        return true;
    if (!problem->text.empty())
        ShowCheckMessage(*problem);
    return false;
}

void CHalvexDlg::ShowCheckMessage(const Refusal& problem)
{
    if (const std::optional<std::wstring> heading = Platform::LoadString(Platform::TextId::ErrorHeading))
        ShowMessage(*heading + L"\n\n" + problem.text + L"\n", QMessageBox::Critical);
    // The user goes on where the message points.
    if (QWidget* field = GetDlgItem(problem.field); field && field->isEnabledTo(this))
        field->setFocus(Qt::OtherFocusReason);
}

std::optional<CHalvexDlg::Refusal> CHalvexDlg::Failure(const InputProblem& problem, int field)
{
    // The text is empty when the table lacks it, which suppresses the box.
    return Refusal{Platform::LoadFormattedString(problem.text, problem.value).value_or(std::wstring()), field};
}

std::optional<CHalvexDlg::Refusal> CHalvexDlg::FirstInputProblem()
{
    // The text of the first failed check and the field it is about.
    bool signingChecked = false;
    for (const InputGroupStep& step : kInputGroupOrder) {
        if (!step.inDialog)
            continue;
        // A signing request is checked even with -nocheck, as on the command line.
        if (step.dialogSkipsWithNoCheck && !signingChecked) {
            signingChecked = true;
            if (options.GetSigning()) {
                if (const auto problem = CheckSigningOptions(options)) {
                    log << "Signing option error:" << *problem << "\n";
                    return SigningRefusal(*problem);
                }
            }
            if (std::optional<Refusal> refusal = IntuneRefusal())
                return refusal;
            if (options.GetSkipChecks())
                return std::nullopt;
        }
        if (std::optional<Refusal> refusal = GroupProblem(step.group))
            return refusal;
    }
    return std::nullopt;
}

std::optional<CHalvexDlg::Refusal> CHalvexDlg::GroupProblem(InputGroup group)
{
    switch (group) {
    case InputGroup::Source:
        try {
            if (const auto problem = CheckSourceInput(options.GetSourceFolder(), log)) {
                Refusal refusal = *Failure(*problem, IDC_SOURCE_FOLDER);
                // Which of the two it is: the designed text says the same for both.
                if (problem->text == Platform::TextId::InvalidSource && !refusal.text.empty())
                    refusal.text += QFileInfo::exists(ToQString(options.GetSourceFolder()))
                                        ? L"\nThe folder holds no " + std::wstring(kCidMarkerName.wide) +
                                              L" file, which marks a software distribution location."
                                        : std::wstring(L"\nThere is no folder at this path.");
                return refusal;
            }
        } catch (const boost::system::system_error& error) {
            // A file, or a folder that cannot be listed: the same answer as a folder without
            // the marker, with the system's reason beside it.
            Refusal refusal = *Failure({Platform::TextId::InvalidSource, options.GetSourceFolder()}, IDC_SOURCE_FOLDER);
            if (!refusal.text.empty())
                refusal.text += L"\n" + QString::fromLocal8Bit(error.code().message()).toStdWString();
            return refusal;
        }
        return std::nullopt;
    case InputGroup::Output:
        return OutputProblem();
    case InputGroup::ManagementServer:
        if (IsTicked(IDC_PATCH)) {
            if (const auto problem = CheckServerInput(options.GetManagementServerUrl(), log))
                return Failure(*problem, IDC_SERVER_URL);
        }
        return std::nullopt;
    case InputGroup::PrimaryLocation:
        if (GetDlgItem(IDC_PRIMARY_LOCATION)->isEnabledTo(this)) {
            if (const auto problem = CheckPrimaryInput(options.GetPrimaryUpdateLocation(), false, log))
                return Failure(*problem, IDC_PRIMARY_LOCATION);
        }
        return std::nullopt;
    case InputGroup::SecondaryLocation:
        if (options.GetUseSecondaryLocation() && GetDlgItem(IDC_SECONDARY_LOCATION)->isEnabledTo(this)) {
            const auto problem =
                CheckSecondaryInput(options.GetSecondaryUpdateLocation(), options.GetSecondaryUserName(),
                                    options.GetSecondaryPassword(), log);
            if (problem) {
                // The blank-credentials text is about them: the first blank one is where to go on.
                const int field = problem->text != Platform::TextId::BlankCredentials ? IDC_SECONDARY_LOCATION
                                  : options.GetSecondaryUserName().empty()            ? IDC_SECONDARY_USER
                                                                                      : IDC_SECONDARY_PASSWORD;
                return Failure(*problem, field);
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<CHalvexDlg::Refusal> CHalvexDlg::IntuneRefusal()
{
    // Greyed, the fields describe nothing and are only kept for the next time.
    if (!IsTicked(IDC_INTUNE_APP))
        return std::nullopt;
    const auto problem = CheckIntuneOptions(options);
    if (!problem)
        return std::nullopt;
    log << "Intune option error:" << std::wstring(problem->option) + L": " + problem->reason << "\n";
    constexpr std::pair<std::wstring_view, int> kFields[] = {
        {L"-intunename", IDC_INTUNE_NAME},        {L"-intunepublisher", IDC_INTUNE_PUBLISHER},
        {L"-intuneversion", IDC_INTUNE_VERSION},  {L"-intuneuninstall", IDC_INTUNE_UNINSTALL},
        {L"-intunedetect", IDC_INTUNE_DETECTION},
    };
    int field = IDC_INTUNE_DETECTION;
    for (const auto& [option, id] : kFields)
        if (option == problem->option)
            field = id;
    return Refusal{GetDlgItem(field)->accessibleName().toStdWString() + L": " + problem->reason + L".", field};
}

CHalvexDlg::Refusal CHalvexDlg::SigningRefusal(const std::wstring& problem) const
{
    // The check words its answers for the command line; here they name the dialog's own
    // fields. What only the arguments can have set keeps the check's words, said to come
    // from there.
    const QString typed = Edit(IDC_SIGN_FILE)->text();
    const std::wstring file = Ui::LocalPathOf(typed).value_or(QString()).toStdWString();
    if (const int error = file.empty() ? 0 : Platform::AccessError(file, Platform::Access::Read); error != 0)
        return {L"The certificate or PKCS#12 file \"" + typed.toStdWString() + L"\" cannot be read: " +
                    Platform::WidenHostText(Platform::SystemErrorText(error)) + L".",
                IDC_SIGN_FILE};
    const QString timestamp = Edit(IDC_TIMESTAMP_URL)->text();
    if (!timestamp.isEmpty() && !timestamp.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !timestamp.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return {L"The time-stamp URL \"" + timestamp.toStdWString() +
                    L"\" is not a web address. Enter an http:// or https:// address, or leave it empty.",
                IDC_TIMESTAMP_URL};
    if (!Platform::FindProgramOnPath(L"osslsigncode"))
        return {
            L"Signing needs the program osslsigncode, which is not installed (Debian package osslsigncode). "
            L"Install it, or leave the certificate field empty to build an unsigned package.",
            IDC_SIGN_FILE};
    return {L"The signing options given with the program's arguments do not make a usable request: " + problem + L".",
            IDC_SIGN_FILE};
}

std::optional<CHalvexDlg::Refusal> CHalvexDlg::OutputProblem()
{
    // A relative output would land wherever the program happened to be started from.
    if (const std::wstring& output = options.GetOutputPackage();
        !output.empty() && !QDir::isAbsolutePath(ToQString(output))) {
        log << "Destination path is relative:" << output << "\n";
        Refusal refusal = *Failure({Platform::TextId::InvalidOutput, output}, IDC_OUTPUT_PACKAGE);
        if (!refusal.text.empty())
            refusal.text += L"\nEnter the full path of the package or of its folder.";
        return refusal;
    }
    // A folder the run cannot write into gets the system's reason now, not a failed build.
    if (const auto [folder, error] = UnwritableOutputFolder(); error != 0) {
        const std::wstring reason = Platform::WidenHostText(Platform::SystemErrorText(error));
        log << "The output folder cannot be written:" << folder << reason << "\n";
        Refusal refusal = *Failure({Platform::TextId::InvalidOutput, options.GetOutputPackage()}, IDC_OUTPUT_PACKAGE);
        if (!refusal.text.empty())
            refusal.text += L"\nThe folder \"" + folder + L"\" cannot be written: " + reason;
        return refusal;
    }
    if (const auto problem = CheckOutputInput(options, log)) {
        Refusal refusal = *Failure(*problem, IDC_OUTPUT_PACKAGE);
        // The designed text says the same for every reason; the check's log line says which.
        if (const std::wstring reason =
                problem->text == Platform::TextId::InvalidOutput ? OutputCheckReason(problem->said) : std::wstring();
            !refusal.text.empty() && !reason.empty())
            refusal.text += L"\nThe package " + reason + L".";
        return refusal;
    }
    return std::nullopt;
}

std::wstring CHalvexDlg::OutputCheckReason(const std::wstring& said) const
{
    // The output check's line reads "Destination path: <path> <reason>".
    const std::wstring prefix = L"Destination path:";
    const std::wstring path = options.GetOutputPackage();
    if (path.empty() || !said.starts_with(prefix))
        return {};
    const std::size_t at = said.find(path, prefix.size());
    if (at == std::wstring::npos)
        return {};
    const QString reason = QString::fromStdWString(said.substr(at + path.size())).simplified();
    // "is OK", and "is invalid" after a file-system error, say nothing more than the text.
    if (reason.startsWith(QLatin1String("is OK")) || reason == QLatin1String("is invalid"))
        return {};
    return reason.toStdWString();
}

std::pair<std::wstring, int> CHalvexDlg::UnwritableOutputFolder() const
{
    if (options.GetOutputPackage().empty())
        return {std::wstring(), 0};
    // The run makes missing folders: the nearest one that exists is the one to write into.
    QString folder = ToQString(options.GetOutputPackage());
    while (!QFileInfo::exists(folder) && QFileInfo(folder).path() != folder)
        folder = QFileInfo(folder).path();
    if (!QFileInfo(folder).isDir())
        folder = QFileInfo(folder).path();
    const std::wstring path = folder.toStdWString();
    return {path, Platform::AccessError(path, Platform::Access::WriteEntries)};
}

bool CHalvexDlg::ConfirmReplacement()
{
    const std::wstring package = WrittenPackage();
    if (!QFileInfo::exists(ToQString(package)))
        return true;
    const bool replace = Ui::AskDialogQuestion(*this, host, package + L" already exists.\nDo you want to replace it?",
                                               QMessageBox::Warning);
    if (!replace) {
        log << "The package exists and the user chose to keep it:" << package << "\n";
        Edit(IDC_OUTPUT_PACKAGE)->setFocus(Qt::OtherFocusReason);
    }
    return replace;
}

bool CHalvexDlg::ConfirmUnknownSwitches()
{
    // A misspelt switch would go into the package as it is, and only the log would say so.
    if (unknownSwitches.empty())
        return true;
    std::wstring listed;
    for (const std::wstring& entry : unknownSwitches)
        listed += entry + L"\n";
    const bool build = Ui::AskDialogQuestion(
        *this, host,
        L"Additional setup parameters holds switches that are not known:\n\n" + listed +
            L"\nA known switch may be misspelt. Build the package with these switches as they are?",
        QMessageBox::Warning);
    if (!build) {
        log << "The user chose not to build with unknown setup parameters" << "\n";
        Edit(IDC_SETUP_PARAMETERS)->setFocus(Qt::OtherFocusReason);
    }
    return build;
}

bool CHalvexDlg::ConfirmMissingPasswords()
{
    // An update location with a user name and no password most often means a password
    // that was not typed again after a restart (passwords are never remembered): the
    // package would reach the location without it.
    struct Location {
        const wchar_t* name;
        bool used;
        const std::wstring& location;
        const std::wstring& user;
        const std::wstring& password;
        int passwordField;
    };
    const Location locations[] = {
        {L"Primary update location", GetDlgItem(IDC_PRIMARY_LOCATION)->isEnabledTo(this),
         options.GetPrimaryUpdateLocation(), options.GetPrimaryUserName(), options.GetPrimaryPassword(),
         IDC_PRIMARY_PASSWORD},
        {L"Secondary update location",
         options.GetUseSecondaryLocation() && GetDlgItem(IDC_SECONDARY_LOCATION)->isEnabledTo(this),
         options.GetSecondaryUpdateLocation(), options.GetSecondaryUserName(), options.GetSecondaryPassword(),
         IDC_SECONDARY_PASSWORD},
    };
    std::wstring listed;
    int firstField = kNoId;
    int count = 0;
    for (const Location& each : locations) {
        if (!each.used || each.location.empty() || each.user.empty() || !each.password.empty())
            continue;
        listed +=
            std::wstring(each.name) + L" \"" + each.location + L"\": user name \"" + each.user + L"\", no password\n";
        if (firstField == kNoId)
            firstField = each.passwordField;
        ++count;
    }
    if (listed.empty())
        return true;
    const bool build = Ui::AskDialogQuestion(
        *this, host,
        (count == 1 ? L"A user name without a password:\n\n" : L"User names without passwords:\n\n") + listed +
            L"\nPasswords are not remembered between runs. Build the package without a password for " +
            (count == 1 ? L"it?" : L"them?"),
        QMessageBox::Warning);
    if (!build) {
        log << "The user chose not to build without an update location's password" << "\n";
        GetDlgItem(firstField)->setFocus(Qt::OtherFocusReason);
        return false;
    }
    log << "Building with an update location that has a user name and no password" << "\n";
    return true;
}
