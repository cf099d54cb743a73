#pragma once

#include "ui/DialogHost.h"

#include <functional>
#include <optional>
#include <string>

#include "packaging/PreflightProblem.h"

class CLogging;
class PackageOptions;
class QWidget;

namespace Ui {

// One package build started from the main dialog: a progress window modal to the whole
// application while the packaging job runs on a thread of its own (the window's event loop
// goes on meanwhile), the last status left readable for a moment,
// then a box with the result (built, failed with the log's reason, or stopped). SIGINT,
// SIGTERM or SIGHUP during the job stop it as Cancel does, and then no box shows: the
// program is to end.
class BuildRun {
public:
    enum class Outcome { Built, Failed, Stopped, EndRequested };

    BuildRun(QWidget& owner, IDialogHost& host, CLogging& log);

    // Builds `options`' package, which the job writes at `package`. When the checks before
    // any work refuse a value, the result box names the field `fieldOf` gives for it (none
    // when it gives an empty name).
    Outcome Run(const PackageOptions& options, const std::wstring& package,
                const std::function<std::wstring(PreflightSubject)>& fieldOf = {});
    // What the checks before any work refused in the last run, when that failed it.
    std::optional<PreflightSubject> FailedPreflight() const { return failedPreflight; }

private:
    QWidget& owner;
    IDialogHost& host;
    CLogging& log;
    std::optional<PreflightSubject> failedPreflight;
};

}  // namespace Ui
