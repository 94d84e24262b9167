/*
 * Accepts WiFi bridges on two servers and watches over them. A heartbeat connection makes a bridge
 * known in m_bridges and puts it on the ping list; a data connection becomes a WifiInterface that
 * is handed out by newWifiInterFace. The timer runs checkHeartBeat, which reports link quality and
 * counts misses until dropBridge removes the bridge and tells its links. Both hashes use
 * normalized addresses as keys and are changed on the receiver's thread; links and ping reporter
 * are reached by signals or through the reporter's locked list.
 */
#include "wifireceiver.h"

#include "bridgeaddress.h"
#include "logcategories.h"
#include "settingvalue.h"
#include "timescale.h"
#include "wifiinterface.h"
#include "wifipingreporter.h"

#include <QDebug>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

// A value outside 0 to 65535, such as 70000, gives the fallback instead of being cut to 16 bits. 0
// passes and lets the system choose a free port, which dataPort() and heartBeatPort() then report.
quint16 portSetting(const char *key, quint16 fallback)
{
    const qint64 port = intSettingOr(key, fallback);
    return port >= 0 && port <= 0xFFFF ? quint16(port) : fallback;
}

// Heartbeats go out in a fixed order of addresses, IPv4 before IPv6.
bool addressBefore(const QHostAddress &a, const QHostAddress &b)
{
    if (a.protocol() != b.protocol())
        return a.protocol() == QAbstractSocket::IPv4Protocol;
    // An IPv4 address becomes its IPv6-mapped form here, so one comparison of 16 bytes serves both
    // kinds. The order is by number, not by text: a last part of 9 comes before 10.
    const Q_IPV6ADDR x = a.toIPv6Address();
    const Q_IPV6ADDR y = b.toIPv6Address();
    return std::lexicographical_compare(x.c, x.c + 16, y.c, y.c + 16);
}

// Peers a heartbeat socket may buffer between two checks: a reply is ten bytes.
constexpr qint64 HeartBeatReadBuffer = 1024;

} // namespace

QHostAddress WifiReceiverConfig::resolveListenAddress(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QHostAddress();
    QHostAddress address;
    if (address.setAddress(trimmed))
        return address;
    // A name the system does not know gives an interface without entries, and so a null address
    // below.
    const QNetworkInterface networkInterface = QNetworkInterface::interfaceFromName(trimmed);
    const QList<QNetworkAddressEntry> entries = networkInterface.addressEntries();
    // The first IPv4 address wins even when IPv6 entries are listed before it; the first entry of
    // any kind is the fallback.
    for (const QNetworkAddressEntry &entry : entries) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
            return entry.ip();
    }
    return entries.isEmpty() ? QHostAddress() : entries.first().ip();
}

WifiReceiverConfig WifiReceiverConfig::fromSettings()
{
    // The defaults of the struct serve as fallbacks for settings that are absent or out of range.
    WifiReceiverConfig config;
    config.listenAddress =
        resolveListenAddress(settingOr("Network/WifiReceiverInterface", QString()).toString());
    config.dataPort = portSetting("Network/WifiBridgeTcpPortData", config.dataPort);
    config.heartBeatPort = portSetting("Network/WifiBridgeTcpPortHeartBeat", config.heartBeatPort);
    const qint64 interval = intSettingOr("Network/WifiHeartBeatInterval", config.heartBeatIntervalMs);
    // Zero, negative and more than one hour (3600000 ms) fall back to the default. Scaling comes
    // last, so it applies to the default as well.
    config.heartBeatIntervalMs = TimeScale::scaled(
        interval > 0 && interval <= 3600 * 1000 ? int(interval) : config.heartBeatIntervalMs);
    return config;
}

WifiReceiver::WifiReceiver(const WifiReceiverConfig &config) : m_config(config)
{
    // Addresses cross threads in queued signals, which need the type registered.
    qRegisterMetaType<QHostAddress>("QHostAddress");
    m_dataServer = new QTcpServer(this);
    m_heartBeatServer = new QTcpServer(this);

    // Made without a parent, since an object with a parent cannot be moved to another thread.
    m_pingReporter = new WiFiPingReporter(m_config.pingProgram);
    m_pingThread = new QThread();
    m_pingThread->setObjectName(QStringLiteral("PingReporterWorkerThread"));
    m_pingReporter->moveToThread(m_pingThread);
    // init runs on the new thread, so the reporter's timer and runner are created where they will
    // work.
    connect(m_pingThread, &QThread::started, m_pingReporter, &WiFiPingReporter::init);
    connect(m_pingThread, &QThread::finished, m_pingReporter, &QObject::deleteLater);
    m_pingThread->start(QThread::InheritPriority);

    connect(m_dataServer, &QTcpServer::newConnection, this, &WifiReceiver::acceptSingleBridgeDataConnection);
    connect(m_heartBeatServer, &QTcpServer::newConnection, this,
            &WifiReceiver::acceptBridgeHeartBeatConnection);

    if (m_config.listenAddress.isNull()) {
        qCCritical(lcNetwork) << "WiFi Receiver has no configured interface (Network/WifiReceiverInterface); "
                                 "it accepts no bridges.";
    } else {
        // A failed listen is logged and the receiver lives on; isListening() then tells the
        // caller.
        if (!m_dataServer->listen(m_config.listenAddress, m_config.dataPort))
            qCCritical(lcNetwork)
                << "WiFi Receiver could not start tcp listening server for data connections.";
        if (!m_heartBeatServer->listen(m_config.listenAddress, m_config.heartBeatPort))
            qCCritical(lcNetwork)
                << "WiFi Receiver could not start tcp listening server for data connections.";
    }

    m_heartBeatTimer = new QTimer(this);
    m_heartBeatTimer->setInterval(m_config.heartBeatIntervalMs);
    connect(m_heartBeatTimer, &QTimer::timeout, this, &WifiReceiver::checkHeartBeat);
    m_heartBeatTimer->start();
}

WifiReceiver::~WifiReceiver()
{
    m_heartBeatTimer->stop();
    for (const Bridge &bridge : qAsConst(m_bridges))
        discard(bridge.socket);
    m_bridges.clear();
    // The reporter is deleted by its thread's end.
    m_pingThread->quit();
    // The thread must have ended before its object is deleted; Qt aborts the program when a
    // running QThread is destroyed.
    m_pingThread->wait();
    delete m_pingThread;
}

bool WifiReceiver::isListening() const
{
    return m_dataServer->isListening() && m_heartBeatServer->isListening();
}

quint16 WifiReceiver::dataPort() const
{
    return m_dataServer->isListening() ? m_dataServer->serverPort() : 0;
}

quint16 WifiReceiver::heartBeatPort() const
{
    return m_heartBeatServer->isListening() ? m_heartBeatServer->serverPort() : 0;
}

bool WifiReceiver::hasBridge(const QHostAddress &address) const
{
    return m_bridges.contains(normalizedBridgeAddress(address));
}

qint64 WifiReceiver::heartBeatBytesAvailable(const QHostAddress &address) const
{
    // An unknown address yields a default Bridge, whose socket is null.
    const QTcpSocket *socket = m_bridges.value(normalizedBridgeAddress(address)).socket;
    return socket ? socket->bytesAvailable() : 0;
}

void WifiReceiver::discard(QTcpSocket *socket)
{
    if (!socket)
        return;
    // This cuts the socket's signal connections, not the network one, so the abort below calls no
    // slots. abort closes at once and drops unsent bytes; deletion waits for the event loop.
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
}

void WifiReceiver::acceptSingleBridgeDataConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *socket = m_dataServer->nextPendingConnection()) {
        qCDebug(lcNetwork) << " accepting bridge data connection.";
        const QHostAddress peer = normalizedBridgeAddress(socket->peerAddress());
        // Both limits are checked before counting: with 8 allowed per bridge, a peer that holds 8
        // has its ninth refused, even if the total is far below 64.
        const int fromPeer = m_dataConnectionsPerBridge.value(peer, 0);
        if (m_dataConnectionCount >= m_config.maxDataConnections ||
            fromPeer >= m_config.maxDataConnectionsPerBridge) {
            qCWarning(lcNetwork) << " refusing bridge data connection from " << peer.toString() << ": "
                                 << fromPeer << " of this bridge, " << m_dataConnectionCount << " in all.";
            discard(socket);
            continue;
        }
        m_dataConnectionsPerBridge.insert(peer, fromPeer + 1);
        ++m_dataConnectionCount;

        // The link takes the socket from the server that owned it. It has no parent itself, so
        // whoever handles newWifiInterFace has to take it over.
        auto *link = new WifiInterface(socket);
        // The link ends on the link thread; its place is given back here.
        connect(link, &QObject::destroyed, this, [this, peer]() {
            --m_dataConnectionCount;
            // The peer is captured by value because the link is already gone. Going from 3 to 2
            // stores 2; going from 1 to 0 removes the entry, so the hash keeps no idle peers.
            const int left = m_dataConnectionsPerBridge.value(peer, 1) - 1;
            if (left > 0)
                m_dataConnectionsPerBridge.insert(peer, left);
            else
                m_dataConnectionsPerBridge.remove(peer);
        });
        // Connected before the link is handed out, so no report is missed in between. These
        // signals reach the links of all bridges, and each link picks out its own peer.
        connect(this, &WifiReceiver::hostDisconnected, link, &WifiInterface::hostDisconnected);
        connect(this, &WifiReceiver::newLinkQuality, link, &WifiInterface::receivedNewLinkQuality);
        connect(m_pingReporter, &WiFiPingReporter::newPingTime, link, &WifiInterface::receivedNewPingTime);
        emit newWifiInterFace(link);
    }
}

void WifiReceiver::acceptBridgeHeartBeatConnection()
{
    while (QTcpSocket *socket = m_heartBeatServer->nextPendingConnection()) {
        const QHostAddress peer = normalizedBridgeAddress(socket->peerAddress());
        const auto existing = m_bridges.find(peer);
        // The limit holds for new peers; a known bridge may reconnect even when the table is full.
        if (existing == m_bridges.end() && m_bridges.size() >= m_config.maxBridges) {
            qCWarning(lcNetwork) << " refusing heartbeat connection from " << peer.toString() << ": "
                                 << m_bridges.size() << " bridges already.";
            discard(socket);
            continue;
        }
        // The bridge reconnected: its old connection is closed, not left open.
        if (existing != m_bridges.end())
            discard(existing->socket);
        socket->setReadBufferSize(HeartBeatReadBuffer);
        // Replaces an old entry and starts the miss count again at 0.
        m_bridges.insert(peer, Bridge{socket, 0});
        m_pingReporter->addHost(peer);
        qCDebug(lcNetwork) << " accepting bridge heartbeat connection from: " << peer.toString();
    }
}

void WifiReceiver::checkHeartBeat()
{
    // A copy of the keys, because dropBridge removes entries while the loop runs.
    QList<QHostAddress> addresses = m_bridges.keys();
    std::sort(addresses.begin(), addresses.end(), addressBefore);
    const QByteArray text = heartBeatText();
    for (const QHostAddress &address : qAsConst(addresses)) {
        Bridge &bridge = m_bridges[address];
        bridge.socket->write(text);
        qint8 quality = 0;
        // The heartbeat was written just now, so what is read here answers earlier ones. A new
        // bridge will therefore usually miss its first check.
        if (readHeartBeatReply(bridge.socket->readAll(), &quality)) {
            bridge.misses = 0;
            emit newLinkQuality(address, quality);
            qCDebug(lcNetwork) << " Wifi  bridge " << address.toString()
                               << " heartbeat received. Link Quality: " << quality;
            continue;
        }
        emit newLinkQuality(address, 0);
        // The count before this miss is what gets compared. With MissLimit 10, the eleventh miss
        // in a row compares 10 and passes; the twelfth compares 11 and drops the bridge. Any good
        // reply sets the count back to 0.
        const quint16 misses = bridge.misses;
        bridge.misses = misses + 1;
        if (misses > MissLimit)
            dropBridge(address);
    }
}

bool WifiReceiver::readHeartBeatReply(const QByteArray &reply, qint8 *quality)
{
    const QByteArray text = heartBeatText();
    const int at = reply.indexOf(text);
    if (at < 0)
        return false;
    // The text is 9 bytes long, so a reply that starts with it has its quality at index 9. If
    // several replies have gathered, the first one counts.
    const int qualityAt = at + text.size();
    *quality = qualityAt < reply.size() ? qint8(reply.at(qualityAt)) : qint8(0);
    return true;
}

void WifiReceiver::dropBridge(const QHostAddress &address)
{
    qCDebug(lcNetwork) << " Bridge: " << address.toString() << " timed out ";
    // Taken out before the signal, so hasBridge() is already false for its slots. The address
    // comes from the caller's copy of the keys and stays valid after the entry is gone.
    discard(m_bridges.take(address).socket);
    emit hostDisconnected(address);
    m_pingReporter->removeHost(address);
}
