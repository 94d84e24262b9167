// A walk upwards over a stored track in windows, as exports read: chunk files are read a window at a
// time and nothing is loaded; chunks others hold in memory are read there; a file only the full
// reader takes is loaded for the walk and let go of after it; a chunk saved anew mid-walk is read
// anew; a damaged chunk file is reported and the other chunks are still read. Scalar and vector
// tracks alike.

#include "testenvironment.h"
#include "trackfixtures.h"

#include "mappingpool.h"
#include "track.h"
#include "trackchunk.h"

#include <QtTest>

#include <cmath>
#include <map>

namespace {

constexpr quint64 kSerial = 0x78;
constexpr quint16 kTrackId = Track::MPU9250_ACC_X_RAW;
constexpr quint16 kVectorTrackId = Track::MPU9250_ACC_XYZ_RAW;
// Windows that do not line up with chunks or read blocks.
constexpr quint32 kWindow = 4099;

double valueOf(quint32 n)
{
    return std::sin(n * 0.001) * 100.0 + n % 7;
}

using Samples = std::map<quint32, double>;

// A vector track stores three values per sample made from the same one.
QList<double> vectorOf(double value)
{
    return {value, value * 0.5 - 1.0, -value};
}

// A gap inside the first chunk, a gap of many windows inside the second, and a last chunk that is
// partly filled.
Samples storedLayout()
{
    Samples samples;
    for (quint32 n = 1; n <= 120000; ++n) {
        if (n < 50000 || n >= 60000)
            samples[n] = valueOf(n);
    }
    for (quint32 n = 400000; n < 400000 + 99968 + 1234; ++n)
        samples[n] = valueOf(n);
    return samples;
}

// The samples saved, then read back as the program finds them: headers only, nothing loaded.
Track *storedTrack(quint64 mid, const Samples &samples, bool vector = false)
{
    const quint16 id = vector ? kVectorTrackId : kTrackId;
    {
        QScopedPointer<Track> writer(fixtures::makeTrack(id, mid, kSerial));
        for (const auto &sample : samples) {
            if (vector)
                writer->addVectorSample(sample.first, vectorOf(sample.second));
            else
                writer->addScalarSample(sample.first, sample.second);
        }
        if (!writer->saveAndReleaseAll())
            return nullptr;
    }
    return fixtures::readTrack(mid, kSerial, id);
}

void expectedRange(const Samples &samples, quint32 from, quint32 to, std::vector<quint32> &numbers,
                   std::vector<double> &values, bool vector = false)
{
    for (auto it = samples.lower_bound(from); it != samples.end() && it->first <= to; ++it) {
        numbers.push_back(it->first);
        if (vector) {
            for (double value : vectorOf(it->second))
                values.push_back(value);
        } else {
            values.push_back(it->second);
        }
    }
}

// One window of the walk of either kind. A vector track's values come row by row: its samples'
// starts must be where each row begins.
bool walkWindow(Track *track, quint32 from, quint32 to, std::vector<quint32> &numbers,
                std::vector<double> &values, Track::ChunkWalk &walk)
{
    if (track->getSampleKind() != SampleVector)
        return track->walkScalarRange(from, to, numbers, values, walk);
    std::vector<quint32> starts;
    const bool ok = track->walkVectorRange(from, to, numbers, starts, values, walk);
    if (starts.size() != numbers.size())
        return false;
    for (size_t i = 0; i < starts.size(); ++i) {
        if (starts[i] != i * 3)
            return false;
    }
    return ok;
}

// Walks [0, past the last sample] window by window and compares every window with the samples;
// check runs after each window.
template <typename Check> void walkAndCompare(Track *track, const Samples &samples, Check check)
{
    const bool vector = track->getSampleKind() == SampleVector;
    Track::ChunkWalk walk;
    std::vector<quint32> numbers, wantNumbers;
    std::vector<double> values, wantValues;
    const quint32 end = samples.rbegin()->first + kWindow;
    for (quint32 from = 0; from <= end; from += kWindow) {
        const quint32 to = from + kWindow - 1;
        numbers.clear();
        values.clear();
        wantNumbers.clear();
        wantValues.clear();
        QVERIFY2(walkWindow(track, from, to, numbers, values, walk), qPrintable(walk.error));
        expectedRange(samples, from, to, wantNumbers, wantValues, vector);
        if (numbers != wantNumbers || values != wantValues)
            QFAIL(qPrintable(QStringLiteral("window from %1: %2 samples, %3 expected")
                                 .arg(from)
                                 .arg(numbers.size())
                                 .arg(wantNumbers.size())));
        check(to);
        if (QTest::currentTestFailed())
            return;
    }
    track->endWalk(walk);
}

} // namespace

class TestChunkWalk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { fixtures::trackThread(); }
    void cleanupTestCase() { fixtures::stopTrackThread(); }

    void readsFilesWithoutLoadingThem_data()
    {
        QTest::addColumn<bool>("vector");
        QTest::newRow("scalar") << false;
        QTest::newRow("vector") << true;
    }

    void readsFilesWithoutLoadingThem()
    {
        QFETCH(bool, vector);
        const Samples samples = storedLayout();
        QScopedPointer<Track> track(storedTrack(fixtures::nextMeasurementId(), samples, vector));
        QVERIFY(track);
        const QList<TrackChunk *> chunks = track->getTrackChunks();
        QCOMPARE(chunks.size(), 3);
        QVERIFY(chunks[2]->getNumberOfSamples() < chunks[2]->getMaxSamplesPerChunk());
        // Another reader loaded the middle chunk before the walk (and is done with it for now).
        track->requestData(chunks[1]->getMinSample(), chunks[1]->getMinSample());
        track->releaseData(chunks[1]->getMinSample(), chunks[1]->getMinSample());
        QVERIFY(chunks[1]->isDataLoaded());
        MappingPool::trim();
        const quint32 othersSamples = track->currentSamplesLoaded();

        walkAndCompare(track.data(), samples, [&](quint32) {
            QVERIFY(!chunks[0]->isDataLoaded());
            QVERIFY(chunks[1]->isDataLoaded());
            QVERIFY(!chunks[2]->isDataLoaded());
            QCOMPARE(track->currentSamplesLoaded(), othersSamples);
            // No sample array was made or let go of.
            QCOMPARE(MappingPool::bytesHeld(), size_t(0));
        });
        QCOMPARE(chunks[1]->getUsageCount(), 0);
    }

    // Stored out of order (as no writer of this program stores it): the full reader sorts it, so the
    // walk loads that chunk, holds it while it reads it, and lets go of it once past it.
    void loadsAFileOnlyTheFullReaderTakes_data()
    {
        QTest::addColumn<bool>("vector");
        QTest::newRow("scalar") << false;
        QTest::newRow("vector") << true;
    }

    void loadsAFileOnlyTheFullReaderTakes()
    {
        QFETCH(bool, vector);
        const Samples samples = storedLayout();
        QScopedPointer<Track> track(storedTrack(fixtures::nextMeasurementId(), samples, vector));
        QVERIFY(track);
        TrackChunk *middle = track->getTrackChunks().at(1);
        QVector<QPair<quint32, double>> stored;
        for (auto it = samples.lower_bound(middle->getMinSample());
             it != samples.end() && it->first <= middle->getMaxSample(); ++it)
            stored.append({it->first, it->second});
        // Halfway, so that the walk meets it with windows of the chunk still to come.
        std::swap(stored[stored.size() / 2], stored[stored.size() / 2 + 1]);
        fixtures::ChunkHeader h;
        h.mid = middle->getMeasurementId();
        h.serial = kSerial;
        h.trackId = vector ? kVectorTrackId : kTrackId;
        h.index = middle->getChunkIndex();
        h.lowest = middle->getMinSample();
        h.highest = middle->getMaxSample();
        h.count = qint32(middle->getNumberOfSamples());
        QByteArray bytes;
        if (vector) {
            h.kind = qint8(SampleVector);
            QVector<QPair<quint32, QVector<double>>> vectors;
            for (const auto &sample : qAsConst(stored))
                vectors.append({sample.first, vectorOf(sample.second).toVector()});
            bytes = fixtures::chunkBytes(h, {}, vectors);
        } else {
            bytes = fixtures::chunkBytes(h, stored);
        }
        QVERIFY(fixtures::writeFile(middle->getAbsoluteFileName(), bytes));

        bool loadedOnce = false;
        walkAndCompare(track.data(), samples, [&](quint32 to) {
            if (to < middle->getMinSample() || to > middle->getMaxSample() + kWindow)
                QVERIFY(!middle->isDataLoaded());
            loadedOnce = loadedOnce || middle->isDataLoaded();
        });
        QVERIFY(loadedOnce);
        QVERIFY(!middle->isDataLoaded());
    }

    // Another part of the program changes a sample the walk has not reached and saves the chunk:
    // the walk reads the new file, not the one it had open.
    void readsAChunkSavedAnewMidWalk()
    {
        Samples samples = storedLayout();
        QScopedPointer<Track> track(storedTrack(fixtures::nextMeasurementId(), samples));
        QVERIFY(track);
        TrackChunk *first = track->getTrackChunks().at(0);
        const quint32 changed = 90000;
        bool done = false;
        walkAndCompare(track.data(), samples, [&](quint32 to) {
            if (done || to < 20000)
                return;
            done = true;
            track->addScalarSample(changed, -1234.5);
            samples[changed] = -1234.5;
            QVERIFY(first->isDataLoaded());
            track->releaseChunk(first);
            QVERIFY(!first->isDataLoaded());
        });
        QVERIFY(done);
    }

    // A chunk file that cannot be read fails the windows that need it, with a message naming it;
    // the other chunks are read all the same.
    void reportsADamagedChunkFile_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("vector");
        for (bool vector : {false, true}) {
            for (const char *damage : {"cut short", "missing", "of another chunk"})
                QTest::addRow("%s, %s", vector ? "vector" : "scalar", damage) << QString(damage) << vector;
        }
    }

    void reportsADamagedChunkFile()
    {
        QFETCH(QString, damage);
        QFETCH(bool, vector);
        const Samples samples = storedLayout();
        const quint64 mid = fixtures::nextMeasurementId();
        QScopedPointer<Track> track(storedTrack(mid, samples, vector));
        QVERIFY(track);
        TrackChunk *middle = track->getTrackChunks().at(1);
        const QString path = middle->getAbsoluteFileName();
        if (damage == "cut short") {
            QFile file(path);
            QVERIFY(file.resize(file.size() / 2));
        } else if (damage == "missing") {
            QVERIFY(QFile::remove(path));
        } else {
            // The first chunk's file in the middle one's place.
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::copy(track->getTrackChunks().at(0)->getAbsoluteFileName(), path));
        }
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(".*"));

        Track::ChunkWalk walk;
        int failedWindows = 0;
        const quint32 end = samples.rbegin()->first;
        for (quint32 from = 0; from <= end; from += kWindow) {
            const quint32 to = from + kWindow - 1;
            std::vector<quint32> numbers, wantNumbers;
            std::vector<double> values, wantValues;
            walk.error.clear();
            const bool ok = walkWindow(track.data(), from, to, numbers, values, walk);
            const bool touchesMiddle = from <= middle->getMaxSample() && to >= middle->getMinSample();
            QCOMPARE(ok, !touchesMiddle);
            if (!ok) {
                ++failedWindows;
                QVERIFY2(walk.error.contains(path), qPrintable(walk.error));
            }
            // Everything outside the damaged chunk.
            Samples others;
            for (auto it = samples.lower_bound(from); it != samples.end() && it->first <= to; ++it) {
                if (it->first < middle->getMinSample() || it->first > middle->getMaxSample())
                    others.insert(*it);
            }
            expectedRange(others, from, to, wantNumbers, wantValues, vector);
            QVERIFY(numbers == wantNumbers);
            QVERIFY(values == wantValues);
        }
        track->endWalk(walk);
        QVERIFY(failedWindows > 0);
        for (TrackChunk *chunk : track->getTrackChunks())
            QVERIFY(!chunk->isDataLoaded());
    }
};

KORVAN_TEST_MAIN(TestChunkWalk)
#include "tst_chunkwalk.moc"
