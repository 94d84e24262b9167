#include "../data/filefixture.h"
#include "davserver.h"
#include "growingfile.h"
#include "hostileshare.h"
#include "qwebdav.h"
#include "testenvironment.h"
#include "testtimeout.h"

#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

// The streamed upload (a chunked PUT of a file while it is written) against the
// real shares: what it stores, and that it ends every failure the way the
// network layer's PUT of the finished file does.
class WebdavStreamedPutE2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void storedByteForByte_data();
    void storedByteForByte();
    void unfinishedFileIsNotStored_data();
    void unfinishedFileIsNotStored();
    void failsAsThePlainUpload_data();
    void failsAsThePlainUpload();

private:
    QTemporaryDir m_dir;
    DavServers m_servers;
};

namespace {
// The watchdog's bound where a case waits for it (a stalled or unfinished upload), and where it
// must not end a transfer that a loaded machine (a sanitizer build beside other tests) merely
// slows down.
constexpr int kStallTimeoutMs = 1500;
constexpr int kTimeoutMs = 20000;

QByteArray randomBytes(int size, quint32 seed)
{
    QVector<quint32> words((size + 3) / 4);
    QRandomGenerator(seed).fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.constData()), size);
}

bool waitFinished(QNetworkReply *reply)
{
    if (!reply)
        return false;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(korvanTestTimeout(60000), &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    return reply->isFinished();
}

void connectTo(QWebdav &client, bool tls, int port, const QString &pin = QString())
{
    client.setConnectionSettings(tls ? QWebdav::HTTPS : QWebdav::HTTP, QStringLiteral("127.0.0.1"),
                                 QStringLiteral("/remote.php/webdav"), QString::fromLatin1(DavServer::kUser),
                                 QString::fromLatin1(DavServer::kPassword), port, pin);
    client.setTransferTimeoutMs(korvanTestTimeout(kTimeoutMs));
}

// Writes bytes to path in pieces on a thread of its own, each piece final as soon as it is written,
// as the staging writes an archive.
class Writer
{
public:
    // failAt: the writing fails after that many bytes (-1: never).
    Writer(const QString &path, const QByteArray &bytes, GrowingFile &tap, int piece, int failAt = -1)
    {
        QFile::remove(path);
        m_thread = std::thread([path, bytes, &tap, piece, failAt]() {
            QFile file(path);
            bool ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && tap.attach(path);
            for (int at = 0; ok && at < bytes.size(); at += piece) {
                const QByteArray part = bytes.mid(at, piece);
                ok = file.write(part) == part.size() && (failAt < 0 || at + part.size() <= failAt);
                if (ok)
                    tap.advance(at + part.size());
                std::this_thread::yield();
            }
            tap.finish(ok, bytes.size());
        });
    }
    ~Writer() { m_thread.join(); }

private:
    std::thread m_thread;
};
} // namespace

void WebdavStreamedPutE2E::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void WebdavStreamedPutE2E::cleanupTestCase()
{
    m_servers.stop();
}

void WebdavStreamedPutE2E::storedByteForByte_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("piece");
    for (const int kind : {int(DavServer::Apache), int(DavServer::Lighttpd), int(DavServer::ApacheTls)}) {
        const char *name = kind == DavServer::Apache     ? "apache"
                           : kind == DavServer::Lighttpd ? "lighttpd"
                                                         : "tls";
        QTest::addRow("%s, empty", name) << kind << 0 << 1;
        QTest::addRow("%s, small pieces", name) << kind << 300001 << 4093;
        QTest::addRow("%s, 24 MB", name) << kind << (24 << 20) + 17 << (3 << 20) + 1;
    }
}

void WebdavStreamedPutE2E::storedByteForByte()
{
    QFETCH(int, kind);
    QFETCH(int, size);
    QFETCH(int, piece);
    KORVAN_SKIP_WITHOUT_DAV_SERVER(DavServer::Kind(kind));
    QString error;
    DavServer *const shared = m_servers.get(DavServer::Kind(kind), &error);
    QVERIFY2(shared, qPrintable(error));
    const DavServer &server = *shared;
    QWebdav client;
    const bool tls = kind == DavServer::ApacheTls;
    // TLS: only the pinned leaf is accepted.
    connectTo(client, tls, server.port(), tls ? server.certificateSha256() : QString());
    const QByteArray bytes = randomBytes(size, quint32(size));
    GrowingFile tap;
    QNetworkReply *reply = client.putStreamed(QStringLiteral("/grown.zip"), &tap);
    QVERIFY(reply);
    {
        Writer writer(m_dir.filePath(QStringLiteral("grown.zip")), bytes, tap, piece);
        QVERIFY(waitFinished(reply));
    }
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QVERIFY2(status == 201 || status == 204, qPrintable(QString::number(status)));
    QCOMPARE(fileBytes(server.shareFolder() + QStringLiteral("/grown.zip")), bytes);
}

void WebdavStreamedPutE2E::unfinishedFileIsNotStored_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("apache") << int(DavServer::Apache);
    QTest::newRow("lighttpd") << int(DavServer::Lighttpd);
}

// A file whose writing fails half way is not stored as if it were whole, nor in part.
void WebdavStreamedPutE2E::unfinishedFileIsNotStored()
{
    QFETCH(int, kind);
    KORVAN_SKIP_WITHOUT_DAV_SERVER(DavServer::Kind(kind));
    QString error;
    DavServer *const shared = m_servers.get(DavServer::Kind(kind), &error);
    QVERIFY2(shared, qPrintable(error));
    const DavServer &server = *shared;
    QWebdav client;
    connectTo(client, false, server.port());
    client.setTransferTimeoutMs(korvanTestTimeout(kStallTimeoutMs));
    const QByteArray bytes = randomBytes(8 << 20, 3);
    GrowingFile tap;
    QNetworkReply *reply = client.putStreamed(QStringLiteral("/half.zip"), &tap);
    QVERIFY(reply);
    {
        Writer writer(m_dir.filePath(QStringLiteral("half.zip")), bytes, tap, 1 << 20, 4 << 20);
        QVERIFY(waitFinished(reply));
    }
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    QVERIFY(!QFileInfo::exists(server.shareFolder() + QStringLiteral("/half.zip")));
}

void WebdavStreamedPutE2E::failsAsThePlainUpload_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("when");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("refused");
    const int whole = HostileShare::Rule::WholeRequest;
    const int midBody = HostileShare::Rule::MidBody;
    for (const int kind : {int(DavServer::Apache), int(DavServer::Lighttpd)}) {
        const char *name = kind == DavServer::Apache ? "apache" : "lighttpd";
        QTest::addRow("%s: redirect", name)
            << kind << whole << HostileShare::redirect(302, "/elsewhere") << false;
        QTest::addRow("%s: 403", name)
            << kind << whole << HostileShare::answer(403, "Forbidden", "text/plain", "no") << false;
        QTest::addRow("%s: 404", name)
            << kind << whole << HostileShare::answer(404, "Not Found", "text/plain", "") << false;
        QTest::addRow("%s: 500", name)
            << kind << whole << HostileShare::answer(500, "Internal Server Error", "", "") << false;
        QTest::addRow("%s: 507", name)
            << kind << whole << HostileShare::answer(507, "Insufficient Storage", "", "") << false;
        QTest::addRow("%s: 411", name)
            << kind << whole << HostileShare::answer(411, "Length Required", "", "") << true;
        QTest::addRow("%s: stalls mid-body", name) << kind << midBody << QByteArray() << false;
        QTest::addRow("%s: closes mid-body", name) << kind << midBody << QByteArray("close") << true;
    }
    QTest::addRow("tls: other pin") << int(DavServer::ApacheTls) << whole << QByteArray() << false;
}

// The same answer to the streamed and to the plain PUT ends both alike; refused tells whether the
// streamed one hands over to the plain one.
void WebdavStreamedPutE2E::failsAsThePlainUpload()
{
    QFETCH(int, kind);
    QFETCH(int, when);
    QFETCH(QByteArray, answer);
    QFETCH(bool, refused);
    KORVAN_SKIP_WITHOUT_DAV_SERVER(DavServer::Kind(kind));
    QString error;
    DavServer *const shared = m_servers.get(DavServer::Kind(kind), &error);
    QVERIFY2(shared, qPrintable(error));
    const DavServer &server = *shared;
    const bool tls = kind == DavServer::ApacheTls;
    HostileShare front(server.port());
    QVERIFY(front.start());
    if (!tls) {
        HostileShare::Rule rule;
        rule.method = QStringLiteral("PUT");
        rule.path = QRegularExpression(QStringLiteral("\\.zip$"));
        rule.answer = answer;
        rule.when = HostileShare::Rule::When(when);
        rule.bodyBytes = 1 << 20;
        front.addRule(rule);
    }
    // A cut or a stall comes after a part larger than the kernel's buffers, in the middle of the
    // body; an answer to the whole request needs no more than a few pieces.
    const QByteArray bytes = randomBytes(when == HostileShare::Rule::MidBody ? 16 << 20 : 1 << 20, 7);
    const QString path = m_dir.filePath(QStringLiteral("whole.zip"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }

    struct Outcome
    {
        QNetworkReply::NetworkError error;
        QString text;
        int status;
        int certificateRefusals;
    };
    enum Way
    {
        Plain,
        Streamed,
        WithLength
    };
    auto upload = [&](Way way, bool *refusedStreaming) -> Outcome {
        QWebdav client;
        // TLS: a pin that is not the share's.
        connectTo(client, tls, tls ? server.port() : front.serverPort(),
                  tls ? QString(64, QLatin1Char('a')) : QString());
        if (when == HostileShare::Rule::MidBody && answer.isEmpty())
            client.setTransferTimeoutMs(korvanTestTimeout(kStallTimeoutMs));
        QSignalSpy refusals(&client, &QWebdav::checkSslCertifcate);
        QFile file(path);
        GrowingFile tap;
        if (!file.open(QIODevice::ReadOnly) || !tap.attach(path))
            return {QNetworkReply::UnknownNetworkError, QStringLiteral("no file"), -1, 0};
        tap.finish(true, bytes.size());
        QNetworkReply *reply = way == Streamed ? client.putStreamed(QStringLiteral("/a.zip"), &tap)
                               : way == Plain  ? client.put(QStringLiteral("/a.zip"), &file)
                                               : client.putFile(QStringLiteral("/a.zip"), path);
        if (!waitFinished(reply))
            return {QNetworkReply::UnknownNetworkError, QStringLiteral("not finished"), -1, 0};
        *refusedStreaming = QWebdav::streamingRefused(reply);
        return {reply->error(), reply->errorString(),
                reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), refusals.count()};
    };
    bool refusedPlain = true;
    bool refusedStreamed = false;
    bool refusedWithLength = true;
    const Outcome plain = upload(Plain, &refusedPlain);
    const Outcome streamed = upload(Streamed, &refusedStreamed);
    // What a share that refuses streaming is sent instead ends as the plain upload in every case.
    const Outcome withLength = upload(WithLength, &refusedWithLength);
    QVERIFY(!refusedPlain);
    QVERIFY(!refusedWithLength);
    QVERIFY2(refusedStreamed == refused,
             qPrintable(streamed.text + QStringLiteral(" / plain: ") + plain.text));
    if (!refused) {
        QCOMPARE(streamed.error, plain.error);
        QCOMPARE(streamed.text, plain.text);
        QCOMPARE(streamed.status, plain.status);
        QCOMPARE(streamed.certificateRefusals, plain.certificateRefusals);
    }
    // A cut connection fails both, but the network layer sends once more itself and names it otherwise.
    const bool cut = when == HostileShare::Rule::MidBody && !answer.isEmpty();
    if (!cut) {
        QCOMPARE(withLength.error, plain.error);
        QCOMPARE(withLength.text, plain.text);
    }
    QCOMPARE(withLength.status, plain.status);
    QCOMPARE(withLength.certificateRefusals, plain.certificateRefusals);
    // Nothing of it was stored.
    QVERIFY(!QFileInfo::exists(server.shareFolder() + QStringLiteral("/a.zip")));
    QVERIFY(streamed.error != QNetworkReply::NoError || (streamed.status >= 300 && streamed.status < 400));
    QVERIFY(withLength.error != QNetworkReply::NoError ||
            (withLength.status >= 300 && withLength.status < 400));
}

KORVAN_TEST_MAIN(WebdavStreamedPutE2E)
#include "e2e_webdavstreamedput.moc"
