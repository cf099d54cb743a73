#include "packaging/PackagingJob.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <exception>
#include <future>
#include <iostream>
#include <locale>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include "core/AsciiLowerCase.h"
#include "core/IntuneNames.h"
#include "core/PackageNames.h"
#include "packaging/AdminFiles.h"
#include "packaging/ArchiveBuilder.h"
#include "packaging/ClientNames.h"
#include "packaging/PackageCopy.h"
#include "packaging/SetupScript.h"
#include "packaging/SigningKeyCheck.h"
#include "packaging/TimestampProbe.h"
#include "platform/FileRemoval.h"
#include "platform/HostFolders.h"
#include "platform/OpenFolder.h"
#include "platform/StringTable.h"
#include "platform/TextConversion.h"

namespace fs = boost::filesystem;

namespace {

// The most characters a Windows command line holds, its terminating null included.
constexpr std::size_t kCommandLineLimit = 32767;

// "at A and at B" for every place a file was looked for.
std::wstring Places(const std::vector<std::wstring>& places)
{
    std::wstring text;
    for (std::size_t i = 0; i < places.size(); ++i)
        text += (i == 0 ? L"at " : i + 1 == places.size() ? L" and at " : L", at ") + places[i];
    return text;
}

bool IsExecutableFile(const std::wstring& path)
{
    boost::system::error_code error;
    const fs::file_status status = fs::status(path, error);
    return !error && fs::is_regular_file(status) &&
           (status.permissions() & (fs::owner_exe | fs::group_exe | fs::others_exe)) != 0;
}

// The folder to make for `folder`: a last part "." or ".." names a folder reached through
// the parts before it, and Boost's create_directories refuses it ("." and ".." alone are the
// current folder and its parent, which exist). Empty when nothing is to be made.
fs::path FolderToMake(fs::path folder)
{
    while (!folder.empty() && (folder.filename_is_dot() || folder.filename_is_dot_dot()))
        folder = folder.parent_path();
    return folder;
}

// Logs an error that no step turned into a result of its own, so that even a run ended by
// one says in its log why, and answers it as the run's failure.
StepResult LogUnexpectedError(CLogging& log, const std::exception_ptr& error)
{
    std::wstring text = L"an error of unknown kind";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& known) {
        text = Platform::WidenHostText(known.what());
    } catch (...) {}
    return LogFailure(log, "Unexpected error:", text);
}

// Removes `folders`, in their order (deepest first), up to the first that is not empty or
// cannot go, and forgets them all; answers the ones removed.
std::vector<std::wstring> RemoveEmptyFolders(std::vector<std::wstring>& folders)
{
    std::vector<std::wstring> removed;
    for (const std::wstring& folder : folders) {
        boost::system::error_code error;
        if (!fs::is_empty(fs::path(folder), error) || error || !fs::remove(fs::path(folder), error) || error)
            break;
        removed.push_back(folder);
    }
    folders.clear();
    return removed;
}

}  // namespace

PackagingJob::PackagingJob(const PackageOptions& options, IProgress& progress, StopRequest stopRequested)
    : options(options),
      progress(progress),
      success(true),
      log(GetLogging()),
      stopRequested(std::move(stopRequested))
{}

void PackagingJob::Run()
{
    try {
        RunSteps();
    } catch (...) {
        // Whatever escaped a step: the log says why, and the closing step still cleans up
        // and reports, before the error goes on to the caller.
        Record(LogUnexpectedError(log, std::current_exception()));
        Close();
        throw;
    }
    Close();
}

void PackagingJob::RunSteps()
{
    workFolder = Platform::TempBase() + L"/" + kWorkFolderName.wide;
    archiverPath = options.GetProgramFolder() + L"/7za/7za";
    log << "*** Starting packaging process ***" << "\n";
    log << "Utility Path: " << archiverPath << "\n";

    if (Record(NameOutput()) && Record(CheckBeforeWork()) && Record(ClaimWorkFolder()) && Record(HoldOutputFolder()))
        Record(ResolveSourceFolder());
    progress.Refresh();

    FolderList componentFolders;
    FolderList exploitPreventionFolders;
    SelectComponents(componentFolders, exploitPreventionFolders);
    progress.Refresh();
    if (success)
        Record(CheckSetupCommandLine());

    // The names the package will hold, gathered while they are put into the work folder.
    ClientNames clientNames;
    if (ReportStatus(Platform::TextId::StatusCopying) && success && Record(StillWanted()))
        Record(CopyStep(componentFolders, exploitPreventionFolders, clientNames));
    progress.Refresh();

    if (success && ReportStatus(Platform::TextId::StatusScript) && Record(StillWanted()))
        Record(ScriptStep(clientNames));
    progress.Refresh();

    if (success && ReportStatus(Platform::TextId::StatusArchive) && Record(StillWanted()))
        Record(ArchiveStep(clientNames));
    progress.Refresh();
}

void PackagingJob::Close()
{
    // Nothing of the run reads the work folder once it goes.
    placedCrcs.reset();
    if (!ReportStatus(Platform::TextId::StatusCleaning))
        return;
    if (ownsWorkFolder) {
        if (!RemoveWorkFolder())
            log << "Unable to delete temporary folder" << "\n";
        else if (success)
            progress.SetProgress(100);
    }
    RemoveCreatedTempFolders();
    if (!success)
        RemoveCreatedOutputFolders();
    progress.Refresh();
    log << "*** Ending packaging process ***" << "\n";
    if (success) {
        if (!ReportStatus(Platform::TextId::StatusComplete))
            return;
        log << "Zastrel completed successfully" << "\n";
    } else {
        if (!ReportStatus(Platform::TextId::StatusFailed))
            return;
        log << "Zastrel failed" << "\n";
    }
    progress.Refresh();
}

bool PackagingJob::Record(const StepResult& result)
{
    if (result)
        return true;
    // The first failure is the one the run reports.
    if (success)
        failureReason = result.Reason();
    success = false;
    return false;
}

// The output folder and the file name (empty for the default name) the options give. A
// path ending in "." or ".." names a folder, never a file. Without the checks (-nocheck) a
// bare file name or an empty path may come here: neither says where the package goes, and
// neither is taken for the current folder.
StepResult PackagingJob::NameOutput()
{
    const std::wstring& given = options.GetOutputPackage();
    if (given.empty())
        return LogFailure(log, "Destination path: ", given, " is zero length");
    const fs::path output(given);
    if (options.GetOutputIsFolder() || output.filename_is_dot() || output.filename_is_dot_dot()) {
        outputFolder = given;
        return {};
    }
    if (!output.has_parent_path())
        return LogFailure(log, "Destination path: ", given,
                          L" has no folder part: name the folder too, such as ./" + given + L" for the current folder");
    outputFolder = output.parent_path().wstring();
    fileName = output.filename().wstring();
    return {};
}

// Everything the run needs that can be known before it copies anything: the archiver, the
// installer module, the configuration tool of an unmanaged package, the signing key with its
// password and certificate, and the time-stamp server's answer. A run that would fail on one
// of them after the long copy and archive fails now, with nothing made.
StepResult PackagingJob::CheckBeforeWork()
{
    log << "Checking what the run needs before any work..." << "\n";
    if (!IsExecutableFile(archiverPath))
        return Refuse({PreflightSubject::Archiver,
                       L"The archiver is missing: " + archiverPath +
                           L" is not an executable file (a link to 7-Zip's 7za, from the Debian package p7zip-full)."});
    const std::vector<std::wstring> modulePlaces = InstallerModulePlaces(options.GetProgramFolder());
    boost::system::error_code error;
    const auto module = FindAdminFile(modulePlaces, AdminFileKind::InstallerModule, "Installer module 7zSD.sfx", log);
    if (!module)
        return Refuse({PreflightSubject::InstallerModule,
                       L"The installer module 7zSD.sfx may not be used: " +
                           ChooseAdminFile(modulePlaces, AdminFileKind::InstallerModule).problem + L"."});
    if (!fs::is_regular_file(*module, error))
        return Refuse({PreflightSubject::InstallerModule,
                       L"The installer module 7zSD.sfx is missing: it was looked for " + Places(modulePlaces) + L"."});
    if (!options.GetManaged()) {
        const std::vector<std::wstring> toolPlaces = ConfigToolPlaces(options.GetProgramFolder());
        const auto tool =
            FindAdminFile(toolPlaces, AdminFileKind::ConfigTool, "Configuration tool ConfigUpdate.exe", log);
        if (!tool)
            return Refuse({PreflightSubject::ConfigTool,
                           L"ConfigUpdate.exe may not be used: " +
                               ChooseAdminFile(toolPlaces, AdminFileKind::ConfigTool).problem + L"."});
        if (!fs::is_regular_file(*tool, error))
            return Refuse({PreflightSubject::ConfigTool,
                           L"ConfigUpdate.exe, which an unmanaged package carries, is missing: it was looked for " +
                               Places(toolPlaces) + L" (beside the program); the administrator supplies it."});
    }
    if (!options.GetSigning())
        return {};
    // The key may live on a token and the server may be slow: the checks run on a thread of
    // their own while the interface stays alive; neither touches the log or the progress.
    auto signing = std::async(std::launch::async, [&options = options]() -> std::optional<PreflightProblem> {
        if (auto problem = CheckSigningKey(options))
            return problem;
        if (options.GetTimestampUrl().empty())
            return std::nullopt;
        // The same bound as the request for the package's stamp: a server that takes the
        // request and never answers holds up neither.
        return ProbeTimestampServer(
            options.GetTimestampUrl(),
            std::chrono::seconds(TimestampTimeoutSeconds(options).value_or(kDefaultTimestampTimeout)));
    });
    while (signing.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        progress.Refresh();
    if (const std::optional<PreflightProblem> problem = signing.get())
        return Refuse(*problem);
    log << "Signing key and certificate checked:"
        << (options.GetSignPkcs12().empty() ? options.GetSignKey() : options.GetSignPkcs12()) << "\n";
    if (!options.GetTimestampUrl().empty())
        log << "Time-stamp server answered:" << options.GetTimestampUrl() << "\n";
    return {};
}

StepResult PackagingJob::Refuse(const PreflightProblem& problem)
{
    failedPreflight = problem.subject;
    return LogFailure(log, problem.sentence);
}

// A package whose setup line Windows refuses to run would report success and never
// install: stop before anything is copied.
StepResult PackagingJob::CheckSetupCommandLine()
{
    const std::size_t length = CSetupScript(options).SetupCommandLength();
    if (length + 1 <= kCommandLineLimit)
        return {};
    return LogFailure(log, "The setup command line would be", static_cast<int>(std::min<std::size_t>(length, INT_MAX)),
                      "characters long on the client, with room for its temporary folder; Windows runs at most",
                      static_cast<int>(kCommandLineLimit), "characters, its terminating null included.",
                      "Shorten the setup parameters.");
}

StepResult PackagingJob::CopyStep(const FolderList& componentFolders, const FolderList& exploitPreventionFolders,
                                  ClientNames& clientNames)
{
    CPackageCopy copy(componentFolders, exploitPreventionFolders, &progress, stopRequested);
    // The CRCs of what is placed are read on the other core while the copy goes on.
    placedCrcs.emplace(workFolder);
    copy.ReportPlacedTo(*placedCrcs);
    StepResult copied = copy.CopyPackage(options.GetSourceFolder(), workFolder, options.GetManaged());
    clientNames = std::move(copy.Names());
    if (copied)
        copied = CopyConfigTool(copy);
    if (!copied)
        return copied;
    if (!options.GetManaged())
        clientNames.AddFolder(L"", {kConfigToolName.wide});
    progress.SetProgress(40);
    return {};
}

StepResult PackagingJob::ScriptStep(ClientNames& clientNames)
{
    log << "About to create configuration script..." << "\n";
    if (const int error = CSetupScript(options).WriteScript(workFolder))
        return LogFailure(log, "Failed to write the configuration script", workFolder + L"/" + kSetupScriptName.wide,
                          Platform::WidenHostText(Platform::SystemErrorText(error)));
    clientNames.AddFolder(L"", {kSetupScriptName.wide});
    log << "Created configuration script..." << "\n";
    progress.SetProgress(60);
    return {};
}

StepResult PackagingJob::ArchiveStep(ClientNames& clientNames)
{
    log << "About to create self extracting archive..." << "\n";
    ArchiveBuilder builder(archiverPath, options.GetProgramFolder(), &progress, stopRequested);
    if (options.GetSigning())
        builder.SignWith(options);
    if (options.GetIntuneApp())
        builder.MakeIntuneAppWith(options);
    StepResult result = clientNames.Check(log);
    if (result)
        result = builder.CreateArchive(workFolder, outputFolder, placedCrcs ? &*placedCrcs : nullptr);
    placedCrcs.reset();
    if (result)
        result = builder.WriteSfxConfig(workFolder);
    if (result) {
        // Nothing reads or writes the work folder after this: it goes while the package is
        // checked and published.
        builder.FinishReadingWorkFolder();
        workFolderRemoval.emplace(workFolder);
    }
    if (result)
        result = builder.CreateExecutable(workFolder, outputFolder, fileName, options.GetProgramFolder());
    if (result)
        result = builder.RemoveArchive(outputFolder, true);
    if (!result) {
        // A failed run leaves nothing of its own in the output folder.
        builder.DiscardArchive(outputFolder);
        log << "Failed to create an archive at:" << outputFolder << "\n";
        return result;
    }
    log << "Successfully created an archive at:" << outputFolder << "\n";
    progress.SetProgress(80);
    if (options.GetIntuneApp())
        NoteIntuneGaps();
    return {};
}

// Intune takes no app without a detection rule and an uninstall command; the administrator
// may still add them there, so the run succeeds and says what is missing.
void PackagingJob::NoteIntuneGaps()
{
    const std::wstring description = IntuneDescriptionName(fileName.empty() ? kDefaultPackageName.wide : fileName);
    if (options.GetIntuneDetection().empty())
        notices.push_back((log << "Intune needs a detection rule before upload:" << description
                               << "has none; give one (file:PATH or registry:KEY;VALUE) or add it in Intune")
                              .WriteLine());
    if (options.GetIntuneUninstall().empty())
        notices.push_back((log << "Intune needs an uninstall command before upload:" << description
                               << "has none; give one or add it in Intune")
                              .WriteLine());
}

// The work folder lives under a base that may be the world-writable /tmp: it is used only
// while this run holds it (a folder of the user's alone, locked on its own descriptor), one
// another user has taken is passed over for one named after this user, and what an earlier
// run left in it is removed first.
StepResult PackagingJob::ClaimWorkFolder()
{
    // The archiver reads the work folder as a pattern: a base with one in it would pack
    // whatever else matches.
    if (workFolder.find_first_of(L"*?") != std::wstring::npos)
        return LogFailure(log, "The work folder", workFolder,
                          "holds * or ?, which the archiver takes as a wildcard: set TEMP to a folder without them");
    workClaim.emplace(Platform::NarrowHostText(Platform::TempBase()), std::string(kWorkFolderName.narrow));
    for (const std::string& created : workClaim->CreatedFolders())
        createdTempFolders.insert(createdTempFolders.begin(), Platform::WidenHostText(created));
    for (const std::string& passed : workClaim->PassedOver())
        log << "Work folder not used:" << Platform::WidenHostText(passed) << "\n";
    switch (workClaim->GetState()) {
    case Platform::WorkFolderClaim::State::Held:
        break;
    case Platform::WorkFolderClaim::State::Busy:
        return LogFailure(log,
                          "Another packaging run is using the work folder:", Platform::WidenHostText(workClaim->Path()),
                          L"(held by " +
                              (workClaim->Holder().empty() ? std::wstring(L"a run that cannot be named")
                                                           : Platform::WidenHostText(workClaim->Holder())) +
                              L")");
    case Platform::WorkFolderClaim::State::Unusable:
        return LogFailure(log, "Unable to use a work folder:", Platform::WidenHostText(workClaim->Reason()));
    }
    workFolder = Platform::WidenHostText(workClaim->Path());
    ownsWorkFolder = true;
    Platform::OpenFolder held;
    int error = held.Open(workClaim->Path());
    if (error == 0 && held.Identity() != workClaim->Identity())
        error = EAGAIN;
    if (error == 0)
        error = Platform::EmptyFolder(held, [this] { progress.Refresh(); });
    if (error != 0)
        return LogFailure(log, "Unable to empty the work folder:", workFolder,
                          Platform::WidenHostText(Platform::SystemErrorText(error)));
    return {};
}

// The package's script runs NORDAVIN\setup.exe below the package root, and the copy names
// the CID's folder in the package after the last part of its path: ".", "..", "/." or a link
// of another name would give a package that cannot install, or write through the CID's own
// files. The copy therefore reads the folder by its real path, and only a folder that is
// named NORDAVIN and holds setup.exe is packed.
StepResult PackagingJob::ResolveSourceFolder()
{
    const std::wstring& given = options.GetSourceFolder();
    // An empty path names no folder; resolved, it would be the current one.
    if (given.empty())
        return LogFailure(log, "Source is invalid. Aborting transfer");
    boost::system::error_code error;
    const fs::path real = fs::canonical(fs::path(given), error);
    if (error)
        return LogFailure(log, "Unable to resolve the source folder:", given, Platform::WidenHostText(error.message()));
    if (real.wstring() != given)
        log << "Source folder:" << given << "is the folder" << real.wstring() << "\n";
    if (AsciiLowerCase(real.filename().wstring()) != AsciiLowerCase(kCidFolderName.wide))
        return LogFailure(
            log, "The source folder", real.wstring(), "is not named", std::wstring(kCidFolderName.wide),
            ": the package's script runs NORDAVIN\\setup.exe, so the CID must be the folder of that name");
    bool hasSetup = false;
    for (fs::directory_iterator entry(real, error), end; !error && entry != end; entry.increment(error)) {
        boost::system::error_code statusError;
        // Compared as bytes: a name that is no UTF-8 is simply not setup.exe.
        if (boost::algorithm::iequals(entry->path().filename().string(), "setup.exe", std::locale::classic()) &&
            fs::is_regular_file(entry->symlink_status(statusError))) {
            hasSetup = true;
            break;
        }
    }
    if (error)
        return LogFailure(log, "Unable to read the source folder:", real.wstring(),
                          Platform::WidenHostText(error.message()));
    if (!hasSetup)
        return LogFailure(log, "The source folder", real.wstring(),
                          "holds no setup.exe, which the package's script runs on the client");
    options.SetSourceFolder(real.wstring());
    return {};
}

// The output folder is made when missing, as the archiver would make it, so that it can
// be held before any work starts.
StepResult PackagingJob::HoldOutputFolder()
{
    boost::system::error_code error;
    if (const fs::path folder = FolderToMake(outputFolder); !folder.empty()) {
        // The folders this run makes, deepest first: a failed run takes them away again.
        for (fs::path missing = fs::absolute(folder, error);
             !error && missing.has_relative_path() && fs::symlink_status(missing, error).type() == fs::file_not_found;
             missing = missing.parent_path())
            createdOutputFolders.push_back(missing.wstring());
        if (fs::create_directories(folder, error); error)
            return FileSystemFailure(log, "boost::filesystem::create_directories", folder, error);
    }
    outputLock.emplace(outputFolder);
    switch (outputLock->GetState()) {
    case Platform::FolderLock::State::Held:
        RemoveLeftRunFolders();
        break;
    case Platform::FolderLock::State::Foreign:
        // Runs of this user cannot meet at that name; what the run makes is its own all the same.
        log << "The output folder's lock file is not used:" << Platform::WidenHostText(outputLock->LockPath())
            << Platform::WidenHostText(outputLock->Reason()) << "\n";
        break;
    case Platform::FolderLock::State::Busy:
        return LogFailure(log, "Another packaging run is writing into the output folder:", outputFolder,
                          outputLock->Holder().empty()
                              ? std::wstring()
                              : L"(held by " + Platform::WidenHostText(outputLock->Holder()) + L")");
    case Platform::FolderLock::State::Unusable:
        return Refuse({PreflightSubject::OutputFolder, L"The output folder " + outputFolder +
                                                           L" cannot take new files: " +
                                                           Platform::WidenHostText(outputLock->Reason()) + L"."});
    }
    // A folder that takes no new files would fail the run only once the archive is made.
    const fs::path probe = fs::path(outputFolder) / fs::unique_path(".halvex-probe-%%%%-%%%%-%%%%");
    if (fs::create_directory(probe, error); error)
        return Refuse({PreflightSubject::OutputFolder, L"The output folder " + outputFolder +
                                                           L" cannot take new files: " +
                                                           Platform::WidenHostText(error.message()) + L"."});
    fs::remove(probe, error);
    return {};
}

// The private folders of this user's earlier runs that were ended outright (a kill, a
// crash) hold a partial package: while the output folder is held they go. A folder a live
// run holds, or another user's, is left.
void PackagingJob::RemoveLeftRunFolders()
{
    for (const std::string& removed : Platform::RemoveLeftRunFolders(outputFolder))
        log << "Removed the folder an earlier run left:" << Platform::WidenHostText(removed) << "\n";
}

// A failed run leaves no folder of its own making behind: each one it created for the
// output goes again, deepest first, as long as it is empty.
void PackagingJob::RemoveCreatedOutputFolders()
{
    outputLock.reset();
    for (const std::wstring& folder : RemoveEmptyFolders(createdOutputFolders))
        log << "Removed the empty output folder this run created:" << folder << "\n";
}

// The folders above the work folder this run made for TEMP go with it, deepest first, as
// long as they are empty.
void PackagingJob::RemoveCreatedTempFolders()
{
    RemoveEmptyFolders(createdTempFolders);
}

// A stop asked for between steps ends the run before the next one.
StepResult PackagingJob::StillWanted()
{
    if (!stopRequested())
        return {};
    return LogFailure(log, "Packaging interrupted: the run was asked to stop");
}

StepResult PackagingJob::CopyConfigTool(CPackageCopy& copy)
{
    if (options.GetManaged())
        return {};
    log << "About to copy ConfigUpdate and prerequisite libraries to the temporary package folder..." << "\n";
    std::wstring refusal;
    const auto tool = FindAdminFile(ConfigToolPlaces(options.GetProgramFolder()), AdminFileKind::ConfigTool,
                                    "Configuration tool ConfigUpdate.exe", log, &refusal);
    if (!tool)
        return StepResult::Failure(refusal);
    return copy.CopySingleFile(*tool, workFolder + L"/" + kConfigToolName.wide);
}

bool PackagingJob::ReportStatus(unsigned id)
{
    const auto text = Platform::LoadString(id);
    if (text)
        progress.SetStatus(*text);
    return text.has_value();
}

bool PackagingJob::RemoveFolderTree(const std::wstring& folder)
{
    // A folder whose state cannot be read is left to the removal, which reports why.
    boost::system::error_code unknown;
    if (fs::status(folder, unknown).type() == fs::file_not_found)
        return false;
    // Copies of large files are given back in pieces first, with the interface kept alive
    // between them; the links to the CID's own files are only unlinked.
    return RemovalSucceeded(folder, Platform::RemoveTree(folder, [this] { progress.Refresh(); }));
}

bool PackagingJob::RemoveWorkFolder()
{
    if (!workFolderRemoval)
        return RemoveFolderTree(workFolder);
    const int error = workFolderRemoval->Wait([this] { progress.Refresh(); });
    workFolderRemoval.reset();
    return RemovalSucceeded(workFolder, error);
}

// True when `error` is 0; else the failure is printed as it always was.
bool PackagingJob::RemovalSucceeded(const std::wstring& folder, int error)
{
    if (error == 0)
        return true;
    const fs::filesystem_error failure("boost::filesystem::remove_all", fs::path(folder),
                                       boost::system::error_code(error, boost::system::system_category()));
    std::cout << "Error: " << failure.what() << std::endl;
    return false;
}
