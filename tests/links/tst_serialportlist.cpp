// Extra serial ports described as another USB device (a simulated
// bootloader) are listed with their ids and kept out of the device scan.

#include "interfacemanager.h"
#include "linkdeviceregistry.h"
#include "serialportlist.h"
#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QSerialPortInfo>
#include <QTemporaryDir>
#include <QTest>

class TestSerialPortList : public QObject
{
    Q_OBJECT

    static bool writeFile(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
    }

    // A tty in a made-up sysfs: its folder under devices, its entry in
    // class/tty, and its device link when it has a device.
    static bool addTty(const QString &root, const QString &ttyFolder, const QString &deviceFolder)
    {
        const QString name = ttyFolder.section(QLatin1Char('/'), -1);
        QDir dir(root);
        if (!dir.mkpath(QStringLiteral("devices/") + ttyFolder) || !dir.mkpath(QStringLiteral("class/tty")))
            return false;
        if (!QFile::link(root + QStringLiteral("/devices/") + ttyFolder,
                         root + QStringLiteral("/class/tty/") + name))
            return false;
        return deviceFolder.isEmpty() ||
               (dir.mkpath(QStringLiteral("devices/") + deviceFolder) &&
                QFile::link(root + QStringLiteral("/devices/") + deviceFolder,
                            root + QStringLiteral("/devices/") + ttyFolder + QStringLiteral("/device")));
    }
    static bool addUsbIds(const QString &root, const QString &usbFolder, const QByteArray &vendor,
                          const QByteArray &product)
    {
        const QString folder = root + QStringLiteral("/devices/") + usbFolder;
        return QDir(root).mkpath(QStringLiteral("devices/") + usbFolder) &&
               writeFile(folder + QStringLiteral("/idVendor"), vendor) &&
               writeFile(folder + QStringLiteral("/idProduct"), product);
    }

private slots:
    void cleanup() { qunsetenv("KORVAN_EXTRA_SERIAL_PORTS"); }

    void describedIds_data()
    {
        QTest::addColumn<QByteArray>("description");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("vendor");
        QTest::addColumn<int>("product");
        QTest::newRow("bootloader") << QByteArray("10c4:8b43\n") << true << 0x10C4 << 0x8B43;
        QTest::newRow("upper case, no line end") << QByteArray("10C4:8AE8") << true << 0x10C4 << 0x8AE8;
        QTest::newRow("one id") << QByteArray("10c4") << false << 0 << 0;
        QTest::newRow("not hexadecimal") << QByteArray("10c4:zz") << false << 0 << 0;
        QTest::newRow("too large") << QByteArray("10c4:18b43") << false << 0 << 0;
        QTest::newRow("empty") << QByteArray() << false << 0 << 0;
    }
    void describedIds()
    {
        QFETCH(QByteArray, description);
        QFETCH(bool, valid);
        QFETCH(int, vendor);
        QFETCH(int, product);
        QTemporaryDir dir;
        const QString port = dir.filePath(QStringLiteral("tty"));
        QVERIFY(writeFile(port, {}));
        QVERIFY(writeFile(port + QStringLiteral(".usbid"), description));
        quint16 v = 0;
        quint16 p = 0;
        QCOMPARE(SerialPortList::describedIds(port, &v, &p), valid);
        if (valid) {
            QCOMPARE(int(v), vendor);
            QCOMPARE(int(p), product);
        }
    }

    // The system's ports as sysfs shows them: a tty with a device is listed,
    // with the ids of the USB device above it; one without (a virtual
    // terminal) is not.
    void systemPortsFromSysfs()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        const QString usb = QStringLiteral("pci0000:00/0000:00:14.0/usb1/");
        // A device of ours (CDC ACM: the tty's device is the USB interface).
        QVERIFY(addTty(root, usb + "1-1/1-1:1.0/tty/ttyACM0", usb + "1-1/1-1:1.0"));
        QVERIFY(addUsbIds(root, usb + "1-1", "10c4\n", "8ae8\n"));
        // A USB serial converter (its tty's device is the converter's port).
        QVERIFY(addTty(root, usb + "1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0", usb + "1-2/1-2:1.0/ttyUSB0"));
        QVERIFY(addUsbIds(root, usb + "1-2", "10C4\n", "EA60\n"));
        // A USB device whose ids cannot be read as ids.
        QVERIFY(addTty(root, usb + "1-3/1-3:1.0/tty/ttyACM1", usb + "1-3/1-3:1.0"));
        QVERIFY(addUsbIds(root, usb + "1-3", "zz\n", "8ae8\n"));
        // A port on the main board, no USB device above it.
        QVERIFY(addTty(root, QStringLiteral("pnp0/00:01/tty/ttyS0"), QStringLiteral("pnp0/00:01")));
        // Virtual terminals and the pseudo-terminal master: no device.
        QVERIFY(addTty(root, QStringLiteral("virtual/tty/tty0"), {}));
        QVERIFY(addTty(root, QStringLiteral("virtual/tty/ptmx"), {}));

        const QList<ListedSerialPort> ports = SerialPortList::systemPorts(root);
        QStringList names;
        for (const ListedSerialPort &port : ports)
            names << port.name;
        QCOMPARE(names, QStringList({"ttyACM0", "ttyACM1", "ttyS0", "ttyUSB0"}));
        QVERIFY(ports.at(0).is(0x10C4, 0x8AE8));
        QVERIFY(!ports.at(1).hasIds);
        QVERIFY(!ports.at(2).hasIds);
        QVERIFY(ports.at(3).is(0x10C4, 0xEA60));
    }

    // Without a sysfs (another system), the serial port module lists them.
    void systemPortsWithoutSysfs()
    {
        QTemporaryDir dir;
        QStringList listed;
        for (const ListedSerialPort &port : SerialPortList::systemPorts(dir.path()))
            listed << port.name;
        QStringList expected;
        for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
            expected << info.portName();
        QCOMPARE(listed, expected);
    }

    void bootloaderPortsStayOutOfTheDeviceScan()
    {
        QTemporaryDir dir;
        const QString plain = dir.filePath(QStringLiteral("plain"));
        const QString device = dir.filePath(QStringLiteral("device"));
        const QString boot = dir.filePath(QStringLiteral("boot"));
        for (const QString &path : {plain, device, boot})
            QVERIFY(writeFile(path, {}));
        QVERIFY(writeFile(device + QStringLiteral(".usbid"), "10c4:8ae8\n"));
        QVERIFY(writeFile(boot + QStringLiteral(".usbid"), "10c4:8b43\n"));
        qputenv("KORVAN_EXTRA_SERIAL_PORTS",
                QStringList{plain, device, boot}.join(QLatin1Char(':')).toLocal8Bit());

        const QStringList candidates = InterfaceManagerPC::candidatePorts();
        QVERIFY(candidates.contains(plain));
        QVERIFY(candidates.contains(device));
        QVERIFY(!candidates.contains(boot));

        const QList<ListedSerialPort> listed = SerialPortList::available();
        auto find = [&](const QString &name) {
            for (const ListedSerialPort &port : listed) {
                if (port.name == name)
                    return port;
            }
            return ListedSerialPort();
        };
        QVERIFY(find(boot).is(0x10C4, 0x8B43));
        QVERIFY(!find(plain).hasIds);
        QCOMPARE(find(plain).name, plain);
        QVERIFY(!find(device).is(0x10C4, 0x8B43));
    }
};

KORVAN_TEST_MAIN(TestSerialPortList)
#include "tst_serialportlist.moc"
