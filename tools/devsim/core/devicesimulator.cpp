/*
 * Creates the simulated devices from one seeded generator and keeps them in the order they were
 * added. Each addition draws what its config leaves at 0, serial first and then Bluetooth address,
 * followed by the device's own seed. The order of these draws is part of the result: one draw more
 * or less shifts everything later devices get.
 */
#include "devicesimulator.h"

namespace devsim {

DeviceSimulator::DeviceSimulator(quint64 seed, QObject *parent)
    : QObject(parent), m_seed(seed), m_random(quint32(seed ^ (seed >> 32)))
{
}

DeviceSimulator::~DeviceSimulator() = default;

quint64 DeviceSimulator::drawSerial()
{
    for (;;) {
        // 48 bits under a fixed family prefix: never 0, readable in logs.
        const quint64 serial = 0x4B56000000000000ULL | (m_random.generate64() & 0x0000FFFFFFFFFFFFULL);
        if (!device(serial))
            return serial;
    }
}

SimDevice *DeviceSimulator::addDevice(SimDeviceConfig config)
{
    if (config.serial == 0)
        config.serial = drawSerial();
    if (config.btAddress == 0)
        config.btAddress = 0x0000BD0000000000ULL | (m_random.generate64() & 0x000000FFFFFFFFFFULL);
    // Drawn even when serial and address were given.
    const quint64 deviceSeed = m_random.generate64();
    auto *device = new SimDevice(config, deviceSeed, this);
    m_devices.append(device);
    return device;
}

QList<SimDevice *> DeviceSimulator::addDevices(int count, const SimDeviceConfig &config)
{
    QList<SimDevice *> added;
    for (int i = 0; i < count; ++i) {
        SimDeviceConfig c = config;
        // Cleared so that a serial in the shared config is not copied to several devices.
        c.serial = 0;
        c.btAddress = 0;
        added.append(addDevice(c));
    }
    return added;
}

SimDevice *DeviceSimulator::device(quint64 serial) const
{
    for (SimDevice *d : m_devices) {
        if (d->serial() == serial)
            return d;
    }
    return nullptr;
}

} // namespace devsim
