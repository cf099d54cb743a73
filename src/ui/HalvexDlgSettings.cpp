// The main dialog's state: the options and the remembered choices shown on opening, the
// choices kept on closing, and the controls copied back into the options for a build.

#include "ui/HalvexDlg.h"
#include "ui/HalvexDlgControls.h"

#include "cli/CommandLineParser.h"
#include "core/Logging.h"
#include "core/PackageOptions.h"
#include "platform/StringTable.h"
#include "platform/TextConversion.h"
#include "ui/DialogText.h"
#include "ui/FileAddress.h"
#include "ui/OptionBindings.h"
#include "ui/RadioGroup.h"
#include "ui/RememberedChoices.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace {

using Ui::LoadText;
using Ui::ToQString;

// The additional-parameters text: the entries in map order, separated by one space;
// a value follows its name after a space and is quoted when it holds a space.
QString SetupParametersText(const PackageOptions::ParameterMap& parameters)
{
    std::wstring text;
    for (const auto& [name, value] : parameters) {
        if (!text.empty())
            text += L' ';
        text += name;
        if (value.empty())
            continue;
        text += L' ';
        text += value.find(L' ') == std::wstring::npos ? value : L'"' + value + L'"';
    }
    return ToQString(text);
}

// What every unusable -opwd token in the parameters field is called; the log keeps the detail.
const std::wstring kInvalidPassword = L"Option \u2013opwd is not a valid password.";

// A PEM file (its text starts with a "-----BEGIN" line) holds the certificate with its key;
// anything else is taken for a PKCS#12 file, whose check then says what is wrong with it.
bool IsPemFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4096).trimmed().startsWith("-----BEGIN");
}

}  // namespace

void CHalvexDlg::OnInitDialog()
{
    // This host has no per-window system menu: the about entry lives in the dialog's
    // context menu instead.
    const std::wstring aboutText = LoadText(Platform::TextId::AboutMenu);
    if (!aboutText.empty()) {
        auto* separator = new QAction(this);
        separator->setSeparator(true);
        auto* about = new QAction(ToQString(aboutText), this);
        about->setObjectName(QStringLiteral("about"));
        connect(about, &QAction::triggered, this, [this] { OnAbout(); });
        addActions({separator, about});
        setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    setWindowIcon(icon);

    for (const Ui::TextBinding& binding : Ui::TextBindings())
        if (binding.opening == Ui::Opening::FromOption)
            Edit(binding.id)->setText(ToQString((options.*binding.get)()));
    // Every build reads its switches from the parameters field alone: a -nocheck given
    // on the command line shows there, where the user can see and remove it.
    QString parameters = SetupParametersText(options.GetSetupParameters());
    if (options.GetSkipChecks())
        parameters = parameters.isEmpty() ? QStringLiteral("-nocheck") : QStringLiteral("-nocheck ") + parameters;
    Edit(IDC_SETUP_PARAMETERS)->setText(parameters);
    // The key the arguments named beside a certificate stays with it; the password is
    // typed each time.
    argumentSignKey = options.GetSignKey();
    Edit(IDC_SIGN_FILE)
        ->setText(ToQString(options.GetSignPkcs12().empty() ? options.GetSignCertificate() : options.GetSignPkcs12()));

    for (const Ui::TickBinding& binding : Ui::TickBindings()) {
        const bool ticked = (options.*binding.get)();
        if (binding.otherwise == kNoId)
            Button(binding.id)->setChecked(ticked);
        else
            Button(ticked ? binding.id : binding.otherwise)->setChecked(true);
    }
    ApplyPatchRule();
    ApplyExploitPreventionRule();
    ApplyIntuneRule();
    UpdateControls();

    // Silent is always selected on opening; a non-interactive choice that came with the
    // arguments shows beside it until the user picks one of the three.
    installationType->Tick(RadioButton(IDC_NON_INTERACTIVE), options.GetNonInteractive());
    options.SetSilent(true);
    installationType->Tick(RadioButton(IDC_SILENT), true);

    if (options.GetInclude32Bit() && options.GetInclude64Bit())
        Button(IDC_BOTH_ARCHITECTURES)->setChecked(true);
    else
        Button(options.GetInclude32Bit() ? IDC_32BIT_ONLY : IDC_64BIT_ONLY)->setChecked(true);

    // The secondary location always starts empty, with "VESKOR" as the one list entry.
    QComboBox* secondary = Combo(IDC_SECONDARY_LOCATION);
    secondary->addItem(QStringLiteral("VESKOR"));
    secondary->setCurrentIndex(-1);
    secondary->clearEditText();
}

void CHalvexDlg::FillFromRemembered(const Ui::RememberedChoices& remembered)
{
    // A value the arguments gave differs from its default and wins over the remembered one.
    const PackageOptions defaults;
    for (const Ui::TextBinding& binding : Ui::TextBindings()) {
        const std::optional<QString> value = binding.key != nullptr ? remembered.Text(binding.key) : std::nullopt;
        if (binding.opening == Ui::Opening::FromOption && value &&
            (options.*binding.get)() == (defaults.*binding.get)())
            (options.*binding.set)(value->toStdWString());
    }
    for (const Ui::TickBinding& binding : Ui::TickBindings()) {
        const std::optional<bool> value = remembered.Tick(binding.key);
        if (value && (options.*binding.get)() == (defaults.*binding.get)())
            (options.*binding.set)(*value);
    }
    const std::optional<QString> architecture = remembered.Text(Ui::kArchitectureChoice.key);
    if (architecture && options.GetInclude32Bit() && options.GetInclude64Bit()) {
        if (*architecture == QLatin1String("32-bit"))
            options.SetInclude64Bit(false);
        else if (*architecture == QLatin1String("64-bit"))
            options.SetInclude32Bit(false);
    }
}

void CHalvexDlg::RestoreAfterOpening(const Ui::RememberedChoices& remembered, bool typeGiven)
{
    if (const std::optional<QString> type = remembered.Text(Ui::kInstallationTypeChoice.key); type && !typeGiven) {
        // An unknown value picks the first choice.
        const auto& choices = Ui::kInstallationTypeChoice.choices;
        int id = choices.front().first;
        for (const auto& [choice, text] : choices)
            if (*type == QLatin1String(text))
                id = choice;
        installationType->Select(RadioButton(id));
    }
    for (const Ui::TextBinding& binding : Ui::TextBindings()) {
        const std::optional<QString> value = binding.key != nullptr ? remembered.Text(binding.key) : std::nullopt;
        if (binding.opening == Ui::Opening::Remembered && value && !value->isEmpty() && FieldText(binding.id).isEmpty())
            SetFieldText(binding.id, *value);
    }
    if (const QString location = FieldText(IDC_SECONDARY_LOCATION); !location.isEmpty())
        SelectOrAddLocation(location);
}

void CHalvexDlg::NoteForgottenPasswords(const Ui::RememberedChoices& remembered)
{
    // A remembered user name comes back without its password, which is never kept: the
    // empty password field says so for as long as the user name stands.
    const QString note = QStringLiteral("Not remembered: type it again");
    for (const auto& [userField, passwordField] :
         {std::pair{IDC_PRIMARY_USER, IDC_PRIMARY_PASSWORD}, std::pair{IDC_SECONDARY_USER, IDC_SECONDARY_PASSWORD}}) {
        const char* key = nullptr;
        for (const Ui::TextBinding& binding : Ui::TextBindings())
            if (binding.id == userField)
                key = binding.key;
        const std::optional<QString> user = remembered.Text(key);
        QLineEdit* password = Edit(passwordField);
        if (!user || user->isEmpty() || Edit(userField)->text() != *user || !password->text().isEmpty())
            continue;
        password->setPlaceholderText(note);
        password->setAccessibleDescription(QStringLiteral("The password is not remembered: type it again"));
        connect(Edit(userField), &QLineEdit::textChanged, password, [password, note](const QString& name) {
            password->setPlaceholderText(name.isEmpty() ? QString() : note);
        });
    }
}

void CHalvexDlg::RememberChoices() const
{
    Ui::RememberedChoices choices;
    for (const Ui::TextBinding& binding : Ui::TextBindings())
        if (binding.key != nullptr)
            choices.Set(binding.key, FieldText(binding.id));
    for (const Ui::TickBinding& binding : Ui::TickBindings())
        choices.Set(binding.key, IsTicked(binding.id));
    for (const Ui::ChoiceBinding* binding : {&Ui::kArchitectureChoice, &Ui::kInstallationTypeChoice}) {
        const char* chosen = binding->choices.back().second;
        for (auto choice = binding->choices.rbegin(); choice != binding->choices.rend(); ++choice)
            if (IsTicked(choice->first))
                chosen = choice->second;
        choices.Set(binding->key, QString::fromLatin1(chosen));
    }
    choices.Save();
}

std::optional<CHalvexDlg::Refusal> CHalvexDlg::TransferToOptions()
{
    // A file:// address of another computer, or one that is no address of a file at all,
    // must not turn into some local path the field does not show.
    for (const Ui::TextBinding& binding : Ui::TextBindings())
        if (const QString text = FieldText(binding.id); binding.localPath && !Ui::LocalPathOf(text))
            return Refusal{GetDlgItem(binding.id)->accessibleName().toStdWString() + L" \"" + text.toStdWString() +
                               L"\" is not a file on this computer. Write a local file as file:///path, "
                               L"file://localhost/path or a plain path.",
                           binding.id};
    const auto transfer = [this](Ui::Transfer stage) {
        for (const Ui::TextBinding& binding : Ui::TextBindings())
            if (binding.transfer == stage) {
                const QString text = FieldText(binding.id);
                (options.*binding.set)((binding.localPath ? *Ui::LocalPathOf(text) : text).toStdWString());
            }
        for (const Ui::TickBinding& binding : Ui::TickBindings())
            if (binding.transfer == stage)
                (options.*binding.set)(IsTicked(binding.id));
    };
    transfer(Ui::Transfer::BeforeParameters);
    if (IsTicked(IDC_BOTH_ARCHITECTURES)) {
        options.SetInclude32Bit(true);
        options.SetInclude64Bit(true);
    } else {
        options.SetInclude32Bit(IsTicked(IDC_32BIT_ONLY));
        options.SetInclude64Bit(IsTicked(IDC_64BIT_ONLY));
    }
    options.SetNonInteractive(IsTicked(IDC_NON_INTERACTIVE));
    options.SetSilent(IsTicked(IDC_SILENT));

    // The parameters field acts as on the command line, over the values copied above.
    // What only that field can switch on starts off each time, so a switch deleted from
    // the field stops applying.
    options.SetSkipChecks(false);
    options.SetCommandLineMode(false);
    options.GetSetupParameters().clear();
    unknownSwitches.clear();
    const std::wstring parameters = Edit(IDC_SETUP_PARAMETERS)->text().toStdWString();
    if (!parameters.empty()) {
        // Only an unusable -opwd token stops the parse. Its reason may be the password
        // library's internal text, which belongs in the log, not in front of the user.
        try {
            ParseArguments(Platform::NarrowHostText(parameters), options, log, &unknownSwitches);
        } catch (const std::exception& error) {
            log << "The additional setup parameters were refused:"
                << QString::fromLocal8Bit(error.what()).toStdWString() << "\n";
            return Refusal{kInvalidPassword, IDC_SETUP_PARAMETERS};
        } catch (...) {
            return Refusal{kInvalidPassword, IDC_SETUP_PARAMETERS};
        }
    }

    transfer(Ui::Transfer::AfterParameters);
    TransferSigning();
    return std::nullopt;
}

void CHalvexDlg::TransferSigning()
{
    // Without a certificate the package is not signed, whatever the remembered time-stamp
    // server; the other signing options the arguments gave still reach the check.
    const QString file = Ui::LocalPathOf(Edit(IDC_SIGN_FILE)->text()).value_or(QString());
    const bool signing = !file.isEmpty();
    const bool pem = signing && IsPemFile(file);
    options.SetSignPkcs12(signing && !pem ? file.toStdWString() : std::wstring());
    options.SetSignCertificate(pem ? file.toStdWString() : std::wstring());
    options.SetSignKey(pem ? (argumentSignKey.empty() ? file.toStdWString() : argumentSignKey) : std::wstring());
    options.SetSignPassword(signing ? Edit(IDC_SIGN_PASSWORD)->text().toStdString() : std::string());
    options.SetTimestampUrl(signing ? Edit(IDC_TIMESTAMP_URL)->text().toStdWString() : std::wstring());
}
