/*
 * Tests how stored records are written, read back, scanned, erased and staged for cloud sync,
 * using TestRecord as the concrete record. Tests mostly save through one object and load through a
 * fresh one with the same folder and id, so that the file is the link between them. Some files are
 * built byte by byte to check the format and its refusals without relying on the writer. File
 * system failures are injected for the lifetime of a scope object, and the memory test runs itself
 * again in a child process with limited address space. The session folder is shared, so tests work
 * in subfolders of their own.
 */
#include "filesystemfaults.h"
#include "testenvironment.h"
#include "testrecord.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The nested condition keeps compilers without __has_feature from having to parse the call. A
// compiler that defines __SANITIZE_ADDRESS__ instead is covered where this macro is used.
#define KORVAN_HAS_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef KORVAN_HAS_ADDRESS_SANITIZER
#define KORVAN_HAS_ADDRESS_SANITIZER 0
#endif

#include <quazip.h>
#include <quazipfile.h>

#include <sys/resource.h>

#include <cstdlib>
#include <memory>

namespace {

// Returns nothing both for an empty file and for one that cannot be opened, so a test that
// compares contents must know that the expected bytes are not empty.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Makes missing parent folders and truncates an existing file, so a shorter content leaves no tail
// of the longer one behind.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Hidden entries are listed too, so a leftover temporary file shows up even when its name starts
// with a dot.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Hand-written stored bytes, independent of the code under test.
class RawFile
{
public:
    // The fixed stream version keeps the bytes the same whichever Qt runs the tests. The stream
    // writes into m_bytes, which is declared first and therefore exists before it.
    RawFile() : m_stream(&m_bytes, QIODevice::WriteOnly) { m_stream.setVersion(QDataStream::Qt_5_13); }
    // Writes the version and id as 8 bytes each, the label as a 4-byte length and 10 bytes of
    // UTF-16, and one state byte: 31 bytes. The attribute map and the samples follow.
    RawFile &header(qint64 version = 20190107, quint64 id = 7)
    {
        m_stream << version << id << QStringLiteral("label") << quint8(1);
        return *this;
    }
    // Returns the RawFile, not the stream, so a chain of values can end in bytes().
    template <typename T> RawFile &operator<<(const T &value)
    {
        m_stream << value;
        return *this;
    }
    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    QDataStream m_stream;
};

// Files whose counts claim far more data than they hold. Each would make
// Qt's own container readers reserve gigabytes.
QVector<QPair<QString, QByteArray>> inflatedFiles()
{
    // A map is stored as an entry count, then key and variant pairs; a variant is its type number,
    // a null flag and its value. In the nested list below, the count of 0x7fffffff is followed by
    // a single int of 5.
    QVector<QPair<QString, QByteArray>> files;
    // Samples: 0x10000000 doubles (2 GiB) announced, 3 present.
    files.append({QStringLiteral("sample count"),
                  (RawFile().header() << QVariantMap() << quint32(0x10000000) << 1.0 << 2.0 << 3.0).bytes()});
    // Attribute map with a variant list of 0x7fffffff items.
    files.append(
        {QStringLiteral("nested variant list"),
         (RawFile().header() << quint32(1) << QStringLiteral("k") << quint32(QMetaType::QVariantList)
                             << qint8(0) << quint32(0x7fffffff) << quint32(2) << qint8(0) << qint32(5))
             .bytes()});
    // A string list inside the attributes with 0x40000000 strings.
    files.append({QStringLiteral("nested string list"),
                  (RawFile().header() << quint32(1) << QStringLiteral("k") << quint32(QMetaType::QStringList)
                                      << qint8(0) << quint32(0x40000000) << QStringLiteral("x"))
                      .bytes()});
    // The attribute map itself claims 0xfffffff0 entries.
    files.append({QStringLiteral("map count"),
                  (RawFile().header() << quint32(0xfffffff0) << QStringLiteral("k") << QVariant(1)).bytes()});
    return files;
}

// Virtual memory size of this process in bytes.
qint64 currentAddressSpace()
{
    // The first field of statm is the total program size in pages, so 1000 pages of 4096 bytes
    // give 4096000.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // A missing field counts as 0. That and the -1 for an unreadable file are both rejected by the
    // caller, which requires a positive size.
    return fields.value(0).toLongLong() * qint64(sysconf(_SC_PAGESIZE));
}

// Set by the parent for its child process. Its presence is what turns
// inflatedCountsUnderMemoryLimit() into the child's half of the test.
constexpr char kChildFolderVariable[] = "KORVAN_TST_STORABLE_CHILD_FOLDER";

} // namespace

class TestStorable : public QObject
{
    Q_OBJECT

private:
    // Builds the path without making the folder; several tests depend on it not being there yet.
    QString folder(const QString &name) const { return TestEnvironment::current()->sessionPath() + name; }

private slots:
    void saveCreatesFolderAndReloads();
    void headerOnlyThenFullLoad();
    void loadedObjectDoesNotTouchFile();
    void olderVersionWithoutAttributes();
    void failedSaveLeavesOldFile();
    void saveFailsWhenTargetIsFolder();
    void fileSystemFailuresKeepTheOldFile_data();
    void fileSystemFailuresKeepTheOldFile();
    void newFileIsDurableWithItsFolder_data();
    void newFileIsDurableWithItsFolder();
    void eraseMissingFileFails();
    void folderScanOldestFirst();
    void scanOfMissingFolderFinishes();
    void refusesBrokenFiles_data();
    void refusesBrokenFiles();
    void truncatedFilesRefused();
    void inflatedCountsUnderMemoryLimit();
    void cloudStagingOfObjectWithFolder();
    void cloudStagingOfObjectWithoutFolder();
    void deferredSaveWritesLater();
    void heldSavesAreLeftToTheHolder();
    void recordRoomHintChangesNoByte_data();
    void recordRoomHintChangesNoByte();
};

void TestStorable::saveCreatesFolderAndReloads()
{
    const QString dir = folder(QStringLiteral("roundtrip/not/yet/there"));
    QVERIFY(!QFileInfo::exists(dir));

    TestRecord record(dir, 0xabcdef0123ULL);
    record.setLabel(QStringLiteral("Kit ä"));
    record.setState(4);
    record.samples = {1.5, -2.25, 1e300};
    record.setAttribute(QStringLiteral("weight"), 75.5);
    record.setAttribute(QStringLiteral("tags"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
    record.setAttribute(QStringLiteral("nested"),
                        QVariantMap{{QStringLiteral("list"), QVariantList{1, QStringLiteral("two"), 3.0}}});
    record.setAttribute(QStringLiteral("hash"),
                        QVariantHash{{QStringLiteral("x"), 1},
                                     {QStringLiteral("y"), QVariantHash{{QStringLiteral("z"), true}}}});
    // A second of slack lets a change time rounded down to whole seconds still pass.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QVERIFY(record.saveToDisk());
    QVERIFY(record.getLocalChangeTime() >= before);

    // The file is named after the id in lower-case hexadecimal without padding.
    const QString path = dir + QStringLiteral("/abcdef0123.kqm");
    QCOMPARE(record.getAbsoluteFileName(), path);
    // Hexadecimal 0134139b is 20190107, the same version that RawFile writes by default.
    const QByteArray bytes = fileBytes(path);
    // The stored-record format version as a 64-bit big-endian number.
    QCOMPARE(bytes.left(8).toHex(), QByteArray("000000000134139b"));
    // One entry also means that no temporary file was left beside the record.
    QCOMPARE(entriesOf(dir), QStringList{QStringLiteral("abcdef0123.kqm")});

    TestRecord copy(dir, 0xabcdef0123ULL);
    QVERIFY(copy.loadFromDisk());
    QVERIFY(copy.isHeaderLoaded());
    QVERIFY(copy.isDataLoaded());
    QCOMPARE(copy.label(), QStringLiteral("Kit ä"));
    QCOMPARE(copy.state(), quint8(4));
    QCOMPARE(copy.samples, record.samples);
    QCOMPARE(copy.getAttributes(), record.getAttributes());
}

void TestStorable::headerOnlyThenFullLoad()
{
    const QString dir = folder(QStringLiteral("headeronly"));
    TestRecord record(dir, 0x42);
    record.setLabel(QStringLiteral("head"));
    record.samples = {1, 2, 3, 4};
    QVERIFY(record.saveToDisk());

    TestRecord probe(dir, 0x42);
    probe.setLoadMode(Storable::HeaderOnly);
    QVERIFY(!probe.isLoaded());
    QVERIFY(probe.loadFromPath(record.getAbsoluteFileName()));
    QVERIFY(probe.isHeaderLoaded());
    QVERIFY(!probe.isDataLoaded());
    // What counts as loaded depends on the mode: here the header is enough, although the data was
    // not read.
    QVERIFY(probe.isLoaded());
    QCOMPARE(probe.label(), QStringLiteral("head"));
    QVERIFY(probe.samples.isEmpty());

    // The load switches the mode to full data and must read the file again, even though the header
    // is already there.
    QVERIFY(probe.loadFromDisk());
    QCOMPARE(probe.loadMode(), int(Storable::FullData));
    QVERIFY(probe.isHeaderLoaded());
    QVERIFY(probe.isDataLoaded());
    QCOMPARE(probe.samples, record.samples);

    // Released data is read again on the next load.
    probe.samples.clear();
    // The samples were emptied by hand first, so finding them filled after the next load proves
    // that they came from the file.
    probe.dropData();
    QVERIFY(!probe.isLoaded());
    QVERIFY(probe.loadFromDisk());
    QCOMPARE(probe.samples, record.samples);
}

void TestStorable::loadedObjectDoesNotTouchFile()
{
    const QString dir = folder(QStringLiteral("loadedonce"));
    TestRecord record(dir, 0x5);
    record.samples = {9};
    QVERIFY(record.saveToDisk());
    TestRecord copy(dir, 0x5);
    QVERIFY(copy.loadFromDisk());
    // With the file gone, the loads below can succeed only by relying on what is already in
    // memory.
    QVERIFY(QFile::remove(copy.getAbsoluteFileName()));
    QVERIFY(copy.loadFromDisk());
    QVERIFY(copy.loadFromFile(copy.getAbsoluteFileName(), true));

    // The counterpart: an object that has loaded nothing needs the file, and a failed load leaves
    // its header flag unset.
    TestRecord fresh(dir, 0x5);
    QVERIFY(!fresh.loadFromDisk());
    QVERIFY(!fresh.isHeaderLoaded());
}

void TestStorable::olderVersionWithoutAttributes()
{
    const QString dir = folder(QStringLiteral("older"));
    TestRecord record(dir, 0x6);
    record.writtenVersion = 20180101; // before the attribute map was stored
    record.setLabel(QStringLiteral("old"));
    record.samples = {4, 5};
    QVERIFY(record.saveToDisk());
    // The reader has to go by the version in the file. If it expected a map here, it would take
    // the sample count of 2 for the number of map entries.
    TestRecord copy(dir, 0x6);
    QVERIFY(copy.loadFromDisk());
    QCOMPARE(copy.label(), QStringLiteral("old"));
    QCOMPARE(copy.samples, record.samples);
    QVERIFY(copy.getAttributes().isEmpty());
}

void TestStorable::failedSaveLeavesOldFile()
{
    const QString dir = folder(QStringLiteral("failing"));
    TestRecord record(dir, 0x77);
    record.setLabel(QStringLiteral("good"));
    record.samples = QVector<double>(1000, 1.0);
    QVERIFY(record.saveToDisk());
    const QByteArray good = fileBytes(record.getAbsoluteFileName());
    // Guards the comparison further down, which would also hold for two unreadable files.
    QVERIFY(!good.isEmpty());

    // Large enough that part of the new content reaches the temporary file
    // before the writer reports its failure.
    record.setLabel(QStringLiteral("bad"));
    // 200000 doubles are 1.6 million bytes.
    record.samples = QVector<double>(200000, 2.0);
    record.failHalfway = true;
    QVERIFY(!record.saveToDisk());
    QCOMPARE(fileBytes(record.getAbsoluteFileName()), good);
    QCOMPARE(entriesOf(dir), QStringList{QStringLiteral("77.kqm")});

    // A failed save must not spoil the object: the same record, still carrying the new label,
    // saves normally afterwards.
    record.failHalfway = false;
    QVERIFY(record.saveToDisk());
    TestRecord copy(dir, 0x77);
    QVERIFY(copy.loadFromDisk());
    QCOMPARE(copy.label(), QStringLiteral("bad"));
}

void TestStorable::saveFailsWhenTargetIsFolder()
{
    // A folder standing where the file belongs: the save reports the failure
    // and leaves nothing behind.
    const QString dir = folder(QStringLiteral("blocked"));
    // The inner folder keeps the obstacle from being empty and lets the test see that its contents
    // were left alone.
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/78.kqm/inner")));
    TestRecord record(dir, 0x78);
    QVERIFY(!record.saveToDisk());
    QCOMPARE(entriesOf(dir), QStringList{QStringLiteral("78.kqm")});
    QVERIFY(QFileInfo(dir + QStringLiteral("/78.kqm/inner")).isDir());

    // The same folder appearing while the file is written: the stream is
    // fine, but the commit cannot put the file in place.
    TestRecord late(dir, 0x79);
    late.whileWriting = [&] { QVERIFY(QDir().mkpath(dir + QStringLiteral("/79.kqm/inner"))); };
    QVERIFY(!late.saveToDisk());
    // Both names are the blocking folders; a leftover from the failed commit would appear as a
    // third entry.
    QCOMPARE(entriesOf(dir), (QStringList{QStringLiteral("78.kqm"), QStringLiteral("79.kqm")}));
}

void TestStorable::fileSystemFailuresKeepTheOldFile_data()
{
    // The call is kept as an int, a type QtTest can store without registration, and cast back to
    // the enum in the test.
    QTest::addColumn<int>("call");
    QTest::addColumn<int>("nth");
    // 0: the call fails with EIO; 1: a short write; 2: the disk is full after `nth` bytes.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("saved");
    QTest::newRow("first write fails") << int(FileSystemFaults::Write) << 1 << 0 << false;
    QTest::newRow("a later write fails") << int(FileSystemFaults::Write) << 3 << 0 << false;
    // A short write is no error: the writer has to go on with the remaining bytes, so this is the
    // one row where the save succeeds.
    QTest::newRow("short writes are completed") << int(FileSystemFaults::Write) << 2 << 1 << true;
    // Here the second number is bytes, not calls. The record takes over 800000 bytes, so the disk
    // fills after roughly an eighth of it.
    QTest::newRow("disk full partway") << int(FileSystemFaults::Write) << 100000 << 2 << false;
    QTest::newRow("sync fails") << int(FileSystemFaults::Sync) << 1 << 0 << false;
    // By the time of the rename the new content has been written in full, so this row shows that
    // the old file stays in place until that very step.
    QTest::newRow("rename fails") << int(FileSystemFaults::Rename) << 1 << 0 << false;
}

void TestStorable::fileSystemFailuresKeepTheOldFile()
{
    QFETCH(int, call);
    QFETCH(int, nth);
    QFETCH(int, kind);
    QFETCH(bool, saved);
    const QString dir = folder(QStringLiteral("faults"));
    TestRecord record(dir, 0x7a);
    record.setLabel(QStringLiteral("good"));
    record.samples = QVector<double>(1000, 1.0);
    QVERIFY(record.saveToDisk());
    const QByteArray good = fileBytes(record.getAbsoluteFileName());

    // Several buffers' worth, so writes come one after another.
    record.setLabel(QStringLiteral("new"));
    record.samples = QVector<double>(100000, 2.0);
    FileSystemFaults faults;
    if (kind == 0)
        faults.failAt(FileSystemFaults::Call(call), nth);
    else if (kind == 1)
        faults.shortWriteAt(nth);
    else
        faults.fillAfter(nth);
    {
        // The block ends the scope before the results are checked, so the listing and the reload
        // run without injected faults.
        const FileSystemFaults::Scope scope(faults);
        QCOMPARE(record.saveToDisk(), saved);
    }
    // Proves that the fault was reached; otherwise a row could pass without testing anything. For
    // the full disk nth is a byte count, so one write is enough.
    QVERIFY(faults.calls(FileSystemFaults::Call(call)) >= (kind == 2 ? 1 : nth));
    QCOMPARE(entriesOf(dir), QStringList{QStringLiteral("7a.kqm")});
    TestRecord copy(dir, 0x7a);
    QVERIFY(copy.loadFromDisk());
    // The file holds either the complete new record or the complete old one, never a mixture.
    QCOMPARE(copy.label(), saved ? QStringLiteral("new") : QStringLiteral("good"));
    if (!saved)
        QCOMPARE(fileBytes(record.getAbsoluteFileName()), good);
    else
        QCOMPARE(copy.samples.size(), 100000);
}

void TestStorable::newFileIsDurableWithItsFolder_data()
{
    QTest::addColumn<QString>("subfolder");
    QTest::addColumn<bool>("exists");
    // Folders synced, relative to the session folder, in any order.
    QTest::addColumn<QStringList>("synced");
    QTest::newRow("in a folder that stands") << QStringLiteral("newname") << true << QStringList{"newname"};
    // Each folder made for the file is a new name in the folder above it.
    QTest::newRow("in folders made for it")
        << QStringLiteral("made/a/b") << false << QStringList{".", "made", "made/a", "made/a/b"};
}

void TestStorable::newFileIsDurableWithItsFolder()
{
    QFETCH(QString, subfolder);
    QFETCH(bool, exists);
    QFETCH(QStringList, synced);
    // Symbolic links are resolved because the logged folders are later made relative to this path
    // by comparing path text.
    const QString session = QDir(folder(QString())).canonicalPath();
    const QString dir = folder(subfolder);
    if (exists)
        QVERIFY(QDir().mkpath(dir));
    TestRecord record(dir, 0x5e);
    record.setLabel(QStringLiteral("first"));
    // The first save makes new names: their folders are synced after the rename, and a failed sync
    // of one of them is a failed save.
    FileSystemFaults failing;
    failing.failFrom(FileSystemFaults::FolderSync, 1);
    {
        const FileSystemFaults::Scope scope(failing);
        QVERIFY(!record.saveToDisk());
    }
    // The save gives up at the first folder that cannot be synced.
    QCOMPARE(failing.calls(FileSystemFaults::FolderSync), 1);
    // The removal must succeed: the rename came before the failed sync, so the file is there
    // although the save reported failure. It has to go so that the next save makes a new name
    // again.
    QVERIFY(QFile::remove(record.getAbsoluteFileName()));
    // The folders made for the failed save go too, so the next one makes them again.
    if (!exists)
        QVERIFY(QDir(folder(QStringLiteral("made"))).removeRecursively());

    // No fault is set on this one; it just logs the calls.
    FileSystemFaults watching;
    {
        const FileSystemFaults::Scope scope(watching);
        QVERIFY(record.saveToDisk());
        // A save over the file makes no new name: no folder sync.
        record.setLabel(QStringLiteral("second"));
        QVERIFY(record.saveToDisk());
    }
    const QStringList log = watching.log();
    QStringList folders;
    int lastRename = -1;
    int firstFolderSync = -1;
    for (int i = 0; i < log.size(); ++i) {
        // Stops following renames at the first folder sync, so the rename of the second save is
        // ignored. Had a folder been synced before the rename, lastRename would still be -1 and
        // the check below would fail.
        if (log[i].startsWith(QStringLiteral("rename ")) && firstFolderSync < 0)
            lastRename = i;
        if (log[i].startsWith(QStringLiteral("syncfolder "))) {
            // Drops the prefix and keeps the path; the session folder itself becomes a single dot.
            folders << QDir(session).relativeFilePath(log[i].mid(int(strlen("syncfolder "))));
            if (firstFolderSync < 0)
                firstFolderSync = i;
        }
    }
    // The order among the folder syncs is free, so both lists are sorted. Duplicates stay in,
    // which is how a needless sync by the second save would show.
    folders.sort();
    synced.sort();
    QCOMPARE(folders, synced);
    // After the rename of the first save, which made the name.
    QVERIFY2(lastRename >= 0 && firstFolderSync > lastRename, qPrintable(log.join('\n')));
    TestRecord copy(dir, 0x5e);
    QVERIFY(copy.loadFromDisk());
    QCOMPARE(copy.label(), QStringLiteral("second"));
}

void TestStorable::eraseMissingFileFails()
{
    const QString dir = folder(QStringLiteral("erase"));
    TestRecord record(dir, 0x9);
    // Erasing a record that was never saved reports failure instead of passing silently.
    QVERIFY(!record.eraseFromDisk());
    QVERIFY(record.saveToDisk());
    QVERIFY(QFileInfo::exists(record.getAbsoluteFileName()));
    QVERIFY(record.eraseFromDisk());
    QVERIFY(!QFileInfo::exists(record.getAbsoluteFileName()));
    QVERIFY(QFileInfo(dir).isDir()); // only the file goes
}

void TestStorable::folderScanOldestFirst()
{
    const QString dir = folder(QStringLiteral("scan"));
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1500000000);
    // Saves a record, gives its file the wanted name and sets its age; a higher ageOrder means a
    // newer file. Order 2 becomes 1500000120 seconds.
    auto store = [&](quint64 id, const QString &name, int ageOrder) {
        TestRecord record(dir, id);
        record.setLabel(QString::number(id));
        QVERIFY(record.saveToDisk());
        const QString path = dir + QLatin1Char('/') + name;
        // The file is first named after the id in hexadecimal, so id 10 is saved as a.kqm and then
        // renamed to 10.KQM.
        if (record.getAbsoluteFileName() != path)
            QVERIFY(QFile::rename(record.getAbsoluteFileName(), path));
        QFile file(path);
        // Qt can set the time only on an open file. It is done last because an earlier write would
        // move the time again.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(base.addSecs(ageOrder * 60), QFileDevice::FileModificationTime));
    };
    // Name order differs from age order on purpose.
    store(1, QStringLiteral("1.kqm"), 2);
    store(2, QStringLiteral("2.kqm"), 9);
    store(3, QStringLiteral("3.kqm"), 1);
    store(4, QStringLiteral("4.kqm"), 5);
    // Same content, but not to be read: wrong case, other suffix, hidden.
    store(10, QStringLiteral("10.KQM"), 0);
    store(11, QStringLiteral("11.kqm.bak"), 0);
    store(12, QStringLiteral(".12.kqm"), 0);
    // A folder with a matching name must not be taken for a record.
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/13.kqm")));

    // The callback may run on the scanning thread while this one waits, so the lists are guarded.
    QMutex mutex;
    QList<TestRecord *> loaded;
    QList<QThread *> threadsAtLoad;
    // Made on the heap because a scan started with true deletes its probe at the end.
    auto *probe = new TestRecord(dir);
    probe->onLoaded = [&](TestRecord *record) {
        QMutexLocker locker(&mutex);
        loaded.append(record);
        threadsAtLoad.append(record->thread());
    };
    QPointer<TestRecord> guard(probe);
    // Connected before the scan starts, so the signal cannot be missed.
    QSignalSpy finished(probe, &Storable::scanFinished);
    probe->startScan(true);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QTRY_VERIFY(guard.isNull()); // deleted once finished

    // The scan hands over its records without an owner. Giving them this parent frees them at the
    // end of the test.
    std::unique_ptr<QObject> owner(new QObject);
    QList<quint64> ids;
    for (TestRecord *record : qAsConst(loaded)) {
        ids.append(record->getId());
        QVERIFY(record->isDataLoaded());
        record->setParent(owner.get());
    }
    // The age orders were 2, 9, 1 and 5 for ids 1 to 4, so oldest first gives 3, 1, 4, 2.
    QCOMPARE(ids, (QList<quint64>{3, 1, 4, 2}));

    // A probe that is itself loaded still reads every file, synchronously here.
    TestRecord loadedProbe(dir, 1);
    QVERIFY(loadedProbe.loadFromDisk());
    QList<quint64> again;
    loadedProbe.onLoaded = [&](TestRecord *record) {
        again.append(record->getId());
        record->setParent(owner.get());
        QCOMPARE(record->thread(), QThread::currentThread());
    };
    // Runs to the end on the calling thread, so the list is complete as soon as the call returns.
    loadedProbe.scanFolder();
    QCOMPARE(again, (QList<quint64>{3, 1, 4, 2}));
    // Handed to the thread that started the scan before being announced.
    for (QThread *thread : qAsConst(threadsAtLoad))
        QCOMPARE(thread, QThread::currentThread());
}

void TestStorable::scanOfMissingFolderFinishes()
{
    auto *probe = new TestRecord(folder(QStringLiteral("no/such/folder")));
    int loads = 0;
    probe->onLoaded = [&](TestRecord *) { ++loads; };
    QSignalSpy finished(probe, &Storable::scanFinished);
    probe->startScan(false);
    // The scan of a missing folder can finish before wait() would start
    // listening, so poll the count instead of waiting for a new emission.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(loads, 0);
    // The scan was started with false, so the probe stays with the test.
    delete probe;

    // Synchronous form: the same on the calling thread.
    TestRecord direct(folder(QStringLiteral("no/such/folder")));
    QSignalSpy directFinished(&direct, &Storable::scanFinished);
    direct.scanFolder();
    // No event loop runs between call and check: the signal has been sent by the time scanFolder()
    // returns.
    QCOMPARE(directFinished.count(), 1);
}

void TestStorable::refusesBrokenFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    for (const auto &file : inflatedFiles())
        QTest::newRow(qPrintable(file.first)) << file.second;
    // Apart from its version this file is well formed, with an empty map and no samples, so the
    // version alone must cause the refusal.
    QTest::newRow("newer format version")
        << (RawFile().header(20990101) << QVariantMap() << quint32(0)).bytes();
    QTest::newRow("zero format version") << (RawFile().header(0) << QVariantMap() << quint32(0)).bytes();
    // Read as a signed 32-bit number this count is -1, which a check against an upper bound alone
    // would let through.
    QTest::newRow("negative sample count as int")
        << (RawFile().header() << QVariantMap() << quint32(0xffffffff)).bytes();
    // The stored form of a user type carries its type name, here that of a pointer, which must not
    // be turned into a value.
    QTest::newRow("user type in attributes")
        << (RawFile().header() << quint32(1) << QStringLiteral("k") << quint32(QMetaType::User) << qint8(0)
                               << QByteArray("Storable*") << quint64(0) << quint32(0))
               .bytes();
    // Lists nested far deeper than any real attribute.
    RawFile deep;
    // Each level is a list with one element, and that element is the next list, down to a single
    // int. The file is complete and its counts are true; the depth is its one fault.
    deep.header() << quint32(1) << QStringLiteral("k");
    for (int i = 0; i < 200; ++i)
        deep << quint32(QMetaType::QVariantList) << qint8(0) << quint32(1);
    deep << quint32(QMetaType::Int) << qint8(0) << qint32(1) << quint32(0);
    QTest::newRow("deep nesting") << deep.bytes();
    QTest::newRow("empty file") << QByteArray();
}

void TestStorable::refusesBrokenFiles()
{
    QFETCH(QByteArray, bytes);
    const QString dir = folder(QStringLiteral("broken"));
    // File name, header and record all use id 7, so the refusal cannot come from a mismatch
    // between them.
    QVERIFY(writeBytes(dir + QStringLiteral("/7.kqm"), bytes));
    TestRecord record(dir, 7);
    QVERIFY(!record.loadFromDisk());
    // A refused file must leave no half-loaded record, even when its header could be read before
    // the broken part.
    QVERIFY(!record.isHeaderLoaded());
    QVERIFY(!record.isDataLoaded());
    QVERIFY(record.samples.isEmpty());
}

void TestStorable::truncatedFilesRefused()
{
    const QString dir = folder(QStringLiteral("truncated"));
    TestRecord record(dir, 0x31);
    record.setLabel(QStringLiteral("a label long enough to be cut"));
    record.setAttribute(QStringLiteral("key"), QVariantList{1, 2, 3});
    record.samples = {1, 2, 3, 4, 5, 6, 7, 8};
    QVERIFY(record.saveToDisk());
    const QByteArray full = fileBytes(record.getAbsoluteFileName());

    // Every cut of the file is refused in full mode.
    for (int length = 0; length < full.size(); ++length) {
        // Lengths run from 0 to one byte short of the full file; that last cut takes one byte off
        // the eighth sample.
        QVERIFY(writeBytes(record.getAbsoluteFileName(), full.left(length)));
        // A new object for each cut, since one that is already loaded would not read the file.
        TestRecord copy(dir, 0x31);
        QVERIFY2(!copy.loadFromDisk(), qPrintable(QString::number(length)));
        QVERIFY(!copy.isHeaderLoaded());
    }
    // Putting the whole content back shows that the cuts caused the refusals, not the way the file
    // was rewritten.
    QVERIFY(writeBytes(record.getAbsoluteFileName(), full));
    TestRecord copy(dir, 0x31);
    QVERIFY(copy.loadFromDisk());
}

// Plays two roles: run normally it starts this program again for this one test, and in that child
// it sets the limit and loads the files.
void TestStorable::inflatedCountsUnderMemoryLimit()
{
#if defined(__SANITIZE_ADDRESS__) || KORVAN_HAS_ADDRESS_SANITIZER
    // The sanitizer's allocator keeps its own address space, which a limit on
    // the process cannot bound; its own cap on allocations stands in for it.
    QSKIP("an address-space limit does not hold under AddressSanitizer");
#endif
    const QByteArray childFolder = qgetenv(kChildFolderVariable);
    if (!childFolder.isEmpty()) {
        // Child: room for the program, far too little for what the files claim.
        const qint64 used = currentAddressSpace();
        QVERIFY(used > 0);
        // Leaves 256 MiB above what is in use, while the announced samples alone would need 2 GiB.
        const rlim_t limit = rlim_t(used + 256LL * 1024 * 1024);
        const rlimit lim{limit, limit};
        QCOMPARE(setrlimit(RLIMIT_AS, &lim), 0);
        // Asks for 1 GiB, which has to fail under the limit. If it succeeded, the loads below
        // would prove nothing.
        void *probe = std::malloc(size_t(1) << 30);
        const bool limited = probe == nullptr;
        std::free(probe);
        QVERIFY2(limited, "the address-space limit does not hold");

        const QString dir = QString::fromLocal8Bit(childFolder);
        for (const auto &file : inflatedFiles()) {
            QVERIFY(writeBytes(dir + QStringLiteral("/7.kqm"), file.second));
            TestRecord record(dir, 7);
            QVERIFY2(!record.loadFromDisk(), qPrintable(file.first));
        }
        // Keeps the child from going on to start a child of its own.
        return;
    }

    // Parent: run this same test in a child process under the limit. An
    // allocation from any of the claimed counts fails there and ends the child.
    QProcess child;
    // The child gets the full environment of this process plus the variable that selects its role.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildFolderVariable), folder(QStringLiteral("limited")));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                korvanTestArguments({QStringLiteral("inflatedCountsUnderMemoryLimit")}));
    QVERIFY(child.waitForFinished(korvanTestTimeout(120000)));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    // The exit code alone is not enough, since a skipped test also ends with 0. The PASS line
    // shows that the child really ran the test.
    QVERIFY2(output.contains("PASS   : TestStorable::inflatedCountsUnderMemoryLimit()"), output.constData());
}

void TestStorable::cloudStagingOfObjectWithFolder()
{
    const QString base = TestEnvironment::current()->sessionPath();
    TestRecord record(base + QStringLiteral("Data"), 0x1f);
    // The quotation marks check that the label is escaped properly in the JSON file.
    record.setLabel(QStringLiteral("Measurement \"one\""));
    record.setState(3);
    record.setCloudSubfolder(QStringLiteral("Data/"));
    record.samples = {1, 2};
    QVERIFY(record.saveToDisk());
    // The object's own folder is named after its id and lies beside its record file; it goes into
    // the archive together with the record.
    QVERIFY(writeBytes(base + QStringLiteral("Data/1f/A"), "alpha"));
    QVERIFY(writeBytes(base + QStringLiteral("Data/1f/S/B"), "beta"));
    // One minute and 40 seconds after the start of 1970 UTC, which appears below as 100 seconds.
    record.setChangeTime(QDateTime(QDate(1970, 1, 1), QTime(0, 1, 40), Qt::UTC));

    const auto out = record.getCloudSyncOutFiles();
    QCOMPARE(out.first, base + QStringLiteral("CloudSync/Outgoing/Data/1f.json"));
    QCOMPARE(out.second, base + QStringLiteral("CloudSync/Outgoing/Data/1f.zip"));
    QCOMPARE(record.getCloudSyncInFiles().second, base + QStringLiteral("CloudSync/Incoming/Data/1f.zip"));

    // Twice: the second staging must not add entries beside the first's.
    QVERIFY(record.stageForCloudSync());
    QVERIFY(record.stageForCloudSync());

    const QJsonDocument meta = QJsonDocument::fromJson(fileBytes(out.first));
    QVERIFY(meta.isObject());
    const QJsonObject json = meta.object();
    // Exactly these four fields. The change time and the state are stored as strings too, and the
    // id in hexadecimal.
    QCOMPARE(json.size(), 4);
    QCOMPARE(json.value(QStringLiteral("Id")), QJsonValue(QStringLiteral("1f")));
    QCOMPARE(json.value(QStringLiteral("LocalChangeTime")), QJsonValue(QStringLiteral("100")));
    QCOMPARE(json.value(QStringLiteral("Label")), QJsonValue(QStringLiteral("Measurement \"one\"")));
    QCOMPARE(json.value(QStringLiteral("State")), QJsonValue(QStringLiteral("3")));

    QuaZip zip(out.second);
    QVERIFY(zip.open(QuaZip::mdUnzip));
    QStringList names;
    QMap<QString, QByteArray> contents;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        const QString name = zip.getCurrentFileName();
        names.append(name);
        QuaZipFile entry(&zip);
        QVERIFY(entry.open(QIODevice::ReadOnly));
        contents.insert(name, entry.readAll());
    }
    // Names and order are both fixed: the subfolder with its content, then the folder's files,
    // then the record. The top folder gets no entry of its own.
    QCOMPARE(names, (QStringList{QStringLiteral("1f/S/"), QStringLiteral("1f/S/B"), QStringLiteral("1f/A"),
                                 QStringLiteral("1f.kqm")}));
    QCOMPARE(contents.value(QStringLiteral("1f/A")), QByteArray("alpha"));
    QCOMPARE(contents.value(QStringLiteral("1f/S/B")), QByteArray("beta"));
    QCOMPARE(contents.value(QStringLiteral("1f.kqm")), fileBytes(record.getAbsoluteFileName()));
}

void TestStorable::cloudStagingOfObjectWithoutFolder()
{
    const QString base = TestEnvironment::current()->sessionPath();
    TestRecord record(base + QStringLiteral("Devices"), 0xabc);
    record.setCloudSubfolder(QStringLiteral("Devices/"));
    const auto out = record.getCloudSyncOutFiles();

    // Never saved: nothing to stage, nothing left behind.
    QVERIFY(!record.stageForCloudSync());
    // The failed staging must leave neither the archive nor the description, as one without the
    // other would be an incomplete upload.
    QVERIFY(!QFileInfo::exists(out.second));
    QVERIFY(!QFileInfo::exists(out.first));

    QVERIFY(record.saveToDisk());
    QVERIFY(record.stageForCloudSync());
    QVERIFY(record.stageForCloudSync());
    QuaZip zip(out.second);
    QVERIFY(zip.open(QuaZip::mdUnzip));
    // There is no folder for this object, so the record is the single entry, and staging twice
    // does not double it.
    QCOMPARE(zip.getFileNameList(), QStringList{QStringLiteral("abc.kqm")});
    QVERIFY(QFileInfo::exists(out.first));
}

void TestStorable::deferredSaveWritesLater()
{
    const QString dir = folder(QStringLiteral("deferred"));
    TestRecord record(dir, 0xd);
    record.setDeferredSave(true);
    QSignalSpy stops(&record, &Storable::stopSaveTimer);
    // In deferred mode success means that the save has been accepted; the check below shows that
    // nothing is on disk yet.
    QVERIFY(record.saveToDisk());
    QVERIFY(record.saveToDisk());
    QVERIFY(!QFileInfo::exists(record.getAbsoluteFileName()));
    // Waiting here runs the event loop, which the delayed write needs.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record.getAbsoluteFileName()), 5000);
    // The write stops the timer again, so it does not repeat.
    QCOMPARE(stops.count(), 1);
}

void TestStorable::heldSavesAreLeftToTheHolder()
{
    const QString dir = folder(QStringLiteral("held"));
    TestRecord record(dir, 0xe);
    record.setLabel(QStringLiteral("before"));
    QVERIFY(record.saveToDisk());
    const QByteArray stored = fileBytes(record.getAbsoluteFileName());
    QByteArray bytes;
    QString path;
    {
        Storable::SaveHold hold(&record);
        // A second hold on the same record must be allowed; both end at the closing brace, the
        // inner one first.
        Storable::SaveHold nested(&record);
        record.setLabel(QStringLiteral("during"));
        emit record.persistentChanged(&record);
        // A held save reports success without writing, so a caller cannot tell from the result
        // that the file is unchanged.
        QVERIFY(record.saveToDisk());
        QCOMPARE(fileBytes(record.getAbsoluteFileName()), stored);
    }
    // The holder's record holds what changed under the hold.
    QVERIFY(record.recordForSave(&bytes, &path));
    // Making the bytes and writing them are separate steps, so the holder decides when the file is
    // replaced.
    QVERIFY(Storable::writeRecordFile(path, bytes));
    TestRecord copy(dir, 0xe);
    QVERIFY(copy.loadFromDisk());
    QCOMPARE(copy.label(), QStringLiteral("during"));
    // Once the hold has ended, saves write again.
    record.setLabel(QStringLiteral("after"));
    // Also shows that both holds were released; one left over would keep the old label on disk.
    QVERIFY(record.saveToDisk());
    TestRecord later(dir, 0xe);
    QVERIFY(later.loadFromDisk());
    QCOMPARE(later.label(), QStringLiteral("after"));
}

void TestStorable::recordRoomHintChangesNoByte_data()
{
    QTest::addColumn<qint64>("hint");
    // The record below takes 8 * 100000 bytes plus a few dozen.
    QTest::newRow("no hint") << qint64(0);
    QTest::newRow("below the size worth reserving") << qint64(4096);
    // 307200 bytes against a little over 800000, so the buffer has to grow while the record is
    // being written.
    QTest::newRow("too small: the record grows past it") << qint64(300 * 1024);
    QTest::newRow("a page over") << qint64(8 * 100000 + 4096);
    // About five times the size needed, which would show if unused room ended up in the record.
    QTest::newRow("far over") << qint64(4 * 1024 * 1024);
}

// A large record made in room reserved (and faulted in) ahead holds exactly what was written:
// nothing of the reserved room beyond it, nothing lost where the hint was short.
void TestStorable::recordRoomHintChangesNoByte()
{
    QFETCH(qint64, hint);
    const QString dir = folder(QStringLiteral("hinted"));
    TestRecord record(dir, 0x5);
    record.bytesHint = hint;
    // The values rise from -7 in steps of 0.5, which a double holds exactly. They all differ, so a
    // lost or shifted block cannot go unnoticed.
    QVector<double> samples(100000);
    for (int i = 0; i < samples.size(); ++i)
        samples[i] = i * 0.5 - 7.0;
    record.samples = samples;
    QByteArray bytes;
    QString path;
    QVERIFY(record.recordForSave(&bytes, &path));

    // The record ends with the sample count and the samples, written here by hand.
    const QByteArray tail = (RawFile() << quint32(samples.size())).bytes() + [&] {
        // Writes the bare values without a count of their own; with the 4-byte count in front the
        // tail is 800004 bytes long.
        RawFile values;
        for (double value : qAsConst(samples))
            values << value;
        return values.bytes();
    }();
    QVERIFY(bytes.size() > tail.size());
    QVERIFY(bytes.endsWith(tail));
    // Just the first 16 bytes, version and id, can be compared, because RawFile writes a label and
    // state that this record does not have.
    const QByteArray head = (RawFile().header(record.writtenVersion, 0x5)).bytes();
    QVERIFY(bytes.startsWith(head.left(16)));
    // Everything between is the label, state and attributes: as long as without a hint.
    TestRecord plain(dir, 0x5);
    plain.samples = samples;
    QByteArray plainBytes;
    QVERIFY(plain.recordForSave(&plainBytes, &path));
    // The tail and the beginning already match, so equal lengths rule out stray bytes in between.
    QCOMPARE(bytes.size(), plainBytes.size());

    QVERIFY(Storable::writeRecordFile(path, bytes));
    TestRecord copy(dir, 0x5);
    QVERIFY(copy.loadFromDisk());
    QCOMPARE(copy.samples, samples);
}

// As the Q_OBJECT class lives in this source file, the code moc generates for it is included after
// it.
KORVAN_TEST_MAIN(TestStorable)
#include "tst_storable.moc"
