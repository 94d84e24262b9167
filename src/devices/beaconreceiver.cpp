#include "beaconreceiver.h"

#include "notificationhub.h"
#include "settingvalue.h"

#include <QDataStream>
#include <QDateTime>
#include <QDebug>
#include <QNetworkDatagram>
#include <QThread>
#include <QUdpSocket>

namespace {

// A Qt data-stream string whose length is checked against what the report
// holds and the cap before anything is read.
bool readText(QDataStream &stream, int bytesLeft, QString *text)
{
    quint32 length = 0;
    stream >> length;
    if (stream.status() != QDataStream::Ok)
        return false;
    if (length == 0xFFFFFFFFu) {
        *text = QString();
        return true;
    }
    if (length % 2 != 0 || length > quint32(BeaconReceiver::MaxTextLength * 2) ||
        qint64(length) > bytesLeft - 4)
        return false;
    QByteArray raw(int(length), Qt::Uninitialized);
    if (stream.readRawData(raw.data(), int(length)) != int(length))
        return false;
    QString result(int(length / 2), Qt::Uninitialized);
    for (int i = 0; i < result.size(); ++i)
        result[i] = QChar(ushort((uchar(raw.at(2 * i)) << 8) | uchar(raw.at(2 * i + 1))));
    *text = result;
    return true;
}

} // namespace

BeaconReceiver::BeaconReceiver() : m_portFromSettings(true), m_address(QHostAddress::Any) {}

BeaconReceiver::BeaconReceiver(const QHostAddress &address, quint16 port)
    : m_portFromSettings(false), m_address(address), m_port(port)
{
}

BeaconReceiver::~BeaconReceiver()
{
    // Deleted after its thread ended: what that thread did last is done
    // (stated with an atomic the race checker sees; the thread's join is not).
    m_released.load(std::memory_order_acquire);
}

void BeaconReceiver::moveToWorkerThread(QThread *thread, const QString &name)
{
    thread->setObjectName(name);
    connect(thread, &QThread::started, this, &BeaconReceiver::init, Qt::UniqueConnection);
    // The socket is made in init, on that thread; it ends with the receiver.
    connect(thread, &QThread::finished, this, [this]() {
        delete m_socket;
        m_socket = nullptr;
        m_released.store(true, std::memory_order_release);
    });
    moveToThread(thread);
}

bool BeaconReceiver::parseReport(const QByteArray &datagram, QString *tag, qint64 *timeStamp, qint8 *rssi)
{
    QDataStream stream(datagram);
    QString anchor;
    if (!readText(stream, datagram.size(), &anchor))
        return false;
    qint64 time = 0;
    stream >> time;
    if (stream.status() != QDataStream::Ok)
        return false;
    if (!readText(stream, int(datagram.size() - stream.device()->pos()), tag))
        return false;
    qint8 strength = 0;
    stream >> strength;
    if (stream.status() != QDataStream::Ok)
        return false;
    *timeStamp = time;
    *rssi = strength;
    return true;
}

void BeaconReceiver::init()
{
    if (m_socket)
        return;
    if (m_portFromSettings) {
        // Not a port number: any free port, as the socket takes 0.
        const uint port = settingOr("Network/BeaconScannerUdpPort", DefaultPort).toString().toUInt();
        m_port = port <= 0xFFFF ? quint16(port) : 0;
    }
    m_socket = new QUdpSocket();
    if (!m_socket->bind(m_address, m_port, QUdpSocket::ShareAddress)) {
        const QString reason = m_socket->errorString();
        qWarning() << " Could not listen for Beacons on Port: " << m_port << ": " << reason;
        emit NotificationHub::instance()->warning(tr("Beacon reports cannot be received on port %1 (%2). "
                                                     "Check that no other program uses the port.")
                                                      .arg(m_port)
                                                      .arg(reason));
        emit listeningFailed(m_port, reason);
        return;
    }
    m_boundPort.store(m_socket->localPort());
    connect(m_socket, &QUdpSocket::readyRead, this, &BeaconReceiver::readBeacon);
    qDebug() << " Listening for Beacons on Port: " << m_socket->localPort();
}

void BeaconReceiver::readBeacon()
{
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        // The anchors' clocks are not ours: the time of arrival orders the reports.
        const qint64 received = QDateTime::currentMSecsSinceEpoch();
        QString tag;
        qint64 sent = 0;
        qint8 rssi = -127;
        if (!parseReport(datagram.data(), &tag, &sent, &rssi)) {
            qDebug() << " Dropped a malformed beacon report from " << datagram.senderAddress().toString();
            continue;
        }
        emit newRSSI(datagram.senderAddress().toString(), tag, quint64(received), rssi);
    }
}
