#pragma once

#include "ui/DialogHost.h"

#include <QMessageBox>

#include <string>

class QWidget;

namespace Ui {

// A message box of the program's own caption owned by `owner`, shown through `host` with
// the ordinary pointer even while a wait cursor is up (which comes back after it). Its text
// is plain: a path or a value typed by the user is never read as markup. Nothing shows when
// the string table lacks the caption.
void ShowDialogMessage(QWidget& owner, IDialogHost& host, const std::wstring& text, QMessageBox::Icon icon);

// The same for a question with Yes and No, No the default: true only when the user answers
// Yes. False, without a box, when the string table lacks the caption.
bool AskDialogQuestion(QWidget& owner, IDialogHost& host, const std::wstring& text, QMessageBox::Icon icon);

}  // namespace Ui
