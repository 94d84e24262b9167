#pragma once

#include "devicechannel.h"

#include <QHash>
#include <QMap>
#include <memory>

namespace devsim {

class SimDevice;

// Connects simulated devices to the host's protocol code inside one
// process, standing in for the registry and its links: frames the host
// writes reach the device at once; the device's bytes come back on the
// event loop, one delivery per device write, raw first
// (receivedDataFromDevice) and then cut into frames from the buffer's first
// byte through each "</msg>\r\n" (receivedMessageFromDevice), as the link
// manager cuts them. It also keeps the small device record the schedulers
// read (online, firmware, charging) and stores what the query answers report.
class InProcessBridge : public DeviceChannel
{
    Q_OBJECT
public:
    // What the registry would hold for a device.
    struct Record
    {
        bool online = false;
        QString firmware;
        bool charging = false;
        DeviceStates::DeviceState state = DeviceStates::STATE_NOT_CONNECTED;
        quint16 batteryVoltage = 0;
        quint8 chargingCurrent = 0;
        quint64 features = 0;
        quint64 btAddress = 0;
        quint64 decaEui = 0;
        quint64 decaNid = 0;
        uint lastAddress = 0;
        int updates = 0; // values stored by the update slots
    };

    // Bytes a receive buffer keeps while no frame completes.
    static constexpr int ReceiveBufferLimit = 64 * 1024;

    explicit InProcessBridge(QObject *parent = nullptr);
    ~InProcessBridge() override;

    // Registers the device's record and plugs it in when online (deviceConnected follows).
    void attach(SimDevice *device, bool online = true);
    void plug(quint64 serial);
    void unplug(quint64 serial);

    Record record(quint64 serial) const { return m_records.value(serial); }
    void setFirmware(quint64 serial, const QString &firmware);
    void setCharging(quint64 serial, bool charging);
    // Every frame the host wrote, per device, in order.
    QList<QByteArray> writtenFrames(quint64 serial) const { return m_written.value(serial); }

    bool hasDevice(quint64 serial) const override;
    bool isDeviceOnline(quint64 serial) const override;
    QList<quint64> getConnectedDeviceSerials() const override;
    QString deviceFirmware(quint64 serial) const override;
    bool deviceIsCharging(quint64 serial) const override;
    void writeToDevice(quint64 serial, const QByteArray &frame) override;
    void clearReceiveBuffersOfDevice(quint64 serial) override;

public slots:
    void updateDeviceMemoryLevel(quint64 serial, uint lastAddress) override;
    void updateIsCharging(quint64 serial, bool isCharging) override;
    void updateDeviceState(quint64 serial, DeviceStates::DeviceState state) override;
    void updateDeviceBatVoltage(quint64 serial, quint16 batVoltage) override;
    void updateChargingCurrent(quint64 serial, quint8 chargingCurrent) override;
    void updateDeviceFeatures(quint64 serial, quint64 features) override;
    void updateDeviceFirmware(quint64 serial, QString firmware) override;
    void updateDeviceBtAddress(quint64 serial, quint64 btAddress) override;
    void updateDecaEUI(quint64 serial, quint64 eui) override;
    void updateDecaNID(quint64 serial, quint64 nid) override;

private:
    class Pipe;
    void bytesFromDevice(quint64 serial, quint64 generation, const QByteArray &bytes);
    template <typename F> void update(quint64 serial, F &&apply);

    QMap<quint64, Record> m_records; // ordered, like the registry's rows
    QHash<quint64, SimDevice *> m_devices;
    QHash<quint64, std::shared_ptr<Pipe>> m_pipes;
    QHash<quint64, QByteArray> m_buffers;
    QHash<quint64, QList<QByteArray>> m_written;
    // A new generation per plug-in, so bytes still on their way from an
    // unplugged link are not delivered to the next one.
    QHash<quint64, quint64> m_generation;
};

} // namespace devsim
