// File downloads from a loopback HTTP server: replacement only by a complete
// body, error statuses, the time and size bounds and the SHA-256 sidecar.

#include "filedownloader.h"
#include "httpfixture.h"
#include "testenvironment.h"
#include "timescale.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Published SHA-256 of "abc" (FIPS 180-2, appendix B.1).
const QByteArray AbcSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestFileDownloader : public QObject
{
    Q_OBJECT

    static QString seeded(const QTemporaryDir &dir, const QString &name)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write("old content");
        return path;
    }

private slots:
    // Only the cases that wait for a bound scale the product's time to 1 %: on a loaded machine a
    // scaled bound can also end a download that was meant to fail (or pass) for another reason.
    void cleanup() { TimeScale::setFactor(1.0); }

    void replacesTargetWithBody()
    {
        HttpFixture server;
        server.serve(QStringLiteral("/a.bin"), QByteArray(200000, 'a'));
        QTemporaryDir dir;
        const QString target = seeded(dir, QStringLiteral("a.bin"));
        FileDownloader downloader;
        QSignalSpy finished(&downloader, &FileDownloader::finished);
        QVERIFY(downloader.downloadTo(QUrl(server.base() + "/a.bin"), QUrl::fromLocalFile(target)));
        QCOMPARE(finished.count(), 1); // before download returned
        QCOMPARE(contents(target), QByteArray(200000, 'a'));
        server.serve(QStringLiteral("/a.bin"), QByteArray("second"));
        QVERIFY(downloader.download());
        QCOMPARE(contents(target), QByteArray("second"));
        QCOMPARE(finished.count(), 2);
    }

    // Every failure returns false, emits no finished and leaves the target as it was.
    void failureLeavesTargetUntouched_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<bool>("verify");
        QTest::addColumn<bool>("errorSignal");
        QTest::newRow("404") << "/missing.bin" << qint64(1000) << false << true;
        QTest::newRow("500") << "/broken.bin" << qint64(1000) << false << true;
        QTest::newRow("stalled transfer") << "/stall.bin" << qint64(1000) << false << true;
        QTest::newRow("larger than the cap") << "/big.bin" << qint64(1000) << false << true;
        QTest::newRow("sidecar missing") << "/nosidecar.bin" << qint64(1000) << true << true;
        QTest::newRow("sidecar not a digest") << "/badsidecar.bin" << qint64(1000) << true << false;
        QTest::newRow("SHA-256 mismatch") << "/tampered.bin" << qint64(1000) << true << false;
    }
    void failureLeavesTargetUntouched()
    {
        QFETCH(QString, path);
        QFETCH(qint64, maxBytes);
        QFETCH(bool, verify);
        QFETCH(bool, errorSignal);
        HttpFixture server;
        server.serve(QStringLiteral("/broken.bin"), "oops", 500);
        server.stall(QStringLiteral("/stall.bin"));
        server.serve(QStringLiteral("/big.bin"), QByteArray(1001, 'b'));
        server.serve(QStringLiteral("/nosidecar.bin"), "abc");
        server.serve(QStringLiteral("/badsidecar.bin"), "abc");
        server.serve(QStringLiteral("/badsidecar.bin.sha256"), "not a digest  badsidecar.bin\n");
        server.serve(QStringLiteral("/tampered.bin"), "abd");
        server.serve(QStringLiteral("/tampered.bin.sha256"), AbcSha256 + "  tampered.bin\n");
        QTemporaryDir dir;
        const QString target = seeded(dir, QStringLiteral("t.bin"));
        if (path == QLatin1String("/stall.bin"))
            TimeScale::setFactor(0.01);

        FileDownloader downloader(QUrl(server.base() + path), QUrl::fromLocalFile(target));
        downloader.setLimits(maxBytes, 5000);
        QSignalSpy finished(&downloader, &FileDownloader::finished);
        QSignalSpy errors(&downloader, &FileDownloader::error);
        QVERIFY(!(verify ? downloader.downloadVerified() : downloader.download()));
        QCOMPARE(finished.count(), 0);
        QCOMPARE(!errors.isEmpty(), errorSignal);
        QVERIFY(!downloader.errorString().isEmpty());
        QCOMPARE(contents(target), QByteArray("old content"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("t.bin")});
    }

    // A transfer that goes quiet ends at the stall bound, well inside the whole transfer's bound,
    // and says so.
    void stalledTransferEndsAtTheStallBound()
    {
        HttpFixture server;
        server.stall(QStringLiteral("/stall.bin"));
        QTemporaryDir dir;
        const QString target = seeded(dir, QStringLiteral("t.bin"));
        TimeScale::setFactor(0.01);
        FileDownloader downloader(QUrl(server.base() + "/stall.bin"), QUrl::fromLocalFile(target));
        downloader.setLimits(1000, 60 * 60 * 1000, 20 * 1000); // scaled: 36 s whole, 0.2 s quiet
        QVERIFY(!downloader.download());
        QCOMPARE(downloader.errorString(),
                 QStringLiteral("the server sent nothing for 20 s, after 0 of 100 bytes"));
        QCOMPARE(contents(target), QByteArray("old content"));
    }

    void verifiedDownloadKeepsMatchingFile_data()
    {
        QTest::addColumn<QByteArray>("sidecar");
        QTest::newRow("sha256sum form") << AbcSha256 + "  abc.bin\n";
        QTest::newRow("digest only, upper case") << AbcSha256.toUpper();
    }
    void verifiedDownloadKeepsMatchingFile()
    {
        QFETCH(QByteArray, sidecar);
        HttpFixture server;
        server.serve(QStringLiteral("/dir/abc.bin"), "abc");
        server.serve(QStringLiteral("/dir/abc.bin.sha256"), sidecar);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("sub/abc.bin"));
        FileDownloader downloader;
        QVERIFY(
            downloader.downloadVerifiedTo(QUrl(server.base() + "/dir/abc.bin"), QUrl::fromLocalFile(target)));
        QCOMPARE(contents(target), QByteArray("abc"));
    }

    // start() returns before anything is known and the end comes as a signal: finished() for a
    // verified file, failed() with the reason otherwise (even for a download that cannot begin); a
    // second start while one runs is refused and leaves the running one alone.
    void startsInTheBackground()
    {
        HttpFixture server;
        server.serve(QStringLiteral("/abc.bin"), QByteArray("abc"));
        server.serve(QStringLiteral("/abc.bin.sha256"), AbcSha256 + "  abc.bin\n");
        QTemporaryDir dir;
        const QString target = seeded(dir, QStringLiteral("abc.bin"));
        FileDownloader downloader;
        QSignalSpy finished(&downloader, &FileDownloader::finished);
        QSignalSpy failed(&downloader, &FileDownloader::failed);
        QVERIFY(downloader.start(QUrl(server.base() + "/abc.bin"), QUrl::fromLocalFile(target), true));
        QVERIFY(downloader.isRunning());
        QVERIFY(!downloader.start(QUrl(server.base() + "/other.bin"), QUrl::fromLocalFile(target), false));
        QCOMPARE(contents(target), QByteArray("old content"));
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(failed.count(), 0);
        QVERIFY(!downloader.isRunning());
        QCOMPARE(contents(target), QByteArray("abc"));
        QCOMPARE(server.requests(QStringLiteral("/other.bin")), 0);

        QVERIFY(downloader.start(QUrl(server.base() + "/missing.bin"), QUrl::fromLocalFile(target), false));
        QTRY_COMPARE(failed.count(), 1);
        QVERIFY(!failed.last().at(0).toString().isEmpty());
        QCOMPARE(contents(target), QByteArray("abc"));

        QVERIFY(downloader.start(QUrl(), QUrl::fromLocalFile(target), false));
        QCOMPARE(failed.count(), 1);
        QTRY_COMPARE(failed.count(), 2);
        QCOMPARE(failed.last().at(0).toString(), QStringLiteral("no source or target"));
        QCOMPARE(finished.count(), 1);
    }
};

KORVAN_TEST_MAIN(TestFileDownloader)
#include "e2e_filedownloader.moc"
