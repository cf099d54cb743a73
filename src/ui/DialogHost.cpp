#include "ui/DialogHost.h"

#include "ui/ShellOpen.h"

#include <QDialog>

namespace Ui {
namespace {

class CDesktopDialogHost final : public IDialogHost {
public:
    int RunModal(QDialog& dialog) override { return dialog.exec(); }
    void OpenAddress(const std::wstring& address, QObject& context, std::function<void()> failed) override
    {
        Platform::ShellOpen(address, context, failed);
    }
};

}  // namespace

IDialogHost& DesktopDialogHost()
{
    static CDesktopDialogHost host;
    return host;
}

}  // namespace Ui
