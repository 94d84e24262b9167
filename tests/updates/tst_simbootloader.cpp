// The simulated bootloader itself: it must refuse what a real one refuses,
// or the transfer tests would pass against a lenient peer.

#include "devicepipe.h"
#include "devicesimulator.h"
#include "simbootloader.h"
#include "testenvironment.h"
#include "usbcommunication.h"

#include <QTest>

namespace {

// The host's end of the link: it gathers what the device writes until the test asks for it.
struct CollectingPipe : devsim::DevicePipe
{
    QByteArray received;
    void writeToHost(const QByteArray &bytes) override { received.append(bytes); }
    // Empties the buffer as it returns it, so each check sees only what was written since the last
    // take.
    QByteArray take()
    {
        const QByteArray out = received;
        received.clear();
        return out;
    }
};

// The XMODEM control bytes for a block taken and a block to be sent again.
const QByteArray Ack(1, 0x06);
const QByteArray Nak(1, 0x15);

} // namespace

class TestSimBootloader : public QObject
{
    Q_OBJECT

private slots:
    // The offsets put the header at 1, the complement at 3 and the CRC at 132 and 133, which
    // leaves 4 to 131 for the 128 data bytes.
    void checksEveryBlock_data()
    {
        QTest::addColumn<int>("corruptAt");
        QTest::addColumn<int>("number");
        QTest::newRow("data byte") << 50 << 1;
        QTest::newRow("CRC high byte") << 132 << 1;
        QTest::newRow("CRC low byte") << 133 << 1;
        QTest::newRow("complement") << 3 << 1;
        QTest::newRow("header") << 1 << 1;
        // -1 leaves the bytes alone: the block is well formed, but it is numbered 2 where block 1
        // is due.
        QTest::newRow("wrong number") << -1 << 2;
    }
    void checksEveryBlock()
    {
        QFETCH(int, corruptAt);
        QFETCH(int, number);
        devsim::DeviceSimulator simulator(3);
        devsim::SimDevice *device = simulator.addDevice();
        CollectingPipe pipe;
        device->setPipe(&pipe);
        devsim::SimBootloader bootloader(device);
        bootloader.setActive(true);

        // The transfer is opened by two commands, each with its own answer; "C" is how an XMODEM
        // receiver asks for blocks with a CRC.
        device->receiveFromHost("t");
        QCOMPARE(pipe.take(), QByteArray("ready"));
        device->receiveFromHost("u");
        QCOMPARE(pipe.take(), QByteArray("C"));
        const QByteArray data(128, 'k');
        QByteArray bad = USBcommunication::composeXModemPacket(number, data, false, false);
        // XOR with a value other than zero changes the byte whatever it was: a data byte 'k'
        // (0x6B) becomes 0x4A.
        if (corruptAt >= 0)
            bad[corruptAt] = char(bad.at(corruptAt) ^ 0x21);
        device->receiveFromHost(bad);
        QCOMPARE(pipe.take(), Nak);
        // A refused block must leave nothing behind, or the good block sent next would be appended
        // to it.
        QVERIFY(bootloader.receivedData().isEmpty());

        // The good block, cut in two writes, is taken.
        const QByteArray good = USBcommunication::composeXModemPacket(1, data, false, false);
        // The cut at 60 falls inside the data bytes, so the first write must be held without an
        // answer until the rest arrives.
        device->receiveFromHost(good.left(60));
        QVERIFY(pipe.received.isEmpty());
        device->receiveFromHost(good.mid(60));
        QCOMPARE(pipe.take(), Ack);
        QCOMPARE(bootloader.receivedData(), data);

        // "r" before the end block does not restart the device.
        device->receiveFromHost("r");
        QVERIFY(pipe.received.isEmpty());
        // The end block takes the next number, 2, and carries no data; only after it is the image
        // compared and "r" answered.
        device->receiveFromHost(USBcommunication::composeXModemPacket(2, {}, true, false));
        QCOMPARE(pipe.take(), QByteArray("BootLoader waiting for command\r\n"));
        QCOMPARE(bootloader.storedImage(), data);
        device->receiveFromHost("r");
        QCOMPARE(pipe.take(), QByteArray("Reset\r\n"));

        // The device's protocol is back once the bootloader lets go.
        bootloader.setActive(false);
        // The pipe is destroyed before the simulator, which was declared earlier, so the device
        // must let go of it first.
        device->setPipe(nullptr);
    }

    void answersSerialMostSignificantFirst()
    {
        devsim::DeviceSimulator simulator(3);
        devsim::SimDeviceConfig config;
        // Eight different bytes make any change of order visible: least significant first would
        // read 0807060504030201.
        config.serial = 0x0102030405060708ULL;
        devsim::SimDevice *device = simulator.addDevice(config);
        CollectingPipe pipe;
        device->setPipe(&pipe);
        devsim::SimBootloader bootloader(device);
        bootloader.setActive(true);
        device->receiveFromHost("s");
        QCOMPARE(pipe.take(), QByteArray::fromHex("0102030405060708"));
        device->setPipe(nullptr);
    }
};

KORVAN_TEST_MAIN(TestSimBootloader)
#include "tst_simbootloader.moc"
