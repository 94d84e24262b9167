#pragma once

#include "bridgeaddress.h"
#include "remoteinterface.h"

#include <QHostAddress>

#include <atomic>

class QAbstractSocket;

// Device link over one TCP data connection that a WiFi bridge opened to the
// host. The connection is already open when the link is made; the link
// reports the bridge's heartbeat quality and ping times for its own peer
// address only.
class WifiInterface : public RemoteInterface
{
    Q_OBJECT
public:
    // Below USB (3) and Bluetooth (2): a bridge is the slower, less reliable
    // road, so it never carries a device's frames while a cable or radio link
    // of the same device is connected.
    static constexpr int WifiWritePriority = 4;

    // Takes the socket over; it becomes a child of the link.
    explicit WifiInterface(QAbstractSocket *socket, QObject *parent = nullptr);
    ~WifiInterface() override;

    Q_INVOKABLE bool doConnect(bool connectBurst) override;
    int writePriority() const override { return WifiWritePriority; }
    QString identifier() const override { return m_identifier; }
    bool isConnected() const override { return m_connected.load(); }
    int interfaceType() const override { return WifiInterfaceType; }
    void shutdownLink() override;
    qint64 bytesAvailable() const override;

    QHostAddress peerAddress() const { return m_peer; }
    double pingTime() const { return m_pingTime.load(); }

    // "address_port", the address in the form the bridges are keyed by.
    static QString makeIdentifier(const QHostAddress &address, quint16 port);

signals:
    void newPingTime(double pingTime);

public slots:
    void init() override;
    void write(QByteArray Message) override;
    void doDisconnect() override;
    void hostDisconnected(QHostAddress remote);
    void receivedNewLinkQuality(QHostAddress address, qint8 linkQuality);
    void receivedNewPingTime(QHostAddress address, double time);
    void readData();

private:
    QAbstractSocket *m_socket = nullptr;
    QHostAddress m_peer;
    QString m_identifier;
    std::atomic<bool> m_connected{false};
    std::atomic<double> m_pingTime{0};
    bool m_disconnected = false;
};
