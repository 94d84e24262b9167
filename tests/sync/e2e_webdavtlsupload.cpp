#include "../data/filefixture.h"
#include "davserver.h"
#include "growingfile.h"
#include "qwebdav.h"
#include "slowrelay.h"
#include "streamedput.h"
#include "testenvironment.h"
#include "testtimeout.h"

#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The streamed upload over TLS to a share that reads slowly or not at all:
// what waits in memory stays bounded, progress counts only bytes that left,
// and an upload that moves is not taken for a stalled one.
class WebdavTlsUploadE2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void slowShare_data();
    void slowShare();

private:
    QTemporaryDir m_dir;
    DavServers m_servers;
};

namespace {
// What the upload itself may hold beyond what the kernel holds: its high-water
// mark of 4 MiB, one more piece of 1 MiB, and room for TLS records and chunk framing.
constexpr qint64 kHeldByTheUpload = (5 << 20) + (256 << 10);

QByteArray randomBytes(int size, quint32 seed)
{
    QVector<quint32> words((size + 3) / 4);
    QRandomGenerator(seed).fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.constData()), size);
}
} // namespace

void WebdavTlsUploadE2E::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void WebdavTlsUploadE2E::cleanupTestCase()
{
    m_servers.stop();
}

void WebdavTlsUploadE2E::slowShare_data()
{
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("finishes");
    // The finished file with its length, as a share that refuses streaming gets it.
    QTest::addColumn<bool>("withLength");
    for (const bool withLength : {false, true}) {
        const char *way = withLength ? "with length" : "streamed";
        // Three seconds of sending, twice the time-out for a transfer that moves nothing.
        QTest::addRow("%s, reads 4 MiB/s", way)
            << qint64(4 << 20) << (12 << 20) << 1500 << true << withLength;
        QTest::addRow("%s, reads nothing", way) << qint64(0) << (64 << 20) << 1500 << false << withLength;
    }
}

void WebdavTlsUploadE2E::slowShare()
{
    QFETCH(qint64, rate);
    QFETCH(int, size);
    QFETCH(int, timeoutMs);
    QFETCH(bool, finishes);
    QFETCH(bool, withLength);
    KORVAN_SKIP_WITHOUT_DAV_SERVER(DavServer::ApacheTls);
    QString error;
    DavServer *const shared = m_servers.get(DavServer::ApacheTls, &error);
    QVERIFY2(shared, qPrintable(error));
    const DavServer &server = *shared;
    SlowRelay relay(server.port(), rate);
    QVERIFY(relay.start());

    QWebdav client;
    // Only the share's own certificate is accepted.
    client.setConnectionSettings(QWebdav::HTTPS, QStringLiteral("127.0.0.1"),
                                 QStringLiteral("/remote.php/webdav"), QString::fromLatin1(DavServer::kUser),
                                 QString::fromLatin1(DavServer::kPassword), relay.serverPort(),
                                 server.certificateSha256());
    client.setTransferTimeoutMs(korvanTestTimeout(timeoutMs));
    const QByteArray bytes = randomBytes(size, quint32(size));
    const QString path = m_dir.filePath(QStringLiteral("slow.zip"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    GrowingFile tap;
    QVERIFY(tap.attach(path));
    tap.finish(true, size);

    auto *reply =
        qobject_cast<StreamedPut *>(withLength ? client.putFile(QStringLiteral("/slow.zip"), path)
                                               : client.putStreamed(QStringLiteral("/slow.zip"), &tap));
    QVERIFY(reply);
    // Progress beyond what reached the share and what can be on the way to it; body bytes taken
    // from the file beyond that.
    qint64 progress = 0;
    qint64 progressAhead = 0;
    qint64 heldAhead = 0;
    const qint64 inFlight = relay.inFlightBound();
    auto sample = [&]() { heldAhead = qMax(heldAhead, reply->bytesSent() - relay.received() - inFlight); };
    connect(reply, &QNetworkReply::uploadProgress, this, [&](qint64 sent) {
        progress = qMax(progress, sent);
        progressAhead = qMax(progressAhead, sent - relay.received() - inFlight);
        sample();
    });
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, sample);
    sampler.start(10);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(korvanTestTimeout(120000), &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    sampler.stop();
    QVERIFY(reply->isFinished());

    const QString seen = QStringLiteral("%1 (%2), progress %3, relay read %4")
                             .arg(reply->errorString())
                             .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())
                             .arg(progress)
                             .arg(relay.received());
    if (finishes) {
        QVERIFY2(reply->error() == QNetworkReply::NoError, qPrintable(seen));
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QVERIFY2(status == 201 || status == 204, qPrintable(seen));
        QCOMPARE(progress, qint64(size));
        QCOMPARE(fileBytes(server.shareFolder() + QStringLiteral("/slow.zip")), bytes);
    } else {
        QVERIFY2(reply->error() == QNetworkReply::OperationCanceledError, qPrintable(seen));
        QVERIFY(!QFileInfo::exists(server.shareFolder() + QStringLiteral("/slow.zip")));
    }
    QVERIFY2(progressAhead <= 0,
             qPrintable(QStringLiteral("progress ahead by %1; ").arg(progressAhead) + seen));
    QVERIFY2(heldAhead <= kHeldByTheUpload,
             qPrintable(QStringLiteral("held %1 beyond the kernel's buffers; ").arg(heldAhead) + seen));
}

KORVAN_TEST_MAIN(WebdavTlsUploadE2E)
#include "e2e_webdavtlsupload.moc"
