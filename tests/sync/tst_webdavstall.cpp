#include "growingfile.h"
#include "qwebdav.h"
#include "testenvironment.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVector>

// A share that stops moving bytes ends the request after the client's transfer
// time-out, whichever way it stalls; one that answers slowly but steadily does
// not.
class WebdavStallTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void stalledShareEndsTheRequest_data();
    void stalledShareEndsTheRequest();

private:
    QTemporaryDir m_dir;
};

namespace {
// The client's time-out for the shares that stall, instead of its 60 s.
constexpr int kTimeoutMs = 600;
// The time-out for the shares that answer slowly but steadily: the answer
// comes a byte per quarter of it, so a machine busy enough to hold the test
// up for more than a second still sees every byte in time. Five bytes take
// longer than the time-out.
constexpr int kTrickleTimeoutMs = 2500;
constexpr int kTrickleBytes = 5;

// One-connection HTTP/1.1 stand-in whose way of answering is set per test.
class StandInShare : public QTcpServer
{
public:
    enum Behaviour
    {
        NeverReads,      // takes the connection and reads nothing
        NeverAnswers,    // reads the request with its body, answers nothing
        HeaderThenQuiet, // answers a header and a little of the body, then nothing
        Trickles         // answers at once, the body one byte per tenth of the time-out
    };

    explicit StandInShare(Behaviour behaviour) : m_behaviour(behaviour)
    {
        connect(this, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *socket = nextPendingConnection()) {
                if (m_behaviour == NeverReads) {
                    // Take little, so the client's writes stall once the kernel's buffers are full.
                    socket->setReadBufferSize(4096);
                    continue;
                }
                connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { serve(socket); });
            }
        });
    }
    // The whole request, body included, has arrived.
    bool complete = false;

private:
    void serve(QTcpSocket *socket)
    {
        m_pending += socket->readAll();
        const int end = m_pending.indexOf("\r\n\r\n");
        if (end < 0 || complete)
            return;
        qint64 length = 0;
        bool chunked = false;
        for (const QByteArray &line : m_pending.left(end).toLower().split('\n')) {
            if (line.startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
            if (line.startsWith("transfer-encoding:") && line.contains("chunked"))
                chunked = true;
        }
        // A streamed body ends with its empty last chunk.
        if (chunked ? !(m_pending.size() > end + 4 && m_pending.endsWith("\r\n0\r\n\r\n"))
                    : m_pending.size() < end + 4 + length)
            return;
        complete = true;
        const QByteArray answer(m_behaviour == Trickles ? kTrickleBytes : 20, 'a');
        const QByteArray status = m_pending.startsWith("GET ") ? "200 OK" : "201 Created";
        const QByteArray head =
            "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(answer.size()) + "\r\n\r\n";
        switch (m_behaviour) {
        case HeaderThenQuiet:
            socket->write(head + answer.left(5));
            break;
        case Trickles: {
            socket->write(head);
            auto *timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [socket, timer, answer, sent = 0]() mutable {
                socket->write(answer.mid(sent++, 1));
                if (sent == answer.size())
                    timer->stop();
            });
            timer->start(kTrickleTimeoutMs / 4);
            break;
        }
        default:
            break;
        }
    }

    Behaviour m_behaviour;
    QByteArray m_pending;
};

void connectTo(QWebdav &client, const QTcpServer &server)
{
    client.setConnectionSettings(QWebdav::HTTP, QStringLiteral("127.0.0.1"), QStringLiteral("/dav"),
                                 QStringLiteral("user"), QStringLiteral("pass"), server.serverPort());
}

QByteArray randomBytes(int size)
{
    QVector<quint32> words((size + 3) / 4);
    QRandomGenerator(quint32(size)).fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.constData()), size);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// In a running event loop: the body goes out in pieces handed over between this
// thread and the network thread, which a polling wait would hold up.
bool waitFinished(QNetworkReply *reply)
{
    if (!reply)
        return false;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(40 * kTrickleTimeoutMs, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    return reply->isFinished();
}
} // namespace

void WebdavStallTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void WebdavStallTest::stalledShareEndsTheRequest_data()
{
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<bool>("upload");
    QTest::addColumn<bool>("streamed");
    QTest::addColumn<bool>("ends");
    for (const bool streamed : {false, true}) {
        const char *how = streamed ? "streamed upload" : "upload";
        QTest::addRow("%s, share reads nothing", how)
            << int(StandInShare::NeverReads) << true << streamed << true;
        QTest::addRow("%s, share never answers", how)
            << int(StandInShare::NeverAnswers) << true << streamed << true;
        QTest::addRow("%s, answer stops", how)
            << int(StandInShare::HeaderThenQuiet) << true << streamed << true;
        QTest::addRow("%s, answer trickles", how) << int(StandInShare::Trickles) << true << streamed << false;
    }
    QTest::newRow("download, answer stops") << int(StandInShare::HeaderThenQuiet) << false << false << true;
    QTest::newRow("download, answer trickles") << int(StandInShare::Trickles) << false << false << false;
}

void WebdavStallTest::stalledShareEndsTheRequest()
{
    QFETCH(int, behaviour);
    QFETCH(bool, upload);
    QFETCH(bool, streamed);
    QFETCH(bool, ends);
    StandInShare share{StandInShare::Behaviour(behaviour)};
    QVERIFY(share.listen(QHostAddress::LocalHost));
    const int timeoutMs = ends ? kTimeoutMs : kTrickleTimeoutMs;
    QWebdav client;
    client.setTransferTimeoutMs(timeoutMs);
    connectTo(client, share);
    // A share that reads nothing stalls the body only once it is larger than
    // what the loopback buffers take in; the others need no more than a few pieces.
    const int bodySize = behaviour == StandInShare::NeverReads ? 64 << 20 : 8 << 20;
    const QString file = m_dir.filePath(QStringLiteral("stall.zip"));
    if (upload)
        QVERIFY(writeFile(file, randomBytes(bodySize)));
    QFile body(file);
    QVERIFY(!upload || body.open(QIODevice::ReadOnly));
    QBuffer target;
    QVERIFY(target.open(QIODevice::WriteOnly));

    // A streamed upload of a file written whole already.
    GrowingFile growing;
    if (streamed) {
        QVERIFY(growing.attach(file));
        growing.finish(true, body.size());
    }

    QElapsedTimer clock;
    clock.start();
    QNetworkReply *reply = streamed ? client.putStreamed(QStringLiteral("/a.zip"), &growing)
                           : upload ? client.put(QStringLiteral("/a.zip"), &body)
                                    : client.get(QStringLiteral("/a.zip"), &target);
    QVERIFY(waitFinished(reply));
    const qint64 elapsed = clock.elapsed();
    if (ends) {
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        QVERIFY2(elapsed >= timeoutMs, qPrintable(QString::number(elapsed)));
    } else {
        // More than a time-out's worth of answer, a byte at a time.
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), upload ? 201 : 200);
        QVERIFY2(elapsed > timeoutMs, qPrintable(QString::number(elapsed)));
        if (upload)
            QVERIFY(share.complete);
    }
    body.close();
    QFile::remove(file);
}

KORVAN_TEST_MAIN(WebdavStallTest)
#include "tst_webdavstall.moc"
