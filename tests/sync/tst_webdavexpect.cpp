#include "qwebdav.h"
#include "testenvironment.h"

#include <QBuffer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// Requests with a body ask the share to confirm it first; a share that refuses
// the expectation fails that request only, and the client asks no more.
class WebdavExpectTest : public QObject
{
    Q_OBJECT

private slots:
    void refusedExpectationIsNotAskedAgain();
};

namespace {
// One-connection-at-a-time HTTP/1.1 stand-in: answers 417 to a request that
// carries "Expect: 100-continue" and 207 with an empty listing to any other,
// each once its whole body has arrived. Records which requests carried it.
class RefusingServer : public QTcpServer
{
public:
    RefusingServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *socket = nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { serve(socket); });
        });
    }
    QList<bool> expectations;

private:
    void serve(QTcpSocket *socket)
    {
        m_pending += socket->readAll();
        for (;;) {
            const int end = m_pending.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = m_pending.left(end).toLower();
            qint64 length = 0;
            for (const QByteArray &line : head.split('\n')) {
                if (line.startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            if (m_pending.size() < end + 4 + length)
                return;
            m_pending.remove(0, int(end + 4 + length));
            const bool expect = head.contains("\nexpect: 100-continue");
            expectations << expect;
            const QByteArray body = "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"></D:multistatus>";
            socket->write(expect ? QByteArray("HTTP/1.1 417 Expectation Failed\r\nContent-Length: 0\r\n\r\n")
                                 : "HTTP/1.1 207 Multi-Status\r\nContent-Type: text/xml\r\nContent-Length: " +
                                       QByteArray::number(body.size()) + "\r\n\r\n" + body);
        }
    }
    QByteArray m_pending;
};

// Status code of the finished reply, or -1 when it does not finish in time.
int statusOf(QNetworkReply *reply)
{
    int status = -1;
    bool done = false;
    QObject::connect(reply, &QNetworkReply::finished, reply, [&]() {
        status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        done = true;
    });
    if (!QTest::qWaitFor([&]() { return done; }, korvanTestTimeout(10000)))
        return -1;
    return status;
}
} // namespace

void WebdavExpectTest::refusedExpectationIsNotAskedAgain()
{
    RefusingServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QWebdav client;
    client.setConnectionSettings(QWebdav::HTTP, QStringLiteral("127.0.0.1"), QStringLiteral("/dav"),
                                 QStringLiteral("user"), QStringLiteral("pass"), server.serverPort());

    QCOMPARE(statusOf(client.list(QStringLiteral("/"))), 417);
    QCOMPARE(statusOf(client.list(QStringLiteral("/"))), 207);
    QBuffer data;
    data.setData(QByteArray(1000, 'x'));
    QVERIFY(data.open(QIODevice::ReadOnly));
    QCOMPARE(statusOf(client.put(QStringLiteral("/a.zip"), &data)), 207);

    // The first request asked; after the refusal neither a listing nor an upload does.
    QCOMPARE(server.expectations, (QList<bool>{true, false, false}));
}

KORVAN_TEST_MAIN(WebdavExpectTest)
#include "tst_webdavexpect.moc"
