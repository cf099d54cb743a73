#include "ui/ShellOpen.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QUrl>

namespace Platform {

void ShellOpen(std::wstring_view address, QObject& context, const std::function<void()>& failed)
{
    const QUrl url(QString::fromWCharArray(address.data(), static_cast<qsizetype>(address.size())), QUrl::StrictMode);
    // The toolkit starts xdg-open and calls that a success, whatever it then finds: a build
    // host often has xdg-open and no browser. Run here, its exit status says.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        // Another desktop's way (a portal, a desktop without xdg-utils), if the toolkit has one.
        if (!QDesktopServices::openUrl(url))
            failed();
        return;
    }
    // Owned by the application, not by `context`: an opener still waiting for its browser
    // runs on when the context goes, and the object goes when the opener ends.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(opener);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    // The report goes to the context, and only while it exists.
    QObject::connect(process, &QProcess::finished, &context, [failed](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            failed();
    });
    QObject::connect(process, &QProcess::errorOccurred, &context, [failed](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            failed();
    });
    process->start();
}

}  // namespace Platform
