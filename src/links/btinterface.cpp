/*
 * Runs one Bluetooth device link: it opens the socket, retries failed attempts, and passes bytes
 * and state changes on as signals. The constructor only stores its arguments; init() must run
 * before a connect can do anything, because it creates the socket and fills in the service record.
 * After that the socket drives the link: each state change goes through btSocketStateChanged(),
 * which compares it with the two states before it to tell a lost connection from a failed attempt.
 * Received bytes take the path from portReadyRead() through readData() to the base class.
 */
#include "btinterface.h"

#include "blueman.h"
#include "btsocket.h"
#include "logcategories.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QBluetoothUuid>

BTinterface::BTinterface(quint64 address, Blueman *discovery, QObject *parent)
    : RemoteInterface(parent)
    , m_address(address)
    , m_discovery(discovery)
{
}

BTinterface::~BTinterface()
{
    // The socket is created without a parent, so the link frees it here. It is null when init()
    // never ran, and deleting null does nothing.
    delete m_socket;
}

QString BTinterface::identifier() const
{
    // Lower-case hex without separators or leading zeros: 0x00A1B2 gives "a1b2". InterfaceManager
    // builds the same text from an address to look a link up, so both places must keep one format.
    return QString::number(m_address, 16);
}

void BTinterface::fillServiceInfo()
{
    // Builds by hand the kind of service record a discovery would deliver, so the link needs only
    // the device's address to connect.
    const QBluetoothAddress address(m_address);
    m_serviceInfo.setDevice(QBluetoothDeviceInfo(address, QString(), 1));

    QBluetoothServiceInfo::Sequence classIds;
    classIds << QVariant::fromValue(QBluetoothUuid(QBluetoothUuid::SerialPort));
    m_serviceInfo.setAttribute(QBluetoothServiceInfo::ServiceClassIds, classIds);
    m_serviceInfo.setAttribute(QBluetoothServiceInfo::ServiceId,
                               QVariant::fromValue(QBluetoothUuid(QBluetoothUuid::SerialPort)));

    QBluetoothServiceInfo::Sequence protocols;
    QBluetoothServiceInfo::Sequence l2cap;
    l2cap << QVariant::fromValue(QBluetoothUuid(QBluetoothUuid::L2cap));
    protocols.append(QVariant::fromValue(l2cap));
    QBluetoothServiceInfo::Sequence rfcomm;
    // In an RFCOMM protocol descriptor the number after the protocol UUID is the server channel,
    // here 1.
    rfcomm << QVariant::fromValue(QBluetoothUuid(QBluetoothUuid::Rfcomm)) << QVariant::fromValue(qint32(1));
    protocols.append(QVariant::fromValue(rfcomm));
    m_serviceInfo.setAttribute(QBluetoothServiceInfo::ProtocolDescriptorList, protocols);

    m_serviceInfo.setAttribute(QBluetoothServiceInfo::BrowseGroupList,
                               QVariant::fromValue(QBluetoothUuid(QBluetoothUuid::PublicBrowseGroup)));
}

void BTinterface::init()
{
    // A second init() would leak the first socket and leave both connected to the slots.
    if (m_socket)
        return;
    fillServiceInfo();
    m_socket = BtSocket::create();
    connect(m_socket, &BtSocket::stateChanged, this,
            [this](int state) { btSocketStateChanged(static_cast<QBluetoothSocket::SocketState>(state)); });
    connect(m_socket, &BtSocket::readyRead, this, &BTinterface::portReadyRead);
    if (autoConnect())
        doConnect(false);
    qCDebug(lcBluetooth) << "BtInterface constructed with address: " << identifier();
}

bool BTinterface::doConnect(bool connectBurst)
{
    m_connecting = true;
    // Only a burst resets the counter. Retries and plain connects go on counting from where it
    // stands.
    if (connectBurst)
        m_retryCount = 0;
    const int state = m_socket ? m_socket->state() : 0;
    qCDebug(lcBluetooth) << "BTinterface, do connect attempt " << (m_retryCount + 1) << ", socket state: " << state;
    // Before init() there is no socket: the call returns true although no attempt was started.
    if (!m_socket)
        return true;
    // A socket that is connected or connecting is left alone, so repeated requests do not disturb
    // it.
    if (state != BtSocket::ConnectedState && state != BtSocket::ConnectingState) {
        qCDebug(lcBluetooth) << "Connecting BT: " << identifier();
        m_socket->connectToService(m_serviceInfo);
    }
    if (state == BtSocket::ConnectedState)
        qCDebug(lcBluetooth) << "Device connected: " << identifier();
    return true;
}

void BTinterface::doDisconnect()
{
    qCDebug(lcBluetooth) << "Do disconnect: " << identifier();
    if (m_socket)
        m_socket->disconnectFromService();
}

void BTinterface::write(QByteArray Message)
{
    if (m_socket)
        m_socket->write(Message);
}

bool BTinterface::isConnected() const
{
    // Reads the atomic copy and not the socket, because InterfaceManager calls this directly from
    // its own thread.
    const int state = m_socketState.load();
    qCDebug(lcBluetooth) << " Btinterface is connected, state: " << state;
    return state == BtSocket::ConnectedState;
}

void BTinterface::shutdownLink()
{
    if (m_socket)
        m_socket->disconnectFromService();
}

qint64 BTinterface::bytesAvailable() const
{
    return m_socket ? m_socket->bytesAvailable() : 0;
}

bool BTinterface::isPaired() const
{
    return m_discovery && m_discovery->isPaired(m_address);
}

void BTinterface::btSocketStateChanged(QBluetoothSocket::SocketState socketState)
{
    const int newState = static_cast<int>(socketState);
    // Stored before any signal goes out, since the manager answers didConnect by asking
    // isConnected().
    m_socketState.store(newState);
    if (lcBluetooth().isDebugEnabled()) {
        const QString peer = m_socket ? m_socket->peerAddressText() : QString();
        qCDebug(lcBluetooth) << "========== BT INTERFACE: " << peer;
        qCDebug(lcBluetooth) << "Socket state changed for address:" << peer;
        qCDebug(lcBluetooth) << "New socket state: " << newState;
    }
    // The history is updated before acting: a retry started from here makes
    // the socket report its next state re-entrantly.
    const int beforeLast = m_stateBeforeLast;
    const int last = m_lastState;
    m_stateBeforeLast = last;
    m_lastState = newState;
    if (newState == BtSocket::UnconnectedState) {
        // States 3, 6, 0 in a row mean an established connection has closed. Any other way to 0
        // while m_connecting is set counts as a failed attempt.
        if (beforeLast == BtSocket::ConnectedState && last == BtSocket::ClosingState) {
            emit didDisconnect(identifier());
        } else if (m_connecting) {
            // After a burst the old count runs 0, 1, 2 for the three retries; at 3 the link gives
            // up, which makes four attempts. The new count is stored before doConnect(), which may
            // come back into this method.
            const quint8 old = m_retryCount;
            m_retryCount = old + 1;
            if (old < m_retryLimit) {
                doConnect(false);
                qCDebug(lcBluetooth) << "retrying connect " << m_retryCount;
            } else {
                m_connecting = false;
                emit failedToConnect(identifier());
            }
        }
    } else if (newState == BtSocket::ConnectedState) {
        m_connecting = false;
        // A repeated connected report does not announce the link a second time.
        if (last != BtSocket::ConnectedState)
            emit didConnect(identifier());
    }
}

void BTinterface::portReadyRead()
{
    emit readyRead(identifier());
    readData();
}

void BTinterface::readData()
{
    if (!m_socket)
        return;
    deliverReceivedBytes(m_socket->readAll());
}
