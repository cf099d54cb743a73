#pragma once

#include <cstdint>
#include <string>

#include "core/IProgress.h"
#include "core/StepProgress.h"

class QObject;

namespace Ui {

// The packaging job's reporter while the job runs on a thread of its own: each report
// reaches `target` on the thread `context` belongs to (the window's) through a queued
// call, in the order the job made them. The job never touches a window, and never runs
// the event loop: Refresh has nothing to do, since the window's thread runs its own.
class QueuedProgress : public IProgress, public StepProgress {
public:
    // `target` is reached only through `context`'s thread, and never after `context` is gone.
    QueuedProgress(QObject& context, IProgress& target);

    void SetStatus(const std::wstring& text) override;
    void SetProgress(const int& percent) override;
    void Refresh() override {}
    void SetStepProgress(std::uint64_t done, std::uint64_t total) override;

private:
    QObject& context;
    IProgress& target;
};

}  // namespace Ui
