// Files saved in one batch: nothing reaches its target name before the commit, everything after it,
// a failure touches only its own file, and a writer killed at any moment leaves every target either
// as it was or complete, never part of a file.

#include "filesystemfaults.h"
#include "savebatch.h"
#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions permissions)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    file.close();
    QVERIFY(file.setPermissions(permissions));
}

// Every file below folder, relative to it.
QStringList filesBelow(const QString &folder)
{
    QStringList names;
    QDir dir(folder);
    for (const QFileInfo &info :
         dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (info.isDir()) {
            for (const QString &inner : filesBelow(info.absoluteFilePath()))
                names << info.fileName() + "/" + inner;
        } else {
            names << info.fileName();
        }
    }
    names.sort();
    return names;
}

constexpr int kFileBytes = 300000;

QByteArray pattern(int size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7);
    return bytes;
}

// A self-checking file of one generation: generation, payload length, payload, FNV-1a of the rest.
// Its length varies with the generation, so a file cut short or mixed from two is recognised.
QByteArray generationFile(quint64 generation, int index)
{
    const int length = 100 + int((generation * 7919 + quint64(index) * 104729) % 60000);
    QByteArray bytes(16, '\0');
    qToBigEndian<quint64>(generation, bytes.data());
    qToBigEndian<quint64>(quint64(length), bytes.data() + 8);
    bytes += pattern(length, char(generation + quint64(index)));
    quint64 hash = 14695981039346656037ULL;
    for (char c : qAsConst(bytes))
        hash = (hash ^ quint8(c)) * 1099511628211ULL;
    QByteArray tail(8, '\0');
    qToBigEndian<quint64>(hash, tail.data());
    return bytes + tail;
}

// The generation a file holds when it is whole; -1 when it is not.
qint64 wholeGeneration(const QByteArray &bytes, int index)
{
    if (bytes.size() < 24)
        return -1;
    const quint64 generation = qFromBigEndian<quint64>(bytes.constData());
    return bytes == generationFile(generation, index) ? qint64(generation) : -1;
}

constexpr int kKilledWriterFiles = 6;

QStringList killedWriterPaths(const QString &root)
{
    QStringList paths;
    for (int i = 0; i < kKilledWriterFiles; ++i)
        paths << root + "/" + QString::number(i) + ".kqtc";
    return paths;
}

// The writer of killedWriterLeavesWholeFiles, run as a process of its own (a fork of the test's
// process, which has threads, may wait for ever on a lock another thread held at the fork).
// Arguments: the folder, the round. Rewrites every file generation after generation, in batches,
// until it is killed (or, should the test have gone, after a while by itself); the file "progress"
// says that the round's first batch is committed.
int runKilledWriter(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 3;
    const QStringList paths = killedWriterPaths(args.at(1));
    const quint64 first = args.at(2).toULongLong() * 100000;
    const time_t end = ::time(nullptr) + 60;
    for (quint64 generation = first; ::time(nullptr) < end; ++generation) {
        SaveBatch batch;
        for (int i = 0; i < paths.size(); ++i)
            batch.add(paths[i], generationFile(generation, i));
        batch.commit();
        if (generation == first)
            QFile(args.at(1) + "/progress").open(QIODevice::WriteOnly);
    }
    return 0;
}
const KorvanTestRegistration killedWriter("storage/tst_savebatch_writer.cpp", &runKilledWriter);

} // namespace

class TestSaveBatch : public QObject
{
    Q_OBJECT

private slots:
    void commitPutsEveryFileInPlace_data();
    void commitPutsEveryFileInPlace();
    void discardLeavesTargetsAsTheyWere();
    void aFileThatCannotBePlacedFailsAlone();
    void addFailsWhereNoFileCanBeMade();
    void fileSystemFailuresFailOnlyTheirFiles_data();
    void fileSystemFailuresFailOnlyTheirFiles();
    void everyFileIsSyncedBeforeItsRename();
    void newNamesAreSyncedWithTheirFolders_data();
    void newNamesAreSyncedWithTheirFolders();
    void killedWriterLeavesWholeFiles();
};

void TestSaveBatch::commitPutsEveryFileInPlace_data()
{
    QTest::addColumn<bool>("replacing");
    QTest::addColumn<QString>("subfolder");
    QTest::addColumn<int>("files");
    QTest::newRow("new files") << false << QString() << 3;
    QTest::newRow("replacing files") << true << QString() << 3;
    QTest::newRow("new files in a folder not made yet") << false << QStringLiteral("a/b/") << 3;
    // More files than the commit syncs side by side.
    QTest::newRow("many files") << true << QString() << 40;
}

void TestSaveBatch::commitPutsEveryFileInPlace()
{
    QFETCH(bool, replacing);
    QFETCH(QString, subfolder);
    QFETCH(int, files);
    QTemporaryDir root;
    const QString folder = root.path() + "/" + subfolder;
    QList<int> sizes{0, 5, 300000};
    while (sizes.size() < files)
        sizes << 1000 + sizes.size();
    qint64 total = 0;
    for (int size : qAsConst(sizes))
        total += size;
    const QFile::Permissions kept = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QStringList paths;
    for (int i = 0; i < sizes.size(); ++i) {
        paths << folder + QString::number(i) + ".kqtc";
        if (replacing)
            writeFile(paths[i], "old " + QByteArray::number(i), kept);
    }
    const QStringList before = filesBelow(root.path());
    const QFile::Permissions oldPermissions = QFile::permissions(paths[0]);

    std::map<int, QList<bool>> outcomes;
    SaveBatch batch;
    for (int i = 0; i < sizes.size(); ++i)
        QVERIFY(batch.add(paths[i], pattern(sizes[i], char(i)),
                          [&outcomes, i](bool inPlace) { outcomes[i] << inPlace; }));
    QCOMPARE(batch.pendingFiles(), sizes.size());
    QCOMPARE(batch.pendingBytes(), total);
    // Nothing is under a target name before the commit: the old files are untouched.
    for (int i = 0; i < sizes.size(); ++i)
        QCOMPARE(readFile(paths[i]), replacing ? "old " + QByteArray::number(i) : QByteArray());
    QVERIFY(outcomes.empty());

    QVERIFY(batch.commit());
    QCOMPARE(batch.pendingFiles(), 0);
    QCOMPARE(batch.pendingBytes(), qint64(0));
    for (int i = 0; i < sizes.size(); ++i) {
        QCOMPARE(readFile(paths[i]), pattern(sizes[i], char(i)));
        QCOMPARE(outcomes[i], QList<bool>{true});
        if (replacing)
            QCOMPARE(QFile::permissions(paths[i]), oldPermissions);
    }
    // No temporary file stays behind; the folder holds exactly the targets.
    QStringList expected;
    for (const QString &path : qAsConst(paths))
        expected << QDir(root.path()).relativeFilePath(path);
    expected.sort();
    QCOMPARE(filesBelow(root.path()), expected);
    if (replacing)
        QCOMPARE(before, expected);
    // A second commit has nothing to do.
    QVERIFY(batch.commit());
    QCOMPARE(outcomes[0].size(), 1);
}

void TestSaveBatch::discardLeavesTargetsAsTheyWere()
{
    QTemporaryDir root;
    const QString kept = root.path() + "/kept.kqtc";
    const QString fresh = root.path() + "/fresh.kqtc";
    writeFile(kept, "old", QFile::ReadOwner | QFile::WriteOwner);
    QList<bool> outcomes;
    {
        SaveBatch batch;
        QVERIFY(batch.add(kept, "new", [&outcomes](bool inPlace) { outcomes << inPlace; }));
        QVERIFY(batch.add(fresh, "new", [&outcomes](bool inPlace) { outcomes << inPlace; }));
    } // goes without a commit
    QCOMPARE(outcomes, (QList<bool>{false, false}));
    QCOMPARE(readFile(kept), QByteArray("old"));
    QVERIFY(!QFile::exists(fresh));
    QCOMPARE(filesBelow(root.path()), QStringList{"kept.kqtc"});
}

void TestSaveBatch::aFileThatCannotBePlacedFailsAlone()
{
    QTemporaryDir root;
    const QString blocked = root.path() + "/1.kqtc";
    // A folder with something in it stands where the file should go: the rename cannot replace it.
    QVERIFY(QDir().mkpath(blocked));
    writeFile(blocked + "/inside", "x", QFile::ReadOwner | QFile::WriteOwner);
    std::map<int, QList<bool>> outcomes;
    SaveBatch batch;
    for (int i = 0; i < 3; ++i)
        QVERIFY(batch.add(root.path() + "/" + QString::number(i) + ".kqtc", QByteArray::number(i),
                          [&outcomes, i](bool inPlace) { outcomes[i] << inPlace; }));
    QVERIFY(!batch.commit());
    QCOMPARE(outcomes[0], QList<bool>{true});
    QCOMPARE(outcomes[1], QList<bool>{false});
    QCOMPARE(outcomes[2], QList<bool>{true});
    QCOMPARE(readFile(root.path() + "/0.kqtc"), QByteArray("0"));
    QCOMPARE(readFile(root.path() + "/2.kqtc"), QByteArray("2"));
    QCOMPARE(filesBelow(root.path()), (QStringList{"0.kqtc", "1.kqtc/inside", "2.kqtc"}));
}

void TestSaveBatch::addFailsWhereNoFileCanBeMade()
{
    QTemporaryDir root;
    // The folder would have to be made below a plain file.
    const QString plain = root.path() + "/plain";
    writeFile(plain, "x", QFile::ReadOwner | QFile::WriteOwner);
    bool called = false;
    SaveBatch batch;
    QVERIFY(!batch.add(plain + "/0.kqtc", "data", [&called](bool) { called = true; }));
    QCOMPARE(batch.pendingFiles(), 0);
    QVERIFY(batch.commit());
    QVERIFY(!called);
    QCOMPARE(filesBelow(root.path()), QStringList{"plain"});
}

void TestSaveBatch::fileSystemFailuresFailOnlyTheirFiles_data()
{
    QTest::addColumn<int>("call");
    QTest::addColumn<int>("nth");
    // 0: the call fails; 1: every call from the nth on fails; 2: a short write; 3: the disk fills
    // after `nth` bytes.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<bool>>("added");
    // Which files end in place; -1 entries: any one file, decided by the order of the side-by-side
    // syncs.
    QTest::addColumn<int>("inPlaceCount");
    QTest::addColumn<QList<bool>>("inPlace");
    using F = FileSystemFaults;
    const QList<bool> all{true, true, true};
    QTest::newRow("second file's write fails")
        << int(F::Write) << 2 << 0 << QList<bool>{true, false, true} << 2 << QList<bool>{true, false, true};
    QTest::newRow("short writes are completed") << int(F::Write) << 1 << 2 << all << 3 << all;
    QTest::newRow("disk full partway through the second file")
        << int(F::Write) << (kFileBytes + 1000) << 3 << QList<bool>{true, false, false} << 1
        << QList<bool>{true, false, false};
    QTest::newRow("one sync fails") << int(F::Sync) << 2 << 0 << all << 2 << QList<bool>();
    QTest::newRow("every sync fails")
        << int(F::Sync) << 1 << 1 << all << 0 << QList<bool>{false, false, false};
    QTest::newRow("second rename fails")
        << int(F::Rename) << 2 << 0 << all << 2 << QList<bool>{true, false, true};
}

void TestSaveBatch::fileSystemFailuresFailOnlyTheirFiles()
{
    QFETCH(int, call);
    QFETCH(int, nth);
    QFETCH(int, kind);
    QFETCH(QList<bool>, added);
    QFETCH(int, inPlaceCount);
    QFETCH(QList<bool>, inPlace);
    QTemporaryDir root;
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        paths << root.path() + "/" + QString::number(i) + ".kqtc";
        writeFile(paths[i], "old " + QByteArray::number(i), QFile::ReadOwner | QFile::WriteOwner);
    }
    FileSystemFaults faults;
    const auto fault = FileSystemFaults::Call(call);
    if (kind == 0)
        faults.failAt(fault, nth, EIO);
    else if (kind == 1)
        faults.failFrom(fault, nth, EIO);
    else if (kind == 2)
        faults.shortWriteAt(nth);
    else
        faults.fillAfter(nth);

    std::map<int, QList<bool>> outcomes;
    bool committed = false;
    {
        const FileSystemFaults::Scope scope(faults);
        SaveBatch batch;
        for (int i = 0; i < 3; ++i)
            QCOMPARE(batch.add(paths[i], pattern(kFileBytes, char(i)),
                               [&outcomes, i](bool placed) { outcomes[i] << placed; }),
                     added[i]);
        committed = batch.commit();
    }
    QCOMPARE(committed, inPlaceCount == added.count(true));
    int placed = 0;
    for (int i = 0; i < 3; ++i) {
        const bool isNew = readFile(paths[i]) == pattern(kFileBytes, char(i));
        // A file is either wholly new or the old one: never a cut one.
        QVERIFY2(isNew || readFile(paths[i]) == "old " + QByteArray::number(i), qPrintable(paths[i]));
        if (!inPlace.isEmpty())
            QCOMPARE(isNew, inPlace[i]);
        QCOMPARE(outcomes[i], added[i] ? QList<bool>{isNew} : QList<bool>());
        placed += isNew;
    }
    QCOMPARE(placed, inPlaceCount);
    QCOMPARE(filesBelow(root.path()), (QStringList{"0.kqtc", "1.kqtc", "2.kqtc"}));
}

void TestSaveBatch::everyFileIsSyncedBeforeItsRename()
{
    QTemporaryDir root;
    FileSystemFaults faults;
    {
        const FileSystemFaults::Scope scope(faults);
        SaveBatch batch;
        for (int i = 0; i < 12; ++i)
            QVERIFY(batch.add(root.path() + "/" + QString::number(i) + ".kqtc", pattern(1000, char(i))));
        QVERIFY(batch.commit());
    }
    const QStringList log = faults.log();
    int renames = 0;
    for (int i = 0; i < log.size(); ++i) {
        if (!log[i].startsWith("rename "))
            continue;
        ++renames;
        const QString temporary = log[i].section(' ', 1, 1);
        QVERIFY2(log.mid(0, i).contains("sync " + temporary), qPrintable(log[i]));
    }
    QCOMPARE(renames, 12);
}

void TestSaveBatch::newNamesAreSyncedWithTheirFolders_data()
{
    QTest::addColumn<QList<bool>>("existing");
    QTest::addColumn<QString>("subfolder");
    QTest::addColumn<bool>("foldersFail");
    // Folders synced, relative to the root ("." for the root itself), each once.
    QTest::addColumn<QStringList>("synced");
    QTest::addColumn<QList<bool>>("inPlace");
    const QList<bool> both{true, true};
    QTest::newRow("replaced files: no folder sync") << both << QString() << false << QStringList() << both;
    QTest::newRow("new files: their folder once")
        << QList<bool>{false, false} << QString() << false << QStringList{"."} << both;
    QTest::newRow("a new and a replaced file")
        << QList<bool>{true, false} << QString() << false << QStringList{"."} << both;
    QTest::newRow("new folders: each one and the folder above")
        << QList<bool>{false, false} << QStringLiteral("a/b/") << false << QStringList{".", "a", "a/b"}
        << both;
    QTest::newRow("folder sync fails: only the new file fails")
        << QList<bool>{true, false} << QString() << true << QStringList{"."} << QList<bool>{true, false};
    QTest::newRow("folder sync fails in a new folder")
        << QList<bool>{false, false} << QStringLiteral("a/") << true << QStringList{".", "a"}
        << QList<bool>{false, false};
}

void TestSaveBatch::newNamesAreSyncedWithTheirFolders()
{
    QFETCH(QList<bool>, existing);
    QFETCH(QString, subfolder);
    QFETCH(bool, foldersFail);
    QFETCH(QStringList, synced);
    QFETCH(QList<bool>, inPlace);
    QTemporaryDir root;
    const QString base = QDir(root.path()).canonicalPath();
    QStringList paths;
    for (int i = 0; i < existing.size(); ++i) {
        paths << base + "/" + subfolder + QString::number(i) + ".kqtc";
        if (existing[i])
            writeFile(paths[i], "old", QFile::ReadOwner | QFile::WriteOwner);
    }
    FileSystemFaults faults;
    if (foldersFail)
        faults.failFrom(FileSystemFaults::FolderSync, 1);
    QList<bool> outcomes;
    bool committed = false;
    {
        const FileSystemFaults::Scope scope(faults);
        SaveBatch batch;
        for (int i = 0; i < paths.size(); ++i)
            QVERIFY(
                batch.add(paths[i], pattern(100, char(i)), [&outcomes](bool placed) { outcomes << placed; }));
        committed = batch.commit();
    }
    QCOMPARE(outcomes, inPlace);
    QCOMPARE(committed, !inPlace.contains(false));
    const QStringList log = faults.log();
    QStringList folders;
    int lastRename = -1;
    int firstFolderSync = -1;
    for (int i = 0; i < log.size(); ++i) {
        if (log[i].startsWith("rename "))
            lastRename = i;
        if (log[i].startsWith("syncfolder ")) {
            folders << QDir(base).relativeFilePath(log[i].mid(int(strlen("syncfolder "))));
            if (firstFolderSync < 0)
                firstFolderSync = i;
        }
    }
    folders.sort();
    QCOMPARE(folders, synced);
    // After the renames, which make the names the syncs make durable.
    if (firstFolderSync >= 0)
        QVERIFY2(firstFolderSync > lastRename, qPrintable(log.join('\n')));
    // A file whose folder could not be synced is whole all the same.
    for (int i = 0; i < paths.size(); ++i)
        QCOMPARE(readFile(paths[i]), pattern(100, char(i)));
}

void TestSaveBatch::killedWriterLeavesWholeFiles()
{
    QTemporaryDir root;
    const QStringList paths = killedWriterPaths(root.path());
    const QString progress = root.path() + "/progress";
    qint64 newestSeen = -1;
    for (int round = 0; round < 5; ++round) {
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedChannels);
        writer.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("tst_savebatch_writer"), root.path(), QString::number(round)});
        QVERIFY(writer.waitForStarted(korvanTestTimeout(30000)));
        // Killed once it has committed a batch of this round, at a random moment after that.
        const bool started =
            QTest::qWaitFor([&progress] { return QFile::exists(progress); }, korvanTestTimeout(20000));
        if (started)
            ::usleep(useconds_t(QRandomGenerator::global()->bounded(2000, 20000)));
        writer.kill();
        QVERIFY(writer.waitForFinished(korvanTestTimeout(30000)));
        QVERIFY(started);
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
        QFile::remove(progress);
        for (int i = 0; i < paths.size(); ++i) {
            const qint64 generation = wholeGeneration(readFile(paths[i]), i);
            QVERIFY2(generation >= 0,
                     qPrintable(QString("file %1 is not whole after round %2").arg(i).arg(round)));
            // Each round has committed one batch at least: the file is of this round.
            QVERIFY(generation >= round * 100000);
            newestSeen = qMax(newestSeen, generation);
        }
        // Temporary files of the killed batch may stay; none of them has a stored object's suffix,
        // so no folder scan takes one for a stored object.
        for (const QString &name : filesBelow(root.path())) {
            if (QFileInfo(name).suffix() == QLatin1String("kqtc"))
                QVERIFY2(paths.contains(root.path() + "/" + name), qPrintable(name));
        }
    }
    QVERIFY(newestSeen >= 4 * 100000);
}

KORVAN_TEST_MAIN(TestSaveBatch)
#include "tst_savebatch.moc"
