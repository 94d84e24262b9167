/*
 * Builds one device in the caller's simulator, gives it a device port and a bootloader port, and
 * hands tests the paths to open; plugging in and entering the bootloader are left to the test.
 */
#pragma once

// A simulated device on a pseudo-terminal that can wait in its USB
// bootloader on a port of its own.

#include "devicesimulator.h"
#include "ptybootloader.h"
#include "ptyport.h"
#include "simbootloader.h"
#include "simdevice.h"

#include <QTemporaryDir>

#include <memory>

struct BootloaderRig
{
    // Declared first so that it is destroyed last, after the ports whose paths lie in it.
    QTemporaryDir ptyDir;
    // Comes from the simulator's addDevice(); the rig never deletes it.
    devsim::SimDevice *device = nullptr;
    std::unique_ptr<devsim::PtyPort> devicePort;
    std::unique_ptr<devsim::PtyBootloader> boot;

    // A name of "1" gives ttyDEV-1 and ttyBOOT-1.
    BootloaderRig(devsim::DeviceSimulator &simulator, const QByteArray &revision, const QString &name)
    {
        devsim::SimDeviceConfig config;
        config.firmwareRevision = revision;
        device = simulator.addDevice(config);
        devicePort =
            std::make_unique<devsim::PtyPort>(device, ptyDir.filePath(QStringLiteral("ttyDEV-") + name));
        boot = std::make_unique<devsim::PtyBootloader>(device, devicePort.get(),
                                                       ptyDir.filePath(QStringLiteral("ttyBOOT-") + name));
    }
    ~BootloaderRig()
    {
        // Goes first because it was built with a raw pointer to devicePort.
        boot.reset();
        devicePort.reset();
    }
    devsim::SimBootloader *bootloader() const { return boot->bootloader(); }
    QString bootPath() const { return boot->bootPort()->linkPath(); }
    QString devicePath() const { return devicePort->linkPath(); }
};
