#pragma once

#include "testtimeout.h"

// Simulated devices on pseudo-terminals and the host side a set-up runs through: the device
// registry, the interface manager with its port scan, the measurement controller and the set-up
// controller. Each device records, streams and scans for belts (SimRecorder).

#include "devicemanager.h"
#include "devicesimulator.h"
#include "devicesmodel.h"
#include "interfacemanager.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "pebblodevice.h"
#include "ptyport.h"
#include "setupcontroller.h"
#include "simdevice.h"
#include "simrecorder.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

// Deletes, after everything that points at them, the device records and
// measurements the models and controllers did not take over as children.
struct RigReaper
{
    QList<QPointer<QObject>> owned;
    ~RigReaper()
    {
        for (const QPointer<QObject> &object : qAsConst(owned))
            delete object.data();
    }
};

struct PtySetupRig
{
    QTemporaryDir ptyDir;
    devsim::DeviceSimulator simulator{23};
    QList<devsim::SimDevice *> devices;
    std::vector<std::unique_ptr<devsim::PtyPort>> ports;
    RigReaper reaper;
    DevicesModel model;
    MeasurementController measurements;
    std::unique_ptr<DeviceManager> registry;
    InterfaceManagerPC links;
    std::unique_ptr<SetupController> setup;

    using ControllerMaker = std::function<SetupController *(DeviceManager *, MeasurementController *)>;

    // One device per firmware revision given.
    explicit PtySetupRig(const QList<QByteArray> &firmwares) : PtySetupRig(configsOf(firmwares), {}) {}

    // One device per configuration; `makeController` makes the set-up controller (the plain one when empty).
    explicit PtySetupRig(const QList<devsim::SimDeviceConfig> &configs, const ControllerMaker &makeController)
    {
        for (const devsim::SimDeviceConfig &config : configs) {
            devsim::SimDevice *device = simulator.addDevice(config);
            devsim::SimRecorder::install(device);
            devices.append(device);
            ports.push_back(std::make_unique<devsim::PtyPort>(
                device, ptyDir.filePath(QStringLiteral("ttySETUP%1").arg(devices.size()))));
        }
        registry = std::make_unique<DeviceManager>(&measurements, &model, nullptr);
        setup.reset(makeController ? makeController(registry.get(), &measurements)
                                   : new SetupController(registry.get(), &measurements));
    }

    static QList<devsim::SimDeviceConfig> configsOf(const QList<QByteArray> &firmwares)
    {
        QList<devsim::SimDeviceConfig> configs;
        for (const QByteArray &firmware : firmwares) {
            devsim::SimDeviceConfig config;
            config.firmwareRevision = firmware;
            configs.append(config);
        }
        return configs;
    }
    ~PtySetupRig()
    {
        setup.reset();
        links.releaseAllConnectedInterfaces();
        qunsetenv("KORVAN_EXTRA_SERIAL_PORTS");
        for (PebbloDevice *record : registry->getAllDevices())
            reaper.owned.append(record);
        for (Measurement *measurement : measurements.getMeasurements())
            reaper.owned.append(measurement);
    }

    quint64 serial(int i) const { return devices.at(i)->serial(); }
    devsim::SimRecorder *recorder(int i) const { return devsim::SimRecorder::of(devices.at(i)); }
    PebbloDevice *record(int i) const { return registry->getDevice(serial(i)); }

    // Plugs every device in and waits until the host has identified each and knows its firmware.
    bool connect()
    {
        QStringList paths;
        for (auto &port : ports) {
            if (!port->plug())
                return false;
            paths << port->linkPath();
        }
        qputenv("KORVAN_EXTRA_SERIAL_PORTS", paths.join(QLatin1Char(':')).toLocal8Bit());
        links.stopScan();
        links.setDeviceManager(registry.get());
        registry->setInterfaceManager(&links);
        QObject::connect(registry.get(), &DeviceChannel::deviceConnected, setup.get(),
                         &SetupController::queryInitialState);
        links.scanUSB();
        return QTest::qWaitFor(
            [this] {
                for (int i = 0; i < devices.size(); ++i) {
                    const QString firmware = QString::fromLatin1(devices.at(i)->state().firmwareRevision);
                    if (!registry->deviceFirmware(serial(i)).startsWith(firmware))
                        return false;
                }
                return setup->numberOfScheduledMessages() == 0 && setup->numberOfActiveMessages() == 0;
            },
            // Several devices each answer their first queries over a pseudo-terminal: on a machine
            // that also compiles (the test command's other trees), that took longer than 15 s once.
            korvanTestTimeout(60000));
    }

    // Waits until no message of any controller is queued or awaiting its answer.
    bool drained(int timeoutMs = 10000)
    {
        return QTest::qWaitFor(
            [this] {
                return setup->numberOfScheduledMessages() == 0 && setup->numberOfActiveMessages() == 0;
            },
            timeoutMs);
    }
};
