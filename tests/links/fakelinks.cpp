/*
 * Stands in for Bluetooth, serial links and the device registry in the link tests. A test's calls
 * become the signals a real link or socket would raise, and writes are kept for later comparison.
 * The registry logs calls as text and answers queries from its records. Lists of written data sit
 * behind a mutex and the counters are atomic, because test and worker threads both reach them. A
 * socket's state and incoming bytes have no lock and belong to its own thread.
 */
#include "fakelinks.h"

#include <mutex>
#include <QtEndian>

std::atomic<int> FakeLink::destroyedCount{0};
std::atomic<bool> FakeBtSocket::reachable{false};
std::atomic<int> FakeBtSocket::attempts{0};

namespace {
std::atomic<FakeBtSocket *> g_lastSocket{nullptr};
}

FakeLink::FakeLink(const QString &identifier, int type, int priority, bool failConnect)
    : m_identifier(identifier)
    , m_type(type)
    , m_priority(priority)
    , m_failConnect(failConnect)
{
}

FakeLink::~FakeLink()
{
    ++destroyedCount;
}

void FakeLink::init()
{
    if (autoConnect())
        doConnect(false);
}

bool FakeLink::doConnect(bool)
{
    ++m_connectCalls;
    if (m_failConnect)
        return false;
    // The exchange returns the old value, so only the call that flips the flag emits; a repeated
    // connect is still counted and returns true.
    if (!m_connected.exchange(true))
        emit didConnect(m_identifier);
    return true;
}

void FakeLink::doDisconnect()
{
    ++m_disconnectCalls;
    if (m_connected.exchange(false))
        emit didDisconnect(m_identifier);
}

void FakeLink::write(QByteArray Message)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_written.append(Message);
}

QList<QByteArray> FakeLink::written() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_written;
}

void FakeLink::inject(const QByteArray &bytes)
{
    // The call is queued by method name, so deliver must stay invokable, and a test has to wait
    // for its effect.
    invokeOnThread("deliver", Qt::QueuedConnection, Q_ARG(QByteArray, bytes));
}

void FakeLink::disconnectTwice()
{
    invokeOnThread("reportDisconnectTwice", Qt::QueuedConnection);
}

void FakeLink::reportDisconnectTwice()
{
    // On a connected link this emits the first report and the line below the second; on an
    // unconnected one only the second is sent.
    doDisconnect();
    emit didDisconnect(m_identifier);
}

FakeBtSocket::FakeBtSocket(QObject *parent)
    : BtSocket(parent)
{
    g_lastSocket.store(this);
}

FakeBtSocket::~FakeBtSocket()
{
    FakeBtSocket *self = this;
    // Clears the pointer only if it still names this socket, so an older socket dying late does
    // not erase a newer one.
    g_lastSocket.compare_exchange_strong(self, nullptr);
}

FakeBtSocket *FakeBtSocket::last()
{
    return g_lastSocket.load();
}

void FakeBtSocket::goTo(int state)
{
    if (m_state == state)
        return;
    // The state is stored before the signal, so a slot that calls state() already sees the new
    // value.
    m_state = state;
    emit stateChanged(state);
}

void FakeBtSocket::connectToService(const QBluetoothServiceInfo &service)
{
    Q_UNUSED(service)
    ++attempts;
    // As a real socket: the attempt runs on, and its outcome is reported
    // from the event loop.
    goTo(ConnectingState);
    // The script flag is read when the queued call runs, not when the attempt starts. With this as
    // context, the call is dropped if the socket is destroyed first.
    QMetaObject::invokeMethod(
        this, [this]() { goTo(reachable.load() ? ConnectedState : UnconnectedState); }, Qt::QueuedConnection);
}

void FakeBtSocket::disconnectFromService()
{
    // A disconnect while still connecting does nothing, and the queued outcome still arrives.
    if (m_state == ConnectedState) {
        goTo(ClosingState);
        goTo(UnconnectedState);
    }
}

qint64 FakeBtSocket::write(const QByteArray &bytes)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_written.append(bytes);
    return bytes.size();
}

QList<QByteArray> FakeBtSocket::written() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_written;
}

QByteArray FakeBtSocket::readAll()
{
    QByteArray bytes;
    bytes.swap(m_incoming);
    return bytes;
}

void FakeBtSocket::receive(const QByteArray &bytes)
{
    // The bytes are stored before the signal so that a slot can read them at once. Empty input
    // signals too.
    m_incoming.append(bytes);
    emit readyRead();
}

// The pointer refers into the list, so don't keep it across an append. Records added by address
// alone have serial 0.
FakeRegistry::Record *FakeRegistry::find(quint64 serial)
{
    for (Record &record : records) {
        if (record.serial == serial)
            return &record;
    }
    return nullptr;
}

bool FakeRegistry::hasDevice(quint64 serial) const
{
    return const_cast<FakeRegistry *>(this)->find(serial) != nullptr;
}

bool FakeRegistry::isDeviceOnline(quint64 serial) const
{
    const Record *record = const_cast<FakeRegistry *>(this)->find(serial);
    return record && record->online;
}

QList<quint64> FakeRegistry::getConnectedDeviceSerials() const
{
    QList<quint64> serials;
    for (const Record &record : records) {
        if (record.online)
            serials.append(record.serial);
    }
    return serials;
}

bool FakeRegistry::addDeviceByBluetoothAddress(const QString &btAddress)
{
    calls << QStringLiteral("addDeviceByBluetoothAddress ") + btAddress;
    for (const Record &record : records) {
        if (record.btAddress == btAddress)
            return false;
    }
    Record record;
    record.btAddress = btAddress;
    records.append(record);
    return true;
}

bool FakeRegistry::addDeviceBySerial(quint64 serial, const QString &btAddress)
{
    calls << QStringLiteral("addDeviceBySerial %1 %2").arg(serial, 0, 16).arg(btAddress);
    // Here true means the serial was already known, the reverse of adding by address, and the
    // known record keeps its old address.
    if (find(serial))
        return true;
    Record record;
    record.serial = serial;
    record.btAddress = btAddress;
    records.append(record);
    return false;
}

void FakeRegistry::setDeviceOnline(quint64 serial, bool online)
{
    Record *record = find(serial);
    // Unknown serials and unchanged states leave neither a log entry nor a signal.
    if (!record || record->online == online)
        return;
    calls << QStringLiteral("setDeviceOnline %1 %2").arg(serial, 0, 16).arg(online);
    record->online = online;
    if (online)
        emit deviceConnected(serial);
    else
        emit deviceDisconnected(serial);
}

void FakeRegistry::setDeviceLinkConnected(quint64 serial, int interfaceType, bool connected)
{
    calls << QStringLiteral("setDeviceLinkConnected %1 %2 %3").arg(serial, 0, 16).arg(interfaceType).arg(connected);
    if (Record *record = find(serial))
        record->linkFlags[interfaceType] = connected;
}

void FakeRegistry::setDeviceBtAddress(quint64 serial, const QString &btAddress)
{
    calls << QStringLiteral("setDeviceBtAddress %1 %2").arg(serial, 0, 16).arg(btAddress);
    if (Record *record = find(serial))
        record->btAddress = btAddress;
}

void FakeRegistry::connectLinkReports(quint64 serial, RemoteInterface *link)
{
    Q_UNUSED(link)
    calls << QStringLiteral("connectLinkReports %1").arg(serial, 0, 16);
}

QByteArray TestFrames::frame(quint8 number, const QByteArray &tagAndPayload)
{
    return QByteArray("<msg>") + char(number) + tagAndPayload + QByteArray("</msg>\r\n");
}

QByteArray TestFrames::serialAnswer(quint64 serial)
{
    // Eight bytes, most significant first: 0x77aa55 becomes 00 00 00 00 00 77 aa 55, and the whole
    // frame is 33 bytes.
    QByteArray payload(8, '\0');
    qToBigEndian(serial, reinterpret_cast<uchar *>(payload.data()));
    return frame(0, QByteArray("<SndSerial>") + payload);
}

QByteArray TestFrames::getSerialRequest()
{
    return QByteArray("<msg>", 5) + QByteArray(1, '\0') + QByteArray("<GetSerial>") + QByteArray("</msg>\r\n");
}
