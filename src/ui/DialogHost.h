#pragma once

#include <functional>
#include <string>

class QDialog;
class QObject;

namespace Ui {

// What the dialogs ask of the desktop: running a modal box (message boxes, file
// dialogs, the about box) and opening an address. The program uses the desktop's own
// (DesktopDialogHost); tests put one in their place so boxes never block a run.
class IDialogHost {
public:
    virtual ~IDialogHost() = default;
    // Runs the box modally and returns its result code (QDialog::Accepted, a button).
    virtual int RunModal(QDialog& dialog) = 0;
    // Opens the address without waiting; `failed` runs, at once or later, when the desktop
    // could not, and never after `context` is gone.
    virtual void OpenAddress(const std::wstring& address, QObject& context, std::function<void()> failed) = 0;
};

IDialogHost& DesktopDialogHost();

}  // namespace Ui
