#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>

class QTimer;
class QUdpSocket;

// Makes the host known to the WiFi bridges: sends "Announcing Host" to the
// bridge port of every broadcast address the machine had when the announcer
// was made, at once and then at every announcement interval.
class HostAnnouncer : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultIntervalMs = 10000;
    static constexpr quint16 DefaultPort = 45678;

    explicit HostAnnouncer(QObject *parent = nullptr);
    // Announces to the given addresses instead of the machine's broadcast addresses.
    HostAnnouncer(const QList<QHostAddress> &addresses, QObject *parent = nullptr);

    QList<QHostAddress> addresses() const { return m_addresses; }
    static QList<QHostAddress> broadcastAddresses();
    static QByteArray announcement() { return QByteArrayLiteral("Announcing Host"); }

public slots:
    void announceHost();

private:
    void start();

    QList<QHostAddress> m_addresses;
    QTimer *m_timer = nullptr;
    QUdpSocket *m_socket = nullptr;
};
