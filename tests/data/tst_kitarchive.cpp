// Archives from other machines: unpacked entry by entry into a staging folder
// and moved into place only when every entry is acceptable.
#include "archiveextractor.h"
#include "filefixture.h"
#include "testenvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Accepts 1 to 16 lower-case hexadecimal digits and the kit extension, enough for a 64-bit id. The
// pattern is anchored and has no slash, so "a1.kqk" passes and "sub/a1.kqk" doesn't.
bool kitName(const QString &name)
{
    return QRegularExpression(QStringLiteral("^[0-9a-f]{1,16}\\.kqk$")).match(name).hasMatch();
}

// An archive of count empty folders "f<n>/", written by Python's zipfile.
bool writeManyFolders(const QString &path, int count)
{
    QProcess python;
    // Path and count are passed as arguments, so the path needs no quoting inside the script. The
    // slash at the end of each name is what makes the entry a folder.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile\n"
                                 "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                 "    for i in range(int(sys.argv[2])): z.writestr('f%d/' % i, '')\n"),
                  path, QString::number(count)});
    // A missing interpreter, a run of more than 60 seconds, a crash and a Python error all give
    // false.
    return python.waitForFinished(60000) && python.exitStatus() == QProcess::NormalExit &&
           python.exitCode() == 0;
}

} // namespace

// Needed so that a list of entries can be a column of a test table. It has to stand at global
// scope, before the first use.
Q_DECLARE_METATYPE(ZipEntry)

class TestKitArchive : public QObject
{
    Q_OBJECT
private:
    // One temporary folder serves the whole class. init empties it before each test, and it is
    // deleted together with the object.
    QTemporaryDir m_dir;
    // The target lies one level below "outer", so an entry that climbs out of it lands where the
    // tests look for strays.
    QString target() const { return m_dir.path() + QStringLiteral("/outer/target"); }
    QString staging() const { return m_dir.path() + QStringLiteral("/staging"); }
    QString archive() const { return m_dir.path() + QStringLiteral("/in.zip"); }

private slots:
    void init()
    {
        // This removes the temporary folder itself as well, and the next call makes it again on
        // the way to the target.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(target());
        // Something already in place that a refused archive must leave alone.
        QFile keep(target() + QStringLiteral("/1.kqk"));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write("old");
    }

    void acceptedArchive()
    {
        // One name needs its leading "./" dropped, and one replaces a file that is already in the
        // target.
        QVERIFY(writeZip(archive(), {{"a1.kqk", "first"}, {"./b2.kqk", "second"}, {"1.kqk", "new"}}));
        const auto result = ArchiveExtractor::extract(archive(), target(), staging(), 1024, kitName);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(filesBelow(target()), (QStringList{"1.kqk", "a1.kqk", "b2.kqk"}));
        QFile replaced(target() + QStringLiteral("/1.kqk"));
        QVERIFY(replaced.open(QIODevice::ReadOnly));
        QCOMPARE(replaced.readAll(), QByteArray("new"));
        // After success the files have been moved out, so nothing may be left in staging.
        QCOMPARE(filesBelow(staging()), QStringList());
    }

    void refusedArchives_data()
    {
        QTest::addColumn<QList<ZipEntry>>("entries");
        QTest::addColumn<qint64>("cap");
        // The first entry is acceptable. It must not reach the target either once the second is
        // refused.
        QTest::newRow("parent folder")
            << QList<ZipEntry>{{"a1.kqk", "x"}, {"../escape.kqk", "x"}} << qint64(1024);
        // Starts with a harmless folder, goes back up twice and so ends one level above the
        // target.
        QTest::newRow("parent folder inside")
            << QList<ZipEntry>{{"sub/../../escape.kqk", "x"}} << qint64(1024);
        QTest::newRow("absolute path") << QList<ZipEntry>{{"/tmp/abs.kqk", "x"}} << qint64(1024);
        QTest::newRow("drive letter") << QList<ZipEntry>{{"C:/abs.kqk", "x"}} << qint64(1024);
        // A backslash counts as a separator on each platform, so this is a parent folder and not
        // an odd file name.
        QTest::newRow("backslash parent") << QList<ZipEntry>{{"..\\escape.kqk", "x"}} << qint64(1024);
        QTest::newRow("foreign file name")
            << QList<ZipEntry>{{"a1.kqk", "x"}, {"notes.txt", "x"}} << qint64(1024);
        // The file name alone would pass the filter. The row is refused because the filter judges
        // the name together with its folder.
        QTest::newRow("kit in a subfolder") << QList<ZipEntry>{{"sub/a1.kqk", "x"}} << qint64(1024);
        // With the last field set, the entry is a link and its content is the path it points to.
        ZipEntry link{"c3.kqk", "/etc/passwd", true};
        QTest::newRow("symbolic link") << QList<ZipEntry>{link} << qint64(1024);
        // Each file fits by itself, but 600 + 600 = 1200 is over 1000: the cap applies to the sum.
        QTest::newRow("over the size cap")
            << QList<ZipEntry>{{"a1.kqk", QByteArray(600, 'a')}, {"b2.kqk", QByteArray(600, 'b')}}
            << qint64(1000);
        QTest::newRow("duplicate entries")
            << QList<ZipEntry>{{"a1.kqk", "x"}, {"a1.kqk", "y"}} << qint64(1024);
    }
    void refusedArchives()
    {
        QFETCH(QList<ZipEntry>, entries);
        QFETCH(qint64, cap);
        QVERIFY(writeZip(archive(), entries));
        const auto result = ArchiveExtractor::extract(archive(), target(), staging(), cap, kitName);
        QVERIFY(!result.ok);
        QVERIFY(!result.error.isEmpty());
        QVERIFY(result.files.isEmpty());
        // Nothing written: the target as before, nothing beside it, no staging left over.
        QCOMPARE(filesBelow(m_dir.path() + QStringLiteral("/outer")), QStringList{"target/1.kqk"});
        QCOMPARE(filesBelow(staging()), QStringList());
        // An absolute name would end up outside the temporary folder, where the listings above
        // don't look.
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/abs.kqk")));
    }

    void unreadableArchive()
    {
        QFile bad(archive());
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("this is not a zip archive");
        // Closing flushes the text to disk before the extractor opens the same path.
        bad.close();
        QVERIFY(!ArchiveExtractor::extract(archive(), target(), staging(), 1024, kitName).ok);
        QVERIFY(!ArchiveExtractor::extract(m_dir.path() + "/missing.zip", target(), staging(), 1024).ok);
        QCOMPARE(filesBelow(target()), QStringList{"1.kqk"});
    }

    void validatorDecides()
    {
        QVERIFY(writeZip(archive(), {{"a1.kqk", "good"}, {"b2.kqk", "bad"}}));
        QStringList seen;
        // The validator is called after unpacking but before the move, with the folder that holds
        // the files and their names. Returning false refuses the whole archive.
        auto validator = [&seen](const QString &folder, const QStringList &files) {
            // Stored before the loop, which stops at the first bad file, so the list is complete
            // in either case.
            seen = files;
            for (const QString &name : files) {
                QFile file(QDir(folder).filePath(name));
                if (!file.open(QIODevice::ReadOnly) || file.readAll() != "good")
                    return false;
            }
            return true;
        };
        QVERIFY(!ArchiveExtractor::extract(archive(), target(), staging(), 1024, kitName, validator).ok);
        QCOMPARE(seen, (QStringList{"a1.kqk", "b2.kqk"}));
        QCOMPARE(filesBelow(target()), QStringList{"1.kqk"});
    }

    // Folders with files and empty ones (nested too, or already there) all land in the target.
    void foldersWithoutFilter()
    {
        QVERIFY(QDir().mkpath(target() + QStringLiteral("/had/old")));
        // Without a name filter other extensions and subfolders are accepted. The entries mix new
        // folders, nested empty ones and two that the target already has.
        QVERIFY(writeZip(archive(), {{"m1/", ""},
                                     {"m1/t/x.kqtc", "chunk"},
                                     {"m1/empty/", ""},
                                     {"m1.kqm", "rec"},
                                     {"n/", ""},
                                     {"n/o/", ""},
                                     {"n/o/p/", ""},
                                     {"had/", ""},
                                     {"had/old/", ""},
                                     {"had/new/", ""}}));
        const auto result = ArchiveExtractor::extract(archive(), target(), staging(), 1024);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(filesBelow(target()), (QStringList{"1.kqk", "m1.kqm", "m1/t/x.kqtc"}));
        // filesBelow lists files and no folders, so the empty folders need a check of their own.
        for (const char *folder : {"m1/empty", "n/o/p", "had/old", "had/new"})
            QVERIFY2(QFileInfo(target() + QLatin1Char('/') + QLatin1String(folder)).isDir(), folder);
        QCOMPARE(filesBelow(staging()), QStringList());
        // Looks for folders too, which the file listing above would miss.
        QCOMPARE(QDir(staging()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // Many entries or overlong names: refused with a reason that says which, and nothing written.
    void refusedWithReason_data()
    {
        QTest::addColumn<QList<ZipEntry>>("entries");
        QTest::addColumn<int>("maxEntries");
        QTest::addColumn<qint64>("timeLimitMs");
        QTest::addColumn<QString>("reason");
        const qint64 noLimit = ArchiveExtractor::DefaultTimeLimit;
        // Written by Python's zipfile: QuaZip takes a minute for so many entries.
        QTest::newRow("30000 folders, default cap")
            << QList<ZipEntry>{{"python:30000", ""}} << int(ArchiveExtractor::DefaultMaxEntries) << noLimit
            << "entries";
        // As many folders as the count allows, each one a file-system call or more: no machine
        // makes them in a millisecond.
        QTest::newRow("20000 folders in 1 ms")
            << QList<ZipEntry>{{"python:20000", ""}} << int(ArchiveExtractor::DefaultMaxEntries) << qint64(1)
            << "longer than the 0.001 s allowed";
        // Four entries against a cap of 3. The folder "a/" counts like a file.
        QTest::newRow("one entry over a cap of 3")
            << QList<ZipEntry>{{"a/", ""}, {"a/b", "x"}, {"c", "x"}, {"d", "x"}} << 3 << noLimit << "entries";
        // 257 characters in segments a file system takes: only the whole name is too long.
        const QString longName = QString(128, 'a') + '/' + QString(128, 'b');
        QTest::newRow("name of 257 characters")
            << QList<ZipEntry>{{"a", "x"}, {longName, "x"}} << 100 << noLimit << "longer than 256 characters";
    }
    void refusedWithReason()
    {
        QFETCH(QList<ZipEntry>, entries);
        QFETCH(int, maxEntries);
        QFETCH(qint64, timeLimitMs);
        QFETCH(QString, reason);
        if (entries.first().name.startsWith(QLatin1String("python:")))
            QVERIFY(writeManyFolders(archive(), entries.first().name.mid(7).toInt()));
        else
            QVERIFY(writeZip(archive(), entries));
        // The size cap is 1048576 bytes, far more than the entries hold, and there is no filter or
        // validator. That leaves the entry count, the time and the name length as reasons to
        // refuse.
        const auto result = ArchiveExtractor::extract(archive(), target(), staging(), 1 << 20, {}, {},
                                                      maxEntries, timeLimitMs);
        if (entries.first().name.startsWith(QLatin1String("python:")))
            QVERIFY(QFileInfo(archive()).size() < 3 * 1024 * 1024); // as small as the one reported
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(reason), qPrintable(result.error));
        QCOMPARE(filesBelow(m_dir.path() + QStringLiteral("/outer")), QStringList{"target/1.kqk"});
        // The archives of folders would leave no files behind, so folders in the target have to be
        // looked for directly.
        QCOMPARE(QDir(target()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(filesBelow(staging()), QStringList());
    }

    // Up to the caps everything is unpacked: as many entries as allowed, a name of 256 characters.
    void acceptedAtTheCaps()
    {
        // 127 + 1 + 128 = 256 characters, the longest name accepted.
        const QString longName = QString(127, 'a') + '/' + QString(128, 'b');
        QVERIFY(writeZip(archive(), {{"a/", ""}, {"a/b", "x"}, {longName, "long"}}));
        // The archive has three entries, folder included, and the cap is 3: reaching the limit is
        // still allowed.
        const auto result = ArchiveExtractor::extract(archive(), target(), staging(), 1 << 20, {}, {}, 3);
        QVERIFY2(result.ok, qPrintable(result.error));
        // The slash sorts before the letter a, so "a/b" comes ahead of the long name.
        QCOMPARE(filesBelow(target()), (QStringList{"1.kqk", "a/b", longName}));
    }

    void cleanEntryNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("plain") << "a/b.txt"
                               << "a/b.txt";
        QTest::newRow("dot segments") << "./a//b.txt"
                                      << "a/b.txt";
        // The trailing slash survives, because it is what tells a folder from a file.
        QTest::newRow("folder") << "a/b/"
                                << "a/b/";
        QTest::newRow("backslashes") << "a\\b.txt"
                                     << "a/b.txt";
        // An empty result means the name is refused. A parent segment is enough for that, even
        // though "a/../b" would stay inside the folder.
        QTest::newRow("parent") << "a/../b"
                                << "";
        QTest::newRow("absolute") << "/a"
                                  << "";
        // A drive letter is refused without a slash after it as well.
        QTest::newRow("drive") << "d:x"
                               << "";
        QTest::newRow("empty") << ""
                               << "";
        // Dropping the dot segments leaves nothing to name, so the outcome is the same as for an
        // empty name.
        QTest::newRow("only dots") << "./."
                                   << "";
    }
    void cleanEntryNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, cleaned);
        QCOMPARE(ArchiveExtractor::cleanEntryName(name), cleaned);
    }
};

KORVAN_TEST_MAIN(TestKitArchive)
#include "tst_kitarchive.moc"
