#include "ui/ProgressDlg.h"

#include "platform/StringTable.h"
#include "ui/ApplicationIcon.h"
#include "ui/DialogMessage.h"
#include "ui/DialogUnits.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

CProgressDlg::CProgressDlg(QWidget* parent, Ui::IDialogHost& host)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      host(host)
{
    setFont(Ui::DialogFont());
    const Ui::DialogUnits units(font());
    setWindowTitle(QStringLiteral("Status"));
    setWindowIcon(Ui::ApplicationIcon());
    // The status line and the bar keep their places; the window grows by one button row.
    setFixedSize(units.Size(234, 85));

    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("1046"));
    progressBar->setGeometry(units.Rect(6, 46, 221, 14));
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->setTextVisible(false);
    progressBar->setAccessibleName(QStringLiteral("Package build progress"));

    statusText = new QLabel(QStringLiteral("Static"), this);
    statusText->setObjectName(QStringLiteral("1049"));
    statusText->setTextFormat(Qt::PlainText);
    statusText->setWordWrap(true);
    statusText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    statusText->setGeometry(units.Rect(5, 11, 222, 20));

    // Between the status and the bar: which package this window builds, when several
    // windows are up at once.
    packageText = new QLabel(this);
    packageText->setObjectName(QStringLiteral("package"));
    packageText->setTextFormat(Qt::PlainText);
    packageText->setGeometry(units.Rect(5, 33, 222, 10));

    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    // Named after the cancel command's id, as the template's controls are.
    cancelButton->setObjectName(QStringLiteral("2"));
    cancelButton->setAccessibleName(QStringLiteral("Cancel the package build"));
    cancelButton->setGeometry(units.Rect(177, 64, 50, 14));
    // Enter must not stop a build: only a deliberate press of Cancel does.
    cancelButton->setAutoDefault(false);
    connect(cancelButton, &QPushButton::clicked, this, [this] { Stop(); });
}

void CProgressDlg::ShowPackage(const std::wstring& package)
{
    const QString path = QString::fromStdWString(package);
    setWindowTitle(QStringLiteral("Status - ") + QFileInfo(path).fileName());
    packageText->setText(packageText->fontMetrics().elidedText(path, Qt::ElideMiddle, packageText->width()));
    packageText->setToolTip(path);
    packageText->setAccessibleName(QStringLiteral("Package: ") + path);
}

void CProgressDlg::SetStatus(const std::wstring& text)
{
    statusText->setText(QString::fromStdWString(text));
    overall.StartStep();
}

void CProgressDlg::SetProgress(const int& percent)
{
    overall.SetProgress(percent);
    ShowPercent();
}

void CProgressDlg::SetStepProgress(std::uint64_t done, std::uint64_t total)
{
    overall.SetStepProgress(done, total);
    ShowPercent();
}

void CProgressDlg::ShowPercent()
{
    // A step may report many times a second; the bar repaints only when it moves.
    if (progressBar->value() != overall.Percent())
        progressBar->setValue(overall.Percent());
}

void CProgressDlg::BuildOver()
{
    cancelButton->setEnabled(false);
}

void CProgressDlg::Stop()
{
    stopAsked = true;
    cancelButton->setEnabled(false);
    statusText->setText(QStringLiteral("Stopping the package build..."));
}

void CProgressDlg::AskToStop()
{
    // Nothing to ask once a stop is on its way or the job is over, nor while the
    // question is already showing.
    if (asking || !cancelButton->isEnabled())
        return;
    asking = true;
    const bool stop = Ui::AskDialogQuestion(
        *this, host, L"Stop building the package?\n\nNothing will be written under the package name.",
        QMessageBox::Question);
    asking = false;
    // The job may have ended while the question showed.
    if (stop && cancelButton->isEnabled())
        Stop();
}

void CProgressDlg::reject()
{
    // Esc never ends the window while a build runs; it offers to stop the build.
    AskToStop();
}

void CProgressDlg::showEvent(QShowEvent* event)
{
    // Over the dialog that started the build, so that the windows of two builds at once
    // each sit over their own dialog; kept on the dialog's screen.
    const QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect room = screen->availableGeometry();
        QRect frame = frameGeometry();
        frame.moveCenter(owner != nullptr && owner->isVisible() ? owner->frameGeometry().center() : room.center());
        frame.moveLeft(std::clamp(frame.left(), room.left(), std::max(room.left(), room.right() - frame.width() + 1)));
        frame.moveTop(std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() - frame.height() + 1)));
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}

void CProgressDlg::closeEvent(QCloseEvent* event)
{
    event->ignore();
    AskToStop();
}
