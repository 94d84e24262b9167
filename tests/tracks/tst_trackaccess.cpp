// A track's chunk map at work: filling chunks, lookups across chunks, range
// reads, extremes, removal, requests of at most four chunks, clearing, and the
// rules that keep samples safe (a sample goes to the chunk that holds its
// number, unsaved samples survive unloading and destruction, a chunk that is
// not in memory is loaded before removal and never saved over its file), and
// a walk upwards in an edition that keeps every chunk it loaded (the walk
// itself: tst_chunkwalk).

#include "testenvironment.h"
#include "trackfixtures.h"

#include "edition.h"
#include "korvanhelper.h"
#include "track.h"
#include "trackchunk.h"
#include "tracktypeinfo.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Part of each chunk file's path together with the measurement id and the track type. It is the
// same throughout, so tests keep their files apart by drawing a new measurement id.
constexpr quint64 kSerial = 0x77;
// Samples a full chunk takes. Numbers 1 to 99968 fill one chunk and 99969 opens the next, so the
// boundary cases below are written as kChunk and kChunk + 1.
constexpr quint32 kChunk = 99968;

// The value depends on n alone, so a read can be checked without keeping what was written. The n %
// 7 part makes neighbouring numbers differ clearly, which shows up a read that is off by one.
double valueOf(quint32 n)
{
    return std::sin(n * 0.001) * 100.0 + n % 7;
}

// Returns a new track holding the numbers first to last without a gap; the caller owns it. Nothing
// is saved here explicitly, so the last chunk may exist in memory only until the caller saves,
// unloads or destroys the track. The loop needs last below 0xFFFFFFFF, since n would otherwise
// wrap to 0 and go on.
Track *filledTrack(quint64 mid, quint16 trackId, quint32 first, quint32 last)
{
    Track *track = fixtures::makeTrack(trackId, mid, kSerial);
    for (quint32 n = first; n <= last; ++n) {
        // Vector samples get three columns, so a vector type passed in must be one with three. The
        // second column is the negated value, which tells swapped columns apart.
        if (track->getSampleKind() == SampleVector)
            track->addVectorSample(n, QList<double>{valueOf(n), -valueOf(n), 1.0});
        else
            track->addScalarSample(n, valueOf(n));
    }
    return track;
}

// The lowest sample number of each chunk, in the order the track lists them. The expected lists
// below are ascending, so a comparison checks the order of the chunks as well as where they start.
QList<quint32> chunkKeys(Track *track)
{
    QList<quint32> keys;
    for (TrackChunk *chunk : track->getTrackChunks())
        keys << chunk->getMinSample();
    return keys;
}

} // namespace

// The tests share the track thread and the process-wide edition but no files: each one draws its
// own measurement ids. They can therefore run alone or in another order, as long as a test that
// changes the edition puts it back.
class TestTrackAccess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { fixtures::trackThread(); }
    void cleanupTestCase() { fixtures::stopTrackThread(); }

    void fillsChunksOfCapacity();
    void lookupsAcrossChunks();
    void rangeReadsAcrossChunks();
    void extremes();
    void stringRepresentation();
    void requestsAtMostFourChunks();
    void walkKeepsChunksWhereTheEditionKeepsThem();
    void rangeBetweenChunksTouchesNothing();
    void removeOnlySampleOfChunk();
    void removeFromUnloadedChunkLoadsItFirst();
    void unloadedChunkIsNeverSavedOverItsFile();
    void sampleGoesToTheChunkHoldingItsNumber();
    void unloadAndDestroySaveTheWriteChunk();
    void continuesWritingAfterReading();
    void clearSamples();
    void setVectorSampleColumn();
};

void TestTrackAccess::fillsChunksOfCapacity()
{
    const quint64 mid = fixtures::nextMeasurementId();
    QScopedPointer<Track> track(filledTrack(mid, Track::MPU9250_ACC_X_RAW, 1, kChunk));
    QCOMPARE(chunkKeys(track.data()), (QList<quint32>{1}));
    // The first chunk is exactly full after 99968 samples and still the only one. This one further
    // sample makes the track open a second chunk, keyed 99969.
    track->addScalarSample(kChunk + 1, 5.0);
    QCOMPARE(chunkKeys(track.data()), (QList<quint32>{1, kChunk + 1}));
    // The full chunk was saved when the next one was opened.
    const QString first = fixtures::chunkFile(mid, kSerial, Track::MPU9250_ACC_X_RAW, 0);
    // 77 bytes that do not depend on the count, plus 12 for each sample: 77 + 12 * 99968 =
    // 1199693.
    QCOMPARE(QFileInfo(first).size(), qint64(77 + 12 * kChunk));
    QCOMPARE(track->getNumberOfSamples(), kChunk + 1);
    QCOMPARE(track->getMinSampleNumber(), 1u);
    QCOMPARE(track->getMaxSampleNumber(), kChunk + 1);
}

void TestTrackAccess::lookupsAcrossChunks()
{
    const quint64 mid = fixtures::nextMeasurementId();
    QScopedPointer<Track> scalar(filledTrack(mid, Track::MPU9250_ACC_X_RAW, 1, 2 * kChunk));
    QCOMPARE(chunkKeys(scalar.data()), (QList<quint32>{1, kChunk + 1}));
    bool exact = false, near = false;
    // The last number of the first chunk and the first of the second, both with distance 0, so
    // that only an exact hit in the right chunk can answer.
    QCOMPARE(scalar->getScalarSample(kChunk, &exact, &near, 0), valueOf(kChunk));
    QVERIFY(exact && !near);
    QCOMPARE(scalar->getScalarSample(kChunk + 1, &exact, &near, 0), valueOf(kChunk + 1));
    QVERIFY(exact);
    // Both flags are set beforehand, so finding them false afterwards shows that the lookup
    // cleared them.
    exact = near = true;
    // Sample 1 is only one number away and the distance allows 100, yet a number below the first
    // chunk yields 0.0 and no near hit.
    QCOMPARE(scalar->getScalarSample(0, &exact, &near, 100), 0.0);
    QVERIFY(!exact && !near);
    exact = near = true;
    // The last stored number is 2 * 99968 = 199936. Past it even the widest distance finds
    // nothing.
    QCOMPARE(scalar->getScalarSample(250000, &exact, &near, 0xFFFFFFFFu), 0.0);
    QVERIFY(!exact && !near);

    QScopedPointer<Track> vector(filledTrack(mid, Track::MPU9250_ACC_XYZ_RAW, 1, 2 * kChunk));
    const QList<double> fallback{42.0};
    exact = near = true;
    // The same lookup past the end on a vector track returns the caller's default, and unlike the
    // scalar lookup it does not reset the flags.
    QCOMPARE(vector->getVectorSample(250000, &exact, &near, 0xFFFFFFFFu, fallback), fallback);
    QVERIFY(exact && near); // the default comes without asking a chunk: flags untouched
    QCOMPARE(vector->getVectorSample(kChunk + 5, &exact, &near, 0, fallback),
             (QList<double>{valueOf(kChunk + 5), -valueOf(kChunk + 5), 1.0}));
}

void TestTrackAccess::rangeReadsAcrossChunks()
{
    const quint64 mid = fixtures::nextMeasurementId();
    QScopedPointer<Track> track(filledTrack(mid, Track::MPU9250_ACC_X_RAW, 1, 2 * kChunk));
    const auto pairs = track->getScalarSamplePairs(50000, 150000);
    // Both ends of the range count: 150000 - 50000 + 1 = 100001. The chunk boundary falls inside,
    // between index 49968 (number 99968) and index 49969.
    QCOMPARE(pairs.first.size(), 100001);
    QCOMPARE(pairs.second.size(), 100001);
    for (int i = 0; i < pairs.first.size(); ++i) {
        QCOMPARE(pairs.first.at(i), quint32(50000 + i));
        QCOMPARE(pairs.second.at(i), valueOf(50000 + i));
    }
    // A reversed range is answered with empty lists.
    QVERIFY(track->getScalarSamplePairs(10, 5).first.isEmpty());
    QCOMPARE(track->getSampleNumbers(kChunk - 1, kChunk + 1),
             (QList<quint32>{kChunk - 1, kChunk, kChunk + 1}));

    QScopedPointer<Track> payload(fixtures::makeTrack(Track::DW1000_TOA_PAYLOAD, mid, kSerial));
    QVERIFY(payload->getSampleNumbers().isEmpty());
}

void TestTrackAccess::extremes()
{
    const quint64 mid = fixtures::nextMeasurementId();
    QScopedPointer<Track> track(fixtures::makeTrack(Track::MPU9250_ACC_X_RAW, mid, kSerial));
    // Both values are negative, so a search for the maximum that started from 0 would give 0
    // instead of -1.
    track->addScalarSample(1, -3.0);
    track->addScalarSample(2, -1.0);
    bool found = false;
    QCOMPARE(track->getMaxSampleValue(0, 10, &found), -1.0);
    QVERIFY(found);
    QCOMPARE(track->getMinSampleValue(0, 10, &found), -3.0);
    QVERIFY(found);
    // With no sample from 5 to 10 the result is NaN and found is false. NaN compares unequal to
    // itself, hence std::isnan instead of QCOMPARE.
    QVERIFY(std::isnan(track->getMaxSampleValue(5, 10, &found)));
    QVERIFY(!found);
    // The found pointer may be left out; NaN then is the only sign that the range was empty.
    QVERIFY(std::isnan(track->getMinSampleValue(5, 10)));
    QVERIFY(std::isnan(track->getMinSampleValue(10, 5, &found))); // reversed range
    QVERIFY(!found);
    QVERIFY(std::isnan(track->getMaxSampleValue(10, 5)));

    // Across chunks.
    QScopedPointer<Track> long_(filledTrack(mid, Track::MPU9250_ACC_Y_RAW, 1, kChunk + 100));
    // Number 100018 is already stored in the second chunk, so this replaces its value. The new one
    // lies far above what valueOf can give (at most 106), so the overall maximum must come from
    // the second chunk.
    long_->addScalarSample(kChunk + 50, 1e6);
    QCOMPARE(long_->getMaxSampleValue(), 1e6);
    // The expected extremes are worked out over the first chunk only, independently of the track.
    double expectedMin = valueOf(1), expectedMax = valueOf(1);
    for (quint32 n = 1; n <= kChunk; ++n) {
        expectedMin = std::min(expectedMin, valueOf(n));
        expectedMax = std::max(expectedMax, valueOf(n));
    }
    // The range ends at the last number of the first chunk, so the 1e6 in the second must not
    // show.
    QCOMPARE(long_->getMaxSampleValue(0, kChunk), expectedMax);
    // This range takes in 49 samples of the second chunk, 99969 to 100017, and stops just before
    // the replaced one. Their values are around -50, while the first chunk gets close to -100, so
    // its minimum still holds.
    QCOMPARE(long_->getMinSampleValue(0, kChunk + 49), expectedMin);
}

void TestTrackAccess::stringRepresentation()
{
    // A type whose values are activity classes, entered the way an edition enters its own.
    constexpr quint16 kClasses = 40300;
    QVERIFY(registerTrackTypes({{kClasses, "Classes", "Classes", "-", SampleScalar, false, 1.0, -1, false,
                                 nullptr, std::numeric_limits<double>::infinity(), true}}));
    const quint64 mid = fixtures::nextMeasurementId();
    QScopedPointer<Track> classes(fixtures::makeTrack(kClasses, mid, kSerial));
    // A value with a fraction still finds a class name, and the name comes with its surrounding
    // spaces.
    QCOMPARE(classes->getStringRepresentation(2.7), QStringLiteral(" Walking "));
    // A number without a class gives an empty string. Below, so does 2.7 on a track whose type has
    // no classes.
    QCOMPARE(classes->getStringRepresentation(12.0), QString());
    QScopedPointer<Track> other(fixtures::makeTrack(Track::BLE_HEARTRATE, mid, kSerial));
    QCOMPARE(other->getStringRepresentation(2.7), QString());
}

void TestTrackAccess::requestsAtMostFourChunks()
{
    const quint64 mid = fixtures::nextMeasurementId();
    {
        // Six full chunks, 599808 samples. The inner scope destroys the writing track before the
        // files are read, so the second track knows only what was saved.
        QScopedPointer<Track> track(filledTrack(mid, Track::MPU9250_ACC_X_RAW, 1, 6 * kChunk));
        QVERIFY(track->saveAndReleaseAll());
    }
    QScopedPointer<Track> track(fixtures::readTrack(mid, kSerial, Track::MPU9250_ACC_X_RAW));
    QVERIFY(track);
    QCOMPARE(track->getTrackChunks().size(), 6);
    // Reading a track brings in the list of its chunks but none of their samples.
    QCOMPARE(track->currentSamplesLoaded(), 0u);
    // This has to stand before the request that logs the message. It also makes the message
    // required: QtTest fails the test if it does not come.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("too many track chunks at once"));
    track->requestData(0, 0xFFFFFFFFu);
    const QList<TrackChunk *> chunks = track->getTrackChunks();
    for (int i = 0; i < 6; ++i) {
        // The request covers all six chunks, but only the first four are loaded and counted as in
        // use. The other two are left as they were, so 4 * 99968 = 399872 samples are in memory.
        QCOMPARE(chunks[i]->getUsageCount(), i < 4 ? 1 : 0);
        QCOMPARE(chunks[i]->isDataLoaded(), i < 4);
    }
    QCOMPARE(track->currentSamplesLoaded(), 4 * kChunk);
    // Raised by hand, because the request did not reach this chunk. The release below is not held
    // to four chunks: it brings this count back to 0 as well. The count of the fifth chunk is 0
    // already and must not drop below that.
    chunks[5]->increaseUsageCount();
    track->releaseData(0, 0xFFFFFFFFu);
    for (TrackChunk *chunk : chunks)
        QCOMPARE(chunk->getUsageCount(), 0);
}

void TestTrackAccess::walkKeepsChunksWhereTheEditionKeepsThem()
{
    const quint64 mid = fixtures::nextMeasurementId();
    {
        QScopedPointer<Track> track(filledTrack(mid, Track::MPU9250_ACC_X_RAW, 1, 2 * kChunk));
        QVERIFY(track->saveAndReleaseAll());
    }
    QScopedPointer<Track> track(fixtures::readTrack(mid, kSerial, Track::MPU9250_ACC_X_RAW));
    QVERIFY(track);
    // The current edition is shared by the whole process, so it is kept here to be put back.
    const Edition before = Edition::current();
    Edition::setCurrent(Edition::fromIndex(int(KorvanApp::FELDO)));
    Track::ChunkWalk walk;
    std::vector<quint32> numbers;
    std::vector<double> values;
    // Four steps, starting at 1, 50001, 100001 and 150001. The second one crosses the chunk
    // boundary at 99968, and qMin cuts the last one to 199936. The walk object carries the state
    // from step to step.
    for (quint32 from = 1; from <= 2 * kChunk; from += 50000)
        track->walkScalarRange(from, qMin(from + 49999, 2 * kChunk), numbers, values, walk);
    track->endWalk(walk);
    // Put back before the checks, because a failing QCOMPARE returns from the function and would
    // leave the changed edition to the tests that follow.
    Edition::setCurrent(before);
    // The steps add to the same arrays, so these hold the whole walk at the end.
    QCOMPARE(numbers.size(), size_t(2 * kChunk));
    for (TrackChunk *chunk : track->getTrackChunks())
        QVERIFY(chunk->isDataLoaded());
}

void TestTrackAccess::rangeBetweenChunksTouchesNothing()
{
    const quint64 mid = fixtures::nextMeasurementId();
    QScopedPointer<Track> track(filledTrack(mid, Track::MPU9250_ACC_X_RAW, 1, kChunk));
    // The first chunk is full, so these ten numbers open a second one at 200000 and leave a gap
    // from 99969 to 199999.
    for (quint32 n = 200000; n < 200010; ++n)
        track->addScalarSample(n, 1.0);
    QVERIFY(track->saveAndReleaseAll());
    const QList<TrackChunk *> chunks = track->getTrackChunks();
    QCOMPARE(chunks.size(), 2);
    // The range lies wholly in the gap. Neither chunk may be counted as in use, or it would be
    // kept in memory for samples it does not have.
    track->requestData(150000, 160000);
    QCOMPARE(chunks[0]->getUsageCount(), 0);
    QCOMPARE(chunks[1]->getUsageCount(), 0);
    QVERIFY(track->getScalarSamplePairs(150000, 160000).first.isEmpty());
}

void TestTrackAccess::removeOnlySampleOfChunk()
{
    const quint64 mid = fixtures::nextMeasurementId();
    QScopedPointer<Track> track(filledTrack(mid, Track::MPU9250_ACC_X_RAW, 1, kChunk));
    // Opens a second chunk that holds just this one sample. Saving gives it a file with index 1,
    // whose removal can then be observed.
    track->addScalarSample(500000, 9.0);
    QVERIFY(track->saveToDisk());
    const QString lonely = fixtures::chunkFile(mid, kSerial, Track::MPU9250_ACC_X_RAW, 1);
    QVERIFY(QFile::exists(lonely));
    // Removing the last sample of a chunk drops the chunk and deletes its file. The track file is
    // rewritten too: no save follows before it is read again below.
    track->removeSample(500000);
    QVERIFY(!QFile::exists(lonely));
    QCOMPARE(chunkKeys(track.data()), (QList<quint32>{1}));
    QCOMPARE(track->getNumberOfSamples(), kChunk);
    // The track file lists only the remaining chunk.
    QScopedPointer<Track> reread(fixtures::readTrack(mid, kSerial, Track::MPU9250_ACC_X_RAW));
    QCOMPARE(reread->getNumberOfSamples(), kChunk);
    // Later samples go into a fresh chunk again.
    track->addScalarSample(600000, 1.0);
    QCOMPARE(chunkKeys(track.data()), (QList<quint32>{1, 600000}));
}

void TestTrackAccess::removeFromUnloadedChunkLoadsItFirst()
{
    const quint64 mid = fixtures::nextMeasurementId();
    {
        QScopedPointer<Track> track(filledTrack(mid, Track::MPU9250_ACC_X_RAW, 1, 1000));
        QVERIFY(track->saveAndReleaseAll());
    }
    QScopedPointer<Track> track(fixtures::readTrack(mid, kSerial, Track::MPU9250_ACC_X_RAW));
    QCOMPARE(track->currentSamplesLoaded(), 0u);
    // The samples are still on disk only. Had the chunk been written back without loading it, the
    // other 999 would be lost.
    track->removeSample(500);
    // Read while the first track still exists, so the removal must have reached the disk by itself
    // and not through the destructor.
    QScopedPointer<Track> reread(fixtures::readTrack(mid, kSerial, Track::MPU9250_ACC_X_RAW));
    QCOMPARE(reread->getNumberOfSamples(), 999u);
    const auto pairs = reread->getScalarSamplePairs(499, 501);
    QCOMPARE(pairs.first, (QList<quint32>{499, 501}));
    QCOMPARE(pairs.second, (QList<double>{valueOf(499), valueOf(501)}));
}

void TestTrackAccess::unloadedChunkIsNeverSavedOverItsFile()
{
    const quint64 mid = fixtures::nextMeasurementId();
    {
        QScopedPointer<Track> track(filledTrack(mid, Track::MPU9250_ACC_X_RAW, 1, 1000));
        QVERIFY(track->saveAndReleaseAll());
    }
    const QString file = fixtures::chunkFile(mid, kSerial, Track::MPU9250_ACC_X_RAW, 0);
    const QByteArray before = fixtures::readAll(file);
    QScopedPointer<Track> track(fixtures::readTrack(mid, kSerial, Track::MPU9250_ACC_X_RAW));
    TrackChunk *chunk = track->getTrackChunks().value(0);
    QVERIFY(chunk && !chunk->isDataLoaded());
    // An unloaded chunk has no samples to write, so it refuses with false. The save of the whole
    // track below still succeeds, because such a chunk is no failure there.
    QVERIFY(!chunk->saveToDisk());
    QVERIFY(track->saveToDisk());
    QCOMPARE(fixtures::readAll(file), before);
    // Released after a load: the same.
    track->requestData(1, 1000);
    track->releaseData(1, 1000);
    // The track's call gave back the use taken by the request. Once the chunk has released its
    // data too, it must refuse to save just as it did before it was loaded.
    QVERIFY(chunk->releaseData());
    QVERIFY(!chunk->saveToDisk());
    QCOMPARE(fixtures::readAll(file), before);
}

void TestTrackAccess::sampleGoesToTheChunkHoldingItsNumber()
{
    const quint64 mid = fixtures::nextMeasurementId();
    // Numbers 10 to 99977 fill the first chunk exactly and leave room below it for the sample 3
    // added later.
    QScopedPointer<Track> track(filledTrack(mid, Track::MPU9250_ACC_X_RAW, 10, 10 + kChunk - 1));
    for (quint32 n = 200000; n < 200100; ++n)
        track->addScalarSample(n, valueOf(n));
    QCOMPARE(chunkKeys(track.data()), (QList<quint32>{10, 200000}));

    // Below every chunk: the first chunk takes it (and is full, so it splits).
    track->addScalarSample(3, 3.5);
    // Inside the first chunk's range, a number it already holds: replaced in place.
    track->addScalarSample(500, -1.0);
    // Between the chunks: the earlier chunk holds it.
    track->addScalarSample(150000, 15.0);
    // Inside the write chunk, out of order.
    track->addScalarSample(200050, -2.0);

    // The split adds one chunk, now starting at 3. Where the middle chunk begins is left open, so
    // only the first and last keys are checked.
    const QList<quint32> keys = chunkKeys(track.data());
    QCOMPARE(keys.size(), 3);
    QCOMPARE(keys.first(), 3u);
    QCOMPARE(keys.last(), 200000u);
    // Of the four late samples only 3 and 150000 are new; 500 and 200050 replace values. That
    // makes 99968 + 100 + 2 = 100070.
    QCOMPARE(track->getNumberOfSamples(), kChunk + 100 + 2);
    bool exact = false;
    QCOMPARE(track->getScalarSample(3, &exact, nullptr, 0), 3.5);
    QVERIFY(exact);
    QCOMPARE(track->getScalarSample(500, &exact, nullptr, 0), -1.0);
    QCOMPARE(track->getScalarSample(150000, &exact, nullptr, 0), 15.0);
    QVERIFY(exact);
    QCOMPARE(track->getScalarSample(200050, &exact, nullptr, 0), -2.0);
    const auto all = track->getScalarSamplePairs(0, 0xFFFFFFFFu);
    QCOMPARE(all.first.size(), int(kChunk + 102));
    QVERIFY(std::is_sorted(all.first.cbegin(), all.first.cend()));
    // Sorted order alone would let a number through twice, for instance one left in both halves of
    // the split chunk.
    QVERIFY(std::adjacent_find(all.first.cbegin(), all.first.cend()) == all.first.cend());

    // Everything survives a save and a fresh read.
    QVERIFY(track->saveAndReleaseAll());
    QScopedPointer<Track> reread(fixtures::readTrack(mid, kSerial, Track::MPU9250_ACC_X_RAW));
    QCOMPARE(chunkKeys(reread.data()), keys);
    // Three chunks stay within the limit of four, so one request loads the whole track.
    reread->requestData(0, 0xFFFFFFFFu);
    const auto again = reread->getScalarSamplePairs(0, 0xFFFFFFFFu);
    QCOMPARE(again.first, all.first);
    QCOMPARE(again.second, all.second);
}

void TestTrackAccess::unloadAndDestroySaveTheWriteChunk()
{
    const quint64 mid = fixtures::nextMeasurementId();
    {
        QScopedPointer<Track> track(filledTrack(mid, Track::MPU9250_ACC_X_RAW, 1, 1000));
        QVERIFY(track->saveToDisk());
        for (quint32 n = 1001; n <= 1500; ++n)
            track->addScalarSample(n, valueOf(n));
        // The samples 1001 to 1500 are in memory only at this point, and unloading has to write
        // them. The chunk list is empty afterwards, so the destructor has no chunk left to save
        // them from.
        track->unloadData();
        QVERIFY(track->getTrackChunks().isEmpty());
    }
    QScopedPointer<Track> reread(fixtures::readTrack(mid, kSerial, Track::MPU9250_ACC_X_RAW));
    QCOMPARE(reread->getNumberOfSamples(), 1500u);

    for (quint32 n = 1501; n <= 1600; ++n)
        reread->addScalarSample(n, valueOf(n));
    reread.reset(); // destruction saves too
    QScopedPointer<Track> third(fixtures::readTrack(mid, kSerial, Track::MPU9250_ACC_X_RAW));
    QCOMPARE(third->getNumberOfSamples(), 1600u);
    // Both flag pointers may be null when the caller does not need them.
    QCOMPARE(third->getScalarSample(1600, nullptr, nullptr, 0), valueOf(1600));
}

void TestTrackAccess::continuesWritingAfterReading()
{
    const quint64 mid = fixtures::nextMeasurementId();
    {
        QScopedPointer<Track> track(filledTrack(mid, Track::MPU9250_ACC_X_RAW, 1, 500));
        QVERIFY(track->saveAndReleaseAll());
    }
    {
        QScopedPointer<Track> track(fixtures::readTrack(mid, kSerial, Track::MPU9250_ACC_X_RAW));
        // The last chunk was read from its file with 500 samples, so it takes this one and is
        // saved to the same file instead of starting a second.
        track->addScalarSample(501, 1.0);
        QCOMPARE(track->getTrackChunks().size(), 1); // the last chunk had room
        QVERIFY(track->saveAndReleaseAll());
    }
    QCOMPARE(
        QDir(fixtures::chunkFolder(mid, kSerial, Track::MPU9250_ACC_X_RAW)).entryList(QDir::Files).size(), 1);

    const quint64 full = fixtures::nextMeasurementId();
    {
        QScopedPointer<Track> track(filledTrack(full, Track::MPU9250_ACC_X_RAW, 1, 2 * kChunk));
        QVERIFY(track->saveAndReleaseAll());
    }
    QScopedPointer<Track> track(fixtures::readTrack(full, kSerial, Track::MPU9250_ACC_X_RAW));
    // Both stored chunks are full, so number 199937 needs a new chunk. Its index has to follow the
    // stored ones, 0 and 1, or it would be saved over one of their files.
    track->addScalarSample(2 * kChunk + 1, 1.0);
    QVERIFY(track->saveToDisk());
    QVERIFY(QFile::exists(fixtures::chunkFile(full, kSerial, Track::MPU9250_ACC_X_RAW, 2)));
    QCOMPARE(track->getTrackChunks().last()->getChunkIndex(), 2);
}

void TestTrackAccess::clearSamples()
{
    const quint64 mid = fixtures::nextMeasurementId();
    QScopedPointer<Track> track(filledTrack(mid, Track::MPU9250_ACC_X_RAW, 1, kChunk + 10));
    QVERIFY(track->saveToDisk());
    const QString folder = fixtures::chunkFolder(mid, kSerial, Track::MPU9250_ACC_X_RAW);
    QVERIFY(QDir(folder).exists());
    // Clearing takes away the chunks in memory and their folder on disk, yet the track stays
    // usable: the sample added below starts it afresh.
    track->clearSamples();
    QVERIFY(track->getTrackChunks().isEmpty());
    QVERIFY(track->getLoadedTrackChunks().isEmpty());
    QVERIFY(!QDir(folder).exists());
    QCOMPARE(track->getNumberOfSamples(), 0u);
    track->addScalarSample(7, 1.0);
    QCOMPARE(track->getNumberOfSamples(), 1u);
}

void TestTrackAccess::setVectorSampleColumn()
{
    const quint64 mid = fixtures::nextMeasurementId();
    QScopedPointer<Track> track(fixtures::makeTrack(Track::DW1000_3DPOSITION, mid, kSerial));
    // Sample 10 does not exist yet, so setting one column creates it with zeros in the others. The
    // next call finds it and changes only column 2, giving {0.0, 2.5, 3.5}.
    track->setVectorSampleColumn(10, 1, 2.5);
    track->setVectorSampleColumn(10, 2, 3.5);
    track->setVectorSampleColumn(11, 0, 1.0);
    bool exact = false;
    QCOMPARE(track->getVectorSample(10, &exact, nullptr, 0), (QList<double>{0.0, 2.5, 3.5}));
    QCOMPARE(track->getVectorSample(11, &exact, nullptr, 0), (QList<double>{1.0, 0.0, 0.0}));
    // Three calls but two sample numbers: setting a further column of sample 10 did not add a
    // sample.
    QCOMPARE(track->getNumberOfSamples(), 2u);
}

KORVAN_TEST_MAIN(TestTrackAccess)
#include "tst_trackaccess.moc"
