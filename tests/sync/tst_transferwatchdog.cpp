#include "testenvironment.h"
#include "transferwatchdog.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QTest>

#include <functional>

// A reply ends when it moves no byte for the whole interval; any sign of life
// (bytes sent, bytes received, the answer's header) starts the interval anew.
// The watchdog's own clock and timer are seen at work once; every other case
// runs on a clock the test moves, and checks at each of its ticks.
class TransferWatchdogTest : public QObject
{
    Q_OBJECT

private slots:
    void quietRepliesEndAfterTheInterval();
    void activityKeepsReplyRunning_data();
    void activityKeepsReplyRunning();
    void finishedOrGoneRepliesAreLeftAlone();
    void slowReplyEndsBelowTheFloor_data();
    void slowReplyEndsBelowTheFloor();
};

namespace {
constexpr int kTimeoutMs = 1000;
constexpr int kTickMs = 100;

// Milliseconds where the test puts them.
struct TestClock
{
    qint64 now = 0;
    TransferWatchdog::Clock reader()
    {
        return [this]() { return now; };
    }
};

// A reply that moves nothing by itself: the test emits its signals.
class FakeReply : public QNetworkReply
{
public:
    // time: when an abort happened; the milliseconds since the reply was made unless given.
    explicit FakeReply(std::function<qint64()> time = {}) : m_time(std::move(time))
    {
        open(QIODevice::ReadOnly);
        m_clock.start();
        if (!m_time)
            m_time = [this]() { return m_clock.elapsed(); };
    }
    void abort() override
    {
        ++aborts;
        abortedAt = m_time();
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
    // One sign of life of the given kind: 0 bytes sent, 1 bytes received, 2 the answer's header.
    void sign(int kind, qint64 moved)
    {
        if (kind == 0)
            emit uploadProgress(moved, 1 << 30);
        else if (kind == 1)
            emit downloadProgress(moved, 1 << 30);
        else
            emit metaDataChanged();
    }
    int aborts = 0;
    qint64 abortedAt = -1;

protected:
    qint64 readData(char *, qint64) override { return -1; }

private:
    QElapsedTimer m_clock;
    std::function<qint64()> m_time;
};
} // namespace

// The watchdog's own clock and timer: a quiet reply ends by itself once the interval has passed,
// and a reply watched later ends one interval after its own start (the timer is set again for it).
void TransferWatchdogTest::quietRepliesEndAfterTheInterval()
{
    constexpr int timeoutMs = 300;
    TransferWatchdog watchdog(timeoutMs);
    FakeReply first;
    watchdog.watch(&first);
    // Half an interval later, another one: the timer that ends the first must be set again for it.
    QElapsedTimer since;
    since.start();
    QTest::qWaitFor([&]() { return since.elapsed() >= timeoutMs / 2; }, 20 * timeoutMs);
    FakeReply second;
    watchdog.watch(&second);
    QVERIFY(QTest::qWaitFor([&]() { return first.aborts > 0 && second.aborts > 0; }, 20 * timeoutMs));
    for (FakeReply *reply : {&first, &second}) {
        QCOMPARE(reply->aborts, 1);
        QVERIFY2(reply->abortedAt >= timeoutMs, qPrintable(QString::number(reply->abortedAt)));
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    }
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
    TestClock clock;
    TransferWatchdog watchdog(kTimeoutMs, nullptr, clock.reader());
    FakeReply reply(clock.reader());
    watchdog.watch(&reply);
    // Three intervals with signs of life all along.
    qint64 moved = 0;
    for (clock.now = kTickMs; clock.now <= 3 * kTimeoutMs; clock.now += kTickMs) {
        reply.sign(kind, moved += 16384);
        watchdog.check();
    }
    QCOMPARE(reply.aborts, 0);

    // Quiet from here on: it ends one whole interval after its last sign of life, not before.
    const qint64 lastSign = clock.now - kTickMs;
    for (clock.now = lastSign + kTickMs; clock.now < lastSign + kTimeoutMs; clock.now += kTickMs)
        watchdog.check();
    QCOMPARE(reply.aborts, 0);
    clock.now = lastSign + kTimeoutMs + 1;
    watchdog.check();
    QCOMPARE(reply.aborts, 1);
    QCOMPARE(reply.error(), QNetworkReply::OperationCanceledError);
}

void TransferWatchdogTest::finishedOrGoneRepliesAreLeftAlone()
{
    TestClock clock;
    TransferWatchdog watchdog(kTimeoutMs, nullptr, clock.reader());
    FakeReply finished(clock.reader());
    FakeReply quiet(clock.reader());
    FakeReply busy(clock.reader());
    auto *gone = new FakeReply(clock.reader());
    for (FakeReply *reply : {&finished, &quiet, &busy, gone})
        watchdog.watch(reply);
    finished.end();
    delete gone;
    qint64 moved = 0;

    // Past the interval, the busy reply moving all along.
    for (clock.now = kTickMs; clock.now <= kTimeoutMs + kTickMs; clock.now += kTickMs) {
        busy.sign(0, moved += 16384);
        watchdog.check();
    }
    QCOMPARE(quiet.aborts, 1);
    QVERIFY2(quiet.abortedAt > kTimeoutMs, qPrintable(QString::number(quiet.abortedAt)));
    QCOMPARE(finished.aborts, 0);
    QCOMPARE(finished.error(), QNetworkReply::NoError);
    QCOMPARE(busy.aborts, 0);

    // A reply watched after the others still gets its own full interval; the busy one, quiet from
    // here on, ends one interval after its last sign of life.
    FakeReply late(clock.reader());
    const qint64 watchedLate = clock.now;
    watchdog.watch(&late);
    const qint64 busyLastSign = clock.now - kTickMs;
    for (; clock.now <= watchedLate + kTimeoutMs; clock.now += kTickMs)
        watchdog.check();
    QCOMPARE(late.aborts, 0);
    QCOMPARE(busy.aborts, 1);
    QVERIFY2(busy.abortedAt > busyLastSign + kTimeoutMs, qPrintable(QString::number(busy.abortedAt)));
    clock.now = watchedLate + kTimeoutMs + 1;
    watchdog.check();
    QCOMPARE(late.aborts, 1);
    QCOMPARE(finished.aborts, 0);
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
    constexpr int timeoutMs = 600;
    constexpr int graceMs = TransferWatchdog::kGraceIntervals * timeoutMs;
    TestClock clock;
    TransferWatchdog watchdog(timeoutMs, nullptr, clock.reader());
    watchdog.setFloorBytesPerSecond(1000);
    FakeReply reply(clock.reader());
    watchdog.watch(&reply);
    qint64 moved = burst;
    reply.sign(kind, moved);
    // Two intervals past where the floor applies.
    for (clock.now = kTickMs; clock.now <= graceMs + 2 * timeoutMs && reply.aborts == 0;
         clock.now += kTickMs) {
        reply.sign(kind, moved += perTick);
        watchdog.check();
    }
    if (ends) {
        QCOMPARE(reply.aborts, 1);
        // Once its grace is over, and before the first silence could have ended it.
        QVERIFY2(reply.abortedAt >= graceMs && reply.abortedAt < graceMs + timeoutMs,
                 qPrintable(QString::number(reply.abortedAt)));
        QCOMPARE(reply.error(), QNetworkReply::OperationCanceledError);
        QCOMPARE(reply.property(TransferWatchdog::kEndedBecause).toString(),
                 QStringLiteral("slower than 0.977 KB/s on average"));
    } else {
        QCOMPARE(reply.aborts, 0);
    }
}

KORVAN_TEST_MAIN(TransferWatchdogTest)
#include "tst_transferwatchdog.moc"
