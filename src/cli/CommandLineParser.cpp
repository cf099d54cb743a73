#include "cli/CommandLineParser.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "cli/InputCheckOrder.h"
#include "cli/InputChecks.h"
#include "cli/SigningChecks.h"
#include "core/AsciiLowerCase.h"
#include "core/Logging.h"
#include "core/OptionTable.h"
#include "core/PackageOptions.h"
#include "core/SecretRedaction.h"
#include "obfuscation/obscurity/Obfuscation.h"
#include "obfuscation/obscurity/SecurityException.h"
#include "platform/StringTable.h"
#include "platform/TextConversion.h"

namespace {

constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
// The option is written with an en dash in these texts.
const std::wstring kInvalidPassword = L"Option \u2013opwd is not a valid password.";
const std::wstring kPasswordAlphabet = L"\u2013opwd may only contain a-z, A-Z, 0-9, +, /, or =";
const std::wstring kMalformedToken = L"Option \u2013opwd is a malformed token: its layout does not hold together.";
constexpr const char* kInvalidPasswordError = "Option \xE2\x80\x93opwd is not a valid password.";

// What -nodetect puts among the setup parameters; the dialog's parameters field shows it so.
constexpr std::wstring_view kNoDetectParameter = L"/ncd";

bool StartsWithSwitch(std::wstring_view token)
{
    return !token.empty() && (token.front() == L'-' || token.front() == L'/');
}

// The plain password behind an obscured -opwd token; an empty token stands for an empty
// password. A token that cannot be revealed raises, after the line in `refusal` is logged.
std::wstring RevealPassword(const std::wstring& token, CLogging& log, std::wstring* refusal)
{
    std::wstring password;
    if (token.empty())
        return password;
    try {
        const std::string narrow = Platform::NarrowHostText(token);
        if (narrow.find_first_not_of(kBase64Alphabet) != std::string::npos) {
            log << kInvalidPassword << kPasswordAlphabet << "\n";
            throw std::runtime_error(kInvalidPasswordError);
        }
        Obscurity::Obfuscation obfuscation;
        obfuscation.reveal(narrow, password);
    } catch (const std::runtime_error&) {
        const std::wstring line = (log << kInvalidPassword).WriteLine();
        if (refusal)
            *refusal = line;
        throw;
    } catch (const TolvarSecurity::SecurityException&) {
        // The password library's own failures are not runtime errors; the run still ends
        // at the caller's handler, but the log says why.
        const std::wstring line = (log << kMalformedToken).WriteLine();
        if (refusal)
            *refusal = line;
        throw;
    }
    return password;
}

// The options whose effect is more than setting their member: the rules between options,
// and values that are read, revealed or ignored. `value` holds nothing when a value-taking
// program option ends the list.
void ApplyOwnRule(const OptionRow& row, const std::optional<std::wstring>& value, PackageOptions& options,
                  CLogging& log, std::wstring* refusal)
{
    const std::wstring_view name = row.name;
    const std::wstring given = value.value_or(std::wstring());
    if (name == L"-ouser") {
        log << "Found -ouser, ignoring parameter" << "\n";
    } else if (name == L"-opwd") {
        std::wstring password = RevealPassword(given, log, refusal);
        options.SetPrimaryPassword(password);
        std::fill(password.begin(), password.end(), L'\0');
        log << row.logLine << "\n";
    } else if (name == L"-patch") {
        options.SetPatch(true);
        options.SetManagementServerUrl(given);
        log << row.logLine << "\n";
    } else if (name == L"-mng") {
        const std::wstring answer = AsciiLowerCase(given);
        options.SetManaged(answer == L"yes" || answer == L"ye" || answer == L"y");
        log << row.logLine << (options.GetManaged() ? "managed" : "unmanaged") << "\n";
    } else if (name == L"-ni") {
        if (options.GetSilent()) {
            options.SetNonInteractive(false);
            log << "Non-interactive option overridden by silent option, ignoring -ni" << "\n";
        } else {
            options.SetNonInteractive(true);
            log << row.logLine << "\n";
        }
    } else if (name == L"-s") {
        if (options.GetNonInteractive()) {
            options.SetNonInteractive(false);
            log << "Non-interactive option overridden by silent option" << "\n";
        }
        options.SetSilent(true);
        log << row.logLine << "\n";
    } else if (name == L"-nodetect") {
        options.GetSetupParameters().emplace(kNoDetectParameter, std::wstring());
        log << "Encryption competitor detection option set" << "\n";
    } else if (name == L"-arch") {
        if (value) {
            const std::wstring architecture = AsciiLowerCase(*value);
            if (architecture == L"32bit")
                options.SetInclude64Bit(false);
            else if (architecture == L"64bit")
                options.SetInclude32Bit(false);
        }
        log << "Architecture set" << "\n";
    } else if (name == L"-signpass") {
        // Where the password comes from; the password itself is read later and never logged.
        options.SetSignPasswordSource(given);
        log << row.logLine << (given == L"-" ? std::wstring(L"standard input") : given) << "\n";
    }
}

void ApplyOption(const OptionRow& row, const std::optional<std::wstring>& value, PackageOptions& options, CLogging& log,
                 std::wstring* refusal)
{
    switch (row.parse) {
    case ParseRule::SetFlag:
    case ParseRule::ClearFlag:
        (options.*row.setFlag)(row.parse == ParseRule::SetFlag);
        log << row.logLine << "\n";
        break;
    case ParseRule::SetText:
        (options.*row.setText)(value.value_or(std::wstring()));
        if (row.logsValue)
            log << row.logLine << (options.*row.getText)() << "\n";
        else
            log << row.logLine << "\n";
        break;
    case ParseRule::Passed:
        // A setup parameter is applied only with its value, when it takes one.
        options.GetSetupParameters().emplace(row.name, value.value_or(std::wstring()));
        if (value)
            log << "Found parameter: " << *value << "\n";
        break;
    case ParseRule::OwnCode:
        ApplyOwnRule(row, value, options, log, refusal);
        break;
    case ParseRule::Unparsed:
        break;
    }
}

}  // namespace

std::vector<std::string> SplitArguments(const std::string& text)
{
    std::vector<std::string> tokens;
    std::size_t position = 0;
    while ((position = text.find_first_not_of(" \t", position)) != std::string::npos) {
        if (text[position] == '"') {
            const std::size_t close = text.find('"', position + 1);
            if (close == std::string::npos) {
                tokens.push_back(text.substr(position + 1));
                break;
            }
            tokens.push_back(text.substr(position + 1, close - position - 1));
            position = close + 1;
        } else {
            const std::size_t blank = text.find_first_of(" \t", position);
            tokens.push_back(text.substr(position, blank - position));
            if (blank == std::string::npos)
                break;
            position = blank + 1;
        }
    }
    return tokens;
}

void ParseArguments(const std::string& text, PackageOptions& options, CLogging& log, std::vector<std::wstring>* unknown)
{
    ParseArguments(SplitArguments(text), options, log, unknown);
}

void ParseArguments(const std::vector<std::string>& tokens, PackageOptions& options, CLogging& log,
                    std::vector<std::wstring>* unknown, std::wstring* refusal)
{
    log << "About to process argument list..." << "\n";
    const auto tokenAt = [&tokens](std::size_t i) { return Platform::WidenHostText(tokens[i]); };

    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::wstring name = AsciiLowerCase(tokenAt(i));
        const bool hasNext = i + 1 < tokens.size();
        const OptionRow* row = FindOption(name);

        if (row != nullptr && row->group == OptionGroup::Setup) {
            log << "Found argument: " << name << "\n";
            if (!row->takesValue)
                ApplyOption(*row, std::nullopt, options, log, refusal);
            else if (hasNext)
                ApplyOption(*row, tokenAt(++i), options, log, refusal);
            else
                ++i;
        } else if (row != nullptr) {
            const std::optional<std::wstring> value =
                row->takesValue && hasNext ? std::optional(tokenAt(++i)) : std::nullopt;
            ApplyOption(*row, value, options, log, refusal);
        } else if (StartsWithSwitch(name)) {
            log << "Unknown argument " << name << " found. Using it anyway" << "\n";
            std::wstring value;
            if (hasNext && !tokens[i + 1].starts_with('-')) {
                value = tokenAt(++i);
                log << "Found parameter: " << value << "\n";
            }
            // The switch -nodetect stands for is the program's own, not a misspelling.
            if (unknown != nullptr && name != kNoDetectParameter)
                unknown->push_back(value.empty() ? name : name + L' ' + value);
            options.GetSetupParameters().emplace(name, value);
        }
    }
}

CommandLineParser::CommandLineParser(const std::vector<std::string>& arguments, PackageOptions& options,
                                     std::wstring* refusal)
    : log(GetLogging()),
      valid(true)
{
    ParseArguments(arguments, options, log, nullptr, refusal);
    if (!options.GetInclude32Bit() && !options.GetInclude64Bit()) {
        options.SetInclude32Bit(true);
        options.SetInclude64Bit(true);
    }
    RunConstructionChecks(options, refusal);
}

void CommandLineParser::RunConstructionChecks(PackageOptions& options, std::wstring* refusal)
{
    if (options.GetSkipChecks())
        return;
    std::wstring said;
    try {
        if (!CheckSourceFolder(options.GetSourceFolder(), log, &said))
            valid = false;
    } catch (...) {
        if (refusal)
            *refusal = said;
        throw;
    }
    if (IsExistingFolder(options.GetOutputPackage()) || NamesFolder(options.GetOutputPackage()))
        options.SetOutputIsFolder(true);
    if (!CheckOutputPackage(options.GetOutputPackage(), options.GetOutputIsFolder(), log))
        valid = false;
}

void CommandLineParser::Validate(PackageOptions& options)
{
    if (!options.GetSkipChecks())
        ValidatePackageInput(options);
    // The Intune options are checked even with -nocheck: the upload description is written
    // from them.
    if (const auto intune = CheckIntuneOptions(options)) {
        const std::wstring problem = std::wstring(intune->option) + L": " + intune->reason;
        log << "Intune option error:" << problem << "\n";
        problems.push_back(problem);
        valid = false;
    }
    // A signing request is checked even with -nocheck: it names what runs with the key.
    // The password is read only when everything else holds.
    if (!options.GetSigning())
        return;
    auto problem = CheckSigningOptions(options);
    if (!problem && valid)
        problem = ReadSigningPassword(options);
    if (problem) {
        log << "Signing option error:" << *problem << "\n";
        problems.push_back(RedactPkcs11Secrets(*problem));
        valid = false;
    }
}

void CommandLineParser::ValidatePackageInput(PackageOptions& options)
{
    // Every group runs, so one run puts every problem in the log.
    const auto check = [this](const auto& group) {
        const std::optional<InputProblem> problem = group();
        if (!problem)
            return;
        // The check's own line says what it found; the text says what to correct.
        if (!problem->said.empty())
            problems.push_back(problem->said);
        if (const auto message = Platform::LoadFormattedString(problem->text, problem->value)) {
            log << *message << "\n";
            problems.push_back(*message);
        }
        valid = false;
    };
    for (const InputGroupStep& step : kInputGroupOrder) {
        if (!step.onCommandLine)
            continue;
        switch (step.group) {
        case InputGroup::Source:
            check([&] { return CheckSourceInput(options.GetSourceFolder(), log); });
            break;
        case InputGroup::Output:
            check([&] { return CheckOutputInput(options, log); });
            break;
        case InputGroup::ManagementServer:
            if (options.GetPatch())
                check([&] { return CheckServerInput(options.GetManagementServerUrl(), log); });
            break;
        case InputGroup::PrimaryLocation:
            check([&] { return CheckPrimaryInput(options.GetPrimaryUpdateLocation(), true, log); });
            break;
        case InputGroup::SecondaryLocation:
            break;
        }
    }
}

bool CommandLineParser::IsValid() const
{
    return valid;
}
