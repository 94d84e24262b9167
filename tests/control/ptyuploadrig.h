#pragma once

#include "testtimeout.h"

// A simulated device on a pseudo-terminal and the host side an upload runs through: the device
// registry, the interface manager with its port scan, the measurement controller and the upload
// controller. Shared by the end-to-end tests and the upload benchmark.

#include "devicemanager.h"
#include "devicesimulator.h"
#include "devicesmodel.h"
#include "interfacemanager.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "ptyport.h"
#include "simdevice.h"
#include "simflash.h"
#include "uploadcontroller.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

struct PtyUploadRig
{
    QTemporaryDir ptyDir;
    devsim::DeviceSimulator simulator{11};
    devsim::SimDevice *device = nullptr;
    std::unique_ptr<devsim::PtyPort> port;
    DevicesModel model;
    MeasurementController measurements;
    std::unique_ptr<DeviceManager> registry;
    InterfaceManagerPC links;
    std::unique_ptr<UploadController> upload;

    explicit PtyUploadRig(const QByteArray &firmware = "190611120000")
    {
        devsim::SimDeviceConfig config;
        config.firmwareRevision = firmware;
        device = simulator.addDevice(config);
        devsim::SimFlash::install(device);
        port = std::make_unique<devsim::PtyPort>(device, ptyDir.filePath(QStringLiteral("ttyUPLOAD")));
        registry = std::make_unique<DeviceManager>(&measurements, &model, nullptr);
        upload = std::make_unique<UploadController>(registry.get(), &measurements);
    }
    ~PtyUploadRig()
    {
        upload.reset();
        links.releaseAllConnectedInterfaces();
        qunsetenv("KORVAN_EXTRA_SERIAL_PORTS");
    }
    quint64 serial() const { return device->serial(); }
    devsim::SimFlash *flash() const { return devsim::SimFlash::of(device); }

    // Plugs the device in and waits until the host has identified it and knows its firmware.
    bool connect()
    {
        if (!port->plug())
            return false;
        qputenv("KORVAN_EXTRA_SERIAL_PORTS", port->linkPath().toLocal8Bit());
        links.stopScan();
        links.setDeviceManager(registry.get());
        registry->setInterfaceManager(&links);
        QObject::connect(registry.get(), &DeviceChannel::deviceConnected, upload.get(),
                         [this](quint64 serial) { upload->requestDeviceFirmware(serial); });
        links.scanUSB();
        const QString firmware = QString::fromLatin1(device->state().firmwareRevision);
        return QTest::qWaitFor(
            [this, firmware] { return registry->deviceFirmware(serial()).startsWith(firmware); },
            korvanTestTimeout(10000));
    }
};
