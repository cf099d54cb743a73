#include "packaging/ArchiveBuilder.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>

#include <boost/filesystem/operations.hpp>

#include "core/IntuneNames.h"
#include "core/PackageNames.h"
#include "core/StepProgress.h"
#include "intunewin/IntuneWinWriter.h"
#include "packageformat/SfxConfig.h"
#include "packaging/AdminFiles.h"
#include "packaging/ArchiverProgress.h"
#include "packaging/FileDigest.h"
#include "packaging/IntuneUploadDescription.h"
#include "packaging/PackageSigner.h"
#include "packaging/Sha256.h"
#include "platform/BuildTime.h"
#include "platform/ChildProcess.h"
#include "platform/FileRemoval.h"
#include "platform/FolderTree.h"
#include "platform/NewFile.h"
#include "platform/OpenFile.h"
#include "platform/ProgramRun.h"
#include "platform/TextConversion.h"
#include "platform/TrustedPlace.h"
#include "platform/WorkFolder.h"

namespace fs = boost::filesystem;

namespace {

constexpr const wchar_t* kSfxConfigName = L"/halvex_setup.txt";

// The run's own files in its private folder: the installer module with its
// configuration, which the archiver writes in front of the archive, the package it
// writes, the package's checksum line, and the Intune app's content and upload description.
constexpr const wchar_t* kInstallerHead = L"installer-head";
constexpr const wchar_t* kPackage = L"package.exe";
constexpr const wchar_t* kChecksum = L"package.exe.sha256";
constexpr const wchar_t* kIntuneContent = L"package.intunewin";
constexpr const wchar_t* kIntuneDescription = L"package.intune.json";

// Paths are put between quotes with nothing escaped, as the command lines have always
// carried them.
std::wstring Quoted(const std::wstring& path)
{
    return L"\"" + path + L"\"";
}

// The archive step's progress in thousandths: packing takes most of it, reading the
// package back for its checksum the rest. An Intune app is written after that, in the
// same step, so the bar keeps moving forward: its write reads and writes the package
// about three times over, and takes the last share.
constexpr std::uint64_t kStepUnits = 1000;
struct StepShares {
    std::uint64_t packed;  // where packing ends
    std::uint64_t checked;  // where the read-back ends
};
constexpr StepShares SharesOfStep(bool intuneApp)
{
    return intuneApp ? StepShares{600, 700} : StepShares{900, kStepUnits};
}

// Enough lines to show what differs; the failure line says the rest.
constexpr std::size_t kDifferenceCap = 20;

const char* ArchiverFailureText(int code)
{
    switch (code) {
    case 1:
        return "Failed to invoke archiver tool: One or more files were locked and could not be compressed. Return "
               "code:";
    case 2:
        return "Failed to invoke archiver tool: A fatal error occurred in the archiver tool. Return code:";
    case 7:
        return "Failed to invoke archiver tool: Command-line error. Return code:";
    case 8:
        return "Failed to invoke archiver tool: Insufficient memory for archiving operation. Return code:";
    case 255:
        return "Failed to invoke archiver tool: User cancelled archiving operation. Return code:";
    default:
        return "Failed to invoke archiver tool: Return code:";
    }
}

}  // namespace

ArchiveBuilder::ArchiveBuilder(const std::wstring& archiverPath, const std::wstring& programFolder, IProgress* progress,
                               StopRequest stopRequested)
    : archiverPath(archiverPath),
      programFolder(programFolder),
      log(GetLogging()),
      progress(progress),
      stopRequested(std::move(stopRequested))
{}

StepResult ArchiveBuilder::CreateArchive(const std::wstring& workFolder, const std::wstring& outputFolder,
                                         PlacedFileCrcs* placed)
{
    log << "About to run self-extracting archive tool..." << "\n";
    // A stale archive that cannot be removed is only logged: this run writes its own in a
    // private folder.
    static_cast<void>(RemoveArchive(outputFolder, false));

    log << "Calling" << archiverPath << "with source:" << workFolder << "and destination:" << outputFolder << "\n";
    if (const auto malformed = Platform::MalformedSourceDateEpoch())
        log << "SOURCE_DATE_EPOCH is not a whole number of seconds and is ignored:"
            << Platform::WidenHostText(*malformed) << "\n";
    if (StepResult held = HoldPrivateFolder(outputFolder); !held)
        return held;
    if (StepResult head = WriteInstallerHead(); !head)
        return head;
    // The folders the run made get one time, so the package depends only on what it holds.
    if (const int error = packedEntries.List(workFolder, true))
        return LogFailure(log, "Unable to list the work folder:", workFolder,
                          Platform::WidenHostText(Platform::SystemErrorText(error)));
    // Every CRC is known before the archiver starts, so that nothing of ours reads files
    // while it compresses: what the copy placed was read meanwhile, the rest is read now.
    const auto refresh = [this] { progress->Refresh(); };
    if (placed)
        placed->Finish(refresh,
                       [this](std::string_view path, const EntryFacts& facts) { packedEntries.Know(path, facts); });
    packedEntries.HashShare(UINT64_MAX, refresh);
    if (stopRequested())
        return Interrupted(outputFolder);
    // The archiver's own command line, each path an argument of its own: whatever a path
    // holds reaches the archiver unchanged and is never re-split. It runs in the private
    // folder and writes the package there, the installer module and its configuration in
    // front of the archive. Creation and access times stay out of the package, and the
    // last switch only makes the archiver print how far it has got.
    const StepResult result = RunArchiver(
        {archiverPath, L"a", kPackage, workFolder + L"/*", L"-r", L"-mx5", L"-mmt", L"-ms=e256m", L"-mtc=off",
         L"-mta=off", std::wstring(L"-sfx./") + kInstallerHead, L"-bsp1"},
        privateFolder->HeldPath(), {}, [this](int percent) {
            ReportStepProgress(progress,
                               static_cast<std::uint64_t>(percent) * SharesOfStep(intune != nullptr).packed / 100,
                               kStepUnits);
        });
    if (result)
        log << "Successfully invoked archiver tool" << "\n";
    if (stopRequested())
        return Interrupted(outputFolder);
    return result;
}

// The run's intermediate files go in a folder of its own inside the output folder: on
// the output's file system, so the package reaches its name by a rename, and out of
// reach of anyone else who may write to the output folder.
StepResult ArchiveBuilder::HoldPrivateFolder(const std::wstring& outputFolder)
{
    if (Platform::OpenToOtherWriters(outputFolder))
        log << "Warning: other users may write to the output folder and it is not sticky: they can rename or replace"
            << "the package once it is there:" << outputFolder << "\n";
    privateFolder.emplace(outputFolder);
    if (const int error = privateFolder->Error())
        return LogFailure(log,
                          "Unable to make a private folder for the run's files in the output folder:", outputFolder,
                          Platform::WidenHostText(Platform::SystemErrorText(error)));
    return {};
}

// The installer module and its configuration, in one file the archiver writes in front
// of the archive: the package is module, configuration and archive, byte for byte.
StepResult ArchiveBuilder::WriteInstallerHead()
{
    std::wstring refusal;
    const auto found = FindAdminFile(InstallerModulePlaces(programFolder), AdminFileKind::InstallerModule,
                                     "Installer module 7zSD.sfx", log, &refusal);
    if (!found)
        return StepResult::Failure(refusal);
    modulePath = *found;
    // Read with a bound: a module is a small program, never a file as large as memory.
    Platform::OpenFile module;
    int error = module.Open(Platform::NarrowHostText(modulePath));
    if (error == 0 && module.Size() > kMaxInstallerModuleSize)
        return LogFailure(log, "The installer module", modulePath, "holds", std::to_wstring(module.Size()),
                          "bytes, more than a module may:", std::to_wstring(kMaxInstallerModuleSize));
    std::string head;
    if (error == 0) {
        head = Platform::ReadAt(module.Descriptor(), 0, static_cast<std::size_t>(module.Size()));
        if (head.size() != module.Size())
            error = EIO;
    }
    if (error == 0) {
        head += SfxConfigText();
        error = Platform::WriteNewFile(privateFolder->HeldPath(kInstallerHead), head);
    }
    if (error == 0)
        return {};
    log << "Failed to create final self-extracting archive with return code: " << error << "\n";
    return LogFailure(log, "Reason:", Platform::WidenHostText(Platform::SystemErrorText(error)));
}

StepResult ArchiveBuilder::RunArchiver(const std::vector<std::wstring>& arguments, const std::wstring& folder,
                                       const std::function<void(std::string_view)>& output,
                                       const std::function<void(int)>& percentDone)
{
    ArchiverProgress percentages;
    Platform::ProgramRun run{.arguments = arguments, .folder = folder};
    if (output || percentDone)
        run.output = [&](std::string_view piece) {
            if (output)
                output(piece);
            if (percentDone)
                if (const auto percent = percentages.Feed(piece))
                    percentDone(*percent);
            return true;
        };
    run.stopRequested = stopRequested;
    run.eachTurn = [&] { progress->Refresh(); };
    const Platform::ProgramOutcome ran = Platform::RunProgram(run);
    // However short the run, the interface has had its turn.
    progress->Refresh();
    if (ran.code == 0)
        return {};
    std::wstring failure = (log << ArchiverFailureText(ran.code) << ran.code).WriteLine();
    if (ran.endingSignal)
        failure += L"\n" + (log << "The archiver was ended by the signal"
                                << Platform::WidenHostText(Platform::SignalName(*ran.endingSignal)))
                               .WriteLine();
    // What the archiver said about its failure, line by line, after the line for its code.
    std::vector<std::wstring> toolLines;
    std::istringstream said(ran.errors);
    for (std::string line; std::getline(said, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            toolLines.push_back((log << "Archiver:" << Platform::WidenHostText(line)).WriteLine());
    }
    return StepResult::Failure(failure, toolLines);
}

StepResult ArchiveBuilder::Interrupted(const std::wstring& outputFolder)
{
    StepResult interrupted = LogFailure(log, "Archiving interrupted: the run was asked to stop");
    DiscardArchive(outputFolder);
    return interrupted;
}
// The package can be as large as the whole CID: its blocks go back in pieces, with the
// interface kept alive between them, before it is removed.
void ArchiveBuilder::DiscardArchive(const std::wstring&)
{
    if (privateFolder)
        privateFolder->Remove([this] { progress->Refresh(); });
    privateFolder.reset();
}

// The configuration also went in front of the archive; the file in the work folder is
// what the join's command line names.
StepResult ArchiveBuilder::WriteSfxConfig(const std::wstring& workFolder)
{
    log << "About to create 7Zip configuration file..." << "\n";
    const std::wstring path = workFolder + kSfxConfigName;
    std::ofstream file(Platform::NarrowHostText(path), std::ios::binary | std::ios::trunc);
    if (!file.is_open())
        return LogFailure(log, "Failed to open file ", path, " for writing");
    // A write that fails must not be reported as a written file.
    file << SfxConfigText();
    file.close();
    if (file.fail())
        return LogFailure(log, "Failed to open file ", path, " for writing with error",
                          Platform::WidenHostText(Platform::SystemErrorText(errno != 0 ? errno : EIO)));
    log << "Successfully created 7Zip configuration" << "\n";
    return {};
}
void ArchiveBuilder::FinishReadingWorkFolder()
{
    packedEntries.HashShare(UINT64_MAX, [this] { progress->Refresh(); });
}

StepResult ArchiveBuilder::CreateExecutable(const std::wstring& workFolder, const std::wstring& outputFolder,
                                            const std::wstring& fileName, const std::wstring&)
{
    log << "About to create final self-extracting archive..." << "\n";
    const std::wstring config = workFolder + kSfxConfigName;
    const std::wstring archive = outputFolder + L"/" + kArchiveName.wide;
    const std::wstring name = fileName.empty() ? kDefaultPackageName.wide : fileName;
    const std::wstring target = outputFolder + L"/" + name;
    // The archiver has already written module, configuration and archive as one file;
    // the line says what that file is made of.
    const std::wstring command =
        L"copy /b " + Quoted(modulePath) + L" + " + Quoted(config) + L" + " + Quoted(archive) + L" " + Quoted(target);
    log << "Command line: " << command << "\n";

    // A signed package is checked and published as signed: the checksum is of the signed bytes.
    std::optional<std::string> digest;
    if (signing) {
        std::string signedDigest;
        const StepResult signedPackage =
            PackageSigner(*signing, log, progress, stopRequested).Sign(privateFolder->HeldPath(kPackage), signedDigest);
        if (!signedPackage)
            return stopRequested() ? Interrupted(outputFolder) : signedPackage;
        digest = std::move(signedDigest);
    }
    // An unsigned package is hashed while the archiver lists it.
    std::optional<FileDigest> hashing;
    if (!digest)
        hashing.emplace(privateFolder->HeldPath(), Platform::NarrowHostText(kPackage));
    if (StepResult verified = VerifyPackage(); !verified) {
        hashing.reset();
        return stopRequested() ? Interrupted(outputFolder) : verified;
    }
    if (hashing) {
        const FileDigest::Result hashed = WaitForDigest(*hashing);
        if (hashed.error != 0)
            return FailJoin(hashed.error, outputFolder);
        digest = hashed.hexDigest;
    }
    if (StepResult written = WriteChecksum(target, *digest); !written)
        return written;
    if (intune)
        if (StepResult made = WriteIntuneApp(name, outputFolder); !made)
            return made;
    // Past this point the package is complete: a stop asked for now still ends the run
    // without it.
    if (stopRequested())
        return FailJoin(ECANCELED, outputFolder);
    if (const int result = Publish(name))
        return FailJoin(result, outputFolder);
    log << "Successfully created final self-extracting archive" << "\n";
    log << "SHA-256 of the package written to" << target + L".sha256" << ":" << Platform::WidenHostText(*digest)
        << "\n";
    return {};
}
StepResult ArchiveBuilder::FailJoin(int result, const std::wstring& outputFolder)
{
    log << "Failed to create final self-extracting archive with return code: " << result << "\n";
    StepResult failed = LogFailure(log, "Reason:", Platform::WidenHostText(Platform::SystemErrorText(result)));
    return stopRequested() ? Interrupted(outputFolder) : failed;
}
// The package is listed, not extracted: the archiver reads its headers only, and each
// entry's size and CRC are set against the work folder's file as the listing comes.
StepResult ArchiveBuilder::VerifyPackage()
{
    log << "Verifying the package: the archiver lists what it holds..." << "\n";
    // The work folder's last CRCs first, so that every entry listed can be judged at once;
    // a file that cannot be read is told once the package is known to be readable.
    FinishReadingWorkFolder();
    ListingComparison listed(packedEntries, kDifferenceCap);
    // Run in the private folder on the package's bare name: a file name is never read as
    // a wildcard or a switch.
    if (!RunArchiver({archiverPath, L"l", L"-slt", L"-t7z", L"--", kPackage}, privateFolder->HeldPath(),
                     [&listed](std::string_view piece) { listed.Feed(piece); }))
        return LogFailure(log, "Package verification failed: the archiver cannot read the package");
    listed.End();
    if (const int error = packedEntries.Error())
        return LogFailure(log, "Package verification failed: a file of the work folder cannot be read:",
                          Platform::WidenHostText(packedEntries.FailedPath()),
                          Platform::WidenHostText(Platform::SystemErrorText(error)));
    if (listed.Same()) {
        log << "Package verified: it holds every entry of the work folder with its size and CRC, and nothing else:"
            << static_cast<int>(packedEntries.Count()) << "\n";
        return {};
    }
    StepResult failed =
        LogFailure(log, "Package verification failed: the package does not hold exactly what the work folder held");
    using Kind = ListingComparison::Difference::Kind;
    for (const auto& [kind, path] : listed.Differences()) {
        const char* line = kind == Kind::Missing   ? "Missing from the package:"
                           : kind == Kind::Changed ? "Not as in the work folder:"
                                                   : "Not in the work folder:";
        log << line << Platform::WidenHostText(path) << "\n";
    }
    return failed;
}

// The rest of the package's one read, with the interface kept alive and the bar moving.
FileDigest::Result ArchiveBuilder::WaitForDigest(FileDigest& hashing)
{
    boost::system::error_code unknown;
    const std::uint64_t total = fs::file_size(privateFolder->HeldPath(kPackage), unknown);
    const StepShares shares = SharesOfStep(intune != nullptr);
    const auto report = [&] {
        if (!unknown && total > 0)
            ReportStepProgress(progress,
                               shares.packed +
                                   std::min(hashing.BytesRead(), total) * (shares.checked - shares.packed) / total,
                               kStepUnits);
        progress->Refresh();
    };
    // Where the read has got while the package was listed, then as it goes on.
    report();
    FileDigest::Result hashed = hashing.Wait([&] {
        report();
        return !stopRequested();
    });
    if (hashed.error == 0)
        report();
    return hashed;
}

StepResult ArchiveBuilder::WriteChecksum(const std::wstring& target, const std::string& digest)
{
    const std::string line = Sha256SumLine(digest, Platform::NarrowHostText(fs::path(target).filename().wstring()));
    const int error = Platform::WriteNewFile(privateFolder->HeldPath(kChecksum), line);
    if (error == 0)
        return {};
    return LogFailure(log, "Failed to write the checksum file", target + L".sha256", "with return code:", error);
}

// The Intune app holds the finished package, signed when signing was asked for, under its
// published name; its upload description names both.
StepResult ArchiveBuilder::WriteIntuneApp(const std::wstring& name, const std::wstring& outputFolder)
{
    const std::wstring contentName = IntuneContentName(name);
    log << "About to write the Intune app" << contentName << "..." << "\n";
    const IntuneWin::WriteOutcome written = IntuneWin::WriteContent(
        Platform::NarrowHostText(privateFolder->HeldPath(kPackage)), Platform::NarrowHostText(name),
        Platform::NarrowHostText(privateFolder->HeldPath(kIntuneContent)),
        [this](std::uint64_t done, std::uint64_t total) {
            const std::uint64_t written = SharesOfStep(true).checked;
            if (total > 0)
                ReportStepProgress(progress, written + std::min(done, total) * (kStepUnits - written) / total,
                                   kStepUnits);
            progress->Refresh();
            return !stopRequested();
        });
    if (written.error == ECANCELED || stopRequested())
        return Interrupted(outputFolder);
    if (!written)
        return LogFailure(log, "Failed to write the Intune app", contentName, ":",
                          Platform::WidenHostText(written.reason));
    std::wstring problem;
    const std::optional<std::string> description = IntuneUploadDescription(*intune, name, &problem);
    if (!description)
        return LogFailure(log,
                          "Failed to write the Intune upload description: the detection rule is not usable:", problem);
    if (const int error = Platform::WriteNewFile(privateFolder->HeldPath(kIntuneDescription), *description))
        return LogFailure(log, "Failed to write the Intune upload description", IntuneDescriptionName(name),
                          "with return code:", error);
    log << "Successfully wrote the Intune app" << contentName << "and its upload description"
        << IntuneDescriptionName(name) << "\n";
    return {};
}

// The new files take their names only together: an older set (package, checksum and, with
// the Intune app, its content and upload description) stays as it was unless every new one
// is in place. An existing file is exchanged with the new one, so that it can be put back;
// what is left in the private folder goes with it.
int ArchiveBuilder::Publish(const std::wstring& name)
{
    std::vector<std::pair<std::wstring, std::wstring>> files = {{kPackage, name}, {kChecksum, name + L".sha256"}};
    if (intune) {
        files.emplace_back(kIntuneContent, IntuneContentName(name));
        files.emplace_back(kIntuneDescription, IntuneDescriptionName(name));
    }
    // The archiver, the signer and the Intune writer make their files as the umask or their
    // own need says: what is published is readable by all and writable by its owner alone,
    // as the checksum is.
    for (const auto& [file, target] : files)
        if (const int error = privateFolder->SetMode(file, 0644))
            return error;
    // Whether each file placed so far was exchanged with an older one, which then goes back.
    std::vector<bool> exchanged;
    for (const auto& [file, target] : files) {
        int error = privateFolder->Exchange(file, target);
        const bool swapped = error == 0;
        if (error == ENOENT)
            error = privateFolder->MoveOut(file, target);
        if (error != 0) {
            for (std::size_t placed = exchanged.size(); placed-- > 0;) {
                const auto& [earlierFile, earlierTarget] = files[placed];
                if (exchanged[placed])
                    privateFolder->Exchange(earlierFile, earlierTarget);
                else
                    privateFolder->MoveIn(earlierTarget, earlierFile);
            }
            return error;
        }
        exchanged.push_back(swapped);
    }
    return 0;
}

StepResult ArchiveBuilder::RemoveArchive(const std::wstring& folder, bool mustExist)
{
    log << "About to remove halvex_archive.7z file..." << "\n";
    // This run's intermediate files are all in its private folder.
    if (mustExist && privateFolder) {
        DiscardArchive(folder);
        log << "Successfully removed halvex_archive.7z" << "\n";
        return {};
    }
    // An intermediate archive an earlier run left in the output folder.
    const std::wstring path = folder + L"/" + kArchiveName.wide;
    boost::system::error_code error;
    const fs::file_type found = fs::status(path, error).type();
    if (found == fs::status_error)
        return LogFailure(
            log, "Failed to remove file with error: ", FileSystemErrorText("boost::filesystem::status", path, error));
    if (found == fs::file_not_found) {
        const std::wstring missing = (log << "File: " << path << " does not exist").WriteLine();
        if (mustExist)
            return StepResult::Failure(missing);
        return {};
    }
    // Another user's file of that name, in an output folder users share, is theirs: runs
    // write no intermediate archive there any more, so none of this user's is lost either.
    if (!Platform::IsOwnFile(Platform::NarrowHostText(path))) {
        log << "File: " << path << " is not a file of this user's and is left as it is" << "\n";
        return {};
    }
    Platform::ShrinkBeforeRemoval(path, [this] { progress->Refresh(); });
    if (fs::remove(path, error); error)
        return LogFailure(
            log, "Failed to remove file with error: ", FileSystemErrorText("boost::filesystem::remove", path, error));
    if (mustExist)
        log << "Successfully removed halvex_archive.7z" << "\n";
    return {};
}