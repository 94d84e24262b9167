#include "usbinterface.h"

#include "timescale.h"

#include <mutex>
#include <QDebug>
#include <QFileInfo>
#include <QMetaEnum>
#include <QSerialPortInfo>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
QString errorName(QSerialPort::SerialPortError error)
{
    return QString::fromLatin1(QMetaEnum::fromType<QSerialPort::SerialPortError>().valueToKey(error));
}
} // namespace

USBinterface::USBinterface(const QString &portName, QObject *parent)
    : RemoteInterface(parent)
    , m_portName(portName)
{
}

USBinterface::~USBinterface()
{
    qDebug() << " destroyed usb interface " << m_portName;
    delete m_checkTimer;
    if (m_port) {
        m_port->blockSignals(true);
        delete m_port;
    }
}

void USBinterface::init()
{
    if (m_port)
        return;
    m_port = new QSerialPort(m_portName);
    m_checkTimer = new QTimer();
    connect(m_port, &QSerialPort::readyRead, this, &USBinterface::readData);
    qDebug() << "Constructed USB-Interface :" << m_portName;
    connect(m_port, &QSerialPort::errorOccurred, this, &USBinterface::error);
    m_checkTimer->setInterval(TimeScale::scaled(CheckIntervalMs));
    connect(m_checkTimer, &QTimer::timeout, this, &USBinterface::checkPort);
    m_checkTimer->start();
    if (autoConnect())
        doConnect(false);
}

bool USBinterface::doConnect(bool connectBurst)
{
    Q_UNUSED(connectBurst)
    qDebug() << "connect( USB-Interface :" << m_portName;
    if (!m_port || m_disconnected)
        return false;
    if (m_port->isOpen())
        return true;
    if (!m_port->open(QIODevice::ReadWrite)) {
        qDebug() << " error happened connecting USB interface " << m_portName << ": "
                 << errorName(m_port->error()) << ", " << m_port->errorString();
        return false;
    }
    m_open.store(true);
#ifdef Q_OS_UNIX
    const int fd = int(m_port->handle());
    m_canReadWaiting = fd >= 0 && (::fcntl(fd, F_GETFL) & O_NONBLOCK) != 0;
#endif
    emit didConnect(identifier());
    return true;
}

void USBinterface::doDisconnect()
{
    // The port check and the error handler can both notice one loss; the
    // manager must hear of it once.
    if (m_disconnected)
        return;
    m_disconnected = true;
    qDebug() << "disconnect USB-Interface :" << m_portName;
    shutdownLink();
    if (m_checkTimer)
        m_checkTimer->stop();
    // A lost port keeps signalling read errors while open; closing it stops
    // the link thread from spinning until the link is disposed of.
    if (m_port && m_port->isOpen())
        m_port->close();
    m_open.store(false);
    emit didDisconnect(identifier());
}

void USBinterface::write(QByteArray Message)
{
    if (m_port && m_port->isOpen())
        m_port->write(Message);
}

void USBinterface::shutdownLink()
{
    qDebug() << "disconnect USB-Interface :" << m_portName;
    if (m_port)
        m_port->blockSignals(true);
}

qint64 USBinterface::bytesAvailable() const
{
    return m_port ? m_port->bytesAvailable() : 0;
}

void USBinterface::readData()
{
    std::lock_guard<std::mutex> locker(m_readLock);
    if (!m_port)
        return;
    // Gathered in a buffer the link keeps: an array grown read by read (and the port's own
    // readAll) cost more in copies, page faults and the allocator's trimming than the reads.
    const qint64 buffered = m_port->bytesAvailable();
    const size_t capacity = size_t(qMax<qint64>(buffered, MaxBytesPerDelivery));
    if (m_readBuffer.size() < capacity)
        m_readBuffer.resize(capacity);
    const qint64 got = buffered > 0 ? qMax<qint64>(m_port->read(m_readBuffer.data(), buffered), 0) : 0;
    if (got == 0)
        return;
    const qint64 total = got + readWaitingBytes(m_readBuffer.data() + got, qint64(m_readBuffer.size()) - got);
    deliverReceivedBytes(QByteArray(m_readBuffer.data(), int(total)));
}

qint64 USBinterface::readWaitingBytes(char *into, qint64 room)
{
    // The port's notification reads one piece (a pseudo-terminal hands out a few kB per read),
    // and every delivery costs a wake-up of the manager's thread and a write of each log. So
    // what else is already waiting goes into the same delivery. Errors and the end of the
    // channel are left to the port's own next read, which reports them.
    qint64 got = 0;
#ifdef Q_OS_UNIX
    if (!m_canReadWaiting || !m_port->isOpen())
        return 0;
    const int fd = int(m_port->handle());
    while (got < room) {
        const ssize_t n = ::read(fd, into + got, size_t(room - got));
        if (n <= 0)
            break;
        got += n;
    }
#else
    Q_UNUSED(into)
    Q_UNUSED(room)
#endif
    return got;
}

void USBinterface::error(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::NoError:
        break;
    case QSerialPort::PermissionError:
        emit interfaceIsBlocked(identifier());
        break;
    case QSerialPort::ReadError:
        // A read that returned nothing: the far end is gone (a closed
        // pseudo-terminal reports this instead of a resource error).
        if (m_port && m_port->bytesAvailable() > 0)
            break;
        Q_FALLTHROUGH();
    case QSerialPort::ResourceError:
        qDebug() << " Port " << m_portName << " unplugged. ";
        doDisconnect();
        break;
    case QSerialPort::NotOpenError:
        if (m_port)
            m_port->clearError();
        qDebug() << "error " << errorName(error) << " happend on serport: " << m_portName << ","
                 << (m_port ? m_port->errorString() : QString());
        doDisconnect();
        break;
    default:
        break;
    }
}

bool USBinterface::portStillPresent() const
{
    if (m_portName.startsWith(QLatin1Char('/')))
        return QFileInfo::exists(m_portName);
    return !QSerialPortInfo(m_portName).isNull();
}

void USBinterface::checkPort()
{
    if (!portStillPresent())
        doDisconnect();
}
