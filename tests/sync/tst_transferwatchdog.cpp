#include "testenvironment.h"
#include "transferwatchdog.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>

#include <functional>

// A reply ends when it moves no byte for the whole interval; any sign of life
// (bytes sent, bytes received, the answer's header) starts the interval anew.
class TransferWatchdogTest : public QObject
{
    Q_OBJECT

private slots:
    void quietReplyEndsAfterTheInterval();
    void activityKeepsReplyRunning_data();
    void activityKeepsReplyRunning();
    void finishedOrGoneRepliesAreLeftAlone();
    void slowReplyEndsBelowTheFloor_data();
    void slowReplyEndsBelowTheFloor();
};

namespace {
constexpr int kTimeoutMs = 1000;
// Well inside the interval, so a busy machine does not make a live reply look quiet.
constexpr int kTickMs = 100;

// A reply that moves nothing by itself: the test emits its signals.
class FakeReply : public QNetworkReply
{
public:
    FakeReply()
    {
        open(QIODevice::ReadOnly);
        clock.start();
    }
    void abort() override
    {
        ++aborts;
        abortedAfterMs = clock.elapsed();
        end(OperationCanceledError);
    }
    void end(NetworkError code = NoError)
    {
        if (isFinished())
            return;
        setError(code, QString());
        setFinished(true);
        emit finished();
    }
    int aborts = 0;
    qint64 abortedAfterMs = -1;
    QElapsedTimer clock;

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

// Calls sign every kTickMs while it runs.
class Ticker
{
public:
    explicit Ticker(std::function<void()> sign)
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(sign));
        m_timer.start(kTickMs);
    }
    void stop() { m_timer.stop(); }

private:
    QTimer m_timer;
};
} // namespace

void TransferWatchdogTest::quietReplyEndsAfterTheInterval()
{
    TransferWatchdog watchdog(kTimeoutMs);
    FakeReply reply;
    watchdog.watch(&reply);
    QVERIFY(QTest::qWaitFor([&]() { return reply.aborts > 0; }, 20 * kTimeoutMs));
    QCOMPARE(reply.aborts, 1);
    QVERIFY2(reply.abortedAfterMs >= kTimeoutMs, qPrintable(QString::number(reply.abortedAfterMs)));
    QCOMPARE(reply.error(), QNetworkReply::OperationCanceledError);
}

void TransferWatchdogTest::activityKeepsReplyRunning_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("bytes sent") << 0;
    QTest::newRow("bytes received") << 1;
    QTest::newRow("answer header") << 2;
}

void TransferWatchdogTest::activityKeepsReplyRunning()
{
    QFETCH(int, kind);
    TransferWatchdog watchdog(kTimeoutMs);
    FakeReply reply;
    watchdog.watch(&reply);
    qint64 moved = 0;
    Ticker ticker([&]() {
        // The reply's clock counts from its last sign of life, whenever a busy
        // machine lets the ticker run.
        reply.clock.start();
        moved += 16384;
        if (kind == 0)
            emit reply.uploadProgress(moved, 1 << 30);
        else if (kind == 1)
            emit reply.downloadProgress(moved, 1 << 30);
        else
            emit reply.metaDataChanged();
    });
    // Three intervals with signs of life all along.
    QVERIFY(!QTest::qWaitFor([&]() { return reply.aborts > 0; }, 3 * kTimeoutMs));

    // Quiet from here on: it ends one interval after its last sign of life.
    ticker.stop();
    QVERIFY(QTest::qWaitFor([&]() { return reply.aborts > 0; }, 20 * kTimeoutMs));
    QVERIFY2(reply.abortedAfterMs >= kTimeoutMs, qPrintable(QString::number(reply.abortedAfterMs)));
}

void TransferWatchdogTest::finishedOrGoneRepliesAreLeftAlone()
{
    TransferWatchdog watchdog(kTimeoutMs);
    FakeReply finished;
    FakeReply quiet;
    FakeReply busy;
    auto *gone = new FakeReply;
    for (FakeReply *reply : {&finished, &quiet, &busy, gone})
        watchdog.watch(reply);
    finished.end();
    delete gone;
    qint64 moved = 0;
    Ticker ticker([&]() { emit busy.uploadProgress(moved += 16384, 1 << 30); });

    // The quiet reply's end shows that the interval has passed and was checked.
    QVERIFY(QTest::qWaitFor([&]() { return quiet.aborts > 0; }, 20 * kTimeoutMs));
    QCOMPARE(finished.aborts, 0);
    QCOMPARE(finished.error(), QNetworkReply::NoError);
    QCOMPARE(busy.aborts, 0);

    // A reply watched after the others still gets its own full interval.
    FakeReply late;
    watchdog.watch(&late);
    ticker.stop();
    QVERIFY(QTest::qWaitFor([&]() { return late.aborts > 0 && busy.aborts > 0; }, 20 * kTimeoutMs));
    QVERIFY2(late.abortedAfterMs >= kTimeoutMs, qPrintable(QString::number(late.abortedAfterMs)));
}

void TransferWatchdogTest::slowReplyEndsBelowTheFloor_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("burst");
    QTest::addColumn<int>("perTick");
    QTest::addColumn<bool>("ends");
    // The floor is 1000 bytes a second; a tick every 100 ms.
    for (const int kind : {0, 1}) {
        const char *way = kind == 0 ? "upload" : "download";
        QTest::addRow("%s, 10 bytes a second", way) << kind << 0 << 1 << true;
        QTest::addRow("%s, 5000 bytes a second", way) << kind << 0 << 500 << false;
        // 100 s worth of the floor at once, then a trickle: its time scales with what it moved.
        QTest::addRow("%s, 100000 bytes, then 10 a second", way) << kind << 100000 << 1 << false;
    }
}

// A reply that moves, but too slowly to end in a sensible time, ends once its average falls below the
// floor after the grace intervals; one above the floor, or that moved enough, does not.
void TransferWatchdogTest::slowReplyEndsBelowTheFloor()
{
    QFETCH(int, kind);
    QFETCH(int, burst);
    QFETCH(int, perTick);
    QFETCH(bool, ends);
    // Six ticks of 100 ms, so a busy machine does not make a live reply look quiet.
    constexpr int timeoutMs = 600;
    constexpr int graceMs = TransferWatchdog::kGraceIntervals * timeoutMs;
    TransferWatchdog watchdog(timeoutMs);
    watchdog.setFloorBytesPerSecond(1000);
    FakeReply reply;
    watchdog.watch(&reply);
    qint64 moved = burst;
    auto report = [&]() {
        if (kind == 0)
            emit reply.uploadProgress(moved, 1 << 30);
        else
            emit reply.downloadProgress(moved, 1 << 30);
    };
    report();
    Ticker ticker([&]() {
        moved += perTick;
        report();
    });
    if (ends) {
        QVERIFY(QTest::qWaitFor([&]() { return reply.aborts > 0; }, 20 * graceMs));
        QVERIFY2(reply.abortedAfterMs >= graceMs, qPrintable(QString::number(reply.abortedAfterMs)));
        QCOMPARE(reply.error(), QNetworkReply::OperationCanceledError);
        QCOMPARE(reply.property(TransferWatchdog::kEndedBecause).toString(),
                 QStringLiteral("slower than 0.977 KB/s on average"));
    } else {
        // Two intervals past where the floor applies.
        QVERIFY(!QTest::qWaitFor([&]() { return reply.aborts > 0; }, graceMs + 2 * timeoutMs));
    }
}

KORVAN_TEST_MAIN(TransferWatchdogTest)
#include "tst_transferwatchdog.moc"
