#include "ui/BuildRun.h"

#include "core/Logging.h"
#include "core/PackageOptions.h"
#include "core/StopRequests.h"
#include "packaging/PackagingJob.h"
#include "platform/ConsoleControl.h"
#include "platform/Interrupt.h"
#include "platform/StringTable.h"
#include "ui/DialogMessage.h"
#include "ui/DialogText.h"
#include "ui/ProgressDlg.h"
#include "ui/QueuedProgress.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QMetaObject>
#include <QTimer>

#include <exception>
#include <memory>
#include <thread>

namespace Ui {
namespace {

// SIGINT, SIGTERM or SIGHUP (the terminal the program came from closing) during a build
// stop it as Cancel does; the dialog then ends. A second lets the clean-up go on, a third
// ends the program at once (OnStopRequest).
// Routes the end requests to the build for as long as it runs.
class EndRequestsStopTheBuild {
public:
    EndRequestsStopTheBuild()
    {
        ForgetStopRequests();
        Platform::SetConsoleCtrlHandler(OnStopRequest, true);
    }
    ~EndRequestsStopTheBuild() { Platform::SetConsoleCtrlHandler(OnStopRequest, false); }
    EndRequestsStopTheBuild(const EndRequestsStopTheBuild&) = delete;
    EndRequestsStopTheBuild& operator=(const EndRequestsStopTheBuild&) = delete;
};

// Runs the job on a thread of its own while this thread's event loop goes on, and returns
// once it has ended, passing on an error that escaped it. The loop ends only after every
// report the job queued before it ended has reached the window.
void RunBeside(PackagingJob& job)
{
    QEventLoop waiting;
    std::exception_ptr escaped;
    std::thread worker([&] {
        try {
            job.Run();
        } catch (...) {
            escaped = std::current_exception();
        }
        QMetaObject::invokeMethod(&waiting, &QEventLoop::quit, Qt::QueuedConnection);
    });
    waiting.exec();
    worker.join();
    if (escaped)
        std::rethrow_exception(escaped);
}

}  // namespace

BuildRun::BuildRun(QWidget& ownerWidget, IDialogHost& dialogHost, CLogging& logging)
    : owner(ownerWidget),
      host(dialogHost),
      log(logging)
{}

BuildRun::Outcome BuildRun::Run(const PackageOptions& options, const std::wstring& package,
                                const std::function<std::wstring(PreflightSubject)>& fieldOf)
{
    // A stop asked for in an earlier build must not end this one.
    Platform::ClearInterrupt();
    auto progress = std::make_unique<CProgressDlg>(&owner, host);
    progress->ShowPackage(package);
    // The window's Cancel, or the console's end requests (OnStopRequest).
    const CProgressDlg& window = *progress;
    const auto stopAsked = [&window] { return window.StopAsked() || Platform::InterruptRequested(); };
    QueuedProgress reports(*progress, *progress);
    PackagingJob job(options, reports, stopAsked);
    // Modal to the whole application: while it shows, no input reaches the dialog (its
    // close box included), which keeps its own look, and no second build can start.
    progress->setWindowModality(Qt::ApplicationModal);
    progress->show();
    bool endAsked = false;
    {
        const EndRequestsStopTheBuild endRequests;
        RunBeside(job);
        endAsked = StopRequestCount() > 0;
    }
    const bool stopped = !job.Succeeded() && stopAsked();
    failedPreflight = job.FailedPreflight();
    progress->BuildOver();
    Platform::ClearInterrupt();
    // The job has removed what it made; the program was asked to end, not to report.
    if (endAsked)
        return Outcome::EndRequested;
    if (!stopped) {
        // Long enough to read the last status, with the event loop running meanwhile.
        for (int i = 0; i < 20; ++i) {
            QEventLoop pause;
            QTimer::singleShot(100, Qt::PreciseTimer, &pause, &QEventLoop::quit);
            pause.exec();
        }
    }
    progress->hide();
    if (stopped) {
        ShowDialogMessage(owner, host, L"The package build was stopped. Nothing was written under the package name.",
                          QMessageBox::Information);
        return Outcome::Stopped;
    }
    if (job.Succeeded()) {
        std::wstring notices;
        for (const std::wstring& notice : job.Notices())
            notices += L"\n\n" + notice;
        ShowDialogMessage(owner, host, LoadText(Platform::TextId::BuildComplete) + L"\n\n" + package + notices,
                          QMessageBox::Information);
        return Outcome::Built;
    }
    const std::wstring field = failedPreflight && fieldOf ? fieldOf(*failedPreflight) : std::wstring();
    ShowDialogMessage(owner, host,
                      log.FailureNotice() +
                          (job.FailureReason().empty() ? std::wstring() : L"\n\n" + job.FailureReason()) +
                          (field.empty() ? std::wstring() : L"\n\nCorrect the field \u201C" + field + L"\u201D."),
                      QMessageBox::Critical);
    return Outcome::Failed;
}

}  // namespace Ui
