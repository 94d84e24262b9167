// When the tests of the command line start: after the delay, and not while the port scan
// has not settled (a device still being identified), unless it never settles.
#include "testenvironment.h"
#include "teststartgate.h"
#include "timescale.h"

#include <QElapsedTimer>
#include <QtTest>

class TestStartGateTest : public QObject
{
    Q_OBJECT

    struct Probe
    {
        bool settled = false;
        int asked = 0;
        int starts = 0;
        qint64 startedAfterMs = -1;
        QElapsedTimer clock;
    };

    static TestStartGate *makeGate(Probe &probe, QObject *parent)
    {
        probe.clock.start();
        return new TestStartGate(
            [&probe] {
                ++probe.asked;
                return probe.settled;
            },
            [&probe] {
                ++probe.starts;
                probe.startedAfterMs = probe.clock.elapsed();
            },
            parent);
    }

private slots:
    void initTestCase() { TimeScale::setFactor(0.01); }
    void cleanupTestCase() { TimeScale::setFactor(1.0); }

    // A settled scan: the tests start once, not before the delay.
    void settledScanStartsAfterTheDelay()
    {
        QObject owner;
        Probe probe;
        probe.settled = true;
        TestStartGate *gate = makeGate(probe, &owner);
        gate->arm(3000);
        QTRY_COMPARE(probe.starts, 1);
        QVERIFY2(probe.startedAfterMs >= TimeScale::scaled(3000),
                 qPrintable(QString::number(probe.startedAfterMs)));
        QVERIFY(gate->started());
    }

    // While a found port is still being identified the tests wait; they start once it settled.
    void unsettledScanHoldsTheStart()
    {
        QObject owner;
        Probe probe;
        TestStartGate *gate = makeGate(probe, &owner);
        gate->arm(3000);
        // Asked several times, unsettled each time: nothing started.
        QTRY_VERIFY(probe.asked >= 3);
        QCOMPARE(probe.starts, 0);
        QVERIFY(!gate->started());
        probe.settled = true;
        QTRY_COMPARE(probe.starts, 1);
        QVERIFY(gate->started());
    }

    // A scan that never settles holds the tests no longer than the bound.
    void scanThatNeverSettlesStartsAtTheBound()
    {
        QObject owner;
        Probe probe;
        TestStartGate *gate = makeGate(probe, &owner);
        gate->arm(3000);
        QTRY_COMPARE(probe.starts, 1);
        QVERIFY2(probe.startedAfterMs >=
                     TimeScale::scaled(3000) + TimeScale::scaled(TestStartGate::MaxSettleWaitMs),
                 qPrintable(QString::number(probe.startedAfterMs)));
        QVERIFY(gate->started());
    }
};

KORVAN_TEST_MAIN(TestStartGateTest)
#include "tst_teststartgate.moc"
