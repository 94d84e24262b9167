#pragma once

#include <QHash>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;

// A loopback front for a share that reads what clients send at a set rate (or,
// after the start of a connection, not at all) and passes it on unchanged, so
// it works for TLS as well: a share behind a slow uplink. The first bytes of
// each connection (the TLS handshake, the request's head) go through at once,
// and answers come back at full speed. The relay's own buffers are kept small,
// so what a client has sent and the relay has not yet read is bounded by the
// client's kernel buffers. Runs in the thread that creates it.
class SlowRelay : public QTcpServer
{
public:
    // bytesPerSecond 0: reads nothing after the first kFreeBytes.
    SlowRelay(int sharePort, qint64 bytesPerSecond);
    bool start();

    // Bytes read from clients so far (TLS records and HTTP framing included).
    qint64 received() const { return m_received; }
    // The most that can have left a client and not been read by the relay yet:
    // the client's kernel send buffer at the largest Linux lets it grow, the
    // relay's kernel receive buffer and what Qt has read ahead for the relay.
    qint64 inFlightBound() const;

    static constexpr qint64 kFreeBytes = 64 * 1024;

private:
    void accept();
    void tick();
    void pass(QTcpSocket *client);
    qint64 readAhead() const;

    static constexpr int kTickMs = 20;
    static constexpr int kReceiveBuffer = 64 * 1024;
    int m_sharePort;
    qint64 m_rate;
    qint64 m_received = 0;
    // Bytes each connection may still pass.
    QHash<QTcpSocket *, qint64> m_allowance;
    QTimer m_timer;
};
