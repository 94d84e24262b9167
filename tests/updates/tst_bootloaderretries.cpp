// How often the bootloader transfer sends one block before it gives up: ten times in all, so nine
// refusals still let the block through and a tenth ends the transfer.

#include "scriptedline.h"
#include "testenvironment.h"
#include "usbcommunication.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// The start of data block n as XMODEM sends it: SOH, the number, its complement, the data.
QByteArray blockStart(int number, const QByteArray &data)
{
    // Block 1 starts 01 01 FE and block 2 starts 01 02 FD. The check bytes after the data are left
    // out, so a search finds the block whatever trailer it carries.
    QByteArray start;
    start += char(0x01);
    start += char(number);
    start += char(255 - number);
    return start + data;
}

} // namespace

class TestBootloaderRetries : public QObject
{
    Q_OBJECT

private slots:
    void blockIsSentTenTimesAtMost_data()
    {
        QTest::addColumn<int>("refusals");
        QTest::addColumn<bool>("through");
        QTest::newRow("nine refusals, then the block is taken") << 9 << true;
        QTest::newRow("ten refusals end the transfer") << 10 << false;
    }

    // The test plays the bootloader: it puts each reply on the line and then calls readFromUSB()
    // itself, so every step is finished before the next check.
    void blockIsSentTenTimesAtMost()
    {
        QFETCH(int, refusals);
        QFETCH(bool, through);
        // 300 bytes make two full blocks and a tail of 44, so the two blocks compared below need
        // no padding. The pattern sets them apart: block 1 begins with 3, block 2 with 131.
        QByteArray image(300, Qt::Uninitialized);
        for (int i = 0; i < image.size(); ++i)
            image[i] = char(i * 7 + 3);
        const QString path = TestEnvironment::current()->root() + QStringLiteral("/retries.bin");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(image), qint64(image.size()));
        // Closing writes out the buffered bytes before the transfer reads the file.
        file.close();

        ScriptedLine line;
        QVERIFY(line.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
        USBcommunication transfer(&line, path);
        QSignalSpy failed(&transfer, &USBcommunication::UpgradeDoneFailed);
        line.deliver("ready");
        transfer.readFromUSB();
        // In XMODEM the receiver's "C" asks for the transfer to start, with CRC.
        line.deliver("C");
        transfer.readFromUSB();
        QCOMPARE(transfer.stage(), USBcommunication::Stage::Transferring);
        for (int i = 0; i < refusals; ++i) {
            line.deliver(QByteArray(1, char(0x15))); // NAK
            transfer.readFromUSB();
        }
        const QByteArray first = blockStart(1, image.left(128));
        const QByteArray second = blockStart(2, image.mid(128, 128));
        if (through) {
            // The first sending plus one for each refusal: nine refusals make ten.
            QCOMPARE(line.written.count(first), refusals + 1);
            QCOMPARE(failed.count(), 0);
            line.deliver(QByteArray(1, char(0x06))); // ACK
            transfer.readFromUSB();
            QCOMPARE(transfer.stage(), USBcommunication::Stage::Transferring);
            QCOMPARE(transfer.blockNumber(), 2);
            QCOMPARE(line.written.count(second), 1);
        } else {
            // The tenth refusal brings no eleventh sending.
            QCOMPARE(line.written.count(first), 10);
            QCOMPARE(transfer.stage(), USBcommunication::Stage::Failed);
            QCOMPARE(failed.count(), 1);
            QCOMPARE(line.written.count(second), 0);
        }
    }
};

KORVAN_TEST_MAIN(TestBootloaderRetries)
#include "tst_bootloaderretries.moc"
