#include "ui/FileAddress.h"

#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(std::optional<QString>)

class FileAddressTest : public QObject {
    Q_OBJECT
private slots:
    void onlyALocalFileAddressIsAPath_data();
    void onlyALocalFileAddressIsAPath();
};

void FileAddressTest::onlyALocalFileAddressIsAPath_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<std::optional<QString>>("path");
    const std::optional<QString> refused;
    const auto path = [](const char* text) { return std::optional<QString>(QString::fromUtf8(text)); };

    QTest::newRow("a plain path") << QStringLiteral("/srv/out/Client.exe") << path("/srv/out/Client.exe");
    QTest::newRow("a relative path, left to the checks") << QStringLiteral("out.exe") << path("out.exe");
    QTest::newRow("a UNC path, as typed") << QStringLiteral("\\\\server\\share") << path("\\\\server\\share");
    QTest::newRow("empty") << QString() << path("");
    QTest::newRow("file:///path") << QStringLiteral("file:///srv/out/Client.exe") << path("/srv/out/Client.exe");
    QTest::newRow("file://localhost/path")
        << QStringLiteral("file://localhost/srv/out/Client.exe") << path("/srv/out/Client.exe");
    QTest::newRow("FILE://LOCALHOST/path")
        << QStringLiteral("FILE://LOCALHOST/srv/Client.exe") << path("/srv/Client.exe");
    QTest::newRow("escaped blanks and letters")
        << QStringLiteral("file:///srv/new%20packages/K%C3%B6ln.exe") << path("/srv/new packages/K\xC3\xB6ln.exe");
    QTest::newRow("a slash missing: tmp is taken for a host") << QStringLiteral("file://tmp/x/out.exe") << refused;
    QTest::newRow("another computer") << QStringLiteral("file://fileserver/pkgs/Client.exe") << refused;
    QTest::newRow("an address of a computer") << QStringLiteral("file://192.0.2.7/pkgs/Client.exe") << refused;
    QTest::newRow("one slash") << QStringLiteral("file:/srv/Client.exe") << refused;
    QTest::newRow("no slash") << QStringLiteral("file:Client.exe") << refused;
    QTest::newRow("localhost without a path") << QStringLiteral("file://localhost") << refused;
    QTest::newRow("a query") << QStringLiteral("file:///srv/Client.exe?x=1") << refused;
    QTest::newRow("a fragment") << QStringLiteral("file:///srv/Client#1.exe") << refused;
    QTest::newRow("an escaped NUL") << QStringLiteral("file:///srv/Client%00.exe") << refused;
}

void FileAddressTest::onlyALocalFileAddressIsAPath()
{
    QFETCH(QString, typed);
    QFETCH(std::optional<QString>, path);
    QCOMPARE(Ui::LocalPathOf(typed), path);
}

QTEST_MAIN(FileAddressTest)
#include "FileAddressTest.moc"
