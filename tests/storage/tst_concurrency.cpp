/*
 * Runs eight threads at once against the shared singletons, the hub's progress signal and one
 * stored record. The threads only fill per-thread slots or atomic counters; the checks follow on
 * the test's own thread once race has joined them all, because a failing QVERIFY or QCOMPARE
 * merely returns from the function it stands in.
 */
#include "korvanhelper.h"
#include "notificationhub.h"
#include "testenvironment.h"
#include "testrecord.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 8;

// Runs body(index) on kThreads threads released at the same moment.
template <typename Body>
void race(Body body)
{
    // Each thread reports in and then spins on go, so no body starts while others are still being
    // created. The lambdas hold references to these locals and to body, which the joins keep alive
    // long enough.
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            ++ready;
            while (!go.load())
                std::this_thread::yield();
            body(i);
        });
    }
    while (ready.load() < kThreads)
        std::this_thread::yield();
    go.store(true);
    for (std::thread &thread : threads)
        thread.join();
}

} // namespace

class TestConcurrency : public QObject
{
    Q_OBJECT

private slots:
    void singletonsCreatedOnce();
    void hubSendsFromManyThreads();
    void concurrentSavesNeverExposePartialFiles();
};

void TestConcurrency::singletonsCreatedOnce()
{
    std::vector<NotificationHub *> hubs(kThreads, nullptr);
    std::vector<KorvanHelper *> helpers(kThreads, nullptr);
    race([&](int i) {
        hubs[size_t(i)] = NotificationHub::instance();
        helpers[size_t(i)] = KorvanHelper::instance();
    });
    for (int i = 0; i < kThreads; ++i) {
        QVERIFY(hubs[size_t(i)]);
        QCOMPARE(hubs[size_t(i)], hubs[0]);
        QCOMPARE(helpers[size_t(i)], helpers[0]);
    }
    // Whichever thread made it, the hub belongs to the main thread.
    QCOMPARE(hubs[0]->thread(), QCoreApplication::instance()->thread());
}

void TestConcurrency::hubSendsFromManyThreads()
{
    NotificationHub *hub = NotificationHub::instance();
    std::atomic<int> received{0};
    std::atomic<int> outOfRange{0};
    // A direct connection runs the lambda in the sending thread, hence the atomics. Queued calls
    // would wait for the hub thread's event loop and be missing from the count below.
    const auto connection = connect(
        hub, &NotificationHub::progressIO, hub,
        [&](const QString &, double progress) {
            ++received;
            if (progress < 0.0 || progress > 1.0)
                ++outOfRange;
        },
        Qt::DirectConnection);
    constexpr int kSends = 500;
    race([&](int i) {
        // For i = 0 the values run from -1.25 to 1.75 in steps of 0.5; only 0.25 and 0.75 lie
        // within 0 to 1. The test wants all 4000 delivered, none out of range.
        for (int n = 0; n < kSends; ++n)
            NotificationHub::instance()->sendProgressIO(QStringLiteral("io"), (n % 7) * 0.5 - 1.25 + i * 0.01);
    });
    disconnect(connection);
    QCOMPARE(received.load(), kThreads * kSends);
    QCOMPARE(outOfRange.load(), 0);
}

void TestConcurrency::concurrentSavesNeverExposePartialFiles()
{
    const QString dir = TestEnvironment::current()->sessionPath() + QStringLiteral("concurrent");
    TestRecord shared(dir, 0x99);
    shared.samples = QVector<double>(20000, 3.0);
    // Saved once before the race, so that readers find a file from their first round on.
    QVERIFY(shared.saveToDisk());

    std::atomic<int> failedSaves{0};
    std::atomic<int> failedLoads{0};
    std::atomic<int> wrongContent{0};
    constexpr int kRounds = 25;
    race([&](int i) {
        for (int n = 0; n < kRounds; ++n) {
            if (i % 2 == 0) {
                // Writers share one object: attributes and saves under its lock.
                shared.setAttribute(QStringLiteral("round"), n);
                shared.setAttribute(QStringLiteral("writer%1").arg(i), n);
                if (!shared.saveToDisk())
                    ++failedSaves;
                (void)shared.toJson();
            } else {
                // Readers see either the old or the new file, never a part of one.
                TestRecord copy(dir, 0x99);
                if (!copy.loadFromDisk())
                    ++failedLoads;
                else if (copy.samples.size() != 20000)
                    ++wrongContent;
            }
        }
    });
    QCOMPARE(failedSaves.load(), 0);
    QCOMPARE(failedLoads.load(), 0);
    QCOMPARE(wrongContent.load(), 0);
    // Each writer counts upwards, so whichever sets "round" last sets it to 24.
    QCOMPARE(shared.getAttribute(QStringLiteral("round")).toInt(), kRounds - 1);
    // All records share one id and folder, so one file is expected; hidden entries are listed to
    // catch leftovers too.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

KORVAN_TEST_MAIN(TestConcurrency)
#include "tst_concurrency.moc"
