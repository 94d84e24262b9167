/*
 * Links each device to the host through a pipe: a host frame goes straight into the device, while
 * device bytes are queued on the event loop and then cut into messages. Plugging in creates the
 * pipe and a new generation number, and unplugging takes both out of use, so a queued delivery can
 * be checked against the link that sent it. The maps are keyed by serial, and the record's online
 * flag decides whether traffic passes. Signals are emitted in the middle of this work, so state is
 * stored before an emit and checked again after it.
 */
#include "inprocessbridge.h"

#include "devicepipe.h"
#include "simdevice.h"

#include <QDebug>
#include <QPointer>

namespace devsim {

namespace {
const QByteArray startMarker = QByteArrayLiteral("<msg>");
const QByteArray endMarker = QByteArrayLiteral("</msg>\r\n");
} // namespace

class InProcessBridge::Pipe : public DevicePipe
{
public:
    Pipe(InProcessBridge *bridge, quint64 serial, quint64 generation)
        : m_bridge(bridge), m_serial(serial), m_generation(generation)
    {
    }

    void writeToHost(const QByteArray &bytes) override
    {
        // Like a link, the host sees the bytes later, on its event loop.
        QPointer<InProcessBridge> bridge = m_bridge;
        // The queued call takes copies instead of the pipe, because unplug may destroy the pipe
        // before the call runs.
        const quint64 serial = m_serial;
        const quint64 generation = m_generation;
        QMetaObject::invokeMethod(
            m_bridge,
            [bridge, serial, generation, bytes] {
                if (bridge)
                    bridge->bytesFromDevice(serial, generation, bytes);
            },
            Qt::QueuedConnection);
    }

private:
    InProcessBridge *m_bridge;
    quint64 m_serial;
    quint64 m_generation;
};

InProcessBridge::InProcessBridge(QObject *parent) : DeviceChannel(parent) {}

InProcessBridge::~InProcessBridge()
{
    // Devices hold a bare pointer to a pipe that m_pipes owns, so they must let go before the maps
    // are destroyed. A device that has since been given another pipe keeps it.
    for (SimDevice *device : qAsConst(m_devices)) {
        if (device && m_pipes.value(device->serial()).get() == device->pipe())
            device->setPipe(nullptr);
    }
}

void InProcessBridge::attach(SimDevice *device, bool online)
{
    const quint64 serial = device->serial();
    m_devices.insert(serial, device);
    // Creates a default record if there is none; a record already kept for this serial stays as it
    // is.
    m_records[serial];
    connect(device, &SimDevice::poweredOff, this, [this, serial] { unplug(serial); });
    connect(device, &QObject::destroyed, this, [this, serial] {
        m_devices.remove(serial);
        m_pipes.remove(serial);
    });
    if (online)
        plug(serial);
}

void InProcessBridge::plug(quint64 serial)
{
    SimDevice *device = m_devices.value(serial);
    if (!device || m_records.value(serial).online)
        return;
    const quint64 generation = ++m_generation[serial];
    auto pipe = std::make_shared<Pipe>(this, serial, generation);
    m_pipes.insert(serial, pipe);
    device->setPipe(pipe.get());
    m_buffers.remove(serial);
    m_records[serial].online = true;
    // Emitted last, so a receiver that writes to the device at once finds it online with its pipe
    // in place.
    emit deviceConnected(serial);
}

void InProcessBridge::unplug(quint64 serial)
{
    if (!m_records.value(serial).online)
        return;
    // The device drops its pointer before m_pipes releases the pipe, otherwise it could write
    // through a destroyed object.
    if (SimDevice *device = m_devices.value(serial))
        device->setPipe(nullptr);
    m_pipes.remove(serial);
    // With a plug at generation 1, this makes it 2 and the next plug 3, so bytes still queued
    // under 1 match neither.
    ++m_generation[serial];
    m_buffers.remove(serial);
    m_records[serial].online = false;
    emit deviceDisconnected(serial);
}

void InProcessBridge::setFirmware(quint64 serial, const QString &firmware)
{
    // The check matters because operator[] would insert a record, and hasDevice would then report
    // a device that was never attached.
    if (m_records.contains(serial))
        m_records[serial].firmware = firmware;
}

void InProcessBridge::setCharging(quint64 serial, bool charging)
{
    if (m_records.contains(serial))
        m_records[serial].charging = charging;
}

bool InProcessBridge::hasDevice(quint64 serial) const
{
    return m_records.contains(serial);
}

bool InProcessBridge::isDeviceOnline(quint64 serial) const
{
    return m_records.value(serial).online;
}

QList<quint64> InProcessBridge::getConnectedDeviceSerials() const
{
    QList<quint64> serials;
    for (auto it = m_records.constBegin(); it != m_records.constEnd(); ++it) {
        if (it->online)
            serials.append(it.key());
    }
    return serials;
}

QString InProcessBridge::deviceFirmware(quint64 serial) const
{
    return m_records.value(serial).firmware;
}

bool InProcessBridge::deviceIsCharging(quint64 serial) const
{
    return m_records.value(serial).charging;
}

void InProcessBridge::writeToDevice(quint64 serial, const QByteArray &frame)
{
    SimDevice *device = m_devices.value(serial);
    if (!device || !m_records.value(serial).online) {
        qWarning() << "In-process bridge: no link to device" << Qt::hex << serial << "- frame dropped";
        return;
    }
    // Logged before delivery, so the frame is on record even if the device powers off while
    // handling it.
    m_written[serial].append(frame);
    device->receiveFromHost(frame);
}

void InProcessBridge::clearReceiveBuffersOfDevice(quint64 serial)
{
    m_buffers.remove(serial);
}

void InProcessBridge::bytesFromDevice(quint64 serial, quint64 generation, const QByteArray &bytes)
{
    auto current = [this, serial, generation] {
        return generation == m_generation.value(serial) && m_records.value(serial).online;
    };
    if (bytes.isEmpty() || !current())
        return;
    emit receivedDataFromDevice(serial, bytes);
    // Receivers may clear the buffer or unplug the device while a signal is out.
    QByteArray buffer = m_buffers.value(serial) + bytes;
    for (;;) {
        const int end = buffer.indexOf(endMarker);
        // A message runs from the buffer's first byte, noise included: "x<msg>a</msg>\r\n<msg>b"
        // yields "x<msg>a</msg>\r\n" and leaves "<msg>b" waiting.
        if (end < 0 || buffer.indexOf(startMarker) < 0)
            break;
        const QByteArray piece = buffer.left(end + endMarker.size());
        buffer.remove(0, piece.size());
        // The rest is stored before the emit so that a receiver can clear it; a missing entry
        // afterwards means exactly that, and cutting stops.
        m_buffers.insert(serial, buffer);
        emit receivedMessageFromDevice(serial, piece);
        if (!current() || !m_buffers.contains(serial))
            return;
        buffer = m_buffers.value(serial);
    }
    // Keeps the newest bytes: of 70000 pending, the oldest 4464 go and 65536 stay.
    if (buffer.size() > ReceiveBufferLimit)
        buffer.remove(0, buffer.size() - ReceiveBufferLimit);
    m_buffers.insert(serial, buffer);
}

// Stores one reported value and counts it, even when it equals the old one. Unknown serials are
// ignored, since find does not insert.
template <typename F> void InProcessBridge::update(quint64 serial, F &&apply)
{
    auto it = m_records.find(serial);
    if (it == m_records.end())
        return;
    apply(*it);
    ++it->updates;
}

void InProcessBridge::updateDeviceMemoryLevel(quint64 serial, uint lastAddress)
{
    update(serial, [&](Record &r) { r.lastAddress = lastAddress; });
}

// Unlike setCharging, this counts as an update, so a test can tell a reported value from a preset
// one.
void InProcessBridge::updateIsCharging(quint64 serial, bool isCharging)
{
    update(serial, [&](Record &r) { r.charging = isCharging; });
}

void InProcessBridge::updateDeviceState(quint64 serial, DeviceStates::DeviceState state)
{
    update(serial, [&](Record &r) { r.state = state; });
}

void InProcessBridge::updateDeviceBatVoltage(quint64 serial, quint16 batVoltage)
{
    update(serial, [&](Record &r) { r.batteryVoltage = batVoltage; });
}

void InProcessBridge::updateChargingCurrent(quint64 serial, quint8 chargingCurrent)
{
    update(serial, [&](Record &r) { r.chargingCurrent = chargingCurrent; });
}

void InProcessBridge::updateDeviceFeatures(quint64 serial, quint64 features)
{
    update(serial, [&](Record &r) { r.features = features; });
}

void InProcessBridge::updateDeviceFirmware(quint64 serial, QString firmware)
{
    update(serial, [&](Record &r) { r.firmware = firmware; });
}

void InProcessBridge::updateDeviceBtAddress(quint64 serial, quint64 btAddress)
{
    update(serial, [&](Record &r) { r.btAddress = btAddress; });
}

void InProcessBridge::updateDecaEUI(quint64 serial, quint64 eui)
{
    update(serial, [&](Record &r) { r.decaEui = eui; });
}

void InProcessBridge::updateDecaNID(quint64 serial, quint64 nid)
{
    update(serial, [&](Record &r) { r.decaNid = nid; });
}

} // namespace devsim
