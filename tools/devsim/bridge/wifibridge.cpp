/*
 * Joins simulated devices to a host over TCP, opening every connection from the bridge's side. A
 * given address or the sender of a UDP announcement leads to connectToHost, which opens the
 * heartbeat socket and one BridgeDataLink per device; the links then carry data by themselves
 * while readHeartBeats answers the host. m_heartBeat is set from the moment a host is chosen,
 * whereas isConnected also asks for the socket's state.
 */
#include "wifibridge.h"

#include "bridgedatalink.h"
#include "simdevice.h"

#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QUdpSocket>

namespace devsim {

namespace {
const QByteArray HeartBeat = QByteArrayLiteral("HEARTBEAT");
const QByteArray Announcement = QByteArrayLiteral("Announcing Host");
} // namespace

WifiBridge::WifiBridge(QObject *parent) : QObject(parent) {}

WifiBridge::~WifiBridge()
{
    // Destroying a link touches its device's pipe, so the devices must still exist when the bridge
    // goes.
    disconnectFromHost();
}

void WifiBridge::addDevice(SimDevice *device)
{
    m_devices.append(device);
    // Tests the pointer and not isConnected, so a device added while the connection is still being
    // made gets its link too.
    if (m_heartBeat)
        connectDevice(device);
}

void WifiBridge::connectToHost(const QHostAddress &host, Ports ports)
{
    disconnectFromHost();
    // Host and ports are stored first because connectDevice reads them from the members.
    m_host = host;
    m_ports = ports;
    m_heartBeat = new QTcpSocket(this);
    connect(m_heartBeat, &QTcpSocket::readyRead, this, &WifiBridge::readHeartBeats);
    m_heartBeat->connectToHost(host, ports.heartBeat);
    for (SimDevice *device : qAsConst(m_devices))
        connectDevice(device);
}

void WifiBridge::connectDevice(SimDevice *device)
{
    // Created without a parent: the link's constructor takes the socket over and listens to it
    // before it connects.
    auto *socket = new QTcpSocket();
    auto *link = new BridgeDataLink(device, socket, this);
    m_links.append(link);
    socket->connectToHost(m_host, m_ports.data);
}

bool WifiBridge::listenForAnnouncements(const QHostAddress &address, quint16 port, Ports ports)
{
    delete m_announcements;
    m_ports = ports;
    m_announcements = new QUdpSocket(this);
    if (!m_announcements->bind(address, port, QUdpSocket::ShareAddress))
        return false;
    connect(m_announcements, &QUdpSocket::readyRead, this, &WifiBridge::readAnnouncements);
    return true;
}

quint16 WifiBridge::announcementPort() const
{
    // Tells the port the system chose when listening was asked for on port 0.
    return m_announcements ? m_announcements->localPort() : 0;
}

void WifiBridge::readAnnouncements()
{
    while (m_announcements->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_announcements->receiveDatagram();
        // The whole datagram must match; one extra byte and it is ignored.
        if (datagram.data() != Announcement)
            continue;
        emit announcementReceived(datagram.senderAddress());
        // A bridge follows the first host it hears until it loses it.
        if (!isConnected())
            connectToHost(datagram.senderAddress(), m_ports);
    }
}

void WifiBridge::disconnectFromHost()
{
    qDeleteAll(m_links);
    m_links.clear();
    if (m_heartBeat) {
        // Cut off before abort, so that no signal of the old socket reaches the bridge.
        m_heartBeat->disconnect(this);
        m_heartBeat->abort();
        m_heartBeat->deleteLater();
        m_heartBeat = nullptr;
    }
    // Half a heartbeat from the old host must not join the bytes of the next one.
    m_heartBeatInput.clear();
}

bool WifiBridge::isConnected() const
{
    return m_heartBeat && m_heartBeat->state() == QAbstractSocket::ConnectedState;
}

qint64 WifiBridge::bytesFromHost(SimDevice *device) const
{
    // Counts the present links only: the sum starts again at zero after a reconnect, while
    // m_heartBeatsReceived runs on.
    qint64 total = 0;
    for (const BridgeDataLink *link : m_links) {
        if (link->device() == device)
            total += link->bytesFromHost();
    }
    return total;
}

void WifiBridge::readHeartBeats()
{
    m_heartBeatInput.append(m_heartBeat->readAll());
    int at;
    // TCP keeps no message borders, so one read may hold several heartbeats or a part of one. From
    // "xxHEARTBEATHEAR" the first 11 bytes go, and "HEAR" waits for "TBEAT".
    while ((at = m_heartBeatInput.indexOf(HeartBeat)) >= 0) {
        m_heartBeatInput.remove(0, at + HeartBeat.size());
        ++m_heartBeatsReceived;
        emit heartBeatReceived();
        // Ten bytes: the nine letters and the quality as a signed byte, so -1 goes out as 0xFF.
        if (m_answerHeartBeats)
            m_heartBeat->write(HeartBeat + char(m_quality));
    }
    // Anything else the host sends is not for a bridge; keep only what may
    // begin the next heartbeat.
    if (m_heartBeatInput.size() > HeartBeat.size())
        m_heartBeatInput = m_heartBeatInput.right(HeartBeat.size());
}

} // namespace devsim
