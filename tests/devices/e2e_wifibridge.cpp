/*
 * Runs the host's link layer against a simulated WiFi bridge over loopback and checks the outcome
 * through model roles, registry signals and byte counts. The first test goes from the host's
 * announcement through connecting, identification, heartbeats and ping to the drop after silence.
 * The second gives one device a USB and a WiFi link and checks which of them carries its frames.
 * Each test builds its own Host, whose receiver takes free ports that the bridge is then told.
 * Settings and the ping script are prepared once, before both.
 */
#include "appcontroller.h"
#include "barrier.h"
#include "devicemanager.h"
#include "devicesimulator.h"
#include "devicesmodel.h"
#include "helper.h"
#include "hostannouncer.h"
#include "interfacemanager.h"
#include "pebblodevice.h"
#include "ptyport.h"
#include "simdevice.h"
#include "store.h"
#include "testenvironment.h"
#include "wifibridge.h"
#include "wifiinterface.h"
#include "wifireceiver.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Qt's own event dispatcher instead of GLib's: GLib is not built for the race checker.
static const bool useQtDispatcher = qputenv("QT_NO_GLIB", "1");

// The simulator as a WiFi bridge on loopback: found through the host's
// announcement, identified, its heartbeat quality and ping time in the
// device record, dropped when it falls silent; and a USB link of the same
// device keeps the device's frames while both are connected.
class TestWifiBridge : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of the ping script that initTestCase() writes. It lies in m_dir, which removes it when
    // the test object is destroyed.
    QString m_ping;

    // An unknown serial gives an invalid QVariant, read as false or 0 by the checks, so
    // QTRY_COMPARE can wait for a row that is yet to appear.
    static QVariant role(DevicesModel &model, quint64 serial, int role)
    {
        const int row = model.getRowOfSerial(QString::number(serial, 16));
        return row < 0 ? QVariant() : model.data(model.index(row, 0), role);
    }

    // Port 0 lets the system pick free ports, so the test cannot collide with another listener;
    // Host::ports() reads back the chosen ones. The 25 ms heartbeat keeps the drop short: twelve
    // unanswered checks take about 300 ms.
    WifiReceiverConfig receiverConfig() const
    {
        WifiReceiverConfig config;
        config.listenAddress = QHostAddress::LocalHost;
        config.dataPort = 0;
        config.heartBeatPort = 0;
        config.heartBeatIntervalMs = 25;
        config.pingProgram = m_ping;
        return config;
    }

    // The host's link layer and registry, as the root object wires them,
    // with a receiver that listens on loopback (this edition keeps it off).
    struct Host
    {
        // The order of these members matters. They are built from top to bottom and destroyed in
        // reverse: the registry takes the model's address and the controller the registry's, so
        // neither may move above what it points to.
        DevicesModel model;
        DeviceManager registry{nullptr, &model, nullptr};
        InterfaceManagerPC links;
        AppController controller{&registry};

        // Manager and registry are made known to each other before the receiver is attached, so a
        // bridge that connects meets a complete link layer.
        explicit Host(const WifiReceiverConfig &config)
        {
            links.stopScan();
            links.setDeviceManager(&registry);
            registry.setInterfaceManager(&links);
            links.attachWifiReceiver(new WifiReceiver(config));
        }
        // The manager is declared after the registry and so is destroyed before it. Clearing the
        // pointer first keeps the registry from holding the address of a manager that is gone.
        ~Host() { registry.setInterfaceManager(nullptr); }
        WifiReceiver *receiver() const { return links.wifiReceiver(); }
        devsim::WifiBridge::Ports ports() const
        {
            return {receiver()->dataPort(), receiver()->heartBeatPort()};
        }
    };

private slots:
    void initTestCase()
    {
        Helper::instance()->setSetting(QStringLiteral("Interfaces/AutoConnectWifi"), true);
        Helper::instance()->setSetting(QStringLiteral("Interfaces/AutoConnectUsb"), true);
        // The script ignores its arguments and prints two times. The ping time expected later is
        // their mean, (2.25 + 2.75) / 2 = 2.5 ms.
        m_ping = m_dir.filePath(QStringLiteral("fakeping"));
        QFile script(m_ping);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho 'time=2.25 ms'\necho 'time=2.75 ms'\n");
        // Closing flushes the text and ends the write access; a file still open for writing cannot
        // be executed on Linux.
        script.close();
        // The receiver starts the script as a program, which needs the execute permission.
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void bridgeIsFoundIdentifiedReportedAndDropped()
    {
        Host host(receiverConfig());
        QVERIFY(host.receiver()->isListening());
        devsim::DeviceSimulator simulator(21);
        devsim::SimDevice *device = simulator.addDevice(devsim::SimDeviceConfig());
        const quint64 serial = device->serial();
        QSignalSpy connected(&host.registry, &DeviceChannel::deviceConnected);
        QSignalSpy disconnected(&host.registry, &DeviceChannel::deviceDisconnected);

        // The bridge waits for the host's announcement and connects to its sender.
        devsim::WifiBridge bridge;
        bridge.setQuality(42);
        bridge.addDevice(device);
        // Port 0 again: the bridge binds a free port, and announcementPort() gives the one to
        // store in the settings.
        QVERIFY(bridge.listenForAnnouncements(QHostAddress::LocalHost, 0, host.ports()));
        Helper::instance()->setSetting(QStringLiteral("Network/WifiBridgeUdpPort"),
                                       bridge.announcementPort());
        // Created only after the bridge listens and its port is in the settings, so the
        // announcements have somewhere to arrive.
        HostAnnouncer announcer(QList<QHostAddress>{QHostAddress::LocalHost});
        QTRY_VERIFY(bridge.isConnected());
        QCOMPARE(bridge.host(), QHostAddress(QHostAddress::LocalHost));

        QTRY_COMPARE(connected.count(), 1);
        QCOMPARE(connected.first().first().toULongLong(), serial);
        QCOMPARE(device->receivedFrames().first().tag, QByteArray("<GetSerial>"));
        QCOMPARE(role(host.model, serial, DevicesModel::OnlineRole).toBool(), true);
        QCOMPARE(role(host.model, serial, DevicesModel::WifiConnected).toBool(), true);
        QCOMPARE(role(host.model, serial, DevicesModel::UsbConnRole).toBool(), false);
        // This is the value given to setQuality() above. It travels with the heartbeats, so it may
        // reach the model after the connect and is polled.
        QTRY_COMPARE(role(host.model, serial, DevicesModel::WifiQuality).toInt(), 42);
        QTRY_COMPARE(role(host.model, serial, DevicesModel::PingTime).toDouble(), 2.5);
        const QStringList ids = host.links.interfacesOfDevice(serial);
        QCOMPARE(ids.size(), 1);
        // The interface id starts with the bridge's address and an underscore. The rest is not
        // fixed in advance, so only the prefix is compared.
        QVERIFY(ids.first().startsWith(QStringLiteral("127.0.0.1_")));
        QTRY_VERIFY(Store::instance()->hasOpenLog(ids.first()));

        // Out of range: twelve checks without a reply drop the bridge.
        const int heard = bridge.heartBeatsReceived();
        // The count was read before the answers stop, so the difference may include a check that
        // was still answered. The test below therefore asks for at least twelve, not exactly
        // twelve.
        bridge.setHeartBeatAnswered(false);
        QTRY_COMPARE(disconnected.count(), 1);
        QVERIFY(bridge.heartBeatsReceived() - heard >= 12);
        QCOMPARE(host.receiver()->bridgeCount(), 0);
        QCOMPARE(role(host.model, serial, DevicesModel::OnlineRole).toBool(), false);
        QCOMPARE(role(host.model, serial, DevicesModel::WifiConnected).toBool(), false);
        QTRY_VERIFY(!host.links.hasInterface(ids.first()));
        // The link's communication logs went with it.
        QVERIFY(!Store::instance()->hasOpenLog(ids.first()));
        // The bridge is already off the receiver's count when the disconnect is seen, but its data
        // connection may close a little later, so this is polled.
        QTRY_COMPARE(host.receiver()->dataConnectionCount(), 0);
    }

    void usbLinkOfTheSameDeviceKeepsPriority()
    {
        Host host(receiverConfig());
        QTemporaryDir ptyDir;
        devsim::DeviceSimulator simulator(22);
        devsim::SimDeviceConfig config;
        config.firmwareRevision = "190611120000";
        devsim::SimDevice *device = simulator.addDevice(config);
        const quint64 serial = device->serial();
        devsim::PtyPort port(device, ptyDir.filePath(QStringLiteral("ttySIM0")));
        QVERIFY2(port.plug(), qPrintable(port.errorString()));
        qputenv("KORVAN_EXTRA_SERIAL_PORTS", port.linkPath().toLocal8Bit());
        QSignalSpy connected(&host.registry, &DeviceChannel::deviceConnected);

        // The USB link is made first and alone, so the single connect counted here is its own.
        host.links.scanUSB();
        QTRY_COMPARE(connected.count(), 1);
        QTRY_COMPARE(role(host.model, serial, DevicesModel::UsbConnRole).toBool(), true);

        devsim::WifiBridge bridge;
        bridge.addDevice(device);
        bridge.connectToHost(QHostAddress::LocalHost, host.ports());
        QTRY_COMPARE(role(host.model, serial, DevicesModel::WifiConnected).toBool(), true);
        QTRY_COMPARE(host.links.interfacesOfDevice(serial).size(), 2);
        // The WiFi link is bound last; among equal priorities it would be chosen.
        QVERIFY(host.links.interfacesOfDevice(serial).first().startsWith(QStringLiteral("127.0.0.1_")));

        // Taken as the baseline after identification: any later frame sent over WiFi would raise
        // this number.
        const qint64 viaBridge = bridge.bytesFromHost(device);
        QVERIFY(viaBridge > 0); // its identification went through the bridge
        // With the log emptied, the firmware request is the only frame expected. A request sent
        // over both links would show as two frames below.
        device->clearLog();
        host.controller.requestDeviceFirmware(serial);
        QTRY_COMPARE(role(host.model, serial, DevicesModel::FirmwareRole).toString(),
                     QStringLiteral("190611120000V8RU"));
        QCOMPARE(device->receivedFrames().size(), 1);
        // Lets the worker finish what is queued before the bytes are compared; without it a late
        // write to the bridge could be missed.
        Barrier::drain(host.links.workerThread());
        QCOMPARE(bridge.bytesFromHost(device), viaBridge);

        // The bridge goes; the USB link carries on.
        bridge.setHeartBeatAnswered(false);
        // Only the WiFi role falls. The device stays online because its USB link is still there.
        QTRY_COMPARE(role(host.model, serial, DevicesModel::WifiConnected).toBool(), false);
        QCOMPARE(role(host.model, serial, DevicesModel::OnlineRole).toBool(), true);
        QCOMPARE(role(host.model, serial, DevicesModel::UsbConnRole).toBool(), true);
        // The environment is shared by the whole process, while the port path lasts only as long
        // as this test.
        qunsetenv("KORVAN_EXTRA_SERIAL_PORTS");
    }
};

KORVAN_TEST_MAIN(TestWifiBridge)
#include "e2e_wifibridge.moc"
