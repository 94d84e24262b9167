/*
 * Packs real files and folders into zip archives through compressFileIntoArchive,
 * compressDirWithPrefix and compressSubDirWithPrefix, and checks what comes out. A test takes a
 * new folder from fresh(), writes its inputs with writeBytes, packs them, and reads the archive
 * back through QuaZip; some tests also ask Python's zipfile or the unzip tool, so that a mistake
 * shared by writer and reader shows. The failure tests expect a false result and neither an
 * archive nor its ".part" file left behind. Some tests change state of the whole process (Zip64
 * limits, file size limit, processor affinity), and it has to be put back before a check can leave
 * the test.
 */
#include "packedfiles.h"
#include "testenvironment.h"
#include "zipstaging.h"
#include "zipwriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtTest>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>
#include <quazipnewinfo.h>

#include <zlib.h>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif
#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

// Gives false when the file cannot be opened, is written short or does not take the time. Without
// a valid modified the file keeps the time of the write.
bool writeBytes(const QString &path, const QByteArray &bytes, const QDateTime &modified = QDateTime())
{
    // The result needs no check: where the folder cannot be made, the open below fails.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    // Written out first, so closing does not move the time again.
    file.flush();
    return !modified.isValid() || file.setFileTime(modified, QFileDevice::FileModificationTime);
}

// One archive entry as QuaZip reports it. It stays a plain aggregate because readArchive fills it
// from a braced list, in the order of the fields.
struct Entry
{
    QString name;
    // The method number of the zip format: 0 is stored, Z_DEFLATED is deflated.
    quint16 method = 0;
    QByteArray content;
    QDateTime modified;
};

// Reads an archive back independently of the code under test.
QList<Entry> readArchive(const QString &path, bool *ok)
{
    // ok stays false on each early return, while the entries read up to then are still handed
    // back. A caller therefore has to check ok as well as the list.
    QList<Entry> entries;
    *ok = false;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return entries;
    // goToNextFile gives false at the end of the list as well as on an error. Only the zip error
    // tells them apart, so it is checked after the loop: the plain end leaves UNZ_OK.
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return entries;
        // Reads the entry zip currently stands on. Being local to the loop, it is closed before
        // goToNextFile moves on.
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::ReadOnly))
            return entries;
        entries.append({info.name, info.method, file.readAll(), info.dateTime});
    }
    *ok = zip.getZipError() == UNZ_OK;
    return entries;
}

// Keeps the archive's order, so comparing the result with a list also checks the order in which
// entries were written.
QStringList namesOf(const QList<Entry> &entries)
{
    QStringList names;
    for (const Entry &entry : entries)
        names.append(entry.name);
    return names;
}

// Python's zipfile reads every entry (checking its CRC) and reports what it found, including how
// many fields an entry's Zip64 extra field holds and whether the archive ends with Zip64 records.
const char kPythonZipReport[] = R"(
import hashlib, json, sys, zipfile
path = sys.argv[1]
data = open(path, 'rb').read()
end = data.rfind(b'PK\x05\x06')
with zipfile.ZipFile(path) as z:
    report = {'bad': z.testzip(), 'zip64_end': end >= 20 and data[end - 20:end - 16] == b'PK\x06\x07',
              'entries': {}}
    for i in z.infolist():
        body = z.read(i)
        report['entries'][i.filename] = {
            'sha256': hashlib.sha256(body).hexdigest(), 'size': len(body), 'method': i.compress_type,
            'utf8': bool(i.flag_bits & 0x800), 'mode': i.external_attr >> 16, 'time': list(i.date_time),
            'offset': i.header_offset, 'compressed': i.compress_size,
            'zip64_fields': i.extra[2] // 8 if i.extra[:2] == b'\x01\x00' else 0}
print(json.dumps(report))
)";

// Runs the script above on the archive and returns its JSON. A run that fails or takes too long
// gives an object with the single key "failed" holding the error output. In the script, zip64_end
// looks for the Zip64 locator in the 20 bytes before the end record. zip64_fields divides the
// length of the extra field by the 8 bytes of each value, so a length of 16 means 2 values; it
// counts only when the Zip64 field comes first.
QJsonObject pythonReport(const QString &archive)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(kPythonZipReport), archive});
    if (!python.waitForFinished(korvanTestTimeout(30000)) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0)
        return {{QStringLiteral("failed"), QString::fromUtf8(python.readAllStandardError())}};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Lower-case hex, the form Python's hexdigest() gives, so the two compare as strings.
QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The limits past which Zip64 records are written, back to the real ones at the end of a test.
struct Zip64Limits
{
    // The limits are set through static functions, not on one writer, so they hold for the
    // archives written while this object lives. The destructor matters because a failing QVERIFY
    // returns from the test at once, and later tests would otherwise run with the lowered limits.
    Zip64Limits(quint64 size, quint32 entries) { ZipWriter::setZip64LimitsForTesting(size, entries); }
    ~Zip64Limits() { ZipWriter::resetZip64Limits(); }
};

} // namespace

// Qt Test runs the private slots as tests and takes the rows of a test from the slot with the same
// name and "_data". fresh() is kept out of the slots so that it is not run as a test.
class TestZipStaging : public QObject
{
    Q_OBJECT

private:
    // Is not set back between tests or rows, so each call of fresh() names another folder.
    int counter = 0;
    // Makes and returns a new folder, "zip1/" at the first call. The path ends with a slash, and
    // callers append relative names to it directly.
    QString fresh()
    {
        const QString path =
            TestEnvironment::current()->sessionPath() + QStringLiteral("zip%1/").arg(++counter);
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
    void readBackByOtherReaders_data();
    void readBackByOtherReaders();
    void addsToArchiveOfAnotherWriter();
    void failuresRemoveArchive_data();
    void failuresRemoveArchive();
    void writeErrorLeavesNoArchive_data();
    void writeErrorLeavesNoArchive();
    void refusesArchiveNotOpenForWriting();
    void sideBySideAsOneByOne();
};

// The archive goes into "out/deeper", which does not exist yet, so packing has to make the
// folders. The entry carries the bare file name, without "Devices/".
void TestZipStaging::singleFileIntoNewArchive()
{
    const QString dir = fresh();
    const QDateTime modified(QDate(2019, 3, 4), QTime(10, 20, 30));
    // A time well in the past cannot be mistaken for the moment the test ran.
    QVERIFY(writeBytes(dir + QStringLiteral("Devices/12ab.kqd"), QByteArray(5000, 'x'), modified));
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

// Packs an object the way its parts lie on disk: the folder "3e8" first, then the file "3e8.kqm"
// beside it, added to the same archive.
void TestZipStaging::measurementFolderThenFile()
{
    const QString dir = fresh();
    QVERIFY(writeBytes(dir + QStringLiteral("Data/3e8/A"), "file A"));
    QVERIFY(writeBytes(dir + QStringLiteral("Data/3e8/S/B"), "file B"));
    QVERIFY(writeBytes(dir + QStringLiteral("Data/3e8.kqm"), "measurement"));
    const QString archive = dir + QStringLiteral("Outgoing/Data/3e8.zip");
    QVERIFY(compressDirWithPrefix(archive, dir + QStringLiteral("Data/3e8"), true, QStringLiteral("3e8")));
    QVERIFY(compressFileIntoArchive(archive, dir + QStringLiteral("Data/3e8.kqm")));

    bool ok = false;
    const QList<Entry> entries = readArchive(archive, &ok);
    QVERIFY(ok);
    // Subfolders come before the files of the folder that holds them, so S/ and S/B precede A, and
    // the file added by the second call is last. The folder "3e8/" itself gets no entry. The
    // indexes below rely on this order.
    QCOMPARE(namesOf(entries), (QStringList{QStringLiteral("3e8/S/"), QStringLiteral("3e8/S/B"),
                                            QStringLiteral("3e8/A"), QStringLiteral("3e8.kqm")}));
    QCOMPARE(entries[0].method, quint16(0));
    QCOMPARE(entries[0].content, QByteArray());
    QCOMPARE(entries[1].content, QByteArray("file B"));
    QCOMPARE(entries[2].content, QByteArray("file A"));
    QCOMPARE(entries[3].content, QByteArray("measurement"));

    // Without recursion only the folder's own files go in.
    QVERIFY(compressDirWithPrefix(archive, dir + QStringLiteral("Data/3e8"), false, QStringLiteral("p")));
    // The same archive path is used again, so the four entries from before are gone, and neither
    // S/ nor its file is listed.
    QCOMPARE(namesOf(readArchive(archive, &ok)), QStringList{QStringLiteral("p/A")});
}

void TestZipStaging::entriesStoredWhenDeflateGainsLittle_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("method");
    // A fixed seed gives the same noise on each run. All rows draw from this one generator, so a
    // noise row put in between changes the bytes of those after it.
    QRandomGenerator random(11);
    auto noise = [&random](int size) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random.bounded(256));
        return bytes;
    };
    // Sample records: a big-endian number that counts up and a double that repeats.
    QByteArray records;
    // 30000 records of 12 bytes make 360000 bytes in which only the counter changes, which deflate
    // shrinks well.
    for (quint32 n = 0; n < 30000; ++n) {
        const char record[12] = {
            char(n >> 24), char(n >> 16), char(n >> 8), char(n), 0x40, 0x59, 0, 0, 0, 0, 0, 0};
        // The length has to be given: the records hold zero bytes, and an append of a plain C
        // string would stop at the first.
        records.append(record, 12);
    }
    QTest::newRow("sample records") << records << int(Z_DEFLATED);
    // Held whole and compressed in one call (many deflate blocks), and one byte past what is held
    // whole, so streamed.
    QTest::newRow("records over many blocks") << records.repeated(12) << int(Z_DEFLATED);
    // The division rounds down, so one more copy is needed to get past the limit before the
    // content is cut to exactly one byte over it. Were the limit 1000000 bytes, 1000000 / 360000
    // gives 2, and 3 copies make 1080000 bytes, cut to 1000001.
    QTest::newRow("records, streamed")
        << records.repeated(int(PackedFiles::MaxFileBytes / records.size()) + 1)
               .left(PackedFiles::MaxFileBytes + 1)
        << int(Z_DEFLATED);
    QTest::newRow("noise") << noise(300000) << 0;
    // Decided on the start: noise there, text after it still goes stored.
    QTest::newRow("noise, then text") << noise(40000) + QByteArray(200000, 'a') << 0;
    // The mirror of the row above: 200000 of the 240000 bytes are noise, yet the entry is deflated
    // because its start compresses well.
    QTest::newRow("text, then noise") << QByteArray(40000, 'a') + noise(200000) << int(Z_DEFLATED);
    // An empty file is expected with the deflate method, unlike a folder entry, which also has no
    // content but carries method 0.
    QTest::newRow("empty") << QByteArray() << int(Z_DEFLATED);
    // Deflate has nothing to gain on 20 random bytes, so the choice has to hold for content far
    // shorter than a block too.
    QTest::newRow("a few bytes of noise") << noise(20) << 0;
}

// The content lies one folder down, so entry 0 is the folder "7/track/" and entry 1 the file whose
// method and bytes are checked.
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
    QCOMPARE(int(entries[1].method), method);
    QVERIFY(entries[1].content == content);

    // The unzip tool, apart from our code and QuaZip, reads either kind of entry back byte for byte.
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    // Comes after the checks through QuaZip, so those have already run where the tool is not
    // installed, though the row is then reported as skipped.
    if (unzip.isEmpty())
        QSKIP("unzip is not installed (scripts/setup.sh installs it)");
    QProcess tool;
    // With -p unzip writes nothing but the bytes of the entry to its standard output, which can
    // therefore be compared with the content as it is.
    tool.start(unzip, {QStringLiteral("-p"), archive, QStringLiteral("7/track/chunk.kqtc")});
    // QProcess collects the output while it waits, so content larger than a pipe holds does not
    // block the tool.
    QVERIFY(tool.waitForFinished(korvanTestTimeout(30000)));
    QCOMPARE(tool.exitCode(), 0);
    QVERIFY(tool.readAllStandardOutput() == content);
}

// The folder holds no file at all. Each subfolder still gets an entry of its own ending in a
// slash, the outer before the inner, while the top folder "x/" gets none.
void TestZipStaging::emptySubfolderAndNoTopEntry()
{
    const QString dir = fresh();
    QVERIFY(QDir().mkpath(dir + QStringLiteral("top/empty/inner")));
    const QString archive = dir + QStringLiteral("a.zip");
    QVERIFY(compressDirWithPrefix(archive, dir + QStringLiteral("top"), true, QStringLiteral("x")));
    bool ok = false;
    QCOMPARE(namesOf(readArchive(archive, &ok)),
             (QStringList{QStringLiteral("x/empty/"), QStringLiteral("x/empty/inner/")}));
    QVERIFY(ok);

    // An empty top folder gives an archive without entries, to which the
    // object's file can still be added.
    QVERIFY(QDir().mkpath(dir + QStringLiteral("bare")));
    // Writes to the path of the archive checked above, so its two folder entries must be gone from
    // the last listing.
    QVERIFY(compressDirWithPrefix(archive, dir + QStringLiteral("bare"), true, QStringLiteral("x")));
    QVERIFY(QFileInfo::exists(archive));
    QVERIFY(writeBytes(dir + QStringLiteral("bare.kqm"), "m"));
    QVERIFY(compressFileIntoArchive(archive, dir + QStringLiteral("bare.kqm")));
    QCOMPARE(namesOf(readArchive(archive, &ok)), QStringList{QStringLiteral("bare.kqm")});
    QVERIFY(ok);
}

// The archive is written into the very folder being packed. The listing shows that neither
// "self.zip" nor the ".part" file it is written as ends up among the entries.
void TestZipStaging::archiveInsideFolderIsSkipped()
{
    const QString dir = fresh();
    QVERIFY(writeBytes(dir + QStringLiteral("folder/data.bin"), "payload"));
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
    // This call finds an archive with one entry. The new entry has to come after it, with the
    // first one kept.
    QVERIFY(compressFileIntoArchive(archive, dir + QStringLiteral("two.kqk")));
    bool ok = false;
    const QList<Entry> entries = readArchive(archive, &ok);
    QVERIFY(ok);
    QCOMPARE(namesOf(entries), (QStringList{QStringLiteral("one.kqk"), QStringLiteral("two.kqk")}));
    QCOMPARE(entries[1].content, QByteArray("22"));

    // A new folder archive replaces what stood there.
    QVERIFY(writeBytes(dir + QStringLiteral("f/x"), "x"));
    // Only compressFileIntoArchive adds to an archive, compressDirWithPrefix starts a new one. An
    // object's folder therefore has to be packed before its file; in the other order the file's
    // entry would be lost.
    QVERIFY(compressDirWithPrefix(archive, dir + QStringLiteral("f"), true, QStringLiteral("f")));
    QCOMPARE(namesOf(readArchive(archive, &ok)), QStringList{QStringLiteral("f/x")});
}

void TestZipStaging::readBackByOtherReaders_data()
{
    QTest::addColumn<quint64>("sizeLimit");
    QTest::addColumn<quint32>("entryLimit");
    QTest::addColumn<bool>("zip64End");
    // These are the largest values the 32-bit size fields and the 16-bit count field of the zip
    // format hold. The small archive of this test stays below them, so no Zip64 records are
    // expected.
    QTest::newRow("classic records") << quint64(0xffffffff) << quint32(0xffff) << false;
    // Sizes and offsets from 1000 bytes on are written as Zip64, as past 4 GiB.
    QTest::newRow("Zip64 sizes and offsets") << quint64(1000) << quint32(0xffff) << true;
    // The archive ends up with 7 entries, 5 files and 2 folders, which is past the limit of 5. The
    // end of the archive is then Zip64 while no entry needs a Zip64 field, its sizes being far
    // below the size limit.
    QTest::newRow("Zip64 entry count") << quint64(0xffffffff) << quint32(5) << true;
}

// A measurement folder with what staging meets: a name outside ASCII, an empty file, an empty
// folder, entries stored and deflated, a file with its own permissions, and the object's file
// added afterwards. Python's zipfile, the unzip tool and QuaZip each read it back byte for byte.
void TestZipStaging::readBackByOtherReaders()
{
    QFETCH(quint64, sizeLimit);
    QFETCH(quint32, entryLimit);
    QFETCH(bool, zip64End);
    const Zip64Limits limits(sizeLimit, entryLimit);

    const QString dir = fresh();
    QRandomGenerator random(5);
    QByteArray noise(5000, Qt::Uninitialized);
    for (char &c : noise)
        c = char(random.bounded(256));
    QByteArray records;
    // Each number is padded to 12 digits, "000000000007" for 7, which gives 12000 bytes that
    // deflate well beside the noise that does not.
    for (quint32 n = 0; n < 1000; ++n)
        records.append(QByteArray::number(n).rightJustified(12, '0'));
    // The odd second shows the rounding: 31 does not fit the two-second steps and is expected back
    // as 30.
    const QDateTime modified(QDate(2019, 3, 4), QTime(10, 20, 31));
    const QString unicodeName = QStringLiteral("\u00dcn\u00efcode \u20ac.bin");
    const QMap<QString, QByteArray> files{{QStringLiteral("9/") + unicodeName, noise.left(3000)},
                                          {QStringLiteral("9/empty.bin"), QByteArray()},
                                          {QStringLiteral("9/sub/records.bin"), records},
                                          {QStringLiteral("9/sub/noise.bin"), noise},
                                          {QStringLiteral("9.kqm"), QByteArray("measurement")}};
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        QVERIFY(writeBytes(dir + QStringLiteral("Data/") + it.key(), it.value(), modified));
    // Read, write and execute for the owner and read for the group make 0740, looked for again in
    // the mode of the entry below.
    const QFile::Permissions ownerAll = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QVERIFY(QFile::setPermissions(dir + QStringLiteral("Data/9/sub/noise.bin"), ownerAll | QFile::ReadGroup));
    QVERIFY(QDir().mkpath(dir + QStringLiteral("Data/9/leer")));

    const QString archive = dir + QStringLiteral("Outgoing/9.zip");
    QVERIFY(compressDirWithPrefix(archive, dir + QStringLiteral("Data/9"), true, QStringLiteral("9")));
    QVERIFY(compressFileIntoArchive(archive, dir + QStringLiteral("Data/9.kqm")));
    // The archive is built under this name, so a successful call must not leave it behind.
    QVERIFY(!QFileInfo::exists(archive + QStringLiteral(".part")));
    QStringList expectedNames = files.keys();
    expectedNames << QStringLiteral("9/leer/") << QStringLiteral("9/sub/");
    // QJsonObject::keys() gives its keys sorted, so the expected names are sorted too. The order
    // inside the archive is not checked here.
    expectedNames.sort();

    const QJsonObject report = pythonReport(archive);
    QVERIFY2(!report.contains(QStringLiteral("failed")),
             qPrintable(report.value(QStringLiteral("failed")).toString()));
    // testzip() gives the name of the first damaged entry or None, which arrives here as a JSON
    // null.
    QVERIFY(report.value(QStringLiteral("bad")).isNull());
    QCOMPARE(report.value(QStringLiteral("zip64_end")).toBool(), zip64End);
    const QJsonObject entries = report.value(QStringLiteral("entries")).toObject();
    QCOMPARE(entries.keys(), expectedNames);
    for (const QString &name : expectedNames) {
        const QJsonObject entry = entries.value(name).toObject();
        // A folder name is not in files and gives an empty array, so the same checks require
        // folder entries to be empty.
        const QByteArray content = files.value(name);
        QCOMPARE(entry.value(QStringLiteral("sha256")).toString(), sha256(content));
        // The UTF-8 flag is expected on each entry, also where the name is plain ASCII.
        QVERIFY(entry.value(QStringLiteral("utf8")).toBool());
        // Exactly the sizes and offsets at or past the (lowered) limit go into the Zip64 field.
        const auto big = [&](const char *key) {
            return int(entry.value(QLatin1String(key)).toDouble() >= double(sizeLimit));
        };
        // With the limit at 1000, "9/sub/noise.bin" is stored, so its size and its compressed size
        // are both 5000 and make two fields, with a third if its offset reaches 1000. "9.kqm" has
        // only 11 bytes but lies behind those 5000, so it has one field, for the offset. With the
        // limit at 0xffffffff the sum is 0.
        QCOMPARE(entry.value(QStringLiteral("zip64_fields")).toInt(),
                 int(quint64(content.size()) >= sizeLimit) + big("compressed") + big("offset"));
        const int mode = entry.value(QStringLiteral("mode")).toInt();
        if (name.endsWith(QLatin1Char('/'))) {
            // The mask keeps the file type bits of the Unix mode: 0040000 is a folder, 0100000
            // below a regular file. Folders skip the time check because only the files were given
            // a fixed time.
            QCOMPARE(mode & 0170000, 0040000);
            continue;
        }
        QCOMPARE(mode & 0170000, 0100000);
        // Local time, in two-second steps.
        QCOMPARE(entry.value(QStringLiteral("time")).toArray(), (QJsonArray{2019, 3, 4, 10, 20, 30}));
    }
    // 0100000 for a regular file plus the 0740 set above.
    QCOMPARE(
        entries.value(QStringLiteral("9/sub/noise.bin")).toObject().value(QStringLiteral("mode")).toInt(),
        0100740);
    QCOMPARE(
        entries.value(QStringLiteral("9/sub/records.bin")).toObject().value(QStringLiteral("method")).toInt(),
        int(Z_DEFLATED));
    QCOMPARE(
        entries.value(QStringLiteral("9/sub/noise.bin")).toObject().value(QStringLiteral("method")).toInt(),
        0);

    bool ok = false;
    const QList<Entry> quazip = readArchive(archive, &ok);
    QVERIFY(ok);
    QStringList quazipNames = namesOf(quazip);
    // The archive lists subfolders before files, so its names have to be sorted before the
    // comparison.
    quazipNames.sort();
    QCOMPARE(quazipNames, expectedNames);
    for (const Entry &entry : quazip)
        QVERIFY2(entry.content == files.value(entry.name), qPrintable(entry.name));

    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (unzip.isEmpty())
        QSKIP("unzip is not installed (scripts/setup.sh installs it)");
    QProcess tool;
    // With -t unzip checks the CRC of the entries without writing files, and exits with 0 only if
    // it found nothing wrong.
    tool.start(unzip, {QStringLiteral("-t"), archive});
    QVERIFY(tool.waitForFinished(korvanTestTimeout(30000)));
    QVERIFY2(tool.exitCode() == 0, tool.readAllStandardOutput().constData());
}

// Adding to an archive written by another tool (here QuaZip, with data descriptors and an archive
// comment) keeps its entries and comment.
void TestZipStaging::addsToArchiveOfAnotherWriter()
{
    const QString dir = fresh();
    const QString archive = dir + QStringLiteral("kits.zip");
    const QByteArray first(20000, 'k');
    {
        // The block ends the life of the writer before the code under test opens the same archive.
        QuaZip zip(archive);
        QVERIFY(zip.open(QuaZip::mdCreate));
        zip.setComment(QStringLiteral("kept"));
        QuaZipFile out(&zip);
        // The null pointer and the 0 after it are the password and the CRC, neither of which is
        // used here; then come the method and the level.
        QVERIFY(out.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("one.kqk")), nullptr, 0,
                         Z_DEFLATED, 6));
        QCOMPARE(out.write(first), qint64(first.size()));
        // The entry has to be closed before the archive. zip.close() then writes the list of
        // entries and the comment, and as it returns nothing, the zip error is asked for.
        out.close();
        zip.close();
        QCOMPARE(zip.getZipError(), ZIP_OK);
    }
    QVERIFY(writeBytes(dir + QStringLiteral("two.kqk"), "second"));
    QVERIFY(compressFileIntoArchive(archive, dir + QStringLiteral("two.kqk")));

    bool ok = false;
    const QList<Entry> entries = readArchive(archive, &ok);
    QVERIFY(ok);
    QCOMPARE(namesOf(entries), (QStringList{QStringLiteral("one.kqk"), QStringLiteral("two.kqk")}));
    QVERIFY(entries[0].content == first);
    QCOMPARE(entries[1].content, QByteArray("second"));
    QuaZip zip(archive);
    QVERIFY(zip.open(QuaZip::mdUnzip));
    QCOMPARE(zip.getComment(), QStringLiteral("kept"));

    const QJsonObject report = pythonReport(archive);
    // This also fails when Python could not read the archive: that report has no "bad" key, and a
    // missing JSON value is undefined, not null.
    QVERIFY(report.value(QStringLiteral("bad")).isNull());
    QCOMPARE(report.value(QStringLiteral("entries")).toObject().keys(),
             (QStringList{QStringLiteral("one.kqk"), QStringLiteral("two.kqk")}));
}

// kind picks the branch of the test, and any kind it does not name runs the last one, as "blocked"
// does. archiveExisted has a good archive made first, which the failed call must remove as well.
void TestZipStaging::failuresRemoveArchive_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("archiveExisted");
    QTest::newRow("missing file, new archive") << "file" << false;
    QTest::newRow("missing file, existing archive") << "file" << true;
    QTest::newRow("missing folder, new archive") << "folder" << false;
    QTest::newRow("missing folder, existing archive") << "folder" << true;
    QTest::newRow("archive is not a zip") << "garbage" << true;
    QTest::newRow("archive cut short") << "cut" << true;
    QTest::newRow("archive folder blocked by a file") << "blocked" << false;
    QTest::newRow("temporary file blocked by a folder") << "part" << false;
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

    bool result = true;
    if (kind == QLatin1String("file")) {
        result = compressFileIntoArchive(archive, dir + QStringLiteral("absent"));
    } else if (kind == QLatin1String("folder")) {
        result = compressDirWithPrefix(archive, dir + QStringLiteral("absent"), true, QStringLiteral("p"));
    } else if (kind == QLatin1String("garbage")) {
        QVERIFY(writeBytes(archive, "this is not an archive"));
        result = compressFileIntoArchive(archive, dir + QStringLiteral("present"));
    } else if (kind == QLatin1String("cut")) {
        QFile file(archive);
        // The end record of a zip file is at least 22 bytes long and stands last, so losing 5
        // bytes leaves it incomplete.
        QVERIFY(file.resize(file.size() - 5));
        result = compressFileIntoArchive(archive, dir + QStringLiteral("present"));
    } else if (kind == QLatin1String("part")) {
        // A folder with the name of the temporary file keeps that file from being opened. It also
        // creates "out", so the second call has a folder to pack.
        QVERIFY(QDir().mkpath(archive + QStringLiteral(".part")));
        result = compressFileIntoArchive(archive, dir + QStringLiteral("present"));
        QVERIFY(!result);
        QVERIFY(!QFileInfo::exists(archive));
        result = compressDirWithPrefix(archive, dir + QStringLiteral("out"), true, QStringLiteral("p"));
    } else {
        // "present" is a file, so no folder of that name can be made for the archive.
        archive = dir + QStringLiteral("present/a.zip");
        result = compressFileIntoArchive(archive, dir + QStringLiteral("present"));
        QVERIFY(!result);
        // The 4 bytes are those of "here": the file in the way must be neither emptied nor
        // replaced.
        QCOMPARE(QFile(dir + QStringLiteral("present")).size(), qint64(4));
        result = compressDirWithPrefix(archive, dir + QStringLiteral("out"), true, QStringLiteral("p"));
    }
    QVERIFY(!result);
    QVERIFY(!QFileInfo::exists(archive));
    // Asks for a file, not for mere existence, because in the "part" row the test itself put a
    // folder there.
    QVERIFY(!QFileInfo(archive + QStringLiteral(".part")).isFile());
}

void TestZipStaging::writeErrorLeavesNoArchive_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("new archive") << "new";
    QTest::newRow("replacing an archive") << "replace";
    QTest::newRow("adding to an archive") << "add";
}

// The disk fills up while the archive is written (a file size limit stands in for the full disk):
// staging fails with the system's reason in the log and leaves no archive, whole or partial.
void TestZipStaging::writeErrorLeavesNoArchive()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a file size limit");
#else
    QFETCH(QString, kind);
    const QString dir = fresh();
    QRandomGenerator random(3);
    // 3 MiB of noise does not compress, so the archive is sure to pass the 1 MiB limit set below.
    // The file is written first, as the limit would stop it too.
    QByteArray noise(3 * 1024 * 1024, Qt::Uninitialized);
    for (char &c : noise)
        c = char(random.bounded(256));
    QVERIFY(writeBytes(dir + QStringLiteral("m/big.bin"), noise));
    QVERIFY(writeBytes(dir + QStringLiteral("small.kqm"), "small"));
    const QString archive = dir + QStringLiteral("out/m.zip");
    if (kind != QLatin1String("new"))
        QVERIFY(compressFileIntoArchive(archive, dir + QStringLiteral("small.kqm")));

    // Qt Test fails the test if an expected message does not arrive, so this also checks that the
    // warning names the ".part" file and gives a reason after it.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^zip: \"cannot write .*m\\.zip\\.part: .+\"$")));
    struct rlimit saved;
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    // By default this signal ends the process when a file grows past the limit. Ignored, it lets
    // the write fail with an error the writer can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved;
    // Only the soft limit is lowered. The hard one stays, so the process may raise the soft limit
    // again afterwards.
    limit.rlim_cur = 1024 * 1024;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limit) == 0);
    // The result is kept and checked only after the limit and the signal handler are back. A
    // QVERIFY here would return on failure and leave both changed for the rest of the process.
    const bool result =
        kind == QLatin1String("add")
            ? compressFileIntoArchive(archive, dir + QStringLiteral("m/big.bin"))
            : compressDirWithPrefix(archive, dir + QStringLiteral("m"), true, QStringLiteral("m"));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!result);
    QVERIFY(!QFileInfo::exists(archive));
    QVERIFY(!QFileInfo::exists(archive + QStringLiteral(".part")));
#endif
}

// Walks a writer through its life: before create(), after commit() and with no writer at all the
// call has to refuse, and only in between may it add entries.
void TestZipStaging::refusesArchiveNotOpenForWriting()
{
    const QString dir = fresh();
    QVERIFY(writeBytes(dir + QStringLiteral("folder/f"), "f"));
    const QString folder = dir + QStringLiteral("folder");
    const QString archive = dir + QStringLiteral("r.zip");
    ZipWriter zip(archive);
    QVERIFY(!compressSubDirWithPrefix(&zip, folder, folder, true, QDir::Filters(), QStringLiteral("p")));
    QVERIFY(zip.create());
    QVERIFY(compressSubDirWithPrefix(&zip, folder, folder, true, QDir::Filters(), QStringLiteral("p")));
    QVERIFY(zip.commit());
    QVERIFY(!compressSubDirWithPrefix(&zip, folder, folder, true, QDir::Filters(), QStringLiteral("p")));
    QVERIFY(!compressSubDirWithPrefix(nullptr, dir, dir, true, QDir::Filters(), QStringLiteral("p")));
    bool ok = false;
    // A single entry shows that the refused calls before and after added nothing.
    QCOMPARE(namesOf(readArchive(archive, &ok)), QStringList{QStringLiteral("p/f")});
    QVERIFY(ok);
}

// Many files, compressed side by side on every processor the test may use, give the same archive
// byte for byte as when the process may use one processor (one file compressed at a time), and Python's
// zipfile reads every entry back.
void TestZipStaging::sideBySideAsOneByOne()
{
#ifdef Q_OS_LINUX
    cpu_set_t all;
    QCOMPARE(sched_getaffinity(0, sizeof(all), &all), 0);
    // With one processor both archives would be made in the same way and the comparison would show
    // nothing.
    if (CPU_COUNT(&all) < 2)
        QSKIP("the test may use one processor only");
    const QString dir = fresh();
    QRandomGenerator random(3);
    QMap<QString, QByteArray> files;
    for (int i = 0; i < 60; ++i) {
        QByteArray content;
        // Every third file is noise and goes stored, the others are padded numbers. Sizes differ
        // widely, from 20000 bytes for file 0 to 325000 for file 59, so files compressed together
        // do not all take the same time.
        if (i % 3 == 0) {
            content.resize(20000 + i * 1000);
            for (char &c : content)
                c = char(random.bounded(256));
        } else {
            for (quint32 n = 0; n < quint32(3000 + 500 * i); ++n)
                content.append(QByteArray::number(n * i).rightJustified(10, '0'));
        }
        // File 30 becomes "5/d2/t2/30.kqtc". As 4 and 7 share no factor, the first 28 files
        // already meet each of the 28 pairs of folders.
        const QString name = QStringLiteral("5/d%1/t%2/%3.kqtc").arg(i % 4).arg(i % 7).arg(i);
        files.insert(name, content);
        QVERIFY(writeBytes(dir + QStringLiteral("Data/") + name, content));
    }
    const QString parallel = dir + QStringLiteral("parallel.zip");
    const QString single = dir + QStringLiteral("single.zip");
    QVERIFY(compressDirWithPrefix(parallel, dir + QStringLiteral("Data/5"), true, QStringLiteral("5")));
    cpu_set_t one;
    CPU_ZERO(&one);
    // Takes the first processor the test was allowed to use; another might be refused.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    QCOMPARE(sched_setaffinity(0, sizeof(one), &one), 0);
    // Kept in a variable so that all processors are given back before a failed check can leave the
    // test.
    const bool singleOk =
        compressDirWithPrefix(single, dir + QStringLiteral("Data/5"), true, QStringLiteral("5"));
    QCOMPARE(sched_setaffinity(0, sizeof(all), &all), 0);
    QVERIFY(singleOk);

    QFile a(parallel), b(single);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // Equal bytes mean that the order of the entries does not depend on which file was compressed
    // first.
    QVERIFY(a.readAll() == b.readAll());
    const QJsonObject report = pythonReport(parallel);
    QVERIFY2(!report.contains(QStringLiteral("failed")),
             qPrintable(report.value(QStringLiteral("failed")).toString()));
    QVERIFY(report.value(QStringLiteral("bad")).isNull());
    const QJsonObject entries = report.value(QStringLiteral("entries")).toObject();
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QJsonObject entry = entries.value(it.key()).toObject();
        QCOMPARE(entry.value(QStringLiteral("sha256")).toString(), sha256(it.value()));
        // Noise is stored, counted digits deflated.
        const bool noise =
            it.key().section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0).toInt() % 3 == 0;
        // The number in the file name tells the kind: "5/d2/t2/30.kqtc" gives 30, which divides by
        // 3, so that file is noise.
        QCOMPARE(entry.value(QStringLiteral("method")).toInt(), noise ? 0 : int(Z_DEFLATED));
    }
    // 60 + 4 + 28 = 92; the folder "5/" itself has no entry.
    QCOMPARE(entries.size(), files.size() + 4 + 28); // files, the d<n>/ and d<n>/t<m>/ folders
#else
    QSKIP("processor affinity is set the Linux way here");
#endif
}

// The class with Q_OBJECT is defined in this source file, so the code moc makes for it is included
// below, after the definition it needs.
KORVAN_TEST_MAIN(TestZipStaging)
#include "tst_zipstaging.moc"
