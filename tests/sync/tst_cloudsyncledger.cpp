#include "cloudsyncledger.h"
#include "testenvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

// The ledger of what the last synchronisation saw: read back as written, and
// written only when something in it changed.
class CloudSyncLedgerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void readsBackWhatItSaved();
    void writesOnlyWhenChanged_data();
    void writesOnlyWhenChanged();
    void savedLedgerIsNotWrittenAgain();
    void idsOfOneCategory();
    void removedEntryIsForgotten();

private:
    bool markerKept() const;

    // Before each test: m_ledger loaded from m_path holding Data/abc = {10, 20};
    // the file then holds a marker, so a later write shows.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    CloudSyncLedger m_ledger;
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

void CloudSyncLedgerTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("ledger.json"));
    CloudSyncLedger first;
    first.load(m_path);
    first.set(QStringLiteral("Data"), 0xabc, 10, 20);
    QVERIFY(first.save());
    m_ledger = CloudSyncLedger();
    m_ledger.load(m_path);
    overwrite(m_path, kMarker);
}

bool CloudSyncLedgerTest::markerKept() const
{
    return readAll(m_path) == kMarker;
}

void CloudSyncLedgerTest::readsBackWhatItSaved()
{
    const QString path = m_dir->filePath(QStringLiteral("fresh.json"));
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

    m_ledger.set(category, id, local, remote);
    QVERIFY(m_ledger.save());
    QCOMPARE(!markerKept(), written);
    if (written) {
        CloudSyncLedger read;
        read.load(m_path);
        CloudSyncLedger::Entry entry;
        QVERIFY(read.find(category, id, entry));
        QCOMPARE(entry.local, local);
        QCOMPARE(entry.remote, remote);
        QVERIFY(read.find(QStringLiteral("Data"), 0xabc, entry));
    }
}

void CloudSyncLedgerTest::savedLedgerIsNotWrittenAgain()
{
    QVERIFY(m_ledger.save());
    QVERIFY(markerKept());

    m_ledger.set(QStringLiteral("Data"), 0xabc, 30, 30);
    QVERIFY(m_ledger.save());
    QVERIFY(!markerKept());
    overwrite(m_path, kMarker);
    QVERIFY(m_ledger.save());
    QVERIFY(markerKept());
}

void CloudSyncLedgerTest::idsOfOneCategory()
{
    m_ledger.set(QStringLiteral("Kits"), 0xff, 1, 1);
    m_ledger.set(QStringLiteral("Kits"), 0x1, 2, 2);
    m_ledger.set(QStringLiteral("Devices"), 0x1, 3, 3);
    QVERIFY(m_ledger.save());
    CloudSyncLedger read;
    read.load(m_path);
    QList<quint64> kits = read.ids(QStringLiteral("Kits"));
    std::sort(kits.begin(), kits.end());
    QCOMPARE(kits, (QList<quint64>{0x1, 0xff}));
    QCOMPARE(read.ids(QStringLiteral("Data")), QList<quint64>{0xabc});
    QCOMPARE(read.ids(QStringLiteral("Devices")), QList<quint64>{0x1});
    QVERIFY(read.ids(QStringLiteral("Dat")).isEmpty());
}

void CloudSyncLedgerTest::removedEntryIsForgotten()
{
    m_ledger.remove(QStringLiteral("Kits"), 0xabc);
    QVERIFY(m_ledger.save());
    QVERIFY(markerKept());

    m_ledger.remove(QStringLiteral("Data"), 0xabc);
    QVERIFY(m_ledger.save());
    QVERIFY(!markerKept());
    CloudSyncLedger read;
    read.load(m_path);
    CloudSyncLedger::Entry entry;
    QVERIFY(!read.find(QStringLiteral("Data"), 0xabc, entry));
    QVERIFY(read.ids(QStringLiteral("Data")).isEmpty());
}

KORVAN_TEST_MAIN(CloudSyncLedgerTest)
#include "tst_cloudsyncledger.moc"
