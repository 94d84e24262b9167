#pragma once

#include "simdevice.h"

#include <QList>
#include <QObject>
#include <QRandomGenerator64>

namespace devsim {

// Plays N devices. Everything a device draws (serials and Bluetooth
// addresses left 0 in its config, garbage bytes, split points) comes from the
// simulator's seed, so one seed gives the same run every time.
class DeviceSimulator : public QObject
{
    Q_OBJECT
public:
    explicit DeviceSimulator(quint64 seed = 1, QObject *parent = nullptr);
    ~DeviceSimulator() override;

    quint64 seed() const { return m_seed; }

    // Adds a device; a serial or Bluetooth address of 0 is drawn from the seed
    // (distinct from every device so far).
    SimDevice *addDevice(SimDeviceConfig config = SimDeviceConfig());
    // Adds count devices with the given config and drawn serials.
    QList<SimDevice *> addDevices(int count, const SimDeviceConfig &config = SimDeviceConfig());
    QList<SimDevice *> devices() const { return m_devices; }
    SimDevice *device(quint64 serial) const;

private:
    quint64 drawSerial();

    quint64 m_seed;
    QRandomGenerator64 m_random;
    QList<SimDevice *> m_devices;
};

} // namespace devsim
