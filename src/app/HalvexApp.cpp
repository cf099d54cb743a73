#include "app/HalvexApp.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/CommandLineOutput.h"
#include "cli/CommandLineParser.h"
#include "core/ExitCode.h"
#include "core/Logging.h"
#include "core/PackageOptions.h"
#include "packaging/PackagingJob.h"
#include "platform/HostFolders.h"
#include "platform/Interrupt.h"
#include "platform/StandardStreams.h"
#include "platform/StringTable.h"
#include "ui/ErrorNotice.h"
#include "ui/GraphicalSession.h"
#include "ui/HalvexDlg.h"

CHalvexApp theApp;

void CHalvexApp::SetArguments(int& argc, char** argv)
{
    argumentCount = &argc;
    arguments = argv;
}

namespace {

// Why a command-line run failed, after the line that says it failed: on standard error, so
// a terminal shows it and standard output keeps its status lines alone.
void WriteReason(const std::vector<std::wstring>& lines)
{
    for (const auto& line : lines)
        if (!line.empty())
            Platform::WriteStandardErrorLine(L"halvex: " + line);
}

std::vector<std::wstring> ReasonLines(const std::wstring& reason)
{
    std::vector<std::wstring> lines;
    for (std::size_t from = 0; from <= reason.size();) {
        const std::size_t end = std::min(reason.find(L'\n', from), reason.size());
        lines.push_back(reason.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

}  // namespace

bool CHalvexApp::InitInstance()
{
    PackageOptions options;
    options.SetProgramFolder(Platform::ProgramFolder());
    // Opened in graphical mode only: command-line mode needs no display.
    std::optional<Platform::GraphicalSession> session;
    // Why a command-line run failed, when a check or the job said so.
    std::optional<std::vector<std::wstring>> reason;
    // What a successful command-line run leaves for the user to do.
    std::vector<std::wstring> notices;
    // What the parser logged about an error it raised.
    std::wstring refusal;

    // A run without a log can say why nowhere else: here, whatever the run comes to.
    if (const std::wstring& noLog = GetLogging().UnavailableReason(); !noLog.empty())
        Platform::WriteStandardErrorLine(L"halvex: no log is written: " + noLog);

    try {
        // Each argument as the program received it: a value can never become another option.
        // A program started with no arguments at all (not even its name) has none to parse.
        const std::vector<std::string> argumentList =
            *argumentCount > 1 ? std::vector<std::string>(arguments + 1, arguments + *argumentCount)
                               : std::vector<std::string>();
        CommandLineParser parser(argumentList, options, &refusal);
        if (!options.GetCommandLineMode()) {
            session.emplace(*argumentCount, arguments);
            if (!session->IsOpen()) {
                GetLogging() << "No display is available for the graphical mode" << "\n";
                Platform::WriteStandardErrorLine(
                    L"halvex: no display is available for the graphical mode "
                    L"(set DISPLAY or WAYLAND_DISPLAY, or run with -cli)");
                exitCode = kFailureExitCode;
                return false;
            }
            CHalvexDlg dialog(options);
            // A build stopped because the program was asked to end is no success.
            if (dialog.DoModal() == CHalvexDlg::endRequested)
                exitCode = kFailureExitCode;
        } else {
            // The status lines say only "See log": a run whose log is not the usual file says where it is.
            const std::wstring logFile = GetLogging().GetLogFilePath();
            if (!logFile.ends_with(kLogFileName))
                Platform::WriteStandardErrorLine(L"halvex: another run is writing " + std::wstring(kLogFileName) +
                                                 L"; this run's log is " + logFile);
            parser.Validate(options);
            if (!parser.IsValid()) {
                reason = parser.Problems();
                throw std::runtime_error("One or more parameters are empty or not correct.");
            }
            {
                CommandLineOutput output;
                PackagingJob job(options, output, Platform::InterruptRequested);
                try {
                    job.Run();
                } catch (...) {
                    reason = ReasonLines(job.FailureReason());
                    throw;
                }
                if (!job.Succeeded()) {
                    exitCode = kFailureExitCode;
                    reason = ReasonLines(job.FailureReason());
                } else {
                    notices = job.Notices();
                }
            }
            // After the reporter has gone, so no progress line is drawn over it.
            if (reason)
                WriteReason(*reason);
            WriteReason(notices);
        }
    } catch (...) {
        // The error's own text stays out of the notice; the log holds the details.
        const auto caption = Platform::LoadString(Platform::TextId::Caption);
        if (!caption)
            return false;
        const std::wstring text = GetLogging().FailureNotice();
        // Without -cli the notice is a message box, when a display can be reached.
        if (!options.GetCommandLineMode() && !session)
            session.emplace(*argumentCount, arguments);
        Platform::ShowErrorNotice(*caption, text);
        if (options.GetCommandLineMode())
            WriteReason(reason ? *reason : std::vector<std::wstring>{refusal});
        exitCode = kFailureExitCode;
    }
    return false;
}

int CHalvexApp::ExitInstance()
{
    return exitCode;
}
