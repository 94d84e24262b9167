// A track list with a scalar, a 3-column vector, a quaternion and a variant-map
// track of 250,000 samples each (three chunks per track) is saved, destroyed,
// read back header-only and then in full, and compared sample by sample. The
// sizes of all files are computed here from the stored layout, field by field.

#include "testenvironment.h"
#include "trackfixtures.h"

#include "track.h"
#include "trackchunk.h"
#include "tracklist.h"

#include <QtTest>

#include <cmath>

namespace {

constexpr quint64 kSerial = 0x9a0b;
constexpr quint32 kSamples = 250000;
// The expected capacity of a full chunk. The size, file-count and chunk-count checks all rest on
// it, so a change to the tracks' capacity has to be repeated here.
constexpr quint32 kChunk = 99968;
// Two full chunks and the remainder: 99968 + 99968 + 50064 = 250000.
const QList<quint32> kChunkCounts{kChunk, kChunk, kSamples - 2 * kChunk};

const quint16 kScalarId = Track::MPU9250_ACC_X_RAW;
const quint16 kVectorId = Track::MPU9250_ACC_XYZ_RAW;
const quint16 kQuaternionId = Track::MPU9250_FUS_Q_DMP;
const quint16 kTagId = Track::USER_TAG_ONE;

// The value functions depend on n alone, so the test can recompute any sample after the original
// list is gone instead of keeping a copy.
double scalarValue(quint32 n)
{
    return std::sin(n * 0.01) * 3.0 - n * 1e-5;
}

QList<double> vectorValue(quint32 n)
{
    // Subtracting the double 5.25 turns the unsigned remainder into a double first, so small
    // remainders give negative values rather than wrapping: n = 1 gives -4.25 in the third column.
    return {std::cos(n * 0.003), -1.5 * n, n % 11 - 5.25};
}

QList<double> quaternionValue(quint32 n)
{
    const double a = n * 0.0001;
    // Stays a unit quaternion for every n, because 0.6² + 0.8² = 1.
    return {std::cos(a), std::sin(a) * 0.6, std::sin(a) * 0.8, 0.0};
}

QVariantMap tagValue(quint32 n)
{
    // Only a string and a double, the two types variantBytes() can size. A value of another type
    // would need a case there too.
    return {{QStringLiteral("label"), QStringLiteral("tag %1").arg(n)}, {QStringLiteral("value"), n * 0.5}};
}

// ---- Sizes of the stored layout ----

constexpr qint64 kChunkHeader = 8 + 8 + 8 + 4 + 4 + 4 + 4 + 8 + 8 + 4 + 1;
// Header, the three sample counts, the capacity: a chunk without samples.
constexpr qint64 kEmptyChunk = kChunkHeader + 4 + 4 + 4 + 4;

// Stored size of one map value: five bytes of type and null flag, then the payload, so a double
// takes 13 bytes. Any other type aborts the run instead of yielding a wrong expected size.
qint64 variantBytes(const QVariant &value)
{
    const qint64 typeAndNullFlag = 4 + 1;
    switch (value.userType()) {
    case QMetaType::QString:
        return typeAndNullFlag + fixtures::stringBytes(value.toString());
    case QMetaType::Double:
        return typeAndNullFlag + 8;
    default:
        qFatal("unexpected variant type in the fixture");
    }
}

qint64 mapBytes(const QVariantMap &map)
{
    // The entry count, present even for an empty map.
    qint64 bytes = 4;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        bytes += fixtures::stringBytes(it.key()) + variantBytes(it.value());
    return bytes;
}

// Expected file size of a chunk holding samples first to first + count - 1. A scalar sample takes
// 12 bytes, so a full scalar chunk is 77 + 99968 * 12 = 1199693 bytes; a vector sample takes 32
// and a quaternion 40. Tag samples vary with the digits in their label, which is why the first
// number matters and not just the count.
qint64 expectedChunkSize(quint16 trackId, quint32 first, quint32 count)
{
    qint64 bytes = kEmptyChunk;
    for (quint32 n = first; n < first + count; ++n) {
        if (trackId == kScalarId)
            bytes += 4 + 8;
        else if (trackId == kTagId)
            bytes += 4 + mapBytes(tagValue(n));
        else
            bytes += 4 + 4 + 8 * (trackId == kVectorId ? 3 : 4);
    }
    return bytes;
}

// Takes the unit, names and columns from the live track, as their lengths differ per track, and
// must therefore run before the list is destroyed.
qint64 expectedTrackSize(Track *track, quint64 mid)
{
    qint64 bytes = 8 + 1 + 4 + 2 + 1 + 1 + 1 + 8;
    bytes += fixtures::stringBytes(track->getUnit()) + fixtures::stringBytes(track->getName()) +
             fixtures::stringBytes(track->getShortName());
    bytes += 4;
    for (const TrackColumnInfo &column : track->getColumns())
        bytes += 8 + 1 + 1 + 8 + fixtures::stringBytes(column.name) + fixtures::stringBytes(column.unit);
    bytes += 8 + 8;
    bytes += 4;
    // Each chunk is listed by file name, whose last part is the chunk index in decimal while the
    // other three go through hex().
    for (int i = 0; i < kChunkCounts.size(); ++i)
        bytes += fixtures::stringBytes(
            QStringLiteral("%1_%2_%3_%4.kqtc")
                .arg(fixtures::hex(mid), fixtures::hex(kSerial), fixtures::hex(track->getTrackId()))
                .arg(i));
    return bytes;
}

qint64 expectedListSize(quint64 mid, const QList<quint16> &ids)
{
    qint64 bytes = 8 + 8 + 8 + 4;
    for (quint16 id : ids)
        bytes += 8 + fixtures::stringBytes(
                         QStringLiteral("%1_%2_%3.kqst")
                             .arg(fixtures::hex(mid), fixtures::hex(kSerial), fixtures::hex(id)));
    return bytes;
}

// Loads the list stored for mid through a temporary probe list and returns it, or null if nothing
// was announced. The caller owns the result and ends it with destroyList().
TrackList *readList(quint64 mid, int loadMode)
{
    TrackList *probe = TrackFactory::createTrackList(0, mid);
    probe->setLoadMode(loadMode);
    TrackList *read = nullptr;
    // The direct connection runs the lambda inside the emit, so the pointer is set without an
    // event loop. With the probe as context, the connection ends with it and the reference to the
    // local cannot outlive this function.
    QObject::connect(
        probe, &TrackList::loadedTrackListFromDisk, probe, [&read](TrackList *list) { read = list; },
        Qt::DirectConnection);
    probe->scanFolder();
    delete probe;
    return read;
}

// Deletes a list and waits until its tracks are really gone, so the next stage cannot meet objects
// of the previous one.
void destroyList(TrackList *list)
{
    // Both numbers are taken before clearTracks(): afterwards the list no longer knows its tracks,
    // and some may already have been counted as destroyed.
    const quint64 destroyed = KorvanHelper::instance()->tracksDestroyed();
    const int tracks = list->getNumberOfTracks();
    list->clearTracks();
    delete list;
    QVERIFY(QTest::qWaitFor(
        [&] { return KorvanHelper::instance()->tracksDestroyed() >= destroyed + quint64(tracks); },
        korvanTestTimeout(10000)));
}

} // namespace

class TestTrackRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { fixtures::trackThread(); }
    void cleanupTestCase() { fixtures::stopTrackThread(); }
    void roundTrip();
};

void TestTrackRoundTrip::roundTrip()
{
    const quint64 mid = fixtures::nextMeasurementId();
    TrackList *list = TrackFactory::createTrackList(kSerial, mid);
    Track *scalar = list->AddTrack(kScalarId, 1, 2, Track::MODE_LOSPEED_HIRANGE);
    Track *vector = list->AddTrack(kVectorId, 2, 6, Track::MODE_LOSPEED_HIRANGE);
    Track *quaternion = list->AddTrack(kQuaternionId, 1, 16, 0);
    Track *tags = list->getTrack(kTagId, true);
    QVERIFY(tags);
    const QList<quint16> announced{kScalarId, kVectorId, kQuaternionId, kTagId};
    // Compares order as well as content: the ids must come back in the order the tracks were
    // added.
    QCOMPARE(list->getTrackIds(), announced);

    // Sample numbers start at 1, so index i of a list read back holds sample i + 1.
    for (quint32 n = 1; n <= kSamples; ++n) {
        scalar->addScalarSample(n, scalarValue(n));
        vector->addVectorSample(n, vectorValue(n));
        quaternion->addVectorSample(n, quaternionValue(n));
        tags->AddVariantMapSample(n, tagValue(n));
    }
    list->saveAllTracksToDisk();
    QVERIFY(list->saveToDisk());

    // Every file has the size its layout implies.
    for (Track *track : list->getTracks()) {
        const quint16 id = track->getTrackId();
        QCOMPARE(QFileInfo(fixtures::trackFile(mid, kSerial, id)).size(), expectedTrackSize(track, mid));
        // First sample number of the current chunk: 1, then 99969, then 199937.
        quint32 first = 1;
        for (int i = 0; i < kChunkCounts.size(); ++i) {
            QCOMPARE(QFileInfo(fixtures::chunkFile(mid, kSerial, id, i)).size(),
                     expectedChunkSize(id, first, kChunkCounts[i]));
            first += kChunkCounts[i];
        }
        // Catches leftovers, such as a temporary or surplus chunk file, that the size checks by
        // name would miss.
        QCOMPARE(QDir(fixtures::chunkFolder(mid, kSerial, id)).entryList(QDir::Files).size(),
                 kChunkCounts.size());
    }
    QCOMPARE(QFileInfo(fixtures::listFile(mid, kSerial)).size(), expectedListSize(mid, announced));
    // Snapshots for the byte comparison after the header-only load.
    const QByteArray listBytes = fixtures::readAll(fixtures::listFile(mid, kSerial));
    const QByteArray scalarTrackBytes = fixtures::readAll(fixtures::trackFile(mid, kSerial, kScalarId));

    // With the writing list gone, what follows has to come from the files.
    destroyList(list);

    // Header only: the tracks and their chunk headers, no samples in memory.
    TrackList *headers = readList(mid, Storable::HeaderOnly);
    QVERIFY(headers);
    QCOMPARE(headers->getDeviceSerial(), kSerial);
    QCOMPARE(headers->getMeasurementId(), mid);
    QCOMPARE(headers->getNumberOfTracks(), quint16(4));
    for (Track *track : headers->getTracks()) {
        // The count and the number range must be known from the headers alone, while no sample is
        // loaded.
        QCOMPARE(track->getNumberOfSamples(), kSamples);
        QCOMPARE(track->currentSamplesLoaded(), 0u);
        QCOMPARE(track->getTrackChunks().size(), kChunkCounts.size());
        QCOMPARE(track->getMinSampleNumber(), 1u);
        QCOMPARE(track->getMaxSampleNumber(), kSamples);
    }
    QCOMPARE(headers->getTrack(kScalarId)->getDownSampling(), quint16(1));
    QCOMPARE(headers->getTrack(kVectorId)->getConfigIndex(), quint8(Track::MODE_LOSPEED_HIRANGE));
    // Reading changed no file.
    QCOMPARE(fixtures::readAll(fixtures::listFile(mid, kSerial)), listBytes);
    QCOMPARE(fixtures::readAll(fixtures::trackFile(mid, kSerial, kScalarId)), scalarTrackBytes);
    destroyList(headers);

    // In full, compared sample by sample.
    TrackList *full = readList(mid, Storable::FullData);
    QVERIFY(full);
    QCOMPARE(full->getNumberOfTracks(), quint16(4));

    // The widest possible range, so surplus samples would show up in the size check.
    const auto scalars = full->getTrack(kScalarId)->getScalarSamplePairs(0, 0xFFFFFFFFu);
    QCOMPARE(scalars.first.size(), int(kSamples));
    for (quint32 i = 0; i < kSamples; ++i) {
        QCOMPARE(scalars.first.at(int(i)), i + 1);
        // Exact comparison is intended: doubles are stored in full, eight bytes each, and the
        // expected value comes from the same function that produced the sample.
        if (scalars.second.at(int(i)) != scalarValue(i + 1))
            QFAIL(qPrintable(QStringLiteral("scalar sample %1 differs").arg(i + 1)));
    }
    for (quint16 id : {kVectorId, kQuaternionId}) {
        const auto vectors = full->getTrack(id)->getVectorSamplePairs(0, 0xFFFFFFFFu);
        QCOMPARE(vectors.first.size(), int(kSamples));
        for (quint32 i = 0; i < kSamples; ++i) {
            const QList<double> expected = id == kVectorId ? vectorValue(i + 1) : quaternionValue(i + 1);
            if (vectors.first.at(int(i)) != i + 1 || vectors.second.at(int(i)) != expected)
                QFAIL(qPrintable(QStringLiteral("vector sample %1 of track %2 differs").arg(i + 1).arg(id)));
        }
    }
    const auto maps = full->getTrack(kTagId)->getVariantMapSamplePairs();
    QCOMPARE(maps.first.size(), int(kSamples));
    for (quint32 i = 0; i < kSamples; ++i) {
        if (maps.first.at(int(i)) != i + 1 || maps.second.at(int(i)) != tagValue(i + 1))
            QFAIL(qPrintable(QStringLiteral("map sample %1 differs").arg(i + 1)));
    }
    destroyList(full);
}

// The generated moc file is included below because the Q_OBJECT class is declared in this source
// file and not in a header.
KORVAN_TEST_MAIN(TestTrackRoundTrip)
#include "tst_trackroundtrip.moc"
