#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/IProgress.h"
#include "core/Logging.h"
#include "core/PackageOptions.h"
#include "packaging/PlacedFileCrcs.h"
#include "packaging/PreflightProblem.h"
#include "packaging/StepResult.h"
#include "packaging/StopRequest.h"
#include "platform/FileRemoval.h"
#include "platform/PrivateFolder.h"
#include "platform/WorkFolder.h"

class CPackageCopy;
class ClientNames;

// Turns one set of package options into one self-extracting package: selects the
// component folders, copies them into a private work folder, writes the client's setup
// script, builds the executable and removes the work folder again, reporting every
// stage. Each step answers a StepResult: the first failure clears the success flag, gives
// the run its reason and skips what follows; the closing step always runs.
class PackagingJob {
public:
    using FolderList = std::vector<std::wstring>;

    // `stopRequested` is asked at the run's boundaries and handed to every step: the
    // front end's own request (Cancel, the console's end requests).
    PackagingJob(const PackageOptions& options, IProgress& progress, StopRequest stopRequested);

    void Run();
    bool Succeeded() const { return success; }
    // Why a failed run failed: the line the failing step logged about it, with the first
    // lines of the archiver's or the signing tool's output behind it; empty when the run
    // succeeded.
    const std::wstring& FailureReason() const { return failureReason; }
    // What a successful run leaves for the user to do before what it made can be used (the
    // Intune app still needs a detection rule), each a sentence it also logged.
    const std::vector<std::wstring>& Notices() const { return notices; }
    // What the checks before any work found wanting, when that is why the run failed.
    std::optional<PreflightSubject> FailedPreflight() const { return failedPreflight; }

    // Fills both lists, in the order the copy handles them, from the options alone.
    void SelectComponents(FolderList& componentFolders, FolderList& exploitPreventionFolders);

private:
    // Every step up to the archive; a failed step skips the rest.
    void RunSteps();
    // The closing step: removes the work folder and reports the outcome. Runs after every
    // run, however it ended.
    void Close();
    // Takes a step's result into the run's: the first failure is the run's reason.
    bool Record(const StepResult& result);
    StepResult NameOutput();
    StepResult CheckBeforeWork();
    // Logs the problem as the run's reason and keeps its subject.
    StepResult Refuse(const PreflightProblem& problem);
    StepResult ClaimWorkFolder();
    StepResult HoldOutputFolder();
    StepResult ResolveSourceFolder();
    StepResult CheckSetupCommandLine();
    StepResult CopyStep(const FolderList& componentFolders, const FolderList& exploitPreventionFolders,
                        ClientNames& clientNames);
    StepResult ScriptStep(ClientNames& clientNames);
    StepResult ArchiveStep(ClientNames& clientNames);
    StepResult StillWanted();
    void NoteIntuneGaps();
    StepResult CopyConfigTool(CPackageCopy& copy);
    bool ReportStatus(unsigned id);
    bool RemoveFolderTree(const std::wstring& folder);
    bool RemoveWorkFolder();
    void RemoveCreatedOutputFolders();
    void RemoveCreatedTempFolders();
    void RemoveLeftRunFolders();
    bool RemovalSucceeded(const std::wstring& folder, int error);

    PackageOptions options;
    IProgress& progress;
    std::wstring workFolder;
    std::wstring archiverPath;
    bool success;
    std::wstring failureReason;
    std::optional<PreflightSubject> failedPreflight;
    std::vector<std::wstring> notices;
    CLogging& log;
    // The one place the steps learn that the run was asked to stop.
    StopRequest stopRequested;
    // Held for the whole run, so a second run of the same user cannot take the folder.
    std::optional<Platform::WorkFolderClaim> workClaim;
    // The folders this run made for TEMP, deepest first.
    std::vector<std::wstring> createdTempFolders;
    // Only a folder this run created is ever removed at the end.
    bool ownsWorkFolder = false;
    // The work folder's removal, started as soon as nothing needs the folder any more; the
    // closing step waits for it and reports it where it reports a removal.
    std::optional<Platform::TreeRemoval> workFolderRemoval;
    // The CRCs of the files the copy places, read from the copy until the archive step.
    std::optional<PlacedFileCrcs> placedCrcs;
    // Where the package goes: the folder and the file name (empty for the default name).
    std::wstring outputFolder;
    std::wstring fileName;
    // Held for the whole run, so two runs of this user into one folder never meet there.
    std::optional<Platform::FolderLock> outputLock;
    // The output folders this run created, deepest first.
    std::vector<std::wstring> createdOutputFolders;
};
