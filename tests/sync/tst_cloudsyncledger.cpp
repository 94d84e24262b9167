#include "cloudsyncledger.h"
#include "testenvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The ledger of what the last synchronisation saw: read back as written, and
// written only when something in it changed.
class CloudSyncLedgerTest : public QObject
{
    Q_OBJECT

private slots:
    void readsBackWhatItSaved();
    void writesOnlyWhenChanged_data();
    void writesOnlyWhenChanged();
    void savedLedgerIsNotWrittenAgain();

private:
    // A ledger loaded from a file holding Data/abc = {10, 20}; the file then
    // holds a marker, so a later write shows.
    void prepare(CloudSyncLedger &ledger, const QString &path);
    static bool markerKept(const QString &path);
};

namespace {
const QByteArray kMarker = "not written since";

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void overwrite(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}
} // namespace

void CloudSyncLedgerTest::prepare(CloudSyncLedger &ledger, const QString &path)
{
    CloudSyncLedger first;
    first.load(path);
    first.set(QStringLiteral("Data"), 0xabc, 10, 20);
    QVERIFY(first.save());
    ledger.load(path);
    overwrite(path, kMarker);
}

bool CloudSyncLedgerTest::markerKept(const QString &path)
{
    return readAll(path) == kMarker;
}

void CloudSyncLedgerTest::readsBackWhatItSaved()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ledger.json"));
    CloudSyncLedger ledger;
    ledger.load(path);
    ledger.set(QStringLiteral("Kits"), 0x1, 1750000000, 1750000005);
    ledger.set(QStringLiteral("Data"), 0x1, 7, 8);
    ledger.set(QStringLiteral("Kits"), 0x1, 1750000010, 1750000010);
    QVERIFY(ledger.save());

    CloudSyncLedger read;
    read.load(path);
    CloudSyncLedger::Entry entry;
    QVERIFY(read.find(QStringLiteral("Kits"), 0x1, entry));
    QCOMPARE(entry.local, quint64(1750000010));
    QCOMPARE(entry.remote, quint64(1750000010));
    QVERIFY(read.find(QStringLiteral("Data"), 0x1, entry));
    QCOMPARE(entry.local, quint64(7));
    QCOMPARE(entry.remote, quint64(8));
    QVERIFY(!read.find(QStringLiteral("Devices"), 0x1, entry));
}

void CloudSyncLedgerTest::writesOnlyWhenChanged_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<quint64>("id");
    QTest::addColumn<quint64>("local");
    QTest::addColumn<quint64>("remote");
    QTest::addColumn<bool>("written");

    QTest::newRow("same times again") << "Data" << quint64(0xabc) << quint64(10) << quint64(20) << false;
    QTest::newRow("local time changed") << "Data" << quint64(0xabc) << quint64(11) << quint64(20) << true;
    QTest::newRow("remote time changed") << "Data" << quint64(0xabc) << quint64(10) << quint64(21) << true;
    QTest::newRow("new object") << "Data" << quint64(0xabd) << quint64(10) << quint64(20) << true;
    QTest::newRow("same id, other category")
        << "Kits" << quint64(0xabc) << quint64(10) << quint64(20) << true;
    QTest::newRow("new object at zero") << "Data" << quint64(0xabd) << quint64(0) << quint64(0) << true;
}

void CloudSyncLedgerTest::writesOnlyWhenChanged()
{
    QFETCH(QString, category);
    QFETCH(quint64, id);
    QFETCH(quint64, local);
    QFETCH(quint64, remote);
    QFETCH(bool, written);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ledger.json"));
    CloudSyncLedger ledger;
    prepare(ledger, path);
    if (QTest::currentTestFailed())
        return;
    ledger.set(category, id, local, remote);
    QVERIFY(ledger.save());
    QCOMPARE(!markerKept(path), written);
    if (written) {
        CloudSyncLedger read;
        read.load(path);
        CloudSyncLedger::Entry entry;
        QVERIFY(read.find(category, id, entry));
        QCOMPARE(entry.local, local);
        QCOMPARE(entry.remote, remote);
        QVERIFY(read.find(QStringLiteral("Data"), 0xabc, entry));
    }
}

void CloudSyncLedgerTest::savedLedgerIsNotWrittenAgain()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ledger.json"));
    CloudSyncLedger ledger;
    prepare(ledger, path);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(ledger.save());
    QVERIFY(markerKept(path));

    ledger.set(QStringLiteral("Data"), 0xabc, 30, 30);
    QVERIFY(ledger.save());
    QVERIFY(!markerKept(path));
    overwrite(path, kMarker);
    QVERIFY(ledger.save());
    QVERIFY(markerKept(path));
}

KORVAN_TEST_MAIN(CloudSyncLedgerTest)
#include "tst_cloudsyncledger.moc"
