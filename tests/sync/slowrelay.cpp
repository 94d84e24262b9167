#include "slowrelay.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>

#include <sys/socket.h>

SlowRelay::SlowRelay(int sharePort, qint64 bytesPerSecond) : m_sharePort(sharePort), m_rate(bytesPerSecond)
{
    connect(this, &QTcpServer::newConnection, this, &SlowRelay::accept);
    connect(&m_timer, &QTimer::timeout, this, &SlowRelay::tick);
}

bool SlowRelay::start()
{
    if (!listen(QHostAddress::LocalHost, 0))
        return false;
    // Set on the listening socket, so each connection has the small buffer from its first byte on: set
    // later, the window it already offered stays open.
    const int size = kReceiveBuffer;
    if (::setsockopt(int(socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0)
        return false;
    if (m_rate > 0)
        m_timer.start(kTickMs);
    return true;
}

qint64 SlowRelay::readAhead() const
{
    return qMax(kFreeBytes, m_rate * kTickMs / 1000);
}

qint64 SlowRelay::inFlightBound() const
{
    // "min default max" of the send buffer; 4 MiB is Linux's default maximum.
    qint64 sendMax = 4 << 20;
    QFile wmem(QStringLiteral("/proc/sys/net/ipv4/tcp_wmem"));
    if (wmem.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = wmem.readAll().simplified().split(' ');
        if (fields.size() == 3)
            sendMax = qMax(sendMax, fields.at(2).toLongLong());
    }
    // The kernel doubles a buffer size that is set, for its own bookkeeping.
    return sendMax + 2 * kReceiveBuffer + readAhead();
}

void SlowRelay::accept()
{
    while (QTcpSocket *client = nextPendingConnection()) {
        // Qt takes no more from the kernel than this ahead of what is read here.
        client->setReadBufferSize(readAhead());
        auto *share = new QTcpSocket(client);
        m_allowance.insert(client, kFreeBytes);
        connect(share, &QTcpSocket::connected, client, [this, client]() { pass(client); });
        connect(share, &QTcpSocket::readyRead, client,
                [share, client]() { client->write(share->readAll()); });
        connect(share, &QTcpSocket::disconnected, client, [client]() { client->disconnectFromHost(); });
        connect(client, &QTcpSocket::readyRead, this, [this, client]() { pass(client); });
        connect(client, &QTcpSocket::disconnected, this, [this, client]() {
            m_allowance.remove(client);
            client->deleteLater();
        });
        share->connectToHost(QHostAddress::LocalHost, quint16(m_sharePort));
    }
}

void SlowRelay::pass(QTcpSocket *client)
{
    auto *share = client->findChild<QTcpSocket *>();
    auto it = m_allowance.find(client);
    if (!share || share->state() != QAbstractSocket::ConnectedState || it == m_allowance.end() ||
        it.value() <= 0)
        return;
    const QByteArray bytes = client->read(it.value());
    it.value() -= bytes.size();
    m_received += bytes.size();
    share->write(bytes);
}

void SlowRelay::tick()
{
    const QList<QTcpSocket *> clients = m_allowance.keys();
    for (QTcpSocket *client : clients) {
        // A connection that had nothing to read keeps no more than one tick's worth in hand.
        qint64 &allowance = m_allowance[client];
        allowance = qMin(allowance + m_rate * kTickMs / 1000, qMax(allowance, m_rate * kTickMs / 1000));
        pass(client);
    }
}
