#include "ui/ShellOpen.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QUrl>

namespace Platform {

void ShellOpen(std::wstring_view address, QObject& context, std::function<void()> failed)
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
    // Owned by `context`: it is gone, and reports nothing, once the context is.
    auto* process = new QProcess(&context);
    process->setProgram(opener);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, [process, failed](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            failed();
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        failed();
        process->deleteLater();
    });
    // The opener's own end, quietly, once the context is going: an opener still waiting
    // for its browser lets the browser run on.
    QObject::connect(&context, &QObject::destroyed, process, [process] {
        process->disconnect();
        process->kill();
        process->waitForFinished();
    });
    process->start();
}

}  // namespace Platform
