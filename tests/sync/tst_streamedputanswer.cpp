/*
 * Uploads a small finished file to a local server and checks that the upload gives up on an answer
 * without end. The server waits for the blank line that ends the request head, then writes its own
 * head and the first piece; from there the socket's bytesWritten signal asks for the next one.
 * Both ends share one thread, so nothing moves until the event loop runs.
 */
#include "growingfile.h"
#include "streamedput.h"
#include "testenvironment.h"
#include "testtimeout.h"

#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// A share whose answer to a streamed upload never ends: the upload ends with a
// protocol failure once the answer passes the cap, instead of taking it all in.
class StreamedPutAnswerTest : public QObject
{
    Q_OBJECT

private slots:
    void endlessAnswerEndsTheUpload_data();
    void endlessAnswerEndsTheUpload();
};

namespace {
// Answers the first request head with head, then sends piece again and again
// while the connection takes it, up to a bound far past any cap.
class EndlessShare : public QTcpServer
{
public:
    EndlessShare(const QByteArray &head, const QByteArray &piece) : m_head(head), m_piece(piece)
    {
        connect(this, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { serve(socket); });
                // Each flushed write asks for the next piece, so the answer goes on without a loop
                // that would block the client in the same thread.
                connect(socket, &QTcpSocket::bytesWritten, this, [this, socket]() { more(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    // Counts the pieces handed to the socket, queued ones included, but not the head.
    qint64 sent = 0;

private:
    void serve(QTcpSocket *socket)
    {
        // Collected over several reads, since the blank line may arrive split between two of them.
        m_request += socket->readAll();
        if (m_answering || !m_request.contains("\r\n\r\n"))
            return;
        m_answering = true;
        socket->write(m_head);
        more(socket);
    }
    void more(QTcpSocket *socket)
    {
        // Stops refilling while more than four pieces wait, so a slow reader does not make the
        // queue grow.
        if (!m_answering || socket->state() != QAbstractSocket::ConnectedState || sent >= kBound ||
            socket->bytesToWrite() > 4 * m_piece.size())
            return;
        socket->write(m_piece);
        sent += m_piece.size();
    }
    static constexpr qint64 kBound = 64 << 20;
    QByteArray m_head;
    QByteArray m_piece;
    QByteArray m_request;
    bool m_answering = false;
};
} // namespace

void StreamedPutAnswerTest::endlessAnswerEndsTheUpload_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("piece");
    const QByteArray data(64 * 1024, 'x');
    QTest::newRow("chunks") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
                            << QByteArray("10000\r\n" + data + "\r\n");
    // With neither a length nor chunks, the body lasts until the connection closes, which the
    // server does not do.
    QTest::newRow("no length") << QByteArray("HTTP/1.1 200 OK\r\n\r\n") << data;
    // The zero chunk ends the body; trailer lines follow without the blank line that would end
    // them.
    QTest::newRow("trailers") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n")
                              << QByteArray("X-T: 1\r\n").repeated(1024);
}

void StreamedPutAnswerTest::endlessAnswerEndsTheUpload()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, piece);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    {
        // The inner scope closes the file, so its 1000 bytes are written out before the tap
        // attaches.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(1000, 'a')) == 1000);
    }
    GrowingFile tap;
    QVERIFY(tap.attach(path));
    tap.finish(true, 1000);
    EndlessShare share(head, piece);
    QVERIFY(share.listen(QHostAddress::LocalHost));

    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/dav/a.zip").arg(share.serverPort())));
    StreamedPut put(request, &tap, false);
    QEventLoop loop;
    connect(&put, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the wait if the upload hangs, and the isFinished() check then fails.
    QTimer::singleShot(korvanTestTimeout(30000), &loop, &QEventLoop::quit);
    put.start();
    loop.exec();
    QVERIFY(put.isFinished());
    QCOMPARE(put.error(), QNetworkReply::ProtocolFailure);
    QCOMPARE(put.errorString(), QStringLiteral("The share's answer is too long"));
    // Ended near the cap, not at the share's own bound.
    QVERIFY2(share.sent < 8 << 20, qPrintable(QString::number(share.sent)));
}

KORVAN_TEST_MAIN(StreamedPutAnswerTest)
#include "tst_streamedputanswer.moc"
