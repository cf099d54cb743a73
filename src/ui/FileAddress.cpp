#include "ui/FileAddress.h"

#include <QUrl>

namespace Ui {

std::optional<QString> LocalPathOf(const QString& typed)
{
    if (!typed.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return typed;
    if (!typed.mid(5).startsWith(QLatin1String("//")))
        return std::nullopt;
    const QUrl address(typed, QUrl::StrictMode);
    const QString host = address.host();
    if (!address.isValid() || !address.isLocalFile() ||
        !(host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) ||
        !address.path().startsWith(QLatin1Char('/')) || address.hasQuery() || address.hasFragment())
        return std::nullopt;
    QString path = address.path(QUrl::FullyDecoded);
    if (path.contains(QChar(0)))
        return std::nullopt;
    return path;
}

}  // namespace Ui
