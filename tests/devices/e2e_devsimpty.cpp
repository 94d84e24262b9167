/*
 * Plugs one simulated device into a pseudo-terminal and takes the host's registry, link manager,
 * model and controller through finding it, losing it and finding it again. What the host sends is
 * read back from the simulated device's frame log; what the host makes of the answers is read from
 * registry signals, model roles and the record file on disk. The port has to be plugged and its
 * path put in the environment before a scan, and the old link has to be gone before the path is
 * used again.
 */
#include "appcontroller.h"
#include "barrier.h"
#include "devicemanager.h"
#include "devicesimulator.h"
#include "devicesmodel.h"
#include "interfacemanager.h"
#include "pebblodevice.h"
#include "ptyport.h"
#include "simdevice.h"
#include "testenvironment.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// One simulated device on a pseudo-terminal, found by the host's port scan
// through KORVAN_EXTRA_SERIAL_PORTS, as a USB device would be.
// Qt's own event dispatcher instead of GLib's: GLib is not built for the race
// checker, and its wake-ups between threads read as races.
static const bool useQtDispatcher = qputenv("QT_NO_GLIB", "1");

class TestDevsimPty : public QObject
{
    Q_OBJECT

    static QVariant role(DevicesModel &model, quint64 serial, int role)
    {
        // The model is searched by the serial in hexadecimal. A device without a row gives an
        // invalid QVariant, which reads as an empty string, 0 or false, so a polling check can
        // start before the row exists.
        const int row = model.getRowOfSerial(QString::number(serial, 16));
        return row < 0 ? QVariant() : model.data(model.index(row, 0), role);
    }

private slots:
    void deviceIsFoundLostAndFoundAgain()
    {
        QTemporaryDir ptyDir;
        devsim::DeviceSimulator simulator(7);
        devsim::SimDeviceConfig config;
        config.firmwareRevision = "190611120000";
        config.variant = "V8RU";
        config.batteryMillivolts = 3706;
        devsim::SimDevice *device = simulator.addDevice(config);
        const quint64 serial = device->serial();
        const quint64 btAddress = device->state().btAddress;
        devsim::PtyPort port(device, ptyDir.filePath(QStringLiteral("ttySIM0")));
        QVERIFY2(port.plug(), qPrintable(port.errorString()));
        qputenv("KORVAN_EXTRA_SERIAL_PORTS", port.linkPath().toLocal8Bit());

        DevicesModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        DeviceManager registry(nullptr, &model, nullptr);
        InterfaceManagerPC links;
        // With scanning stopped, the test itself decides when ports are looked at, by calling
        // scanUSB().
        links.stopScan();
        links.setDeviceManager(&registry);
        registry.setInterfaceManager(&links);
        AppController controller(&registry);
        // Runs at each connect, the second one included. The firmware and battery checks below
        // wait for the answers to these requests.
        connect(&registry, &DeviceChannel::deviceConnected, &controller, [&](quint64 connected) {
            controller.requestDeviceFirmware(connected);
            controller.requestDeviceState(connected);
            controller.requestBluetoothAddress(connected);
        });
        QSignalSpy connected(&registry, &DeviceChannel::deviceConnected);
        QSignalSpy disconnected(&registry, &DeviceChannel::deviceDisconnected);

        links.scanUSB();
        QTRY_VERIFY(!device->receivedFrames().isEmpty());
        // The zero byte is added as a char because a string literal would end at it. The parts
        // come to 5 + 1 + 11 + 6 + 2 = 25 bytes, the size checked below.
        const QByteArray getSerial = QByteArray("<msg>") + char(0) + "<GetSerial>" + "</msg>\r\n";
        QCOMPARE(device->receivedFrames().first().raw.size(), 25);
        QCOMPARE(device->receivedFrames().first().raw, getSerial);

        QTRY_COMPARE(connected.count(), 1);
        QCOMPARE(connected.first().first().toULongLong(), serial);
        // The role holds the configured revision and variant joined without a separator.
        QTRY_COMPARE(role(model, serial, DevicesModel::FirmwareRole).toString(), QStringLiteral("190611120000V8RU"));
        // 3706 mV is 3.706 V, shown rounded to two decimals.
        QTRY_COMPARE(role(model, serial, DevicesModel::BatteryVoltageRole).toString(), QStringLiteral("3.71"));
        QCOMPARE(role(model, serial, DevicesModel::OnlineRole).toBool(), true);
        QCOMPARE(role(model, serial, DevicesModel::UsbConnRole).toBool(), true);
        // The record is named after the serial and the Bluetooth address, both in hexadecimal,
        // with an underscore between them.
        const QString recordFile = TestEnvironment::current()->sessionPath() + QStringLiteral("Devices/")
                                   + QString::number(serial, 16) + QLatin1Char('_') + QString::number(btAddress, 16)
                                   + QStringLiteral(".kqd");
        QTRY_VERIFY2(QFile::exists(recordFile), qPrintable(recordFile));
        QCOMPARE(model.rowCount(), 1);

        // Unplugged: offline, announced once.
        port.unplug();
        QTRY_COMPARE(disconnected.count(), 1);
        QCOMPARE(disconnected.first().first().toULongLong(), serial);
        QCOMPARE(role(model, serial, DevicesModel::OnlineRole).toBool(), false);
        QCOMPARE(role(model, serial, DevicesModel::UsbConnRole).toBool(), false);
        QCOMPARE(role(model, serial, DevicesModel::StateRole).toInt(), int(PebbloDevice::STATE_NOT_CONNECTED));
        // The next plug uses the same path, so the old link must have left the manager before the
        // second scan.
        QTRY_VERIFY(!links.hasInterface(port.linkPath()));

        // Plugged in again: the next scan finds it under the same path.
        device->clearLog();
        QVERIFY(port.plug());
        links.scanUSB();
        QTRY_COMPARE(connected.count(), 2);
        QCOMPARE(role(model, serial, DevicesModel::OnlineRole).toBool(), true);
        QCOMPARE(role(model, serial, DevicesModel::UsbConnRole).toBool(), true);
        // The log was emptied before plugging in, so this first frame belongs to the new link:
        // identification starts over with the same request.
        QCOMPARE(device->receivedFrames().first().raw, getSerial);
        // The returning device takes up its old row instead of adding a second one.
        QCOMPARE(model.rowCount(), 1);
        Barrier::drain(links.workerThread()); // a late report of the old link would be in by now
        QCOMPARE(disconnected.count(), 1);
        qunsetenv("KORVAN_EXTRA_SERIAL_PORTS");
    }
};

KORVAN_TEST_MAIN(TestDevsimPty)
#include "e2e_devsimpty.moc"
