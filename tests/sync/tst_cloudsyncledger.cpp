/*
 * Exercises the sync ledger at two levels: as a file that is saved and loaded again, and as the
 * input from which CloudSyncDecision picks an action. Before a test, init() saves one entry, loads
 * it into m_ledger and then replaces the file's text with a marker. The file tests change
 * m_ledger, call save() and look at whether the marker survived, then load the file into a fresh
 * ledger to see what reached the disk. The decision tests use no file: a table supplies the last
 * recorded sides and the current ones, and decide() has to return the expected action and conflict
 * flag.
 */
#include "cloudsyncledger.h"
#include "testenvironment.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using Side = CloudSyncLedger::Side;
using Entry = CloudSyncLedger::Entry;
// The data tables below carry Side and Action as columns, and QTest handles column values through
// their meta types. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Side)
Q_DECLARE_METATYPE(CloudSyncDecision::Action)

// The ledger of what the last synchronisation saw: read back as written, also
// as an earlier version wrote it, and written only when something in it
// changed; and what a run decides from it.
class CloudSyncLedgerTest : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this before each test function, and again before each row of a data-driven one,
    // so rows never see each other's changes.
    void init();
    void readsBackWhatItSaved();
    void readsTheTimesOfAnEarlierVersion();
    void writesOnlyWhenChanged_data();
    void writesOnlyWhenChanged();
    void savedLedgerIsNotWrittenAgain();
    void idsOfOneCategory();
    void removedEntryIsForgotten();
    void decidesFromTheLedger_data();
    void decidesFromTheLedger();

private:
    bool markerKept() const;

    // Before each test: m_ledger loaded from m_path holding Data/abc = {10, 20};
    // the file then holds a marker, so a later write shows.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    CloudSyncLedger m_ledger;
};

namespace {
// Not JSON, so no ledger that save() writes can be equal to it.
const QByteArray kMarker = "not written since";
// The base for the times in the tests. The JSON text in readsTheTimesOfAnEarlierVersion() spells
// out kT0 + 100 and kT0 + 200 as digits, so a new value here has to be carried over there.
constexpr quint64 kT0 = 1750000000;
constexpr quint64 kDay = 24 * 3600;

// Returns the 32 raw bytes of the hash, not hex. The tests use it just to get digests of the right
// length that differ when the texts differ.
QByteArray digestOf(const QByteArray &content)
{
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256);
}

// The two sides differ in time and digest, so an entry read back with its sides swapped would not
// compare equal.
const Entry kAbc{{10, 0, digestOf("abc local")}, {20, 0, digestOf("abc remote")}};

// A file that cannot be opened gives an empty array, which differs from kMarker: a missing ledger
// file therefore counts as changed in markerKept().
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failing check here marks the test as failed but returns from this helper only; the caller runs
// on. The file is closed, and so flushed, when the function returns, which lets the caller load it
// at once.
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
    // Nothing exists at this path yet, so the ledger starts empty. The load is still needed,
    // because save() takes no path of its own.
    first.load(m_path);
    first.set(QStringLiteral("Data"), 0xabc, kAbc);
    QVERIFY(first.save());
    // The member outlives a single test, so it is replaced first to drop what the previous test
    // left in it. It must be loaded before the marker goes in, since the marker's text holds no
    // entry.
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
    const Entry kit{{kT0 + 10, 0, digestOf("kit")}, {kT0 + 10, 0, digestOf("kit meta")}};
    // 255 is the largest state a quint8 holds and must survive, while the 300 in the next test is
    // refused. The remote side has no digest, which must be read back as empty.
    const Entry measurement{{7, 255, digestOf("m")}, {8, 2, QByteArray()}};
    // Replaced by the second set() for the same category and id below: the later entry must win,
    // and the Data entry with the same id set in between must stay untouched.
    ledger.set(QStringLiteral("Kits"), 0x1, {{kT0, 0, digestOf("older")}, {kT0 + 5, 0, digestOf("older")}});
    ledger.set(QStringLiteral("Data"), 0x1, measurement);
    ledger.set(QStringLiteral("Kits"), 0x1, kit);
    QVERIFY(ledger.save());

    CloudSyncLedger read;
    read.load(path);
    Entry entry;
    QVERIFY(read.find(QStringLiteral("Kits"), 0x1, entry));
    QVERIFY(entry == kit);
    QVERIFY(read.find(QStringLiteral("Data"), 0x1, entry));
    QVERIFY(entry == measurement);
    QVERIFY(!read.find(QStringLiteral("Devices"), 0x1, entry));
}

// A ledger of an earlier version holds the two change times only: they are read, and the rest
// counts as not recorded (so only the times tell whether a side changed).
void CloudSyncLedgerTest::readsTheTimesOfAnEarlierVersion()
{
    // The number in a key is hexadecimal (4242 is found as 0x4242), while times and states are
    // decimal strings. In the second entry, state 300 does not fit a quint8, and "00ff" is 2 bytes
    // where a SHA-256 has 32.
    overwrite(m_path, R"({"Kits/4242":{"Local":"1750000100","Remote":"1750000200"},)"
                      R"("Data/78":{"Local":"7","Remote":"8","LocalState":"300","LocalDigest":"00ff"}})");
    CloudSyncLedger ledger;
    ledger.load(m_path);
    Entry entry;
    QVERIFY(ledger.find(QStringLiteral("Kits"), 0x4242, entry));
    QCOMPARE(entry.local.time, kT0 + 100);
    QCOMPARE(entry.remote.time, kT0 + 200);
    QCOMPARE(entry.local.state, -1);
    QCOMPARE(entry.remote.state, -1);
    QVERIFY(entry.local.digest.isEmpty() && entry.remote.digest.isEmpty());
    // With state -1 and no digest recorded, only the time is compared: state 2 and an arbitrary
    // digest still match at kT0 + 100, but one second more does not.
    QVERIFY(entry.local.matches({kT0 + 100, 2, digestOf("anything")}));
    QVERIFY(!entry.local.matches({kT0 + 101, 0, QByteArray()}));
    // A state out of range and a digest of the wrong length are not taken for recorded ones.
    QVERIFY(ledger.find(QStringLiteral("Data"), 0x78, entry));
    // The unusable state and digest do not cost the entry its time.
    QCOMPARE(entry.local.time, quint64(7));
    QCOMPARE(entry.local.state, -1);
    QVERIFY(entry.local.digest.isEmpty());
}

void CloudSyncLedgerTest::writesOnlyWhenChanged_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<quint64>("id");
    QTest::addColumn<Side>("local");
    QTest::addColumn<Side>("remote");
    QTest::addColumn<bool>("written");

    const Side local = kAbc.local;
    const Side remote = kAbc.remote;
    // The rows start from the entry init() stored and vary one thing at a time; setting identical
    // values is the one case that must not touch the file.
    QTest::newRow("same again") << "Data" << quint64(0xabc) << local << remote << false;
    QTest::newRow("local time changed")
        << "Data" << quint64(0xabc) << Side{11, 0, local.digest} << remote << true;
    // The time stays 10, so a comparison by time alone would miss this change.
    QTest::newRow("local digest changed")
        << "Data" << quint64(0xabc) << Side{10, 0, digestOf("edit")} << remote << true;
    QTest::newRow("remote state changed")
        << "Data" << quint64(0xabc) << local << Side{20, 2, remote.digest} << true;
    QTest::newRow("new object") << "Data" << quint64(0xabd) << local << remote << true;
    QTest::newRow("same id, other category") << "Kits" << quint64(0xabc) << local << remote << true;
    // The values equal a default Side, yet the id had no entry before. Adding it is a change, so
    // "absent" must not be treated like "all default".
    QTest::newRow("new object at zero") << "Data" << quint64(0xabd) << Side{} << Side{} << true;
}

void CloudSyncLedgerTest::writesOnlyWhenChanged()
{
    QFETCH(QString, category);
    QFETCH(quint64, id);
    QFETCH(Side, local);
    QFETCH(Side, remote);
    QFETCH(bool, written);

    m_ledger.set(category, id, {local, remote});
    // Must return true for the unchanged row as well: having nothing to write is not a failure.
    QVERIFY(m_ledger.save());
    QCOMPARE(!markerKept(), written);
    if (written) {
        CloudSyncLedger read;
        read.load(m_path);
        Entry entry;
        QVERIFY(read.find(category, id, entry));
        QVERIFY(entry.local == local);
        QVERIFY(entry.remote == remote);
        // The entry from init() must still be there after another one was added, as the save
        // replaces the file's whole text.
        QVERIFY(read.find(QStringLiteral("Data"), 0xabc, entry));
    }
}

void CloudSyncLedgerTest::savedLedgerIsNotWrittenAgain()
{
    QVERIFY(m_ledger.save());
    QVERIFY(markerKept());

    m_ledger.set(QStringLiteral("Data"), 0xabc, {{30, 0, {}}, {30, 0, {}}});
    QVERIFY(m_ledger.save());
    QVERIFY(!markerKept());
    // The save above replaced the marker, so it is put back to show whether the next save writes.
    // That save must find nothing to do, which means a successful save clears the pending change.
    overwrite(m_path, kMarker);
    QVERIFY(m_ledger.save());
    QVERIFY(markerKept());
}

void CloudSyncLedgerTest::idsOfOneCategory()
{
    m_ledger.set(QStringLiteral("Kits"), 0xff, {{1, 0, {}}, {1, 0, {}}});
    m_ledger.set(QStringLiteral("Kits"), 0x1, {{2, 0, {}}, {2, 0, {}}});
    m_ledger.set(QStringLiteral("Devices"), 0x1, {{3, 0, {}}, {3, 0, {}}});
    QVERIFY(m_ledger.save());
    CloudSyncLedger read;
    read.load(m_path);
    QList<quint64> kits = read.ids(QStringLiteral("Kits"));
    // Sorted because the test does not rely on the order in which ids() returns them.
    std::sort(kits.begin(), kits.end());
    QCOMPARE(kits, (QList<quint64>{0x1, 0xff}));
    QCOMPARE(read.ids(QStringLiteral("Data")), QList<quint64>{0xabc});
    QCOMPARE(read.ids(QStringLiteral("Devices")), QList<quint64>{0x1});
    // "Dat" is a prefix of "Data": a category has to match in full.
    QVERIFY(read.ids(QStringLiteral("Dat")).isEmpty());
}

void CloudSyncLedgerTest::removedEntryIsForgotten()
{
    // The id exists under Data only, so removing it from Kits changes nothing and must not cause a
    // write.
    m_ledger.remove(QStringLiteral("Kits"), 0xabc);
    QVERIFY(m_ledger.save());
    QVERIFY(markerKept());

    // This was the last entry, and the now empty ledger must still be written, or the entry would
    // return with the next load.
    m_ledger.remove(QStringLiteral("Data"), 0xabc);
    QVERIFY(m_ledger.save());
    QVERIFY(!markerKept());
    CloudSyncLedger read;
    read.load(m_path);
    Entry entry;
    QVERIFY(!read.find(QStringLiteral("Data"), 0xabc, entry));
    QVERIFY(read.ids(QStringLiteral("Data")).isEmpty());
}

void CloudSyncLedgerTest::decidesFromTheLedger_data()
{
    QTest::addColumn<bool>("known");
    QTest::addColumn<Side>("lastLocal");
    QTest::addColumn<Side>("lastRemote");
    QTest::addColumn<Side>("local");
    QTest::addColumn<Side>("remote");
    QTest::addColumn<CloudSyncDecision::Action>("action");
    QTest::addColumn<bool>("conflict");

    // The last synchronisation left the copy of kT0 on both sides.
    const QByteArray file = digestOf("the synced kit");
    // The digests of the two sides differ even when they are in sync, so a side can be compared
    // only with its own recorded digest, never with the other side's.
    const QByteArray meta = digestOf("the synced meta file");
    const Side syncedLocal{kT0, 0, file};
    const Side syncedRemote{kT0, 0, meta};
    const Side editedHere{kT0 + 300, 0, digestOf("edited here")};
    const Side otherHostsEdit{kT0 + 600, 0, digestOf("another host's meta")};
    // Fills the first three columns; a row then adds local, remote, action and conflict in the
    // order of addColumn(). The return type is spelled out because a lambda would otherwise return
    // QTestData by value, not the row itself.
    const auto row = [&](const char *name) -> QTestData & {
        return QTest::newRow(name) << true << syncedLocal << syncedRemote;
    };
    using D = CloudSyncDecision;

    row("nothing changed") << syncedLocal << syncedRemote << D::Nothing << false;
    row("edited here") << editedHere << syncedRemote << D::Upload << false;
    row("edited on the share") << syncedLocal << otherHostsEdit << D::Download << false;
    // This host's clock is a day behind: its edit is "older" than the share's copy, and still the
    // only change.
    row("edited here, clock a day behind")
        << Side{kT0 - kDay, 0, digestOf("edit a day behind")} << syncedRemote << D::Upload << false;
    // The share's copy came from a host a day ahead; another host's later edit has an earlier time.
    row("edited on the share after a host a day ahead")
        << syncedLocal << Side{kT0 - kDay + 60, 0, digestOf("later edit, earlier clock")} << D::Download
        << false;
    // A second edit within the second the last synchronisation recorded.
    row("edited here within the same second")
        << Side{kT0, 0, digestOf("same second")} << syncedRemote << D::Upload << false;
    // The time is still kT0; the state going from 0 to 2 and the new digest mark the change.
    row("a state change on the share")
        << syncedLocal << Side{kT0, 2, digestOf("finished")} << D::Download << false;
    // Both changed: the later change wins, the other copy is kept.
    row("both changed, this side later")
        << Side{kT0 + 900, 0, digestOf("b")} << otherHostsEdit << D::Upload << true;
    // kT0 + 300 here against kT0 + 600 on the share, both in state 0, so the share's copy wins.
    row("both changed, the share later") << editedHere << otherHostsEdit << D::Download << true;
    // The local edit is 800 seconds later, but state 2 beats state 1: the state is compared before
    // the time.
    row("both changed, the higher state wins over the later time")
        << Side{kT0 + 900, 1, digestOf("b")} << Side{kT0 + 100, 2, digestOf("m")} << D::Download << true;
    // Both sides moved to kT0 + 600 in state 0. Equal time and state count as the same copy
    // although the digests differ.
    row("both changed to the same copy")
        << Side{kT0 + 600, 0, digestOf("got it")} << otherHostsEdit << D::Nothing << false;

    // An entry of an earlier version: the times alone tell.
    const Side oldLocal{kT0, -1, {}};
    const Side oldRemote{kT0, -1, {}};
    QTest::newRow("earlier entry, nothing changed")
        << true << oldLocal << oldRemote << syncedLocal << syncedRemote << D::Nothing << false;
    // The local digest is unchanged, but the old entry has none to compare with. A time that
    // differs from the recorded one counts as a change even when it is earlier.
    QTest::newRow("earlier entry, edited here a day behind")
        << true << oldLocal << oldRemote << Side{kT0 - kDay, 0, file} << syncedRemote << D::Upload << false;
    QTest::newRow("earlier entry, both changed")
        << true << oldLocal << oldRemote << editedHere << otherHostsEdit << D::Download << true;

    // No entry: neither side is known to be unchanged.
    QTest::newRow("unknown, different copies")
        << false << Side{} << Side{} << editedHere << otherHostsEdit << D::Download << true;
    // State 2 against 1 decides for this side, although the share's copy is 600 seconds later.
    // Without an entry, differing copies count as a conflict.
    QTest::newRow("unknown, this side higher state")
        << false << Side{} << Side{} << Side{kT0, 2, file} << Side{kT0 + 600, 1, meta} << D::Upload << true;
    QTest::newRow("unknown, the same copy")
        << false << Side{} << Side{} << syncedLocal << syncedRemote << D::Nothing << false;
}

void CloudSyncLedgerTest::decidesFromTheLedger()
{
    QFETCH(bool, known);
    QFETCH(Side, lastLocal);
    QFETCH(Side, lastRemote);
    QFETCH(Side, local);
    QFETCH(Side, remote);
    QFETCH(CloudSyncDecision::Action, action);
    QFETCH(bool, conflict);

    const Entry last{lastLocal, lastRemote};
    // A null pointer stands for "no entry", so the default sides in the "unknown" rows are never
    // looked at.
    const CloudSyncDecision decision = CloudSyncDecision::decide(known ? &last : nullptr, local, remote);
    // Compared as int so that a failure prints both values as numbers.
    QCOMPARE(int(decision.action), int(action));
    QCOMPARE(decision.conflict, conflict);
}

KORVAN_TEST_MAIN(CloudSyncLedgerTest)
#include "tst_cloudsyncledger.moc"
