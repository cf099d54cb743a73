#include "ui/DialogMessage.h"

#include "platform/StringTable.h"

#include <QApplication>

#include <optional>

namespace Ui {
namespace {

// Runs the box with the ordinary pointer; a wait cursor comes back after it.
int RunWithPointer(IDialogHost& host, QMessageBox& box)
{
    const bool waiting = QApplication::overrideCursor() != nullptr;
    if (waiting)
        QApplication::restoreOverrideCursor();
    const int answer = host.RunModal(box);
    if (waiting)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    return answer;
}

}  // namespace

void ShowDialogMessage(QWidget& owner, IDialogHost& host, const std::wstring& text, QMessageBox::Icon icon)
{
    const std::optional<std::wstring> caption = Platform::LoadString(Platform::TextId::Caption);
    if (!caption)
        return;
    QMessageBox box(icon, QString::fromStdWString(*caption), QString::fromStdWString(text), QMessageBox::Ok, &owner);
    box.setTextFormat(Qt::PlainText);
    RunWithPointer(host, box);
}

bool AskDialogQuestion(QWidget& owner, IDialogHost& host, const std::wstring& text, QMessageBox::Icon icon)
{
    const std::optional<std::wstring> caption = Platform::LoadString(Platform::TextId::Caption);
    if (!caption)
        return false;
    QMessageBox box(icon, QString::fromStdWString(*caption), QString::fromStdWString(text),
                    QMessageBox::Yes | QMessageBox::No, &owner);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    return RunWithPointer(host, box) == QMessageBox::Yes;
}

}  // namespace Ui
