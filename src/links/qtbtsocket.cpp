/*
 * Creates Bluetooth sockets and adapts QBluetoothSocket to the BtSocket interface. create() asks
 * an installed factory first and falls back to the Qt socket; one mutex guards the factory against
 * a change during creation. The adapter passes calls straight through and forwards the Qt socket's
 * signals as its own.
 */
#include "qtbtsocket.h"

#include <QBluetoothAddress>
#include <mutex>

namespace {
std::mutex &factoryLock()
{
    // A function-local static is built on first use, so the lock is ready even for calls made
    // during static initialisation.
    static std::mutex lock;
    return lock;
}
BtSocket::Factory &factoryRef()
{
    static BtSocket::Factory factory;
    return factory;
}
} // namespace

BtSocket *BtSocket::create()
{
    std::lock_guard<std::mutex> locker(factoryLock());
    // The factory runs with the lock held, and std::mutex is not recursive: a factory that called
    // create() or setFactory() would deadlock.
    if (factoryRef())
        return factoryRef()();
    return new QtBtSocket();
}

void BtSocket::setFactory(Factory factory)
{
    std::lock_guard<std::mutex> locker(factoryLock());
    factoryRef() = std::move(factory);
}

QtBtSocket::QtBtSocket(QObject *parent)
    : BtSocket(parent)
    , m_socket(new QBluetoothSocket(QBluetoothServiceInfo::RfcommProtocol, this))
{
    // The state travels as the plain integer of the Qt enum, the same form that state() returns.
    connect(m_socket, &QBluetoothSocket::stateChanged, this,
            [this](QBluetoothSocket::SocketState s) { emit stateChanged(static_cast<int>(s)); });
    connect(m_socket, &QIODevice::readyRead, this, &BtSocket::readyRead);
}

QtBtSocket::~QtBtSocket() = default;

int QtBtSocket::state() const
{
    return static_cast<int>(m_socket->state());
}

void QtBtSocket::connectToService(const QBluetoothServiceInfo &service)
{
    m_socket->connectToService(service, QIODevice::ReadWrite);
}

void QtBtSocket::disconnectFromService()
{
    m_socket->disconnectFromService();
}

qint64 QtBtSocket::write(const QByteArray &bytes)
{
    return m_socket->write(bytes);
}

QByteArray QtBtSocket::readAll()
{
    return m_socket->readAll();
}

qint64 QtBtSocket::bytesAvailable() const
{
    return m_socket->bytesAvailable();
}

QString QtBtSocket::peerAddressText() const
{
    return m_socket->peerAddress().toString();
}
