#pragma once

#include <string>

// How the packaging job reports: a status sentence, an overall percentage, and a
// regular chance for the reporter to catch up (the command line redraws its progress
// line; a window on another thread has nothing to do). None can fail, and none may run
// an event loop: the job calls them from its own thread.
class IProgress {
public:
    virtual ~IProgress() = default;
    virtual void SetStatus(const std::wstring& text) = 0;
    virtual void SetProgress(const int& percent) = 0;
    virtual void Refresh() = 0;
};
