// Archives from other machines: unpacked entry by entry into a staging folder
// and moved into place only when every entry is acceptable.
#include "archiveextractor.h"
#include "filefixture.h"
#include "testenvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool kitName(const QString &name)
{
    return QRegularExpression(QStringLiteral("^[0-9a-f]{1,16}\\.kqk$")).match(name).hasMatch();
}

} // namespace

Q_DECLARE_METATYPE(ZipEntry)

class TestKitArchive : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString target() const { return m_dir.path() + QStringLiteral("/outer/target"); }
    QString staging() const { return m_dir.path() + QStringLiteral("/staging"); }
    QString archive() const { return m_dir.path() + QStringLiteral("/in.zip"); }

private slots:
    void init()
    {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(target());
        // Something already in place that a refused archive must leave alone.
        QFile keep(target() + QStringLiteral("/1.kqk"));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write("old");
    }

    void acceptedArchive()
    {
        QVERIFY(writeZip(archive(), {{"a1.kqk", "first"}, {"./b2.kqk", "second"}, {"1.kqk", "new"}}));
        const auto result = ArchiveExtractor::extract(archive(), target(), staging(), 1024, kitName);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(filesBelow(target()), (QStringList{"1.kqk", "a1.kqk", "b2.kqk"}));
        QFile replaced(target() + QStringLiteral("/1.kqk"));
        QVERIFY(replaced.open(QIODevice::ReadOnly));
        QCOMPARE(replaced.readAll(), QByteArray("new"));
        QCOMPARE(filesBelow(staging()), QStringList());
    }

    void refusedArchives_data()
    {
        QTest::addColumn<QList<ZipEntry>>("entries");
        QTest::addColumn<qint64>("cap");
        QTest::newRow("parent folder")
            << QList<ZipEntry>{{"a1.kqk", "x"}, {"../escape.kqk", "x"}} << qint64(1024);
        QTest::newRow("parent folder inside")
            << QList<ZipEntry>{{"sub/../../escape.kqk", "x"}} << qint64(1024);
        QTest::newRow("absolute path") << QList<ZipEntry>{{"/tmp/abs.kqk", "x"}} << qint64(1024);
        QTest::newRow("drive letter") << QList<ZipEntry>{{"C:/abs.kqk", "x"}} << qint64(1024);
        QTest::newRow("backslash parent") << QList<ZipEntry>{{"..\\escape.kqk", "x"}} << qint64(1024);
        QTest::newRow("foreign file name")
            << QList<ZipEntry>{{"a1.kqk", "x"}, {"notes.txt", "x"}} << qint64(1024);
        QTest::newRow("kit in a subfolder") << QList<ZipEntry>{{"sub/a1.kqk", "x"}} << qint64(1024);
        ZipEntry link{"c3.kqk", "/etc/passwd", true};
        QTest::newRow("symbolic link") << QList<ZipEntry>{link} << qint64(1024);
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
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/abs.kqk")));
    }

    void unreadableArchive()
    {
        QFile bad(archive());
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("this is not a zip archive");
        bad.close();
        QVERIFY(!ArchiveExtractor::extract(archive(), target(), staging(), 1024, kitName).ok);
        QVERIFY(!ArchiveExtractor::extract(m_dir.path() + "/missing.zip", target(), staging(), 1024).ok);
        QCOMPARE(filesBelow(target()), QStringList{"1.kqk"});
    }

    void validatorDecides()
    {
        QVERIFY(writeZip(archive(), {{"a1.kqk", "good"}, {"b2.kqk", "bad"}}));
        QStringList seen;
        auto validator = [&seen](const QString &folder, const QStringList &files) {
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

    void foldersWithoutFilter()
    {
        QVERIFY(writeZip(archive(), {{"m1/", ""}, {"m1/t/x.kqtc", "chunk"}, {"m1.kqm", "rec"}}));
        const auto result = ArchiveExtractor::extract(archive(), target(), staging(), 1024);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(filesBelow(target()), (QStringList{"1.kqk", "m1.kqm", "m1/t/x.kqtc"}));
    }

    void cleanEntryNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("plain") << "a/b.txt"
                               << "a/b.txt";
        QTest::newRow("dot segments") << "./a//b.txt"
                                      << "a/b.txt";
        QTest::newRow("folder") << "a/b/"
                                << "a/b/";
        QTest::newRow("backslashes") << "a\\b.txt"
                                     << "a/b.txt";
        QTest::newRow("parent") << "a/../b"
                                << "";
        QTest::newRow("absolute") << "/a"
                                  << "";
        QTest::newRow("drive") << "d:x"
                               << "";
        QTest::newRow("empty") << ""
                               << "";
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
