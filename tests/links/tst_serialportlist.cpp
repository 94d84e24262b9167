// Extra serial ports described as another USB device (a simulated
// bootloader) are listed with their ids and kept out of the device scan.

#include "interfacemanager.h"
#include "linkdeviceregistry.h"
#include "serialportlist.h"
#include "testenvironment.h"

#include <QFile>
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
