/*
 * Carries one device link's bytes over a socket that is already open. init hooks the socket's
 * signals to the slots here; from then on readData hands received bytes to deliverReceivedBytes,
 * and write sends the other way. Closing, disconnection and a dropped bridge all end in
 * doDisconnect, where m_disconnected lets just the first report through and is not set back, so a
 * lost link stays lost. Reports about bridges arrive for all peers and are compared with m_peer
 * first.
 */
#include "wifiinterface.h"

#include "bridgeaddress.h"
#include "korvanhelper.h"
#include "logcategories.h"

#include <QAbstractSocket>
#include <QDebug>

WifiInterface::WifiInterface(QAbstractSocket *socket, QObject *parent)
    : RemoteInterface(parent), m_socket(socket)
{
    // A child of the link, so it moves to the link thread and ends with the link.
    m_socket->setParent(this);
    // Taken now because a socket that has disconnected no longer knows its peer.
    m_peer = normalizedBridgeAddress(m_socket->peerAddress());
    m_identifier = makeIdentifier(m_peer, m_socket->peerPort());
    m_connected.store(m_socket->state() == QAbstractSocket::ConnectedState);
    KorvanHelper::instance()->applyLoggingFilter();
    qCInfo(lcNetwork) << " new wifi interface: " << m_identifier;
}

WifiInterface::~WifiInterface()
{
    qDebug() << " destroyed Wifi interface " << m_identifier;
    // The QObject base deletes the socket after this destructor has run; blocked, its closing
    // signals reach no slot of a half-destroyed link.
    m_socket->blockSignals(true);
}

QString WifiInterface::makeIdentifier(const QHostAddress &address, quint16 port)
{
    return normalizedBridgeAddress(address).toString() + QLatin1Char('_') + QString::number(port);
}

void WifiInterface::init()
{
    connect(m_socket, &QAbstractSocket::readyRead, this, &WifiInterface::readData, Qt::UniqueConnection);
    connect(m_socket, &QAbstractSocket::aboutToClose, this, &WifiInterface::doDisconnect,
            Qt::UniqueConnection);
    connect(m_socket, &QAbstractSocket::disconnected, this, &WifiInterface::doDisconnect,
            Qt::UniqueConnection);
    // A connection that went before init ran is lost all the same.
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        doDisconnect();
        return;
    }
    if (autoConnect())
        doConnect(false);
    // Bytes that came before the connections were made.
    if (m_socket->bytesAvailable() > 0)
        readData();
}

// Nothing is dialled here: the call announces the open link, or returns false once the link was
// lost.
bool WifiInterface::doConnect(bool connectBurst)
{
    Q_UNUSED(connectBurst)
    if (m_disconnected)
        return false;
    emit didConnect(m_identifier);
    return true;
}

void WifiInterface::doDisconnect()
{
    // Closing, the disconnect and a dropped bridge may each report one loss.
    if (m_disconnected)
        return;
    // Set first, so a call that comes back in through a signal returns at the check above.
    m_disconnected = true;
    qDebug() << "disconnect Wifi-Interface :" << m_identifier;
    shutdownLink();
    // Cleared before the signal, so a slot that asks isConnected() already gets false.
    m_connected.store(false);
    emit didDisconnect(m_identifier);
}

void WifiInterface::write(QByteArray Message)
{
    qDebug() << "write wifi: " << Message;
    if (!m_disconnected && m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->write(Message);
}

void WifiInterface::shutdownLink()
{
    qDebug() << "disconnect Wifi-Interface :" << m_identifier;
    m_socket->blockSignals(true);
}

qint64 WifiInterface::bytesAvailable() const
{
    return m_socket->bytesAvailable();
}

void WifiInterface::readData()
{
    // The empty check stops the loop from spinning when a read yields nothing although bytes are
    // still counted.
    while (m_socket->bytesAvailable() > 0) {
        const QByteArray bytes = m_socket->readAll();
        if (bytes.isEmpty())
            break;
        deliverReceivedBytes(bytes);
    }
}

void WifiInterface::hostDisconnected(QHostAddress remote)
{
    if (normalizedBridgeAddress(remote) == m_peer)
        doDisconnect();
}

void WifiInterface::receivedNewLinkQuality(QHostAddress address, qint8 linkQuality)
{
    if (normalizedBridgeAddress(address) != m_peer)
        return;
    qCDebug(lcNetwork) << "Interface " << m_identifier << " linkQuality: " << linkQuality;
    setLinkQuality(linkQuality);
}

void WifiInterface::receivedNewPingTime(QHostAddress address, double time)
{
    if (normalizedBridgeAddress(address) != m_peer)
        return;
    m_pingTime.store(time);
    emit newPingTime(time);
}
