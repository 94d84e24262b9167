// The bootloader transfer against a simulated bootloader on a
// pseudo-terminal: blocks, padding, CRC, NAK, a lost ACK, cancel, time-outs
// and a retry after an interrupted transfer.

#include "bootloaderrig.h"
#include "bootloaderserialquery.h"
#include "publishedfiles.h"
#include "testenvironment.h"
#include "timescale.h"
#include "usbcommunication.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace {

constexpr char Padding = 0x1A;

} // namespace

class TestBootloaderTransfer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_files;

    QString writeImage(const QByteArray &image, const QString &name = QStringLiteral("image.bin"))
    {
        const QString path = m_files.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(image) != image.size())
            return {};
        return path;
    }

private slots:
    // A third of the real intervals: an ACK wait of 300 ms, which a loaded machine's pty round trip does not
    // outlast, so a block is sent again only where the bootloader's faults ask for it.
    void init() { TimeScale::setFactor(0.3); }
    void cleanup() { TimeScale::setFactor(1.0); }

    void crcMatchesPublishedCheckValue()
    {
        // CRC-16/XMODEM check value over "123456789".
        QCOMPARE(USBcommunication::crc16Xmodem(QByteArrayLiteral("123456789")), quint16(0x31C3));
        // Against the bootloader's own bit-by-bit computation, every length up to two blocks.
        QByteArray data;
        for (int i = 0; i < 256; ++i) {
            QCOMPARE(USBcommunication::crc16Xmodem(data), devsim::SimBootloader::crc16Xmodem(data));
            data.append(char((i * 37 + 11) & 0xFF));
        }
    }

    void composesBlocks_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("end");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("header");
        QTest::addColumn<int>("wireNumber");
        QTest::newRow("data block 1") << 1 << false << false << 0x01 << 0x01;
        QTest::newRow("block 256 wraps") << 256 << false << false << 0x01 << 0x00;
        QTest::newRow("block 257") << 257 << false << false << 0x01 << 0x01;
        QTest::newRow("end block") << 4 << true << false << 0x04 << 0x04;
        QTest::newRow("cancel wins over end") << 9 << true << true << 0x18 << 0x09;
    }
    void composesBlocks()
    {
        QFETCH(int, number);
        QFETCH(bool, end);
        QFETCH(bool, cancel);
        QFETCH(int, header);
        QFETCH(int, wireNumber);
        const QByteArray data = QByteArrayLiteral("abc");
        const QByteArray block = USBcommunication::composeXModemPacket(number, data, end, cancel);
        QCOMPARE(block.size(), 134);
        QCOMPARE(int(block.at(0)), 0);
        QCOMPARE(int(quint8(block.at(1))), header);
        QCOMPARE(int(quint8(block.at(2))), wireNumber);
        QCOMPARE(int(quint8(block.at(3))), 255 - wireNumber);
        const QByteArray payload = data + QByteArray(125, Padding);
        QCOMPARE(block.mid(4, 128), payload);
        const quint16 crc = devsim::SimBootloader::crc16Xmodem(payload);
        QCOMPARE(int(quint8(block.at(132))), crc >> 8);
        QCOMPARE(int(quint8(block.at(133))), crc & 0xFF);
        QVERIFY(USBcommunication::composeXModemPacket(1, QByteArray(129, 'x'), false, false).isEmpty());
    }

    void missingOrEmptyImageFails_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("missing") << false;
        QTest::newRow("empty") << true;
    }
    void missingOrEmptyImageFails()
    {
        QFETCH(bool, exists);
        devsim::DeviceSimulator simulator(5);
        BootloaderRig rig(simulator, "190611120000", QStringLiteral("a"));
        rig.boot->enterBootloader();
        const QString path =
            exists ? writeImage({}, QStringLiteral("empty.bin")) : m_files.filePath("none.bin");
        USBcommunication transfer(rig.bootPath(), path);
        QSignalSpy failed(&transfer, &USBcommunication::UpgradeDoneFailed);
        QVERIFY(failed.wait(korvanTestTimeout(2000)));
        QCOMPARE(transfer.stage(), USBcommunication::Stage::Failed);
        QCOMPARE(rig.bootloader()->copiesOf(1), 0);
    }

    // Sizes around the block boundary, with the bootloader refusing a good
    // block once or losing its ACK once.
    void transfersImage_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("nakOnce");
        QTest::addColumn<int>("dropAckOnce");
        QTest::newRow("257 bytes") << 257 << 0 << 0;
        QTest::newRow("256 bytes") << 256 << 0 << 0;
        QTest::newRow("1 byte") << 1 << 0 << 0;
        QTest::newRow("257 bytes, NAK of block 2") << 257 << 2 << 0;
        QTest::newRow("257 bytes, lost ACK of block 2") << 257 << 0 << 2;
        QTest::newRow("257 bytes, lost ACK of last block") << 257 << 0 << 3;
    }
    void transfersImage()
    {
        QFETCH(int, size);
        QFETCH(int, nakOnce);
        QFETCH(int, dropAckOnce);
        devsim::DeviceSimulator simulator(7);
        BootloaderRig rig(simulator, "190611120000", QStringLiteral("a"));
        rig.devicePort->plug();
        rig.boot->enterBootloader();
        devsim::BootFaults faults;
        faults.nakOnceBlock = nakOnce;
        faults.dropAckOnceBlock = dropAckOnce;
        rig.bootloader()->setFaults(faults);
        const QByteArray image = devsim::SimBootloader::taggedImage("201231235959", "V8RU", size);
        QSignalSpy left(rig.boot.get(), &devsim::PtyBootloader::leftBootloader);

        USBcommunication transfer(rig.bootPath(), QUrl::fromLocalFile(writeImage(image)).toString());
        QSignalSpy done(&transfer, &USBcommunication::UpgradeDone);
        QSignalSpy succeeded(&transfer, &USBcommunication::UpgradeDoneSuccessful);
        QSignalSpy progress(&transfer, &USBcommunication::progress);
        QVERIFY(done.wait(korvanTestTimeout(20000)));
        QCOMPARE(succeeded.count(), 1);

        QCOMPARE(rig.bootloader()->storedImage(), paddedImage(image));
        const int blocks = (size + 127) / 128;
        for (int block = 1; block <= blocks; ++block) {
            const int resent = (block == nakOnce || block == dropAckOnce) ? 1 : 0;
            QCOMPARE(rig.bootloader()->copiesOf(block), 1 + resent);
        }
        QCOMPARE(rig.bootloader()->copiesOf(blocks + 1), 0);
        // The end block carried the number after the last data block: the
        // bootloader refuses any other, and only the staged NAK went out.
        QCOMPARE(rig.bootloader()->naksSent(), nakOnce ? 1 : 0);
        QVERIFY(!progress.isEmpty());
        for (const QList<QVariant> &p : progress) {
            QCOMPARE(p.at(0).toString(), rig.bootPath());
            QVERIFY(p.at(1).toDouble() > 0.0 && p.at(1).toDouble() <= 1.0);
        }
        QCOMPARE(progress.last().at(1).toDouble(), 1.0);

        // The device restarts on its own port, with the image's revision when
        // the image is long enough to carry its tag.
        QVERIFY(left.count() == 1 || left.wait(korvanTestTimeout(2000)));
        QVERIFY(!rig.boot->inBootloader());
        QVERIFY(rig.devicePort->isPlugged());
        QCOMPARE(rig.device->state().firmwareRevision,
                 QByteArray(size >= 20 ? "201231235959" : "190611120000"));
    }

    // The bootloader answers at once, but the thread is busy elsewhere for
    // longer than the answer's time at every turn of its event loop (as a
    // loaded machine makes it): the answer still counts, it is not taken for
    // a silent bootloader.
    void serialQueryOnBusyThread_data()
    {
        QTest::addColumn<int>("busyMs");
        QTest::newRow("idle") << 0;
        QTest::newRow("busy 300 ms a turn") << 300;
        QTest::newRow("busy 700 ms a turn") << 700;
    }
    void serialQueryOnBusyThread()
    {
        QFETCH(int, busyMs);
        devsim::DeviceSimulator simulator(8);
        BootloaderRig rig(simulator, "190611120000", QStringLiteral("q"));
        rig.boot->enterBootloader();
        QTimer busy;
        busy.setInterval(1);
        // Blocking on purpose: this stands for other work on the same thread.
        QObject::connect(&busy, &QTimer::timeout, [busyMs] { QThread::msleep(busyMs); });
        if (busyMs > 0)
            busy.start();
        BootloaderSerialQuery query(rig.bootPath());
        QSignalSpy finished(&query, &BootloaderSerialQuery::finished);
        query.start();
        QVERIFY(finished.wait(korvanTestTimeout(30000)));
        busy.stop();
        QCOMPARE(finished.first().at(1).toULongLong(), rig.device->serial());
    }

    void cancelLeavesDeviceInBootloader()
    {
        devsim::DeviceSimulator simulator(8);
        BootloaderRig rig(simulator, "190611120000", QStringLiteral("a"));
        rig.boot->enterBootloader();
        const QByteArray image = devsim::SimBootloader::taggedImage("201231235959", "V8RU", 128 * 40);
        USBcommunication transfer(rig.bootPath(), writeImage(image));
        QSignalSpy failed(&transfer, &USBcommunication::UpgradeDoneFailed);
        QSignalSpy progress(&transfer, &USBcommunication::progress);
        QVERIFY(progress.wait(korvanTestTimeout(5000)));
        transfer.cancel();
        QCOMPARE(failed.count(), 1);
        QCOMPARE(transfer.stage(), USBcommunication::Stage::Failed);
        QVERIFY(QTest::qWaitFor([&] { return rig.bootloader()->cancels() == 1; }, korvanTestTimeout(5000)));
        QVERIFY(rig.bootloader()->storedImage().isEmpty());
        QVERIFY(rig.boot->inBootloader());
        transfer.cancel(); // a second cancel reports nothing more
        QCOMPARE(failed.count(), 1);
    }

    // The bootloader stops answering in the middle of the image: the transfer
    // gives up after its retry limit, the device stays in its bootloader, and
    // a new transfer of the same image completes.
    void interruptedTransferCanBeRetried()
    {
        devsim::DeviceSimulator simulator(9);
        BootloaderRig rig(simulator, "190611120000", QStringLiteral("a"));
        rig.devicePort->plug();
        rig.boot->enterBootloader();
        devsim::BootFaults faults;
        faults.silentAfterBlock = 2;
        rig.bootloader()->setFaults(faults);
        const QByteArray image = devsim::SimBootloader::taggedImage("210101000000", "V8RU", 128 * 5 + 3);
        const QString path = writeImage(image);
        {
            USBcommunication first(rig.bootPath(), path);
            QSignalSpy failed(&first, &USBcommunication::UpgradeDoneFailed);
            QVERIFY(failed.wait(korvanTestTimeout(20000)));
            QCOMPARE(first.blockNumber(), 2); // stored, but never acknowledged
        }
        QVERIFY(QTest::qWaitFor([&] { return rig.bootloader()->cancels() == 1; }, korvanTestTimeout(5000)));
        QVERIFY(rig.boot->inBootloader());
        QVERIFY(rig.bootloader()->storedImage().isEmpty());
        QCOMPARE(rig.device->state().firmwareRevision, QByteArray("190611120000"));

        USBcommunication second(rig.bootPath(), path);
        QSignalSpy succeeded(&second, &USBcommunication::UpgradeDoneSuccessful);
        QVERIFY(succeeded.wait(korvanTestTimeout(20000)));
        QCOMPARE(rig.bootloader()->storedImage(), paddedImage(image));
        QVERIFY(QTest::qWaitFor([&] { return !rig.boot->inBootloader(); }, korvanTestTimeout(2000)));
        QCOMPARE(rig.device->state().firmwareRevision, QByteArray("210101000000"));
    }

    // A port on which no bootloader ever answers "ready" ends by the overall time-out.
    void silentPortTimesOut()
    {
        TimeScale::setFactor(0.002);
        devsim::DeviceSimulator simulator(10);
        BootloaderRig rig(simulator, "190611120000", QStringLiteral("a"));
        QVERIFY(rig.devicePort->plug()); // the device itself, not its bootloader
        USBcommunication transfer(rig.devicePath(), writeImage(QByteArray(300, 'x')));
        QSignalSpy failed(&transfer, &USBcommunication::UpgradeDoneFailed);
        QVERIFY(failed.wait(korvanTestTimeout(10000)));
        QCOMPARE(transfer.stage(), USBcommunication::Stage::Failed);
    }
};

KORVAN_TEST_MAIN(TestBootloaderTransfer)
#include "e2e_bootloadertransfer.moc"
