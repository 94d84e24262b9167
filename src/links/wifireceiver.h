#pragma once

#include "bridgeaddress.h"
#include "wifireceiverconfig.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>

class QTcpServer;
class QTcpSocket;
class QThread;
class QTimer;
class RemoteInterface;
class WiFiPingReporter;

// The host's side of the WiFi bridges: accepts each bridge's heartbeat
// connection and its data connections (one per device link), keeps the
// bridges alive by heartbeats, reports their link quality and drops a bridge
// that stops answering. Lives on the thread that creates it; the ping
// reporter runs in a thread of its own.
class WifiReceiver : public QObject
{
    Q_OBJECT
public:
    static constexpr int MissLimit = 10;

    explicit WifiReceiver(const WifiReceiverConfig &config = WifiReceiverConfig::fromSettings());
    ~WifiReceiver() override;

    bool isListening() const;
    // The ports listened on (0 when that server is not listening).
    quint16 dataPort() const;
    quint16 heartBeatPort() const;
    int bridgeCount() const { return m_bridges.size(); }
    bool hasBridge(const QHostAddress &address) const;
    int dataConnectionCount() const { return m_dataConnectionCount; }
    // Bytes a bridge's heartbeat connection holds for the next check.
    qint64 heartBeatBytesAvailable(const QHostAddress &address) const;
    WiFiPingReporter *pingReporter() const { return m_pingReporter; }
    QThread *pingThread() const { return m_pingThread; }

    static QByteArray heartBeatText() { return QByteArrayLiteral("HEARTBEAT"); }
    // What a bridge sent back since the last heartbeat: true when it holds the heartbeat's text;
    // *quality receives the byte after it (the link quality, 0 when the reply ends there).
    static bool readHeartBeatReply(const QByteArray &reply, qint8 *quality);

signals:
    void newWifiInterFace(RemoteInterface *theInterface);
    void newLinkQuality(QHostAddress address, qint8 linkQuality);
    void hostDisconnected(QHostAddress address);

public slots:
    void acceptSingleBridgeDataConnection();
    void acceptBridgeHeartBeatConnection();
    void checkHeartBeat();

private:
    struct Bridge
    {
        QTcpSocket *socket = nullptr;
        quint16 misses = 0;
    };

    void dropBridge(const QHostAddress &address);
    static void discard(QTcpSocket *socket);

    const WifiReceiverConfig m_config;
    QTcpServer *m_dataServer = nullptr;
    QTcpServer *m_heartBeatServer = nullptr;
    QTimer *m_heartBeatTimer = nullptr;
    QHash<QHostAddress, Bridge> m_bridges;
    QHash<QHostAddress, int> m_dataConnectionsPerBridge;
    int m_dataConnectionCount = 0;
    WiFiPingReporter *m_pingReporter = nullptr;
    QThread *m_pingThread = nullptr;
};
