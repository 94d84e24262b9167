// The processor base: attributes, devices of a run, the progress items and the 250 ms report, the
// end-of-run report to the notification hub, abort and live mode.

#include "barrier.h"
#include "countingprocessor.h"
#include "helper.h"
#include "kit.h"
#include "measurement.h"
#include "notificationhub.h"
#include "processor.h"
#include "testenvironment.h"
#include "timescale.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Labels = QMap<QString, QString>;

// Drives the processor base through its public calls and checks what it answers and which signals
// it sends. Data-driven slots take their rows from the matching _data slot, and each test builds
// its own processor, so attributes, progress items and counters start afresh. Progress tests
// register items for a kit, move them and read the labels out of the newProcessingState report.
// Run tests start work in the pool or switch live mode on, wait for the runs, then let the event
// loop deliver what was queued. The Helper settings and the notification hub are shared by the
// whole process, so a changed setting outlasts the test that made it.
class TestProcessor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Signal spies and queued deliveries between threads look argument types up by name, so
        // the names registered here have to match the spelling in the signal signatures.
        qRegisterMetaType<Labels>("QMap<QString,QString>");
        qRegisterMetaType<Processor *>("Processor*");
        TimeScale::setFactor(0.02);
    }
    void progressKey_data();
    void progressKey();
    void devicesToProcess_data();
    void devicesToProcess();
    void attributesSurviveReset();
    void kitMeans_data();
    void kitMeans();
    void setProgressMovesEveryMatchingItem();
    void reportKeepsFourSmallestLabels();
    void reportNamesKitsOfVelorRecordings();
    void progressTimerReportsWhileRunning();
    void endOfRunReport_data();
    void endOfRunReport();
    void liveModeRunsInThePoolUntilSwitchedOff();
    void liveModeHonoursEnabledSetting();
    void switchingOffWhenNotLiveDoesNothing();
};

// The key is serial, track and sub-index in lower-case hex, joined without padding or separator. A
// sub-index of 0 adds nothing, while 29 adds "1d"; track 0x110 with sub-index 1 ends the key in
// "1101".
void TestProcessor::progressKey_data()
{
    QTest::addColumn<quint64>("serial");
    QTest::addColumn<int>("track");
    QTest::addColumn<int>("sub");
    QTest::addColumn<QString>("key");
    QTest::newRow("no sub-index") << quint64(0x1a2b) << 0x80d2 << 0 << "1a2b80d2";
    QTest::newRow("sub-index 29") << quint64(0x1a2b) << 0x80dc << 29 << "1a2b80dc1d";
    QTest::newRow("64-bit serial") << quint64(0xfedcba9876543210ull) << 0x110 << 1 << "fedcba98765432101101";
}

void TestProcessor::progressKey()
{
    QFETCH(quint64, serial);
    QFETCH(int, track);
    QFETCH(int, sub);
    QFETCH(QString, key);
    QCOMPARE(Processor::progressKey(serial, track, sub), key);
}

void TestProcessor::devicesToProcess_data()
{
    QTest::addColumn<QVariant>("deviceSerial");
    QTest::addColumn<QList<quint64>>("devices");
    QTest::addColumn<QList<quint64>>("expected");
    const QList<quint64> devices{0, 0x123, 0x4d2};
    QTest::newRow("all but 0 and 0x123") << QVariant() << devices << QList<quint64>{0x4d2};
    QTest::newRow("0 means all") << QVariant::fromValue<quint64>(0) << devices << QList<quint64>{0x4d2};
    // 0x77 is not among the measurement's devices, yet it is expected back: a serial set by
    // attribute is used without being looked up there.
    QTest::newRow("one serial") << QVariant::fromValue<quint64>(0x77) << devices << QList<quint64>{0x77};
    QTest::newRow("0x123 is never processed")
        << QVariant::fromValue<quint64>(0x123) << devices << QList<quint64>{};
}

void TestProcessor::devicesToProcess()
{
    QFETCH(QVariant, deviceSerial);
    QFETCH(QList<quint64>, devices);
    QFETCH(QList<quint64>, expected);
    Measurement m(nullptr, 0x99);
    for (quint64 d : devices)
        m.addDevice(d);
    Processor p;
    p.addMeasurement(&m);
    // The first row carries an invalid QVariant, so the attribute stays unset and the default
    // choice of devices is tested.
    if (deviceSerial.isValid())
        p.setAttribute("deviceSerial", deviceSerial);
    QList<quint64> actual = p.getDevicesToProcess();
    // Sorting makes the comparison independent of the order in which the devices are returned.
    std::sort(actual.begin(), actual.end());
    QCOMPARE(actual, expected);
}

// A reset drops the measurement and the progress items but keeps the attributes and the abort
// request, so an abort made before the reset still holds.
void TestProcessor::attributesSurviveReset()
{
    Measurement m(nullptr, 0x98);
    Processor p;
    Kit kit(1);
    p.setAttribute("quatAlgo", 1);
    p.addMeasurement(&m);
    p.abort();
    p.registerProgress(&kit, "a");
    p.reset();
    QCOMPARE(p.getAttribute("quatAlgo"), QVariant(1));
    QVERIFY(!p.getAttribute("missing").isValid());
    QVERIFY(!p.measurement());
    QVERIFY(p.checkAbort());
    QVERIFY(p.progressOf(&kit).isEmpty());
    // setAttributes replaces the whole set instead of merging into it, which is why quatAlgo is
    // gone afterwards.
    p.setAttributes({{"x", 2}});
    QVERIFY(!p.getAttribute("quatAlgo").isValid());
}

void TestProcessor::kitMeans_data()
{
    QTest::addColumn<QList<int>>("percents");
    QTest::addColumn<QString>("mean");
    QTest::newRow("100, 50, 0") << QList<int>{100, 50, 0} << "50";
    // The sum is 100 over three items, and 100 / 3 is cut to 33.
    QTest::newRow("integer division") << QList<int>{33, 33, 34} << "33";
}

void TestProcessor::kitMeans()
{
    QFETCH(QList<int>, percents);
    QFETCH(QString, mean);
    Processor p;
    Kit kit(0xab);
    for (int i = 0; i < percents.size(); ++i) {
        // Each item gets its own label; with a shared one, setProgress would move them all and the
        // last percentage would win.
        p.registerProgress(&kit, QString::number(i));
        p.setProgress(&kit, QString::number(i), percents[i]);
    }
    QSignalSpy reports(&p, &Processor::newProcessingState);
    p.updateProgress();
    QCOMPARE(reports.count(), 1);
    QCOMPARE(reports.at(0).at(2).value<Labels>(), (Labels{{"ab", mean}}));
}

void TestProcessor::setProgressMovesEveryMatchingItem()
{
    Processor p;
    Kit kit(1);
    p.registerProgress(&kit, "a");
    p.registerProgress(&kit, "b");
    p.registerProgress(&kit, "a");
    p.setProgress(&kit, "a", 40);
    // The comparison includes order: both "a" items come after "b", although one was registered
    // before it.
    QCOMPARE(p.progressOf(&kit), (QList<ProgressEntry>{{"b", 0}, {"a", 40}, {"a", 40}}));
    // An unknown label, a null kit and a kit without items are all ignored: nothing moves and no
    // item is created.
    p.setProgress(&kit, "never registered", 90);
    p.setProgress(nullptr, "a", 90);
    Kit other(2);
    p.setProgress(&other, "a", 90);
    QCOMPARE(p.progressOf(&kit), (QList<ProgressEntry>{{"b", 0}, {"a", 40}, {"a", 40}}));
    QVERIFY(p.progressOf(&other).isEmpty());
}

void TestProcessor::reportKeepsFourSmallestLabels()
{
    Processor p;
    // The processor is given raw Kit pointers, and holding the kits through unique_ptr keeps those
    // addresses valid while the vector grows.
    std::vector<std::unique_ptr<Kit>> kits;
    for (quint64 id : {0x5, 0x3, 0x1, 0x4, 0x2}) {
        kits.emplace_back(new Kit(id));
        p.registerProgress(kits.back().get(), "t");
        p.setProgress(kits.back().get(), "t", int(id) * 10);
    }
    // The report gives finished runs, then all runs: 5 started with 2 pending makes 3 of 5.
    p.runCount().store(5);
    p.pendingCount().store(2);
    QSignalSpy reports(&p, &Processor::newProcessingState);
    p.updateProgress();
    QCOMPARE(reports.count(), 1);
    QCOMPARE(reports.at(0).at(0).toInt(), 3);
    QCOMPARE(reports.at(0).at(1).toInt(), 5);
    // Kit 5 with its 50 percent is the one left out. The kits were registered as 5, 3, 1, 4, 2, so
    // registration order does not decide which labels stay.
    QCOMPARE(reports.at(0).at(2).value<Labels>(),
             (Labels{{"1", "10"}, {"2", "20"}, {"3", "30"}, {"4", "40"}}));
}

void TestProcessor::reportNamesKitsOfVelorRecordings()
{
    Measurement m(nullptr, 0x97);
    m.setMeasurementType(1);
    Processor p;
    p.addMeasurement(&m);
    Kit kit(0xcafe);
    kit.setKitAttribute(1, QStringLiteral("Bravo 2"));
    p.registerProgress(&kit, "t");
    QSignalSpy reports(&p, &Processor::newProcessingState);
    p.updateProgress();
    QCOMPARE(reports.at(0).at(2).value<Labels>(), (Labels{{"Bravo 2", "0"}}));
    // The type is read anew for each report: with type 1 the label is kit attribute 1, with type 0
    // it is the kit's id in hex.
    m.setMeasurementType(0);
    p.updateProgress();
    QCOMPARE(reports.at(1).at(2).value<Labels>(), (Labels{{"cafe", "0"}}));
}

void TestProcessor::progressTimerReportsWhileRunning()
{
    Processor p;
    QSignalSpy reports(&p, &Processor::newProcessingState);
    // Emitted from a pool thread, as the stages do: the report timer starts on the processor's thread.
    p.runInPool([&p] { emit p.processingStarted(); });
    QTRY_VERIFY(reports.count() >= 3);
    // A second start while the timer runs adds no report of its own.
    const int before = reports.count();
    // No event loop runs between the two counts, so a timer tick cannot slip in and any difference
    // would come from this call.
    p.startGuiUpdate();
    QCOMPARE(reports.count(), before);
    p.runInPool([&p] { emit p.AllProcessingsDone(&p); });
    p.waitForRuns();
    QTRY_VERIFY(p.isIdle());
    // The spy is attached once the processor is already idle, so it counts a runsEnded that is
    // delivered after that point.
    QSignalSpy ended(&p, &Processor::runsEnded);
    QTRY_COMPARE(ended.count(), 1);
    // The end of the run stopped the report timer with a last report.
    QVERIFY(!p.isReportingProgress());
    QCOMPARE(reports.last().at(0).toInt(), 0);
}

void TestProcessor::endOfRunReport_data()
{
    QTest::addColumn<bool>("live");
    QTest::addColumn<bool>("aborted");
    QTest::addColumn<int>("doneSignals");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("done") << false << false << 1 << "All processings done" << 1.0;
    QTest::newRow("aborted") << false << true << 1 << "All processings aborted" << -1.0;
    // A live run still informs the measurement and the hub, but AllProcessingsDone is held back
    // because live mode goes on.
    QTest::newRow("live run ends without the end-of-run signal")
        << true << false << 0 << "All processings done" << 1.0;
}

void TestProcessor::endOfRunReport()
{
    QFETCH(bool, live);
    QFETCH(bool, aborted);
    QFETCH(int, doneSignals);
    QFETCH(QString, text);
    QFETCH(double, value);
    Measurement m(nullptr, 0x96);
    Processor p;
    p.addMeasurement(&m);
    if (live)
        p.setLiveMode(true);
    if (aborted)
        p.abort();
    QSignalSpy done(&p, &Processor::AllProcessingsDone);
    QSignalSpy complete(&m, &Measurement::signalProcessingComplete);
    QSignalSpy hub(NotificationHub::instance(), &NotificationHub::progressProcess);
    p.finishProcessing();
    QCOMPARE(done.count(), doneSignals);
    QCOMPARE(complete.count(), 1);
    QCOMPARE(hub.count(), 1);
    QCOMPARE(hub.at(0).at(0).toString(), text);
    QCOMPARE(hub.at(0).at(1).toDouble(), value);
    // Switching live mode off emits AllProcessingsDone itself, so this has to follow the check for
    // 0 signals. In the rows that are not live it does nothing.
    p.setLiveMode(false);
}

void TestProcessor::liveModeRunsInThePoolUntilSwitchedOff()
{
    Helper::instance()->setSetting("SignalProcessing/LiveProcessIntervalMs", 200);
    CountingProcessor p;
    p.endWithFinish.store(false);
    QSignalSpy done(&p, &Processor::AllProcessingsDone);
    QSignalSpy ended(&p, &Processor::runsEnded);
    p.setLiveMode(true);
    p.setLiveMode(true); // still one timer and one connection
    QVERIFY(p.isLiveMode());
    // Live mode alone makes the processor busy, even between two runs.
    QVERIFY(!p.isIdle());
    QTRY_VERIFY(p.runs.load() >= 3);
    // Live runs go to the pool: the GUI thread never does the work.
    QVERIFY(!p.ranOnOwnThread.load());
    p.setLiveMode(false);
    // The signal is sent within setLiveMode(false), so it is counted before any waiting; runsEnded
    // needs the event loop.
    QCOMPARE(done.count(), 1);
    p.waitForRuns();
    QTRY_COMPARE(ended.count(), 1);
    // The count is taken after the last run has ended, so a later increase would mean that a tick
    // still got through.
    const int runs = p.runs.load();
    Barrier::settle();
    QCOMPARE(p.runs.load(), runs);
    QVERIFY(p.isIdle());
}

void TestProcessor::liveModeHonoursEnabledSetting()
{
    Helper::instance()->setSetting("SignalProcessing/LiveProcessIntervalMs", 200);
    Helper::instance()->setSetting("SignalProcessing/LiveProcessEnabled", false);
    CountingProcessor p;
    p.setLiveMode(true);
    // Ticks are called directly, so the test does not depend on when the live timer fires.
    p.timedProcessing();
    p.timedProcessing();
    p.waitForRuns();
    QCOMPARE(p.runs.load(), 0);
    // Later tests read the same settings, so this also puts live processing back on for them.
    Helper::instance()->setSetting("SignalProcessing/LiveProcessEnabled", true);
    // A tick while the previous live run is still in progress is skipped, not queued.
    p.holdRuns.store(true);
    p.timedProcessing();
    p.timedProcessing();
    p.timedProcessing();
    // One release is enough: of the three ticks only the first started a run, and the count of 1
    // below confirms it.
    p.gate.release(1);
    p.waitForRuns();
    QCOMPARE(p.runs.load(), 1);
    p.holdRuns.store(false);
    p.setLiveMode(false);
}

// Counterpart to leaving real live mode, which emits the signal once: without a live run to end,
// listeners must not be told that one is done.
void TestProcessor::switchingOffWhenNotLiveDoesNothing()
{
    Processor p;
    QSignalSpy done(&p, &Processor::AllProcessingsDone);
    p.setLiveMode(false);
    QCOMPARE(done.count(), 0);
}

KORVAN_TEST_MAIN(TestProcessor)
#include "tst_processor.moc"
