#include "inspect/PackageInspection.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <sstream>
#include <string_view>

#include <boost/crc.hpp>
#include <boost/filesystem/path.hpp>

#include "core/AsciiLowerCase.h"
#include "core/PackageNames.h"
#include "inspect/PackageEntries.h"
#include "inspect/ScriptOptions.h"
#include "inspect/SetupScriptReading.h"
#include "inspect/StreamedRun.h"
#include "packageformat/ArchiveListing.h"
#include "packageformat/SetupSwitches.h"
#include "packageformat/SfxConfig.h"
#include "packaging/AdminFiles.h"
#include "packaging/AuthenticodeSignature.h"
#include "packaging/Sha256.h"
#include "platform/OpenFile.h"
#include "platform/OpenFolder.h"
#include "platform/ProgramRun.h"
#include "platform/ProgramSearch.h"
#include "platform/TextConversion.h"
#include "platform/WorkFolder.h"

namespace fs = boost::filesystem;

namespace {

// The module ahead of the configuration is a few hundred KiB; an installed module far
// larger is not compared.
constexpr std::uint64_t kMaxModuleSize = 64 << 20;
// A checksum file holds one line: the digest, two blanks and the package's name.
constexpr std::size_t kMaxChecksumFile = 4096;
// How much of a file is read at a time for its digest.
constexpr std::size_t kReadPiece = 1 << 20;

bool HasLine(const std::string& text, std::string_view wanted)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto start = line.find_first_not_of(" \t");
        if (start != std::string::npos && std::string_view(line).substr(start) == wanted)
            return true;
    }
    return false;
}

// SHA-256 of the first `size` bytes of the open file.
std::optional<std::string> HashFile(const Platform::OpenFile& file, std::uint64_t size)
{
    Sha256 digest;
    std::string piece;
    for (std::uint64_t at = 0; at < size;) {
        if (file.ReadAt(at, static_cast<std::size_t>(std::min<std::uint64_t>(kReadPiece, size - at)), piece) != 0 ||
            piece.empty())
            return std::nullopt;
        digest.Update(piece);
        at += piece.size();
    }
    return digest.HexDigest();
}

std::string Joined(const std::vector<std::string>& words)
{
    std::string line;
    for (const auto& word : words) {
        if (!line.empty())
            line += ' ';
        line += word.find_first_of(" \t") != std::string::npos || word.empty() ? "\"" + word + "\"" : word;
    }
    return line;
}

// The switches of the setup run, each with what it asks of setup.
void ReadSetupRun(const ScriptRun& run, PackageReport& report)
{
    std::vector<std::string> shown{run.program};
    UpdateLocation primary{"primary", "", "", false, "setup"};
    const auto& words = run.arguments;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& name = words[i];
        const SetupSwitchDefinition* known = FindSetupSwitch(name);
        std::optional<std::string> value;
        if (known ? known->takesValue && i + 1 < words.size()
                  : name.starts_with('-') && i + 1 < words.size() && !words[i + 1].starts_with('-'))
            value = words[++i];
        std::string meaning;
        std::string shownValue = value.value_or("");
        if (name == SetupSwitches::kManaged.name) {
            report.managed = shownValue == "yes";
            meaning = report.managed ? "managed by the remote management system" : "unmanaged";
        } else if (name == SetupSwitches::kPatch.name) {
            report.managementServer = shownValue;
            meaning = known->meaning;
        } else if (name == SetupSwitches::kUpdateLocation.name) {
            primary.location = shownValue;
            meaning = known->meaning;
        } else if (name == SetupSwitches::kUserName.name) {
            primary.userName = shownValue;
            meaning = known->meaning;
        } else if (name == SetupSwitches::kPasswordToken.name) {
            primary.passwordSet = !shownValue.empty();
            shownValue = "set";
            meaning = known->meaning;
        } else if (known) {
            meaning = known->meaning;
        } else {
            meaning = "passed on to setup as given";
        }
        SetupSwitch setupSwitch{words[i - (value ? 1 : 0)], meaning};
        shown.push_back(setupSwitch.text);
        if (value) {
            setupSwitch.text +=
                " " + (shownValue.find(' ') != std::string::npos ? "\"" + shownValue + "\"" : shownValue);
            shown.push_back(shownValue);
        }
        report.setupSwitches.push_back(std::move(setupSwitch));
    }
    report.setupCommandLine = Joined(shown);
    report.passesPackageArguments = run.passesPackageArguments;
    if (run.passesPackageArguments)
        report.setupCommandLine += " [the package's own arguments]";
    if (!primary.location.empty() || !primary.userName.empty() || primary.passwordSet)
        report.updateLocations.push_back(std::move(primary));
}

// A run of the configuration tool, whose four arguments ReadScriptOptions has checked.
void ReportConfigToolRun(const ScriptRun& run, PackageReport& report)
{
    const auto& words = run.writtenWords;
    report.updateLocations.push_back(
        {words[4] == "0" ? "primary" : "secondary", words[1], words[2], !words[3].empty(), kConfigToolName.narrow});
}

// What each way out of the script returns to whoever started the package.
void ReadExitCodes(const ScriptFacts& facts, PackageReport& report)
{
    std::map<std::string, std::string> sources;
    for (const auto& run : facts.runs)
        if (!run.resultVariable.empty())
            sources[run.resultVariable] =
                run.program.ends_with(std::string("\\") + kConfigToolName.narrow) ? "ConfigUpdate.exe" : "setup";
    bool zero = false;
    for (const auto& quit : facts.quits) {
        ExitCodeMeaning meaning;
        if (quit.code) {
            meaning.code = std::to_string(*quit.code);
            if (*quit.code == 0) {
                zero = true;
                meaning.meaning = "another run of a package was already in progress on the client; nothing was run";
            } else if (*quit.code == 1618) {
                meaning.meaning =
                    "another run of a package is in progress on the client (the installer's "
                    "\"another installation is already in progress\"); nothing was run";
            } else if (*quit.code == 1603) {
                meaning.meaning =
                    "a step on the client failed (the copy into the temporary folder, or the suite's setup or "
                    "ConfigUpdate.exe could not be started); the copy and the marker were removed";
            } else {
                meaning.meaning = "the script ended early";
            }
        } else {
            const auto source = sources.find(quit.variable);
            meaning.code = source != sources.end() ? source->second + "'s exit code" : "the value of " + quit.variable;
            meaning.meaning = source == sources.end() ? "set by the script"
                              : source->second == "setup"
                                  ? "passed on from the suite's setup: 0 installed, 3010 installed and a restart is "
                                    "needed, anything else failed"
                                  : "passed on from ConfigUpdate.exe when setup succeeded and the tool failed";
        }
        if (std::ranges::none_of(report.exitCodes,
                                 [&](const ExitCodeMeaning& known) { return known.code == meaning.code; }))
            report.exitCodes.push_back(std::move(meaning));
    }
    // The tool's failure replaces setup's success; the script keeps the tool's first non-zero code.
    const bool setupPassedOn = std::ranges::any_of(
        report.exitCodes, [](const ExitCodeMeaning& known) { return known.code == "setup's exit code"; });
    const bool toolRuns = std::ranges::any_of(facts.runs, [](const ScriptRun& run) {
        return run.program.ends_with(std::string("\\") + kConfigToolName.narrow);
    });
    if (setupPassedOn && toolRuns)
        report.exitCodes.push_back({"ConfigUpdate.exe's exit code",
                                    "when setup returned 0 or 3010 and ConfigUpdate.exe failed: the tool's first "
                                    "non-zero code in place of setup's"});
    // The module's own: the package could not be unpacked or the script not started.
    report.exitCodes.push_back({"1",
                                "the installer module failed before the script ran (the package could not be "
                                "unpacked, or the script could not be started)"});
    // A script that runs to its end returns 0 whatever setup returned.
    if (std::ranges::none_of(facts.quits, [](const ScriptQuit& quit) { return !quit.code; })) {
        if (zero)
            std::erase_if(report.exitCodes, [](const ExitCodeMeaning& known) { return known.code == "0"; });
        report.exitCodes.insert(report.exitCodes.begin(),
                                {"0", zero ? "always: whatever setup returned, and also when another run of a package "
                                             "was in progress on the client and nothing was run"
                                           : "always: whatever setup returned"});
    }
}

// The checksum file beside the package: opened in the package's folder without following
// a link and without waiting, a regular file only, one line naming this package.
void CheckChecksumFile(PackageReport& report, const Platform::OpenFolder& folder, const std::string& name)
{
    const std::string checksumName = name + ".sha256";
    Platform::OpenFile file;
    const int error = file.OpenIn(folder, checksumName);
    if (error == ENOENT) {
        report.checksumState = "absent";
        return;
    }
    std::string line;
    if (error == 0 && file.Size() <= kMaxChecksumFile)
        file.ReadAt(0, kMaxChecksumFile, line);
    const std::string expected = Sha256SumLine(report.sha256, name);
    const std::string digest = AsciiLowerCase(line.substr(0, 64));
    if (error != 0 || file.Size() > kMaxChecksumFile || digest.size() != 64 ||
        digest.find_first_not_of("0123456789abcdef") != std::string::npos) {
        report.checksumState = "unreadable";
        report.problems.push_back("the checksum file " + report.checksumFile +
                                  (error == ELOOP        ? " is a link"
                                   : error == EOPNOTSUPP ? " is not a regular file"
                                   : error != 0          ? " cannot be read: " + Platform::SystemErrorText(error)
                                                         : " holds no SHA-256 line"));
        return;
    }
    if (digest != report.sha256) {
        report.checksumState = "differs";
        report.problems.push_back("the package's SHA-256 differs from its checksum file " + report.checksumFile);
        return;
    }
    // sha256sum's own line for this name, in binary mode or not.
    std::string binary = expected;
    binary.replace(binary.find("  ") + 1, 1, "*");
    // The digest may be in capitals; the name is compared as it is written.
    const std::string written = digest + line.substr(64);
    if (written != expected && written != binary) {
        report.checksumState = "names another file";
        report.problems.push_back("the checksum file " + report.checksumFile + " is not a line for " + name);
        return;
    }
    report.checksumState = "matches";
}

std::string VerifierReason(const Platform::ProgramOutcome& ran)
{
    // osslsigncode names the failed check among its lines; the first error line says why.
    std::istringstream lines(ran.errors + "\n" + ran.output);
    std::string fallback;
    for (std::string line; std::getline(lines, line);) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos)
            continue;
        line = line.substr(start);
        if (line.find("error") != std::string::npos || line.find("mismatch") != std::string::npos ||
            line.find("MISMATCH") != std::string::npos)
            return line;
        if (fallback.empty() && line.find("failed") != std::string::npos)
            fallback = line;
    }
    return fallback.empty() ? "osslsigncode verify ended with exit code " + std::to_string(ran.code) : fallback;
}

void CheckSignature(PackageReport& report, const InspectionSettings& settings, const Platform::OpenFile& package)
{
    const std::wstring path = Platform::WidenHostText(package.ProcessPath());
    const SignerReading signer = ReadSigner(path);
    if (signer.isUnsigned)
        return;
    if (!signer.signer) {
        report.signature.state = "invalid";
        report.signature.reason = signer.problem;
        report.problems.push_back("the signature is not valid: " + signer.problem);
        return;
    }
    report.signature.signer = signer.signer->subject;
    report.signature.issuer = signer.signer->issuer;
    // The stamp as the signature carries it, whatever the verifier makes of the rest.
    report.signature.timeStamp = signer.signer->timeStamp;
    report.signature.timeStampState = report.signature.timeStamp.empty() ? "none" : "present, not verified";
    const auto verifier = Platform::FindProgramOnPath(L"osslsigncode");
    if (!verifier) {
        report.signature.state = "unchecked";
        report.signature.reason = "osslsigncode is not installed (Debian package osslsigncode)";
        report.problems.push_back("the signature cannot be checked: " + report.signature.reason);
        return;
    }
    std::vector<std::wstring> arguments{*verifier, L"verify", L"-in", path};
    if (!settings.caFile.empty())
        arguments.insert(arguments.end(), {L"-CAfile", settings.caFile});
    const std::wstring& authorities = settings.tsaCaFile.empty() ? settings.caFile : settings.tsaCaFile;
    if (!authorities.empty())
        arguments.insert(arguments.end(), {L"-TSA-CAfile", authorities});
    // The verifier's output is a few lines, kept whole.
    const Platform::ProgramOutcome ran = Platform::RunProgram({.arguments = arguments});
    // A stamp is valid only when its authority's signature is.
    if (!report.signature.timeStamp.empty() && HasLine(ran.output, "Timestamp Server Signature verification: ok"))
        report.signature.timeStampState = "valid";
    if (ran.code == 0 && HasLine(ran.output, "Signature verification: ok")) {
        report.signature.state = "valid";
    } else {
        report.signature.state = "invalid";
        report.signature.reason = VerifierReason(ran);
        report.problems.push_back("the signature is not valid: " + report.signature.reason);
    }
    if (report.signature.timeStampState == "present, not verified")
        report.problems.push_back("the signature's time stamp is present, but its authority is not verified" +
                                  std::string(settings.tsaCaFile.empty() && settings.caFile.empty()
                                                  ? " (-tsacafile names the authority's root)"
                                                  : ""));
}

void CompareModule(PackageReport& report, const Platform::OpenFile& package, const InspectionSettings& settings)
{
    report.moduleInstalled = "unknown";
    for (const auto& place : InstallerModulePlaces(settings.programFolder)) {
        Platform::OpenFile installed;
        if (installed.Open(Platform::NarrowHostText(place)) != 0)
            continue;
        report.installedModulePath = Platform::NarrowHostText(place);
        if (installed.Size() != report.moduleSize || installed.Size() > kMaxModuleSize) {
            report.moduleInstalled = "no";
            return;
        }
        std::string theirs;
        std::string ours;
        if (installed.ReadAt(0, installed.Size(), theirs) != 0 || package.ReadAt(0, report.moduleSize, ours) != 0) {
            report.moduleInstalled = "no";
            return;
        }
        // Signing rewrites the checksum and the signature's entry in the module's header.
        const auto fields = ReadPeSignatureFields(ours);
        const bool same =
            fields ? WithoutSignatureFields(ours, *fields) == WithoutSignatureFields(theirs, *fields) : ours == theirs;
        report.moduleInstalled = same ? "yes" : "no";
        return;
    }
}

// What the module runs after unpacking, as it reads its configuration.
std::string WhatTheModuleRuns(const std::string& body)
{
    const auto pairs = ParseSfxConfig(body);
    if (!pairs)
        return "the module refuses the configuration and runs nothing";
    if (const auto execute = SfxConfigValue(*pairs, "ExecuteFile"); execute && !execute->empty())
        return "the module runs " + *execute;
    if (const auto program = SfxConfigValue(*pairs, "RunProgram"); program && !program->empty())
        return "the module runs " + *program;
    return "the module runs the archive's setup.exe";
}

std::string OpenFailure(int error, const std::string& path)
{
    switch (error) {
    case ENOENT:
        return "not a file: " + path;
    case ELOOP:
        return "a link, not a package: " + path;
    case EOPNOTSUPP:
        return "not a regular file: " + path;
    default:
        return "cannot read " + path + ": " + Platform::SystemErrorText(error);
    }
}

// The archive's entries, judged as the archiver lists them; a second listing names the
// entries whose names came twice. A failure, or nothing.
std::optional<std::string> ListEntries(const std::wstring& archiver, const std::wstring& archive,
                                       const SfxConfigBlock& config, PackageEntries& entries, ListedArchive& listed)
{
    const std::vector<std::wstring> arguments{archiver, L"l", L"-slt", L"-t7z", L"-spd", L"--", archive};
    ArchiveListing listing([&](const ListedEntry& entry) { return entries.Take(entry); });
    const StreamedRun run = RunStreaming(arguments, [&](std::string_view piece) { return listing.Feed(piece); });
    if (!run.started)
        return "the archiver " + Platform::NarrowHostText(archiver) + " cannot be run";
    if (entries.TooMany())
        return std::string("not a package: its archive lists more entries than any package holds");
    if (listing.LineTooLong())
        return std::string("not a package: its archive lists a name longer than any package holds");
    if (run.code != 0)
        return "not a package: the archiver finds no 7-Zip archive in it" +
               (run.said.empty() ? std::string() : " (" + run.said + ")");
    listing.End();
    entries.Finish();
    listed = listing.Archive();
    if (!listed.offset || *listed.offset != config.end)
        return "not a package of halvex: its archive does not start where the installer configuration the module "
               "reads ends (" +
               WhatTheModuleRuns(config.body) + ")";
    if (entries.HasDuplicates()) {
        ArchiveListing again([&](const ListedEntry& entry) {
            if (entries.IsDuplicate(entry.path))
                entries.NameDuplicate(entry.path);
            return true;
        });
        RunStreaming(arguments, [&](std::string_view piece) { return again.Feed(piece); });
        again.End();
    }
    return std::nullopt;
}

// The one entry setup.vbs, streamed out of the archive and held only up to its listed
// size; the bytes must have that size and the CRC the listing gives.
std::optional<std::string> ExtractScript(const std::wstring& archiver, const std::wstring& archive,
                                         const PackageEntries::Script& script, std::string& failure)
{
    const std::uint64_t size = script.size.value_or(0);
    std::string text;
    const StreamedRun run =
        RunStreaming({archiver, L"x", L"-so", L"-t7z", L"-spd", L"-r-", L"--", archive, kSetupScriptName.wide},
                     [&](std::string_view piece) {
                         if (text.size() + piece.size() > size)
                             return false;
                         text.append(piece);
                         return true;
                     });
    boost::crc_32_type crc;
    crc.process_bytes(text.data(), text.size());
    if (run.stopped || run.code != 0 || text.size() != size || (script.crc && crc.checksum() != *script.crc) ||
        (!script.crc && size != 0)) {
        failure = "not a package: the archiver cannot unpack its setup.vbs as listed" +
                  (run.said.empty() ? std::string() : " (" + run.said + ")");
        return std::nullopt;
    }
    return text;
}

}  // namespace

Inspection InspectPackage(const InspectionSettings& settings)
{
    Inspection inspection;
    PackageReport report;
    report.path = Platform::NarrowHostText(settings.shownPackage.empty() ? settings.package : settings.shownPackage);
    const fs::path path(settings.package);
    const std::string name = Platform::NarrowHostText(path.filename().wstring());
    Platform::OpenFolder folder;
    Platform::OpenFile package;
    int error = folder.Open(path.has_parent_path() ? Platform::NarrowHostText(path.parent_path().wstring()) : ".");
    if (error == 0)
        error = package.OpenIn(folder, name);
    if (error != 0) {
        inspection.failure = OpenFailure(error, report.path);
        return inspection;
    }
    report.size = package.Size();
    report.checksumFile = report.path + ".sha256";

    // The configuration as the module finds it: the first block from the file's start.
    std::string head;
    if (const int readError = package.ReadAt(0, kSfxConfigScanLimit, head); readError != 0) {
        inspection.failure = OpenFailure(readError, report.path);
        return inspection;
    }
    const auto [search, config] = FindSfxConfig(head);
    if (search != SfxConfigSearch::Found) {
        inspection.failure = search == SfxConfigSearch::NoStart
                                 ? "not a package: no installer configuration where the module looks for one"
                                 : "not a package: an installer configuration without its end, which the module "
                                   "refuses";
        return inspection;
    }
    report.sfxConfig = head.substr(config.start, config.end - config.start);
    report.moduleSize = config.start;
    if (report.moduleSize == 0 ||
        !ReadPeSignatureFields(std::string_view(head).substr(0, std::min<std::uint64_t>(report.moduleSize, 4096)))) {
        inspection.failure = "not a package: what comes before the installer configuration is not a Windows program";
        return inspection;
    }
    head.clear();
    head.shrink_to_fit();

    // The archiver reads the very file opened here, by its descriptor: the package's name
    // is never read as a pattern or a switch, and a file put in its place is not read.
    const std::wstring archiver = settings.programFolder + L"/7za/7za";
    const std::wstring archive = Platform::WidenHostText(package.ProcessPath());
    PackageEntries entries;
    ListedArchive listed;
    if (const auto failure = ListEntries(archiver, archive, config, entries, listed)) {
        inspection.failure = *failure;
        return inspection;
    }
    const auto& script = entries.SetupScript();
    if (entries.IsDuplicate(kSetupScriptName.narrow)) {
        inspection.failure =
            "not a package of halvex: it holds setup.vbs twice in some letter case, and the client "
            "keeps the one unpacked last";
        return inspection;
    }
    if (!script) {
        inspection.failure = "not a package of halvex: it holds no setup.vbs";
        return inspection;
    }
    if (!script->size || *script->size > kMaxScriptSize) {
        inspection.failure = "not a package of halvex: its setup.vbs is larger than any halvex writes";
        return inspection;
    }
    std::string failure;
    const auto text = ExtractScript(archiver, archive, *script, failure);
    if (!text) {
        inspection.failure = failure;
        return inspection;
    }
    const ScriptReading reading = ReadSetupScript(*text);
    if (!reading.facts) {
        inspection.failure = "not a package of halvex: its setup.vbs is not one halvex writes: " + reading.problem;
        return inspection;
    }
    const ScriptOptions read = ReadScriptOptions(*reading.facts);
    if (!read.options) {
        inspection.failure = "not a package of halvex: " + read.problem;
        return inspection;
    }
    const PackageOptions& options = *read.options;

    // Only what halvex writes for these options is in order, byte for byte.
    if (const auto difference = TextDifference(*text, RewrittenScript(options)))
        report.problems.push_back("its setup.vbs is not the script halvex writes for the options it carries: " +
                                  *difference);
    if (const auto difference = TextDifference(report.sfxConfig, SfxConfigText()))
        report.problems.push_back("its installer configuration is not the one halvex writes (" +
                                  WhatTheModuleRuns(config.body) + "): " + *difference);
    report.problems.insert(report.problems.end(), entries.Problems().begin(), entries.Problems().end());
    if (!options.GetManaged() && !entries.HasConfigTool())
        report.problems.push_back(std::string("an unmanaged package without ") + kConfigToolName.narrow);
    if (options.GetManaged() && entries.HasConfigTool())
        report.problems.push_back(std::string("a managed package that holds ") + kConfigToolName.narrow +
                                  ", which halvex packs only for unmanaged ones");
    if (!options.GetManaged() && entries.HasManagementConfig())
        report.problems.push_back(std::string("an unmanaged package that holds ") + kManagementConfigName.narrow +
                                  ", which halvex packs only for managed ones");
    if (entries.HasExploitPrevention() && !options.GetExploitPrevention())
        report.problems.push_back(std::string("a package that holds ") + kExploitPreventionFolderName.narrow +
                                  " though its options leave exploit prevention out");

    const std::string setupProgram = std::string("\\") + kCidFolderName.narrow + "\\" + kSuiteSetupName.narrow;
    for (const auto& run : reading.facts->runs) {
        if (run.program.ends_with(setupProgram))
            ReadSetupRun(run, report);
        else
            ReportConfigToolRun(run, report);
    }
    report.configToolIncluded = entries.HasConfigTool();
    ReadExitCodes(*reading.facts, report);
    entries.Report(report);

    const auto whole = HashFile(package, report.size);
    const auto module = HashFile(package, report.moduleSize);
    if (!whole || !module) {
        inspection.failure = "cannot read " + report.path;
        return inspection;
    }
    report.sha256 = *whole;
    report.moduleSha256 = *module;
    CompareModule(report, package, settings);
    if (settings.shownPackage.empty()) {
        CheckChecksumFile(report, folder, name);
    } else {
        const fs::path shown(settings.shownPackage);
        Platform::OpenFolder shownFolder;
        const int shownError =
            shownFolder.Open(shown.has_parent_path() ? Platform::NarrowHostText(shown.parent_path().wstring()) : ".");
        if (shownError == 0)
            CheckChecksumFile(report, shownFolder, Platform::NarrowHostText(shown.filename().wstring()));
        else
            report.checksumState = "absent";
    }
    CheckSignature(report, settings, package);
    if (report.signature.state == "absent" && listed.tailSize > 0)
        report.problems.push_back(std::to_string(listed.tailSize) +
                                  " bytes follow the archive that belong to no part of a package");
    inspection.report = std::move(report);
    return inspection;
}
