// The message-load tests against simulated devices on pseudo-terminals: each passes against sound
// devices and puts on the wire exactly the requests it is meant to; the invalid-address test fails
// against a device that hands out pages for addresses outside its flash, and the many-messages test
// fails at the first refused request.

#include "testrunnerrig.h"

#include "flashaddress.h"
#include "ptyport.h"
#include "simflash.h"
#include "testenvironment.h"
#include "testgetcurrentvalues.h"
#include "testinvalidaddressrange.h"
#include "testmanysmallmessages.h"
#include "testuploadflashpages.h"

#include <QLoggingCategory>
#include <QtTest>

namespace {

int framesWithTag(devsim::SimDevice *device, const QByteArray &tag)
{
    int count = 0;
    for (const devsim::ReceivedFrame &f : device->receivedFrames()) {
        if (f.tag == tag && f.attempt == 1)
            ++count;
    }
    return count;
}

QList<devsim::ReceivedFrame> framesOf(devsim::SimDevice *device, const QByteArray &tag)
{
    QList<devsim::ReceivedFrame> out;
    for (const devsim::ReceivedFrame &f : device->receivedFrames()) {
        if (f.tag == tag && f.attempt == 1)
            out.append(f);
    }
    return out;
}

// The wire form of the flash page at this linear index (pages of 64 per block, blocks of LUN 0).
QByteArray pageBytes(int linear)
{
    return QByteArray::fromHex(QByteArray::number(linear / 64, 16).rightJustified(6, '0') +
                               QByteArray::number(linear % 64, 16).rightJustified(2, '0'));
}

// The shortened counts this run uses: the link carries every request the same way whatever the count.
constexpr int QuickMessagesPerDevice = 300;
constexpr int QuickCurrentValueRounds = 100;

} // namespace

class TestMessageLoad : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestRunnerRig> m_rig;

    void clearLogs()
    {
        for (devsim::SimDevice *device : m_rig->devices.devices)
            device->clearLog();
    }

private slots:
    void initTestCase()
    {
        // Tens of thousands of messages: their debug lines would drown the output.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
        m_rig = std::make_unique<TestRunnerRig>(2);
        QVERIFY(m_rig->devices.connect());
        TestController::registerTestCase(TestCase::TcManySmallMessages, [](TestController *c) -> TestCase * {
            auto *test = new TestManySmallMessages(c, c);
            test->setMessagesPerDevice(QuickMessagesPerDevice);
            return test;
        });
        TestController::registerTestCase(TestCase::TcCurrentValues, [](TestController *c) -> TestCase * {
            auto *test = new TestGetCurrentValues(c, c);
            test->setRounds(QuickCurrentValueRounds);
            return test;
        });
    }
    void cleanupTestCase() { m_rig.reset(); }
    void init()
    {
        QVERIFY(m_rig->devices.drained());
        clearLogs();
    }

    void uploadFlashPages()
    {
        const TestOutcome outcome = runDeviceTest(m_rig->tests, TestCase::TcUploadFlashPages, 60000);
        QVERIFY(outcome.ended);
        QCOMPARE(outcome.result, int(TestCase::RESULT_PASS));
        QVERIFY(outcome.log.contains(QStringLiteral("results part 2: ==============================")));
        QVERIFY(outcome.log.contains(QStringLiteral("fail     = 0")));
        // 200 windows of 11 pages, each one page after the one before, dealt to the devices in turn:
        // window j runs from page 192 + j (LUN 0, block 3, page 0 onward) to ten pages later.
        const QList<quint64> order = m_rig->devices.registry->getConnectedDeviceSerials();
        QCOMPARE(order.size(), 2);
        for (int d = 0; d < 2; ++d) {
            devsim::SimDevice *device = m_rig->devices.simulator.device(order.at(d));
            const QList<devsim::ReceivedFrame> windows = framesOf(device, "<GetFlashPages>");
            QCOMPARE(windows.size(), TestUploadFlashPages::Rounds);
            for (int round = 0; round < windows.size(); ++round) {
                const int j = 2 * round + d;
                QCOMPARE(windows.at(round).payload.toHex(),
                         (pageBytes(192 + j) + pageBytes(202 + j)).toHex());
            }
            const QList<devsim::ReceivedFrame> features = framesOf(device, "<SetFeature>");
            QCOMPARE(features.size(), 2);
            QCOMPARE(features.at(0).payload.toHex(), QByteArray("1601"));
            QCOMPARE(features.at(1).payload.toHex(), QByteArray("1600"));
        }
        // The last window of the last device crosses into block 6: page 391 is block 6, page 7.
        QCOMPARE(
            framesOf(m_rig->devices.simulator.device(order.at(1)), "<GetFlashPages>").last().payload.toHex(),
            QByteArray("0000060700000611"));
    }

    void manySmallMessages()
    {
        const TestOutcome outcome = runDeviceTest(m_rig->tests, TestCase::TcManySmallMessages, 120000);
        QVERIFY(outcome.ended);
        QCOMPARE(outcome.result, int(TestCase::RESULT_PASS));
        QVERIFY(outcome.log.contains(QStringLiteral("success  = ") +
                                     QString::number(2 * QuickMessagesPerDevice)));
        QVERIFY(outcome.log.contains(QStringLiteral("fail     = 0")));
        for (devsim::SimDevice *device : m_rig->devices.devices)
            QCOMPARE(framesWithTag(device, "<GetFirmware>"), QuickMessagesPerDevice);
    }

    void manySmallMessagesFailAtTheFirstRefusal()
    {
        devsim::Fault refuse = devsim::Fault::fromName(QStringLiteral("nok"));
        refuse.onlyTag = "<GetFirmware>";
        m_rig->devices.devices.at(0)->setFault(refuse);
        const TestOutcome outcome = runDeviceTest(m_rig->tests, TestCase::TcManySmallMessages, 120000);
        m_rig->devices.devices.at(0)->clearFault();
        QVERIFY(outcome.ended);
        QCOMPARE(outcome.result, int(TestCase::RESULT_FAIL));
        QVERIFY(outcome.log.contains(QStringLiteral("Fail!Part 1: Send many simple messages failed at ")));
        // What was still queued drains after the end; the next test starts from a quiet link.
        QVERIFY(m_rig->devices.drained(120000));
    }

    void currentValues()
    {
        const TestOutcome outcome = runDeviceTest(m_rig->tests, TestCase::TcCurrentValues, 60000);
        QVERIFY(outcome.ended);
        QCOMPARE(outcome.result, int(TestCase::RESULT_PASS));
        for (devsim::SimDevice *device : m_rig->devices.devices) {
            QCOMPARE(device->state().baseFrequency, quint16(1000));
            const QList<devsim::ReceivedFrame> requests = framesOf(device, "<GetCurVal>");
            QCOMPARE(requests.size(), QuickCurrentValueRounds);
            QCOMPARE(requests.first().payload.toHex(), QByteArray("0002"));
            // Sampling on before the first request and off after the last.
            const QList<devsim::ReceivedFrame> frames = device->receivedFrames();
            int on = -1, off = -1, first = -1, last = -1;
            for (int i = 0; i < frames.size(); ++i) {
                if (frames[i].tag == "<SetFeature>" && frames[i].payload == QByteArray::fromHex("1801"))
                    on = i;
                if (frames[i].tag == "<SetFeature>" && frames[i].payload == QByteArray::fromHex("1800"))
                    off = i;
                if (frames[i].tag == "<GetCurVal>") {
                    first = first < 0 ? i : first;
                    last = i;
                }
            }
            QVERIFY(on >= 0 && on < first);
            QVERIFY(off > last);
        }
    }

    void invalidAddressRange_data()
    {
        QTest::addColumn<bool>("firstDeviceUnchecked");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("accepted");
        // Parts 1 to 3 ask for pages a sound flash refuses; parts 4 and 5 have addresses of the wrong
        // length, which even a device that does not check addresses refuses.
        QTest::newRow("sound devices") << false << int(TestCase::RESULT_PASS) << 0;
        QTest::newRow("one device hands out pages") << true << int(TestCase::RESULT_FAIL) << 3 * 50;
    }
    void invalidAddressRange()
    {
        QFETCH(bool, firstDeviceUnchecked);
        QFETCH(int, result);
        QFETCH(int, accepted);
        devsim::SimFlash::of(m_rig->devices.devices.at(0))->setAcceptsInvalidAddresses(firstDeviceUnchecked);
        int acceptedSeen = -1, rejectedSeen = -1;
        const TestOutcome outcome =
            runDeviceTest(m_rig->tests, TestCase::TcInvalidAddressRange, 60000, [&](TestCase *test) {
                auto *range = qobject_cast<TestinvalidAddressRange *>(test);
                acceptedSeen = range ? range->acceptedCount() : -1;
                rejectedSeen = range ? range->rejectedCount() : -1;
            });
        devsim::SimFlash::of(m_rig->devices.devices.at(0))->setAcceptsInvalidAddresses(false);
        QVERIFY(outcome.ended);
        QCOMPARE(outcome.result, result);
        const int requests = 2 * TestinvalidAddressRange::PartCount * TestinvalidAddressRange::Rounds;
        QCOMPARE(acceptedSeen, accepted);
        QCOMPARE(rejectedSeen, requests - accepted);
        QVERIFY(
            outcome.log.contains(QStringLiteral("Accepted invalid adresses: ") + QString::number(accepted)));
        for (devsim::SimDevice *device : m_rig->devices.devices) {
            QCOMPARE(framesWithTag(device, "<GetFlashPage>"), 2 * TestinvalidAddressRange::Rounds);
            QCOMPARE(framesWithTag(device, "<GetFlashPages>"), 3 * TestinvalidAddressRange::Rounds);
        }
    }

    // A device unplugged part-way: the requests the unplug aborted never reached it, so they count as
    // failed and the test fails, never passes on the answers that did come. (Last: it replugs.)
    void unpluggedDeviceFailsTheTest_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("shows");
        QTest::newRow("upload flash pages")
            << int(TestCase::TcUploadFlashPages) << QStringLiteral("fail     = ");
        QTest::newRow("invalid address range")
            << int(TestCase::TcInvalidAddressRange) << QStringLiteral("Requests without an answer: ");
    }
    void unpluggedDeviceFailsTheTest()
    {
        QFETCH(int, type);
        QFETCH(QString, shows);
        devsim::SimDevice *device = m_rig->devices.devices.at(0);
        devsim::PtyPort *port = m_rig->devices.ports.at(0).get();
        int seen = 0;
        const QMetaObject::Connection unplugging =
            QObject::connect(device, &devsim::SimDevice::requestReceived, port, [&seen, port] {
                if (++seen == 5)
                    QMetaObject::invokeMethod(
                        port, [port] { port->unplug(); }, Qt::QueuedConnection);
            });
        const TestOutcome outcome = runDeviceTest(m_rig->tests, type, 120000);
        QObject::disconnect(unplugging);
        QVERIFY(outcome.ended);
        QCOMPARE(outcome.result, int(TestCase::RESULT_FAIL));
        const int at = outcome.log.indexOf(shows);
        QVERIFY2(at >= 0, qPrintable(outcome.log));
        // What follows is a count above 0.
        QVERIFY2(outcome.log.mid(at + shows.size()).section(QLatin1Char('\r'), 0, 0).toInt() > 0,
                 qPrintable(outcome.log));

        QVERIFY(m_rig->devices.drained(120000));
        QVERIFY(port->plug());
        m_rig->devices.links.scanUSB();
        QTRY_VERIFY_WITH_TIMEOUT(m_rig->devices.registry->isDeviceOnline(device->serial()), 30000);
    }
};

KORVAN_TEST_MAIN(TestMessageLoad)
#include "e2e_messageload.moc"
