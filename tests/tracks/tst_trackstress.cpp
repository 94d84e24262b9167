// A writer appends to a scalar and a vector track while readers request,
// read and look up ranges and the chunk registry releases idle chunks, both on
// its timer and from a thread of its own. Every read must see exactly the
// samples written before it. Built and run again under ThreadSanitizer.

#include "testenvironment.h"
#include "trackfixtures.h"

#include "timescale.h"
#include "track.h"
#include "trackchunk.h"
#include "trackchunkregistry.h"
#include "trackclock.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

constexpr quint64 kSerial = 0x5a;
constexpr quint32 kTotal = 600000; // six chunks
constexpr quint32 kMaxRange = 30000;

// Moves chunk time on at once, so that a test can let every chunk fall idle.
std::atomic<qint64> g_clockJump{0};

// Chunk time runs 100 times faster, so chunks fall idle within milliseconds.
qint64 fastClock()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() * 100 +
           g_clockJump.load();
}

double valueOf(quint32 n)
{
    return double(n % 1000) * 0.25 - 100.0;
}

} // namespace

class TestTrackStress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        fixtures::trackThread();
        TrackClock::setSource(&fastClock);
    }
    void cleanupTestCase()
    {
        TrackClock::setSource(nullptr);
        fixtures::stopTrackThread();
    }
    void writersReadersAndRegistry();
};

void TestTrackStress::writersReadersAndRegistry()
{
    const quint64 mid = fixtures::nextMeasurementId();
    QScopedPointer<Track> scalar(fixtures::makeTrack(Track::MPU9250_ACC_X_RAW, mid, kSerial));
    QScopedPointer<Track> vector(fixtures::makeTrack(Track::MPU9250_ACC_XYZ_RAW, mid, kSerial));

    // The registry runs in its thread for the rest of the process, as in the application.
    TimeScale::setFactor(0.001);
    auto *registryThread = new QThread;
    TrackChunkRegistry *registry = TrackChunkRegistry::instance();
    registry->setThread(registryThread, QStringLiteral("TrackChunkRegistry"));
    registryThread->start();

    std::atomic<quint32> written{0};
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::atomic<int> reads{0};

    // The writer hands over batches, as the record parser does per page (the
    // vector track through the parser's sink), with some single appends mixed in.
    std::thread writer([&] {
        constexpr quint32 kBatch = 256;
        std::vector<quint32> numbers;
        std::vector<double> values;
        std::vector<quint32> vectorNumbers;
        std::vector<int> offsets;
        QByteArray raw;
        for (quint32 first = 1; first <= kTotal; first += kBatch) {
            const quint32 last = std::min(kTotal, first + kBatch - 1);
            numbers.clear();
            values.clear();
            vectorNumbers.clear();
            offsets.clear();
            raw.clear();
            for (quint32 n = first; n <= last; ++n) {
                numbers.push_back(n);
                values.push_back(valueOf(n));
                if (n % 4 == 0) {
                    offsets.push_back(raw.size());
                    vectorNumbers.push_back(n);
                    for (qint16 column : {qint16(n % 1000), qint16(-qint16(n % 1000)), qint16(1)}) {
                        raw.append(char(quint16(column) >> 8));
                        raw.append(char(quint16(column) & 0xff));
                    }
                }
            }
            if ((first / kBatch) % 16 == 0) {
                for (size_t i = 0; i < numbers.size(); ++i)
                    scalar->addScalarSample(numbers[i], values[i]);
            } else {
                scalar->addScalarSamples(numbers.data(), values.data(), int(numbers.size()));
            }
            vector->storeSamples(raw, 6, vectorNumbers.data(), offsets.data(), int(vectorNumbers.size()));
            written.store(last, std::memory_order_release);
            if (last % 100000 < kBatch && !scalar->saveToDisk())
                failures.fetch_add(1);
        }
        done.store(true);
    });

    auto reader = [&](quint32 seed) {
        QRandomGenerator random(seed);
        while (!done.load() || reads.load() < 40) {
            const quint32 last = written.load(std::memory_order_acquire);
            if (last < 10)
                continue;
            const quint32 from = 1 + random.bounded(last);
            const quint32 to = std::min(last, from + random.bounded(kMaxRange));
            scalar->requestData(from, to);
            const auto pairs = scalar->getScalarSamplePairs(from, to);
            if (pairs.first.size() != int(to - from + 1))
                failures.fetch_add(1);
            for (int i = 0; i < pairs.first.size(); ++i) {
                if (pairs.first.at(i) != from + quint32(i) ||
                    pairs.second.at(i) != valueOf(from + quint32(i))) {
                    failures.fetch_add(1);
                    break;
                }
            }
            scalar->releaseData(from, to);

            bool exact = false;
            const quint32 probe = 1 + random.bounded(last);
            if (scalar->getScalarSample(probe, &exact, nullptr, 0) != valueOf(probe) || !exact)
                failures.fetch_add(1);
            if (scalar->getNumberOfSamples() < last)
                failures.fetch_add(1);
            bool found = false;
            const double maximum = scalar->getMaxSampleValue(from, to, &found);
            if (!found || maximum > valueOf(999) || maximum < valueOf(from))
                failures.fetch_add(1);

            const auto vectors = vector->getVectorSamplePairs(from, to);
            for (int i = 0; i < vectors.first.size(); ++i) {
                const quint32 n = vectors.first.at(i);
                const QList<double> columns = vectors.second.at(i);
                if (n % 4 != 0 || columns.value(0) != double(n % 1000) ||
                    columns.value(1) != -double(n % 1000)) {
                    failures.fetch_add(1);
                    break;
                }
            }
            reads.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    };
    std::vector<std::thread> readers;
    for (quint32 i = 0; i < 3; ++i)
        readers.emplace_back(reader, 17 + i);
    // How much the registry releases while the others run is up to the
    // scheduler; that it releases is shown below, once they are done.
    std::thread releaser([&] {
        while (!done.load()) {
            registry->checkLoadedChunks();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    writer.join();
    for (std::thread &thread : readers)
        thread.join();
    releaser.join();
    TimeScale::setFactor(1.0);

    QCOMPARE(failures.load(), 0);
    QVERIFY(reads.load() >= 40);
    QCOMPARE(scalar->getNumberOfSamples(), kTotal);
    QCOMPARE(vector->getNumberOfSamples(), kTotal / 4);

    // The registry's release: every chunk read once more and let go, nobody
    // holding one, the idle limit passed; a pass in the registry's thread
    // leaves the chunks a track keeps and frees the samples of the others.
    scalar->requestData(1, kTotal);
    scalar->releaseData(1, kTotal);
    const QList<TrackChunk *> chunks = scalar->getTrackChunks();
    QVERIFY(chunks.size() > TrackChunkRegistry::kChunksKept);
    g_clockJump.fetch_add(TrackChunkRegistry::kIdleLimitMs);
    QVERIFY(QMetaObject::invokeMethod(registry, "checkLoadedChunks", Qt::BlockingQueuedConnection));
    const QList<TrackChunk *> kept = scalar->getLoadedTrackChunks().values();
    QCOMPARE(kept.size(), TrackChunkRegistry::kChunksKept);
    for (TrackChunk *chunk : chunks) {
        if (!kept.contains(chunk)) {
            QVERIFY(!chunk->isDataLoaded());
            QCOMPARE(chunk->bytesHeld(), size_t(0));
        }
    }
    // What was released reads back from disk as written.
    scalar->requestData(1, kTotal);
    const auto back = scalar->getScalarSamplePairs(1, kTotal);
    scalar->releaseData(1, kTotal);
    QCOMPARE(back.first.size(), int(kTotal));
    for (quint32 n = 1; n <= kTotal; ++n) {
        if (back.first.at(int(n - 1)) != n || back.second.at(int(n - 1)) != valueOf(n)) {
            QCOMPARE(back.first.at(int(n - 1)), n);
            QCOMPARE(back.second.at(int(n - 1)), valueOf(n));
        }
    }
    QVERIFY(scalar->saveAndReleaseAll());
    QVERIFY(vector->saveAndReleaseAll());

    // What was written is what is stored.
    scalar.reset();
    QScopedPointer<Track> reread(fixtures::readTrack(mid, kSerial, Track::MPU9250_ACC_X_RAW));
    QVERIFY(reread);
    QCOMPARE(reread->getNumberOfSamples(), kTotal);
    const auto all = reread->getScalarSamplePairs(1, kTotal);
    QCOMPARE(all.first.size(), int(kTotal));
    for (quint32 n = 1; n <= kTotal; n += 997)
        QCOMPARE(all.second.at(int(n - 1)), valueOf(n));
}

KORVAN_TEST_MAIN(TestTrackStress)
#include "tst_trackstress.moc"
