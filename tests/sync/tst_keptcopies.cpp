#include "keptcopies.h"
#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The record of kept copies not yet reported: what it counts, what a copy
// of it read from disk may name, and that it is emptied once reported.
class KeptCopiesTest : public QObject
{
    Q_OBJECT

private slots:
    void countsTheCopiesThatWereMade();
    void readsOnlyPathsBelowItsFolder_data();
    void readsOnlyPathsBelowItsFolder();
};

namespace {
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}
} // namespace

void KeptCopiesTest::countsTheCopiesThatWereMade()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString record = dir.filePath(QStringLiteral("CloudSync/kept.json"));
    const QString conflicts = dir.filePath(QStringLiteral("CloudSync/Conflicts/Kits/"));
    KeptCopies kept;
    kept.load(record);
    // Entered before they are made; one of them never is.
    QVERIFY(kept.add(conflicts + QStringLiteral("4242-local")));
    QVERIFY(kept.add(conflicts + QStringLiteral("4242-remote.zip")));
    QVERIFY(kept.add(conflicts + QStringLiteral("4242-local")));
    QVERIFY(kept.add(conflicts + QStringLiteral("4343-local")));
    QVERIFY(!kept.add(dir.path() + QStringLiteral("/elsewhere")));
    QVERIFY(writeBytes(conflicts + QStringLiteral("4242-local/4242.rec"), "local"));
    QVERIFY(writeBytes(conflicts + QStringLiteral("4242-remote.zip"), "remote"));
    QCOMPARE(kept.made(), 2);

    // A process that starts again finds them (a kill before the report).
    KeptCopies again;
    again.load(record);
    QCOMPARE(again.made(), 2);
    QVERIFY(again.clear());
    KeptCopies reported;
    reported.load(record);
    QCOMPARE(reported.made(), 0);
}

void KeptCopiesTest::readsOnlyPathsBelowItsFolder_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("made");
    QTest::newRow("below") << QByteArray(R"(["Conflicts/Kits/1-local"])") << 1;
    QTest::newRow("above") << QByteArray(R"(["../outside"])") << 0;
    QTest::newRow("above after a folder") << QByteArray(R"(["Conflicts/../../outside"])") << 0;
    QTest::newRow("absolute") << QByteArray(R"(["/tmp"])") << 0;
    QTest::newRow("not text") << QByteArray(R"([1, {"a": 2}, null])") << 0;
    QTest::newRow("no list") << QByteArray(R"({"Conflicts/Kits/1-local": 1})") << 0;
}

// A record on disk may be damaged or come with a copied session: it counts nothing outside its folder.
void KeptCopiesTest::readsOnlyPathsBelowItsFolder()
{
    QFETCH(QByteArray, content);
    QFETCH(int, made);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString record = dir.filePath(QStringLiteral("session/CloudSync/kept.json"));
    QVERIFY(writeBytes(record, content));
    QVERIFY(
        writeBytes(dir.filePath(QStringLiteral("session/CloudSync/Conflicts/Kits/1-local/1.rec")), "kept"));
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("session/outside")), "not a kept copy"));
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("outside")), "not a kept copy"));
    KeptCopies kept;
    kept.load(record);
    QCOMPARE(kept.made(), made);
}

KORVAN_TEST_MAIN(KeptCopiesTest)
#include "tst_keptcopies.moc"
