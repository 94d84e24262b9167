/*
 * Tests packing files and folders into zip archives: which entries are written, in what order,
 * whether they are stored or deflated, and what remains after a failure. The tests build a small
 * file tree in a folder of their own, call the functions under test and read the result back
 * through QuaZip with readArchive(). One test also has the unzip tool read an entry. Entry order
 * matters in the comparisons, because readArchive() lists entries as they stand in the archive.
 */
#include "testenvironment.h"
#include "zipstaging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtTest>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

#include <zlib.h>

namespace {

// Creates missing parent folders and replaces an existing file. Returns false if opening, writing
// or setting the time fails; without a valid time, the file keeps the one it got from being
// written.
bool writeBytes(const QString &path, const QByteArray &bytes, const QDateTime &modified = QDateTime())
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    // Written out first, so closing does not move the time again.
    file.flush();
    return !modified.isValid() || file.setFileTime(modified, QFileDevice::FileModificationTime);
}

// One archive entry as read back. The name includes its path inside the archive and ends in "/"
// for a folder. The method is 0 for stored data or Z_DEFLATED.
struct Entry
{
    QString name;
    quint16 method = 0;
    QByteArray content;
    QDateTime modified;
};

// Reads an archive back independently of the code under test.
QList<Entry> readArchive(const QString &path, bool *ok)
{
    // The flag becomes true only after the whole archive has been read. An early return leaves it
    // false and hands back the entries read so far, so callers have to check it before they rely
    // on the list.
    QList<Entry> entries;
    *ok = false;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return entries;
    // goToNextFile() returns false at the end of the archive as well as on an error, which is why
    // the zip error is looked at after the loop.
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return entries;
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::ReadOnly))
            return entries;
        // Filled by position, so the values must keep the order of the fields in Entry.
        entries.append({info.name, info.method, file.readAll(), info.dateTime});
    }
    *ok = zip.getZipError() == UNZ_OK;
    return entries;
}

QStringList namesOf(const QList<Entry> &entries)
{
    QStringList names;
    for (const Entry &entry : entries)
        names.append(entry.name);
    return names;
}

} // namespace

class TestZipStaging : public QObject
{
    Q_OBJECT

private:
    // Numbers the folders made by fresh(), so that no test or data row sees files left by another.
    int counter = 0;
    // The path ends in "/", and the tests append relative names to it directly.
    QString fresh()
    {
        const QString path = TestEnvironment::current()->sessionPath() + QStringLiteral("zip%1/").arg(++counter);
        QDir().mkpath(path);
        return path;
    }

private slots:
    void singleFileIntoNewArchive();
    void measurementFolderThenFile();
    void emptySubfolderAndNoTopEntry();
    void archiveInsideFolderIsSkipped();
    void addingKeepsEntries();
    void entriesStoredWhenDeflateGainsLittle_data();
    void entriesStoredWhenDeflateGainsLittle();
    void failuresRemoveArchive_data();
    void failuresRemoveArchive();
    void refusesArchiveNotOpenForWriting();
};

void TestZipStaging::singleFileIntoNewArchive()
{
    const QString dir = fresh();
    const QDateTime modified(QDate(2019, 3, 4), QTime(10, 20, 30));
    QVERIFY(writeBytes(dir + QStringLiteral("Devices/12ab.kqd"), QByteArray(5000, 'x'), modified));
    // Neither "out" nor "deeper" exists yet, so the call has to create them. The entry is expected
    // under the bare file name, without "Devices/".
    const QString archive = dir + QStringLiteral("out/deeper/12ab.zip");
    QVERIFY(compressFileIntoArchive(archive, dir + QStringLiteral("Devices/12ab.kqd")));

    bool ok = false;
    const QList<Entry> entries = readArchive(archive, &ok);
    QVERIFY(ok);
    QCOMPARE(namesOf(entries), QStringList{QStringLiteral("12ab.kqd")});
    QCOMPARE(entries[0].content, QByteArray(5000, 'x'));
    QCOMPARE(entries[0].method, quint16(Z_DEFLATED));
    // Zip times have two-second resolution.
    QVERIFY(qAbs(entries[0].modified.secsTo(modified)) <= 2);
}

void TestZipStaging::measurementFolderThenFile()
{
    const QString dir = fresh();
    QVERIFY(writeBytes(dir + QStringLiteral("Data/3e8/A"), "file A"));
    QVERIFY(writeBytes(dir + QStringLiteral("Data/3e8/S/B"), "file B"));
    QVERIFY(writeBytes(dir + QStringLiteral("Data/3e8.kqm"), "measurement"));
    const QString archive = dir + QStringLiteral("Outgoing/Data/3e8.zip");
    // The folder has to be packed first: this call starts a new archive, while the next one adds
    // to what is there. The other way round, the .kqm entry would be lost.
    QVERIFY(compressDirWithPrefix(archive, dir + QStringLiteral("Data/3e8"), true, QStringLiteral("3e8")));
    QVERIFY(compressFileIntoArchive(archive, dir + QStringLiteral("Data/3e8.kqm")));

    bool ok = false;
    const QList<Entry> entries = readArchive(archive, &ok);
    QVERIFY(ok);
    // Subfolders come before the folder's own files, so "3e8/S/" and its content precede "3e8/A".
    // The top folder gets no entry of its own, and the file added afterwards stands last and
    // without the prefix.
    QCOMPARE(namesOf(entries), (QStringList{QStringLiteral("3e8/S/"), QStringLiteral("3e8/S/B"),
                                            QStringLiteral("3e8/A"), QStringLiteral("3e8.kqm")}));
    QCOMPARE(entries[0].method, quint16(0));
    QCOMPARE(entries[0].content, QByteArray());
    QCOMPARE(entries[1].content, QByteArray("file B"));
    QCOMPARE(entries[2].content, QByteArray("file A"));
    QCOMPARE(entries[3].content, QByteArray("measurement"));

    // Without recursion only the folder's own files go in.
    QVERIFY(compressDirWithPrefix(archive, dir + QStringLiteral("Data/3e8"), false, QStringLiteral("p")));
    // The entries from the first part are gone too, since packing a folder starts the archive
    // anew.
    QCOMPARE(namesOf(readArchive(archive, &ok)), QStringList{QStringLiteral("p/A")});
}

void TestZipStaging::entriesStoredWhenDeflateGainsLittle_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("method");
    // A fixed seed makes the noise the same in every run. The rows draw from this one generator in
    // turn, so adding or moving a noise row changes the bytes of those after it.
    QRandomGenerator random(11);
    auto noise = [&random](int size) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random.bounded(256));
        return bytes;
    };
    // Sample records: a big-endian number that counts up and a double that repeats.
    QByteArray records;
    // Gives 30000 records of 12 bytes, 360000 bytes in all. The number is split by hand, high byte
    // first, so the content does not depend on the machine's byte order: n = 258 starts with 0, 0,
    // 1, 2.
    for (quint32 n = 0; n < 30000; ++n) {
        const char record[12] = {
            char(n >> 24), char(n >> 16), char(n >> 8), char(n), 0x40, 0x59, 0, 0, 0, 0, 0, 0};
        records.append(record, 12);
    }
    QTest::newRow("sample records") << records << int(Z_DEFLATED);
    QTest::newRow("noise") << noise(300000) << 0;
    // Decided on the start: noise there, text after it still goes stored.
    QTest::newRow("noise, then text") << noise(40000) + QByteArray(200000, 'a') << 0;
    // The reverse case: the start compresses well, so the entry is deflated although the 200000
    // bytes after it hardly shrink.
    QTest::newRow("text, then noise") << QByteArray(40000, 'a') + noise(200000) << int(Z_DEFLATED);
    // With no bytes to judge by, the entry stays deflated, whereas 20 bytes of noise are already
    // enough to choose stored.
    QTest::newRow("empty") << QByteArray() << int(Z_DEFLATED);
    QTest::newRow("a few bytes of noise") << noise(20) << 0;
}

void TestZipStaging::entriesStoredWhenDeflateGainsLittle()
{
    QFETCH(QByteArray, content);
    QFETCH(int, method);
    const QString dir = fresh();
    QVERIFY(writeBytes(dir + QStringLiteral("Data/7/track/chunk.kqtc"), content));
    const QString archive = dir + QStringLiteral("Outgoing/7.zip");
    QVERIFY(compressDirWithPrefix(archive, dir + QStringLiteral("Data/7"), true, QStringLiteral("7")));

    bool ok = false;
    const QList<Entry> entries = readArchive(archive, &ok);
    QVERIFY(ok);
    QCOMPARE(namesOf(entries),
             (QStringList{QStringLiteral("7/track/"), QStringLiteral("7/track/chunk.kqtc")}));
    // Index 1 is the file, as the entry for its folder "7/track/" comes first.
    QCOMPARE(int(entries[1].method), method);
    QVERIFY(entries[1].content == content);

    // The unzip tool reads either kind of entry back byte for byte.
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    // The skip stands after the checks made through QuaZip, so those still count on a machine
    // without the tool.
    if (unzip.isEmpty())
        QSKIP("unzip is not installed (scripts/setup.sh installs it)");
    QProcess tool;
    // With -p, unzip writes only the entry's content to standard output, which allows a direct
    // comparison with the original bytes.
    tool.start(unzip, {QStringLiteral("-p"), archive, QStringLiteral("7/track/chunk.kqtc")});
    // Returns false if the tool could not be started or takes longer than 30 seconds. QProcess
    // collects the output while it waits, so a large entry does not block the tool on a full pipe.
    QVERIFY(tool.waitForFinished(30000));
    QCOMPARE(tool.exitCode(), 0);
    QVERIFY(tool.readAllStandardOutput() == content);
}

void TestZipStaging::emptySubfolderAndNoTopEntry()
{
    const QString dir = fresh();
    // No file is created in this tree, so the folders can show up in the archive only through
    // entries of their own.
    QVERIFY(QDir().mkpath(dir + QStringLiteral("top/empty/inner")));
    const QString archive = dir + QStringLiteral("a.zip");
    QVERIFY(compressDirWithPrefix(archive, dir + QStringLiteral("top"), true, QStringLiteral("x")));
    bool ok = false;
    QCOMPARE(namesOf(readArchive(archive, &ok)), (QStringList{QStringLiteral("x/empty/"), QStringLiteral("x/empty/inner/")}));
    QVERIFY(ok);

    // An empty top folder gives an archive without entries, to which the
    // object's file can still be added.
    QVERIFY(QDir().mkpath(dir + QStringLiteral("bare")));
    QVERIFY(compressDirWithPrefix(archive, dir + QStringLiteral("bare"), true, QStringLiteral("x")));
    QVERIFY(QFileInfo::exists(archive));
    QVERIFY(writeBytes(dir + QStringLiteral("bare.kqm"), "m"));
    QVERIFY(compressFileIntoArchive(archive, dir + QStringLiteral("bare.kqm")));
    // Also shows that packing the bare folder dropped the two "x/" entries written earlier to the
    // same archive.
    QCOMPARE(namesOf(readArchive(archive, &ok)), QStringList{QStringLiteral("bare.kqm")});
    QVERIFY(ok);
}

void TestZipStaging::archiveInsideFolderIsSkipped()
{
    const QString dir = fresh();
    QVERIFY(writeBytes(dir + QStringLiteral("folder/data.bin"), "payload"));
    // The archive is created inside the folder being packed, so the listing may come across it
    // while it is still being written. It must not become an entry of itself.
    const QString archive = dir + QStringLiteral("folder/self.zip");
    QVERIFY(compressDirWithPrefix(archive, dir + QStringLiteral("folder"), true, QStringLiteral("f")));
    bool ok = false;
    QCOMPARE(namesOf(readArchive(archive, &ok)), QStringList{QStringLiteral("f/data.bin")});
    QVERIFY(ok);
}

void TestZipStaging::addingKeepsEntries()
{
    const QString dir = fresh();
    QVERIFY(writeBytes(dir + QStringLiteral("one.kqk"), "1"));
    QVERIFY(writeBytes(dir + QStringLiteral("two.kqk"), "22"));
    const QString archive = dir + QStringLiteral("kits.zip");
    QVERIFY(compressFileIntoArchive(archive, dir + QStringLiteral("one.kqk")));
    QVERIFY(compressFileIntoArchive(archive, dir + QStringLiteral("two.kqk")));
    bool ok = false;
    const QList<Entry> entries = readArchive(archive, &ok);
    QVERIFY(ok);
    // Adding appends: the second call keeps "one.kqk" and puts "two.kqk" behind it.
    QCOMPARE(namesOf(entries), (QStringList{QStringLiteral("one.kqk"), QStringLiteral("two.kqk")}));
    QCOMPARE(entries[1].content, QByteArray("22"));

    // A new folder archive replaces what stood there.
    QVERIFY(writeBytes(dir + QStringLiteral("f/x"), "x"));
    QVERIFY(compressDirWithPrefix(archive, dir + QStringLiteral("f"), true, QStringLiteral("f")));
    QCOMPARE(namesOf(readArchive(archive, &ok)), QStringList{QStringLiteral("f/x")});
}

void TestZipStaging::failuresRemoveArchive_data()
{
    // kind selects the branch in the test below, with "blocked" taking the final else.
    // archiveExisted says whether a good archive is put in place first, to show that a failure
    // removes that one as well.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("archiveExisted");
    QTest::newRow("missing file, new archive") << "file" << false;
    QTest::newRow("missing file, existing archive") << "file" << true;
    QTest::newRow("missing folder, new archive") << "folder" << false;
    QTest::newRow("missing folder, existing archive") << "folder" << true;
    QTest::newRow("archive is not a zip") << "garbage" << true;
    QTest::newRow("archive folder blocked by a file") << "blocked" << false;
}

void TestZipStaging::failuresRemoveArchive()
{
    QFETCH(QString, kind);
    QFETCH(bool, archiveExisted);
    const QString dir = fresh();
    QVERIFY(writeBytes(dir + QStringLiteral("present"), "here"));
    QString archive = dir + QStringLiteral("out/a.zip");
    if (archiveExisted)
        QVERIFY(compressFileIntoArchive(archive, dir + QStringLiteral("present")));

    // Starts as true, so a branch that made no call would fail the final check.
    bool result = true;
    if (kind == QLatin1String("file")) {
        result = compressFileIntoArchive(archive, dir + QStringLiteral("absent"));
    } else if (kind == QLatin1String("folder")) {
        result = compressDirWithPrefix(archive, dir + QStringLiteral("absent"), true, QStringLiteral("p"));
    } else if (kind == QLatin1String("garbage")) {
        // Overwrites the good archive with plain text. Adding to it must fail, and the unusable
        // file must be gone afterwards.
        QVERIFY(writeBytes(archive, "this is not an archive"));
        result = compressFileIntoArchive(archive, dir + QStringLiteral("present"));
    } else {
        // "present" is a regular file here, so no folder of that name can be made to hold the
        // archive.
        archive = dir + QStringLiteral("present/a.zip");
        result = compressFileIntoArchive(archive, dir + QStringLiteral("present"));
        QVERIFY(!result);
        // The four bytes of "here" must still be there: clearing up after the failure may not
        // touch the file that stands in the way.
        QCOMPARE(QFile(dir + QStringLiteral("present")).size(), qint64(4));
        result = compressDirWithPrefix(archive, dir + QStringLiteral("out"), true, QStringLiteral("p"));
    }
    QVERIFY(!result);
    QVERIFY(!QFileInfo::exists(archive));
}

// compressSubDirWithPrefix() works on an archive object the caller has opened, and must return
// false unless that object is open for writing. The three calls cover an unopened archive, one
// open for reading and a null pointer.
void TestZipStaging::refusesArchiveNotOpenForWriting()
{
    const QString dir = fresh();
    QVERIFY(writeBytes(dir + QStringLiteral("folder/f"), "f"));
    const QString archive = dir + QStringLiteral("r.zip");
    // Makes a real archive first, so that opening it for reading below succeeds.
    QVERIFY(compressFileIntoArchive(archive, dir + QStringLiteral("folder/f")));
    QuaZip zip(archive);
    QVERIFY(!compressSubDirWithPrefix(&zip, dir + QStringLiteral("folder"), dir + QStringLiteral("folder"), true,
                                      QDir::Filters(), QStringLiteral("p")));
    QVERIFY(zip.open(QuaZip::mdUnzip));
    QVERIFY(!compressSubDirWithPrefix(&zip, dir + QStringLiteral("folder"), dir + QStringLiteral("folder"), true,
                                      QDir::Filters(), QStringLiteral("p")));
    zip.close();
    QVERIFY(!compressSubDirWithPrefix(nullptr, dir, dir, true, QDir::Filters(), QStringLiteral("p")));
}

// The .moc include below is needed because the Q_OBJECT class is defined in this .cpp rather than
// in a header, so its generated code has to be compiled here, after the class.
KORVAN_TEST_MAIN(TestZipStaging)
#include "tst_zipstaging.moc"
