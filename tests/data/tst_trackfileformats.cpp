// The stored layouts of chunks ("kqtc"), tracks ("kqst") and track lists
// ("kqt") across their versions, with fixtures written field by field by the
// test's own writer: which fields each version has, which files are rewritten
// in the current layout when read and which stay untouched, files whose ids
// do not match where they were found, and damaged files (truncated, counts
// inflated) that must be refused without a large allocation.

#include "../tracks/trackfixtures.h"
#include "testenvironment.h"

#include "measurement.h"
#include "track.h"
#include "trackchunk.h"
#include "tracklist.h"

#include <QtTest>

#include <sys/resource.h>

#include <map>

using namespace fixtures;

namespace {

// The device serial shared by the fixtures. A file carrying another serial, such as kSerial + 1 in
// refusesFilesFoundElsewhere(), is refused.
constexpr quint64 kSerial = 0x4d2;
// The version expected in a file after a rewrite. Track and list files up to 20180530 are
// rewritten when read; those from 20180531 on are left as they are.
constexpr qint64 kCurrent = 20190107;

// Reads the eight bytes that start a stored file. A file that cannot be opened gives -1, and one
// too short gives 0, neither of which equals a real version.
qint64 storedVersion(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    QDataStream stream(&file);
    qint64 version = 0;
    stream >> version;
    return version;
}

// A current track file for a chunk folder to be read through.
void writeCurrentTrack(quint64 mid, quint64 serial, qint32 trackId, qint8 kind)
{
    TrackRecord t;
    t.trackId = trackId;
    t.kind = kind;
    t.mid = mid;
    t.serial = serial;
    // A failed QVERIFY returns from this helper only: the test is marked as failed, but its
    // calling function goes on.
    QVERIFY(writeFile(trackFile(mid, serial, quint16(trackId)), trackBytes(t)));
}

// Fills a header for kSerial. Kind 0 stands for scalars, 1 for vectors and 3 for variant maps. The
// limits of the sample values keep the defaults of ChunkHeader, so a test that compares them sets
// them itself.
ChunkHeader header(quint64 mid, qint32 trackId, qint32 index, qint8 kind, quint32 lowest, quint32 highest,
                   qint32 count, qint64 version = kCurrent)
{
    ChunkHeader h;
    h.version = version;
    h.mid = mid;
    h.serial = kSerial;
    h.trackId = trackId;
    h.index = index;
    h.kind = kind;
    h.lowest = lowest;
    h.highest = highest;
    h.count = count;
    return h;
}

// Caps the address space near what the process uses now, so that any large
// allocation made from a damaged count fails (and the test with it).
class AllocationCap
{
public:
    explicit AllocationCap(qint64 headroom)
    {
        // The old limits are kept first, so that the destructor can put them back.
        getrlimit(RLIMIT_AS, &m_saved);
        QFile status("/proc/self/status");
        status.open(QIODevice::ReadOnly);
        qint64 vmSizeKb = 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            // For a line such as "VmSize:   123456 kB", mid(7) drops the label, trimming drops the
            // blanks, and the first word left is 123456, in units of 1024 bytes.
            if (line.startsWith("VmSize:"))
                vmSizeKb = line.mid(7).trimmed().split(' ').value(0).toLongLong();
        }
        rlimit capped = m_saved;
        // Only the soft limit is lowered. The hard one stays, so the process may raise the soft
        // limit again without special rights.
        capped.rlim_cur = rlim_t(vmSizeKb * 1024 + headroom);
        // Without a VmSize line, or when the limit is not accepted, the cap is not in force. The
        // caller has to check active(), or a passing test would say nothing about allocations.
        m_active = vmSizeKb > 0 && setrlimit(RLIMIT_AS, &capped) == 0;
    }
    ~AllocationCap() { setrlimit(RLIMIT_AS, &m_saved); }
    bool active() const { return m_active; }

private:
    rlimit m_saved{};
    bool m_active = false;
};

} // namespace

// The tests write files with the fixture writer, open them through the real classes and compare
// samples or raw bytes. Most take a new measurement id, so the files of one test do not meet those
// of another; the inflated counts use one fixed id, which their data and test functions share.
class TestTrackFileFormats : public QObject
{
    Q_OBJECT

private slots:
    // Started before the first test and stopped after the last one, so the tracks that the tests
    // read have their thread for the whole run.
    void initTestCase() { trackThread(); }
    void cleanupTestCase() { stopTrackThread(); }

    void chunkVersions_data();
    void chunkVersions();
    void trackVersions_data();
    void trackVersions();
    void listVersions_data();
    void listVersions();
    void embeddedTracksHeaderOnly();
    void acceptsAnyOrderAndMixedLengths();
    void largeScalarChunksLoadInOrder_data();
    void largeScalarChunksLoadInOrder();
    void vectorChunksLoadExactly_data();
    void vectorChunksLoadExactly();
    void savedMixedLengthsLoad_data();
    void savedMixedLengthsLoad();
    void unchangedChunkIsWrittenBackAsRead();
    void refusesFilesFoundElsewhere();
    void refusesChunkFailingSanityCheck();
    void refusesTruncatedChunks();
    void refusesTruncatedTrackAndList();
    void refusesInflatedCounts_data();
    void refusesInflatedCounts();
};

void TestTrackFileFormats::chunkVersions_data()
{
    QTest::addColumn<qint64>("version");
    QTest::addColumn<int>("kind");
    QTest::addColumn<quint32>("expectedCapacity");
    QTest::addColumn<quint32>("expectedCount");

    // Variant maps came after 20170927, the capacity after 20171004; older
    // chunks keep their track's capacity.
    QTest::newRow("20170927") << qint64(20170927) << 0 << 99968u << 3u;
    QTest::newRow("20171004 maps") << qint64(20171004) << 3 << 99968u << 2u;
    QTest::newRow("20171005 capacity") << qint64(20171005) << 0 << 500u << 3u;
    QTest::newRow("20190107 maps and capacity") << kCurrent << 3 << 500u << 2u;
}

void TestTrackFileFormats::chunkVersions()
{
    QFETCH(qint64, version);
    QFETCH(int, kind);
    const quint64 mid = nextMeasurementId();
    const qint32 trackId = kind == 3 ? Track::USER_TAG_ONE : Track::MPU9250_ACC_X_RAW;
    // The chunk is reached through its track, so a track file has to be there first.
    writeCurrentTrack(mid, kSerial, trackId, qint8(kind));
    const QVector<QPair<quint32, double>> scalars{{10, 1.0}, {11, 2.0}, {12, 3.0}};
    const QVector<QPair<quint32, QVariantMap>> maps{{20, {{"a", 1}}}, {25, {{"b", "x"}}}};
    // The fixture is given the capacity 500 for each version; whether the version has a place for
    // it shows in expectedCapacity.
    const QByteArray bytes =
        kind == 3 ? chunkBytes(header(mid, trackId, 0, 3, 20, 25, 2, version), {}, {}, maps, 500)
                  : chunkBytes(header(mid, trackId, 0, 0, 10, 12, 3, version), scalars, {}, {}, 500);
    const QString path = chunkFile(mid, kSerial, quint16(trackId), 0);
    QVERIFY(writeFile(path, bytes));

    QScopedPointer<Track> track(readTrack(mid, kSerial, quint16(trackId)));
    QVERIFY(track);
    // The number of samples is known before any data is requested.
    QTEST(track->getNumberOfSamples(), "expectedCount");
    // The samples are loaded on request, and the releaseData() below gives back the same range.
    track->requestData(0, 100);
    TrackChunk *chunk = track->getTrackChunks().value(0);
    QVERIFY(chunk && chunk->isDataLoaded());
    QTEST(chunk->getMaxSamplesPerChunk(), "expectedCapacity");
    if (kind == 3) {
        const auto pairs = track->getVariantMapSamplePairs();
        // The maps keep their numbers, 20 and 25, although the numbers between them have no
        // sample.
        QCOMPARE(pairs.first, (QList<quint32>{20, 25}));
        QCOMPARE(pairs.second.at(1).value("b").toString(), QStringLiteral("x"));
    } else {
        QCOMPARE(track->getScalarSamplePairs(0, 100).second, (QList<double>{1, 2, 3}));
    }
    track->releaseData(0, 100);
    // Chunks are never rewritten by reading.
    QCOMPARE(readAll(path), bytes);
}

void TestTrackFileFormats::trackVersions_data()
{
    QTest::addColumn<qint64>("version");
    QTest::addColumn<qint64>("columnVersion");
    QTest::addColumn<bool>("storedColumns");
    QTest::addColumn<QString>("firstColumnUnit");
    QTest::addColumn<bool>("rewritten");

    // Without stored columns the track falls back to the catalogue's three, whose first is "X"
    // with the unit "g".
    QTest::newRow("20160612 no columns, no ids") << qint64(20160612) << qint64(0) << false << "g" << true;
    // These columns have a name but no unit, which reads as "-".
    QTest::newRow("20161211 columns without unit")
        << qint64(20161211) << qint64(20161211) << true << "-" << true;
    QTest::newRow("20170409 no ids") << qint64(20170409) << qint64(20170409) << true << "pu" << true;
    QTest::newRow("20170410 ids") << qint64(20170410) << qint64(20170410) << true << "pu" << true;
    // This row and the next mark the edge: 20180530 is the last version rewritten, 20180531 the
    // first one kept.
    QTest::newRow("20180530 last rewritten") << qint64(20180530) << qint64(20180530) << true << "pu" << true;
    QTest::newRow("20180531 kept") << qint64(20180531) << qint64(20180531) << true << "pu" << false;
    QTest::newRow("20190107 current") << kCurrent << kCurrent << true << "pu" << false;
}

// Writes one track file in the given version and checks three things: which values come from the
// file, which from the catalogue, and whether reading changed the file.
void TestTrackFileFormats::trackVersions()
{
    QFETCH(qint64, version);
    QFETCH(qint64, columnVersion);
    QFETCH(bool, storedColumns);
    QFETCH(bool, rewritten);
    const quint64 mid = nextMeasurementId();
    TrackRecord t;
    t.version = version;
    t.kind = 1;
    t.trackId = Track::MPU9250_ACC_XYZ_RAW;
    t.downSampling = 4;
    t.width = 6;
    t.configIndex = 2;
    t.scale = 42.0; // the catalogue's scale wins
    t.unit = "stored unit";
    t.longName = "stored name";
    t.shortName = "stored";
    // Two columns, named unlike the catalogue's X, so that the checks can tell which source was
    // used.
    t.columns = {{columnVersion, 4, false, 0.5, "P", "pu"}, {columnVersion, 4, false, 0.5, "Q", "qu"}};
    t.mid = mid;
    t.serial = kSerial;
    t.chunkNames = QStringList{QStringLiteral("gone_1.kqtc")}; // names of chunks not on disk are ignored
    const QString path = trackFile(mid, kSerial, quint16(t.trackId));
    const QByteArray bytes = trackBytes(t);
    QVERIFY(writeFile(path, bytes));

    QScopedPointer<Track> track(readTrack(mid, kSerial, quint16(t.trackId)));
    QVERIFY(track);
    QCOMPARE(track->getSampleKind(), 1);
    QCOMPARE(track->getScale(), 1.0);
    // The catalogue's name wins over "stored name", as its scale of 1 wins over 42.
    QCOMPARE(track->getName(), QStringLiteral("Acceleration"));
    QCOMPARE(track->getDownSampling(), quint16(4));
    QCOMPARE(track->getConfigIndex(), quint8(2));
    // The ids must be right for the versions that store none as well.
    QCOMPARE(track->getMeasurementId(), mid);
    QCOMPARE(track->getDeviceSerial(), kSerial);
    QVERIFY(track->getTrackChunks().isEmpty());
    const QVector<TrackColumnInfo> columns = track->getColumns();
    // Two columns when the file has them, three from the catalogue when it does not.
    QCOMPARE(columns.size(), storedColumns ? 2 : 3);
    QCOMPARE(columns.first().name, storedColumns ? QStringLiteral("P") : QStringLiteral("X"));
    QTEST(columns.first().unit, "firstColumnUnit");

    if (rewritten) {
        QCOMPARE(storedVersion(path), kCurrent);
        // Reads the rewritten file once more, since a correct version number alone would not show
        // that the columns and the down-sampling survived.
        QScopedPointer<Track> again(readTrack(mid, kSerial, quint16(t.trackId)));
        QVERIFY(again);
        QCOMPARE(again->getColumns(), columns);
        QCOMPARE(again->getDownSampling(), quint16(4));
    } else {
        // A kept file must be the same byte for byte.
        QCOMPARE(readAll(path), bytes);
    }
}

void TestTrackFileFormats::listVersions_data()
{
    QTest::addColumn<qint64>("version");
    QTest::addColumn<bool>("rewritten");

    QTest::newRow("20170319 embedded tracks") << qint64(20170319) << true;
    QTest::newRow("20170320") << qint64(20170320) << true;
    QTest::newRow("20180530") << qint64(20180530) << true;
    QTest::newRow("20180531 kept") << qint64(20180531) << false;
    QTest::newRow("20190107 current") << kCurrent << false;
}

void TestTrackFileFormats::listVersions()
{
    QFETCH(qint64, version);
    QFETCH(bool, rewritten);
    const quint64 mid = nextMeasurementId();
    // Lists before 20170320 hold their tracks inside; later ones hold ids and file names.
    const bool embedded = version < 20170320;
    Writer w;
    w.i64(version).i64(qint64(kSerial)).i64(qint64(mid));
    if (embedded) {
        // Two tracks inside the list, in a layout without ids of their own;
        // their chunks are already in the chunk folders.
        w.u32(2);
        // The tracks are written with the pressure first, while the id list after them names the
        // temperature first. The test can thus tell which of the two orders the reader follows.
        for (qint32 id : {qint32(Track::MS5637_PRESS), qint32(Track::MS5637_TEMP)}) {
            TrackRecord t;
            t.version = 20170101;
            t.trackId = id;
            t.width = 2;
            t.downSampling = 8;
            w.u16(quint16(id));
            writeTrackRecord(w, t, false);
            QVERIFY(writeFile(chunkFile(mid, kSerial, quint16(id), 0),
                              chunkBytes(header(mid, id, 0, 0, 1, 2, 2), {{1, 1.5}, {2, 2.5}})));
        }
        w.u32(2).u16(Track::MS5637_TEMP).u16(Track::MS5637_PRESS);
    } else {
        // The stored file name leads nowhere: the track must be found by its ids.
        w.u32(1).u64(Track::MS5637_PRESS).str("ignored.kqst");
        writeCurrentTrack(mid, kSerial, Track::MS5637_PRESS, 0);
    }
    const QString path = listFile(mid, kSerial);
    const QByteArray bytes = w.bytes();
    QVERIFY(writeFile(path, bytes));

    // The probe only does the loading. What it reads arrives as a separate list through the
    // signal, and the test deletes that list.
    TrackList probe(0, mid);
    probe.setLoadMode(Storable::FullData);
    TrackList *list = nullptr;
    // The direct connection runs the lambda inside loadFromFile(), so the pointer is set by the
    // time the call returns.
    connect(
        &probe, &TrackList::loadedTrackListFromDisk, this, [&list](TrackList *l) { list = l; },
        Qt::DirectConnection);
    QVERIFY(probe.loadFromFile(path, false));
    QVERIFY(list);
    // The probe was made with serial 0, so the right serial can only come from the file.
    QCOMPARE(list->getDeviceSerial(), kSerial);
    QVERIFY(list->containsTrack(Track::MS5637_PRESS));
    if (embedded) {
        QCOMPARE(list->getNumberOfTracks(), quint16(2));
        // The announced order of the file.
        QCOMPARE(list->getTrackByIndex(0)->getTrackId(), quint16(Track::MS5637_TEMP));
        Track *pressure = list->getTrack(Track::MS5637_PRESS);
        QCOMPARE(pressure->getDownSampling(), quint16(8));
        // The embedded record holds no samples; these two come from the chunk file written above.
        QCOMPARE(pressure->getNumberOfSamples(), 2u);
        // Each embedded track now has a file of its own.
        QVERIFY(QFile::exists(trackFile(mid, kSerial, Track::MS5637_PRESS)));
        QVERIFY(QFile::exists(trackFile(mid, kSerial, Track::MS5637_TEMP)));
    }
    if (rewritten)
        QCOMPARE(storedVersion(path), kCurrent);
    else
        QCOMPARE(readAll(path), bytes);

    // A rewritten embedded list reads back with its tracks from their files.
    if (embedded) {
        // The first list lets go of its tracks before the same files are opened again.
        list->clearTracks();
        TrackList second(0, mid);
        TrackList *again = nullptr;
        connect(
            &second, &TrackList::loadedTrackListFromDisk, this, [&again](TrackList *l) { again = l; },
            Qt::DirectConnection);
        QVERIFY(second.loadFromFile(path, false));
        QVERIFY(again);
        QCOMPARE(again->getNumberOfTracks(), quint16(2));
        QCOMPARE(again->getTrack(Track::MS5637_TEMP)->getNumberOfSamples(), 2u);
        again->clearTracks();
        delete again;
    } else {
        list->clearTracks();
    }
    delete list;
}

void TestTrackFileFormats::embeddedTracksHeaderOnly()
{
    // A measurement opens its lists header-only: an old list's embedded tracks
    // are converted then too (a file of their own first, then the list in the
    // current layout), and the measurement shows them with their samples.
    const quint64 mid = nextMeasurementId();
    Writer w;
    // Version 20170101 is below 20170320, so the track record stands inside the list, after its
    // id.
    w.i64(20170101).i64(qint64(kSerial)).i64(qint64(mid)).u32(1).u16(Track::MS5637_PRESS);
    TrackRecord t;
    t.version = 20170101;
    t.trackId = Track::MS5637_PRESS;
    t.width = 2;
    writeTrackRecord(w, t, false);
    w.u32(1).u16(Track::MS5637_PRESS);
    QVERIFY(writeFile(chunkFile(mid, kSerial, Track::MS5637_PRESS, 0),
                      chunkBytes(header(mid, Track::MS5637_PRESS, 0, 0, 1, 2, 2), {{1, 1.5}, {2, 2.5}})));
    const QString path = listFile(mid, kSerial);
    QVERIFY(writeFile(path, w.bytes()));
    {
        // The inner blocks end the first measurement before the second one opens the same files.
        Measurement measurement(nullptr, mid);
        measurement.loadMeasurementDataFromDisk();
        Track *pressure = measurement.getTrack(kSerial, Track::MS5637_PRESS);
        QVERIFY(pressure);
        QCOMPARE(pressure->getNumberOfSamples(), 2u);
        bool exact = false;
        QCOMPARE(pressure->getScalarSample(2, &exact, nullptr, 0), 2.5);
        // The flag tells a sample stored under this very number from a substitute: number 2
        // exists, with the value 2.5.
        QVERIFY(exact);
        QVERIFY(QFile::exists(trackFile(mid, kSerial, Track::MS5637_PRESS)));
        QCOMPARE(storedVersion(path), kCurrent);
        measurement.unloadAllData();
    }
    // Opened again, the converted files give the same track.
    {
        Measurement measurement(nullptr, mid);
        measurement.loadMeasurementDataFromDisk();
        Track *pressure = measurement.getTrack(kSerial, Track::MS5637_PRESS);
        QVERIFY(pressure);
        QCOMPARE(pressure->getNumberOfSamples(), 2u);
        measurement.unloadAllData();
    }
    // Objects given to deleteLater() wait for an event loop, which does not run inside a test
    // function. This carries out the pending deletions before the next part begins.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A list naming no device is read as a list without tracks, and not rewritten.
    const quint64 other = nextMeasurementId();
    Writer zero;
    // Version 20170320 would be rewritten in a list with a device, as listVersions() shows, so the
    // unchanged bytes below come from the serial 0.
    zero.i64(20170320).i64(0).i64(qint64(other)).u32(0);
    const QString zeroPath = dataPath() + hex(other) + "/" + hex(other) + "_0.kqt";
    QVERIFY(writeFile(zeroPath, zero.bytes()));
    TrackList zeroProbe(0, other);
    TrackList *empty = nullptr;
    connect(
        &zeroProbe, &TrackList::loadedTrackListFromDisk, this, [&empty](TrackList *l) { empty = l; },
        Qt::DirectConnection);
    QVERIFY(zeroProbe.loadFromFile(zeroPath, false));
    QVERIFY(empty);
    QCOMPARE(empty->getNumberOfTracks(), quint16(0));
    QCOMPARE(readAll(zeroPath), zero.bytes());
    delete empty;
}

void TestTrackFileFormats::acceptsAnyOrderAndMixedLengths()
{
    // Another writer may list samples in any order; of equal numbers the one
    // read last counts, as a map reading the file would keep it.
    const quint64 mid = nextMeasurementId();
    const qint32 id = Track::MPU9250_ACC_X_RAW;
    // The fixture writer writes the list from its end, so this file reads 5, 9, 7, 9, 1.
    const QVector<QPair<quint32, double>> scalars{{1, 10.0}, {9, 90.0}, {7, 70.0}, {9, 99.0}, {5, 50.0}};
    const QString scalarPath = chunkFile(mid, kSerial, quint16(id), 0);
    // The header counts 4 although five records follow, because the two records numbered 9 become
    // one sample.
    QVERIFY(writeFile(scalarPath, chunkBytes(header(mid, id, 0, 0, 1, 9, 4), scalars)));
    TrackChunk scalar(nullptr, mid, kSerial, quint16(id), 0, 0, 0, false, false);
    QVERIFY(scalar.loadFromDisk());
    const auto pairs = scalar.getScalarSamplePairs(0, 100);
    QCOMPARE(pairs.first, (QList<quint32>{1, 5, 7, 9}));
    // In the order 5, 9, 7, 9, 1 the first 9 carries 99 and the second 90, so 90 stays.
    QCOMPARE(pairs.second, (QList<double>{10.0, 50.0, 70.0, 90.0}));

    // Vector samples of different lengths, in order.
    const qint32 vid = Track::MPU9250_ACC_XYZ_RAW;
    const QVector<QPair<quint32, QVector<double>>> vectors{
        {1, {1.0}}, {2, {2.0, 2.5}}, {3, {3.0, 3.5, 3.75}}};
    // Widths of 1, 2 and 3 rule out reading this chunk as records of one size; each row must come
    // back with its own length.
    QVERIFY(writeFile(chunkFile(mid, kSerial, quint16(vid), 0),
                      chunkBytes(header(mid, vid, 0, 1, 1, 3, 3), {}, vectors)));
    TrackChunk vector(nullptr, mid, kSerial, quint16(vid), 1, 0, 0, false, false);
    QVERIFY(vector.loadFromDisk());
    const auto rows = vector.getVectorSamplePairs(0, 10);
    QCOMPARE(rows.first, (QList<quint32>{1, 2, 3}));
    QCOMPARE(rows.second, (QList<QList<double>>{{1.0}, {2.0, 2.5}, {3.0, 3.5, 3.75}}));

    // Vector samples of one length in another writer's order.
    const QVector<QPair<quint32, QVector<double>>> shuffled{{8, {8, 8}}, {2, {2, 2}}, {5, {5, 5}}};
    // Read from the end, the file gives the numbers 5, 2, 8, which have to be sorted on loading.
    QVERIFY(writeFile(chunkFile(mid, kSerial, quint16(vid), 1),
                      chunkBytes(header(mid, vid, 1, 1, 2, 8, 3), {}, shuffled)));
    TrackChunk ordered(nullptr, mid, kSerial, quint16(vid), 1, 1, 0, false, false);
    QVERIFY(ordered.loadFromDisk());
    QCOMPARE(ordered.getVectorSamplePairs(0, 10).first, (QList<quint32>{2, 5, 8}));
    bool exact = false;
    // The lookup by number has to work after the sorting as well.
    QCOMPARE(ordered.getVectorSample(5, &exact, nullptr, 0, {}), (QList<double>{5, 5}));
    QVERIFY(exact);
}

void TestTrackFileFormats::largeScalarChunksLoadInOrder_data()
{
    // Files of several read blocks (a block holds 10922 records): the order is checked across the
    // blocks' edges too.
    QTest::addColumn<quint32>("top");
    QTest::addColumn<int>("swapAt");   // file positions swapAt and swapAt + 1 swapped (-1: none)
    QTest::addColumn<int>("repeatAt"); // file position repeatAt takes the number before it (-1: none)

    // 30000 records fill two blocks of 10922 and leave 8156 for a third.
    QTest::newRow("falling over three blocks") << 90000u << -1 << -1;
    QTest::newRow("two records swapped inside a block") << 90000u << 4003 << -1;
    // Counted from 0, position 10921 is the last record of the first block and 10922 the first of
    // the second, so neither block is out of order by itself.
    QTest::newRow("two records swapped across a block edge") << 90000u << 10921 << -1;
    // The first record of the second block takes the number of the last one before it. The later
    // value must win, although the pair is split between two blocks.
    QTest::newRow("a number repeated across a block edge") << 90000u << -1 << 10922;
    // Numbers this high would turn negative in a signed comparison and spoil the order.
    QTest::newRow("highest number the largest there is") << 0xFFFFFFFFu << -1 << -1;
}

void TestTrackFileFormats::largeScalarChunksLoadInOrder()
{
    QFETCH(quint32, top);
    QFETCH(int, swapAt);
    QFETCH(int, repeatAt);
    // With numbers falling by 3, the last one is 90000 - 3 * 29999 = 3, so the lower top does not
    // run below zero.
    constexpr int kRecords = 30000;
    QVector<QPair<quint32, double>> fileOrder;
    for (int i = 0; i < kRecords; ++i)
        fileOrder.append({top - quint32(3 * i), 0.25 * i});
    // Only the numbers change places. The values stay, so each of the two values now belongs to
    // the other number.
    if (swapAt >= 0)
        std::swap(fileOrder[swapAt].first, fileOrder[swapAt + 1].first);
    if (repeatAt >= 0)
        fileOrder[repeatAt].first = fileOrder[repeatAt - 1].first;
    // What a map reading the file keeps: ascending numbers, of equal ones the one read last.
    std::map<quint32, double> expected;
    // Assigning through the brackets replaces an earlier value, which gives the rule that the last
    // one read counts.
    for (const auto &record : qAsConst(fileOrder))
        expected[record.first] = record.second;

    const quint64 mid = nextMeasurementId();
    const qint32 id = Track::MPU9250_ACC_X_RAW;
    // The fixture writes its list from the end.
    QVector<QPair<quint32, double>> written(fileOrder.crbegin(), fileOrder.crend());
    // The header is made from the expected samples, so its count is 29999, not 30000, when a
    // number is repeated.
    QVERIFY(writeFile(chunkFile(mid, kSerial, quint16(id), 0),
                      chunkBytes(header(mid, id, 0, 0, expected.begin()->first, expected.rbegin()->first,
                                        qint32(expected.size())),
                                 written)));
    TrackChunk chunk(nullptr, mid, kSerial, quint16(id), 0, 0, 0, false, false);
    QVERIFY(chunk.loadFromDisk());
    // The range covers the whole of quint32, so the highest possible number is included.
    const auto pairs = chunk.getScalarSamplePairs(0, 0xFFFFFFFFu);
    QCOMPARE(pairs.first.size(), int(expected.size()));
    int i = 0;
    for (const auto &sample : expected) {
        QCOMPARE(pairs.first.at(i), sample.first);
        QCOMPARE(pairs.second.at(i), sample.second);
        ++i;
    }
    // Lookups search the loaded samples.
    const quint32 probe = std::next(expected.begin(), int(expected.size()) / 2)->first;
    bool exact = false;
    QCOMPARE(chunk.getScalarSample(probe, &exact, nullptr, 0, 0, nullptr), expected.at(probe));
    QVERIFY(exact);
}

// A record takes 4 bytes for its number, 4 for its column count and 8 for each column. Three
// columns make 32 bytes and 4096 records a block, which is 131072 bytes; the block sizes of other
// widths follow from the same total.
void TestTrackFileFormats::vectorChunksLoadExactly_data()
{
    // Vector chunk files of one width are read in blocks of whole records (4096 records of 3 columns,
    // 8192 of 1, 3276 of 4, ...): widths, counts around and across the blocks' edges, other writers'
    // orders, a width changing part way, and damaged counts.
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("records");
    QTest::addColumn<quint32>("top");    // number of the first record in the file; the rest fall by 3
    QTest::addColumn<int>("swapAt");     // file positions swapAt and swapAt + 1 swapped (-1: none)
    QTest::addColumn<int>("repeatAt");   // file position repeatAt takes the number before it (-1: none)
    QTest::addColumn<int>("narrowAt");   // the record at this file position has one column less (-1: none)
    QTest::addColumn<bool>("widenNext"); // and the one after it one more (the file keeps its size)
    QTest::addColumn<int>("countDelta"); // added to the stored record count
    QTest::addColumn<int>("cutBytes");   // bytes cut from the end of the file
    QTest::addColumn<bool>("loads");

    const quint32 top = 90000;
    QTest::newRow("3 columns, one record") << 3 << 1 << top << -1 << -1 << -1 << false << 0 << 0 << true;
    QTest::newRow("3 columns, one block") << 3 << 4096 << top << -1 << -1 << -1 << false << 0 << 0 << true;
    // The second block holds a single record.
    QTest::newRow("3 columns, one past a block")
        << 3 << 4097 << top << -1 << -1 << -1 << false << 0 << 0 << true;
    // 10000 records are two full blocks of 4096 and a third with 1808.
    QTest::newRow("3 columns, over three blocks")
        << 3 << 10000 << top << -1 << -1 << -1 << false << 0 << 0 << true;
    QTest::newRow("1 column, over two blocks")
        << 1 << 9000 << top << -1 << -1 << -1 << false << 0 << 0 << true;
    // 24 bytes a record give 5461 to a block, so 6000 records need two.
    QTest::newRow("2 columns, over two blocks")
        << 2 << 6000 << top << -1 << -1 << -1 << false << 0 << 0 << true;
    // 40 bytes a record give 3276 to a block, so 7000 records need three, the last with 448.
    QTest::newRow("4 columns, blocks not a power of two")
        << 4 << 7000 << top << -1 << -1 << -1 << false << 0 << 0 << true;
    // 64 bytes a record give 2048 to a block, so 3000 records need two.
    QTest::newRow("7 columns, over two blocks")
        << 7 << 3000 << top << -1 << -1 << -1 << false << 0 << 0 << true;
    // A record without columns still takes 8 bytes, so a block holds 16384 of them and 20000 need
    // two.
    QTest::newRow("no columns, over two blocks")
        << 0 << 20000 << top << -1 << -1 << -1 << false << 0 << 0 << true;
    QTest::newRow("highest number the largest there is")
        << 3 << 5000 << 0xFFFFFFFFu << -1 << -1 << -1 << false << 0 << 0 << true;
    // Records of three columns are also taken four at a time: swaps at each place within four.
    for (int at : {100, 101, 102})
        QTest::addRow("two records swapped inside a block, at %d", at)
            << 3 << 10000 << top << at << -1 << -1 << false << 0 << 0 << true;
    // Position 4095 ends the first block and 4096 starts the second.
    QTest::newRow("two records swapped across a block edge")
        << 3 << 10000 << top << 4095 << -1 << -1 << false << 0 << 0 << true;
    QTest::newRow("a number repeated across a block edge")
        << 3 << 10000 << top << -1 << 4096 << -1 << false << 0 << 0 << true;
    QTest::newRow("a number repeated inside a block")
        << 3 << 10000 << top << -1 << 4099 << -1 << false << 0 << 0 << true;
    // Position 5999 is the last record of the file, in the second block, which starts at 5461.
    QTest::newRow("a number repeated in the last block")
        << 2 << 6000 << top << -1 << 5999 << -1 << false << 0 << 0 << true;
    // Position 5000 lies in the second block (4096 to 8191), so the change of width appears after
    // a whole block of one width has been read.
    QTest::newRow("one record narrower in a later block")
        << 3 << 10000 << top << -1 << -1 << 5000 << false << 0 << 0 << true;
    // The two changes cancel out at 8 bytes each, so the file size alone does not give the mixed
    // widths away.
    QTest::newRow("one narrower, the next wider, in a later block")
        << 3 << 10000 << top << -1 << -1 << 5000 << true << 0 << 0 << true;
    QTest::newRow("one narrower, the next wider, across a block edge")
        << 3 << 10000 << top << -1 << -1 << 4095 << true << 0 << 0 << true;
    QTest::newRow("narrower last record") << 3 << 5000 << top << -1 << -1 << 4999 << false << 0 << 0 << true;
    // Nine bytes are the last value and one byte of the value before it.
    QTest::newRow("cut inside the last record")
        << 3 << 5000 << top << -1 << -1 << -1 << false << 0 << 9 << false;
    QTest::newRow("count one above the records")
        << 3 << 5000 << top << -1 << -1 << -1 << false << 1 << 0 << false;
    // With one record too few announced, the last one, number 75003, stands where the count of
    // maps is expected.
    QTest::newRow("count one below the records")
        << 3 << 5000 << top << -1 << -1 << -1 << false << -1 << 0 << false;
}

// Builds the records in file order, derives the expected samples with a map, damages the bytes if
// the row asks for it, and compares what the chunk loads.
void TestTrackFileFormats::vectorChunksLoadExactly()
{
    QFETCH(int, columns);
    QFETCH(int, records);
    QFETCH(quint32, top);
    QFETCH(int, swapAt);
    QFETCH(int, repeatAt);
    QFETCH(int, narrowAt);
    QFETCH(bool, widenNext);
    QFETCH(int, countDelta);
    QFETCH(int, cutBytes);
    QFETCH(bool, loads);

    QVector<QPair<quint32, QVector<double>>> fileOrder;
    for (int i = 0; i < records; ++i) {
        // With three columns, narrowAt 5000 and widenNext, record 5000 gets two columns, record
        // 5001 four and the others three.
        const int width = i == narrowAt                    ? columns - 1
                          : widenNext && i == narrowAt + 1 ? columns + 1
                                                           : columns;
        QVector<double> row;
        // Halves and eighths are exact in binary, so the values can be compared without a
        // tolerance.
        for (int c = 0; c < width; ++c)
            row.append(0.5 * i + 0.125 * c - 7.0);
        // The longest case, 20000 records, ends at 90000 - 59997 = 30003, so the numbers do not
        // wrap below zero.
        fileOrder.append({top - quint32(3 * i), row});
    }
    if (swapAt >= 0)
        std::swap(fileOrder[swapAt].first, fileOrder[swapAt + 1].first);
    if (repeatAt >= 0)
        fileOrder[repeatAt].first = fileOrder[repeatAt - 1].first;
    // What a map reading the file keeps: ascending numbers, of equal ones the one read last.
    std::map<quint32, QVector<double>> expected;
    for (const auto &record : qAsConst(fileOrder))
        expected[record.first] = record.second;

    const quint64 mid = nextMeasurementId();
    const qint32 id = Track::MPU9250_ACC_XYZ_RAW;
    // The fixture writes its list from the end.
    const QVector<QPair<quint32, QVector<double>>> written(fileOrder.crbegin(), fileOrder.crend());
    QByteArray bytes = chunkBytes(
        header(mid, id, 0, 1, expected.begin()->first, expected.rbegin()->first, qint32(expected.size())), {},
        written);
    // Header (61 bytes), no scalars (4), then the vector count.
    constexpr int kVectorCountAt = 61 + 4;
    // Checks that the offset really points at the vector count before that place is overwritten.
    QCOMPARE(qFromBigEndian<quint32>(bytes.constData() + kVectorCountAt), quint32(records));
    // Only the count before the records changes; the header's own count stays as it was.
    qToBigEndian(quint32(records + countDelta), bytes.data() + kVectorCountAt);
    bytes.chop(cutBytes);
    QVERIFY(writeFile(chunkFile(mid, kSerial, quint16(id), 0), bytes));

    TrackChunk chunk(nullptr, mid, kSerial, quint16(id), 1, 0, 0, false, false);
    QCOMPARE(chunk.loadFromDisk(), loads);
    if (!loads) {
        // A refused chunk must give back whatever it had read up to the damage.
        QCOMPARE(chunk.bytesHeld(), size_t(0));
        return;
    }
    QList<quint32> numbers;
    QList<QList<double>> rows;
    for (const auto &sample : expected) {
        // The map runs in ascending order, the order in which the chunk must return its samples.
        numbers.append(sample.first);
        rows.append(QList<double>(sample.second.cbegin(), sample.second.cend()));
    }
    const auto pairs = chunk.getVectorSamplePairs(0, 0xFFFFFFFFu);
    QCOMPARE(pairs.first, numbers);
    QCOMPARE(pairs.second, rows);
    // Lookups search the loaded samples.
    const quint32 probe = std::next(expected.begin(), int(expected.size()) / 2)->first;
    bool exact = false;
    QCOMPARE(chunk.getVectorSample(probe, &exact, nullptr, 0, {}),
             QList<double>(expected.at(probe).cbegin(), expected.at(probe).cend()));
    QVERIFY(exact);
}

void TestTrackFileFormats::savedMixedLengthsLoad_data()
{
    QTest::addColumn<QVector<int>>("columnCycle");
    QTest::addColumn<int>("samples");
    // Samples of different lengths are read record by record; a chunk of them
    // must load whatever its size.
    QTest::newRow("2 and 3 columns, 20 samples") << QVector<int>{2, 3} << 20;
    QTest::newRow("2 and 3 columns, 40 samples") << QVector<int>{2, 3} << 40;
    QTest::newRow("1 to 4 columns, 5000 samples") << QVector<int>{1, 2, 3, 4} << 5000;
    // Here the length does not vary, but it is zero: the samples have numbers and no values.
    QTest::newRow("no columns, 40 samples") << QVector<int>{0} << 40;
    QTest::newRow("0 and 1 columns, 40 samples") << QVector<int>{0, 1} << 40;
}

// Unlike the tests above, this one lets TrackChunk write the file itself, so saving and loading
// are checked against each other.
void TestTrackFileFormats::savedMixedLengthsLoad()
{
    QFETCH(QVector<int>, columnCycle);
    QFETCH(int, samples);
    const quint64 mid = nextMeasurementId();
    const quint16 id = Track::MPU9250_ACC_XYZ_RAW;
    QList<quint32> numbers;
    QList<QList<double>> rows;
    {
        // The block ends the writing chunk before another one reads its file.
        TrackChunk written(nullptr, mid, kSerial, id, SampleVector, 0, 0, false, true);
        for (int i = 0; i < samples; ++i) {
            QList<double> row;
            // The lengths take turns: with {2, 3}, samples 0, 2 and 4 get two columns and samples
            // 1, 3 and 5 get three.
            for (int c = 0; c < columnCycle.at(i % columnCycle.size()); ++c)
                row.append(i + c * 0.25);
            numbers.append(quint32(i + 1));
            rows.append(row);
            written.addVectorSample(quint32(i + 1), row);
        }
        QVERIFY(written.saveToDisk());
    }
    TrackChunk read(nullptr, mid, kSerial, id, SampleVector, 0, 0, false, false);
    QVERIFY(read.loadFromDisk());
    // The upper end is one past the last number, so the last sample is inside whether or not the
    // end counts.
    const auto pairs = read.getVectorSamplePairs(0, quint32(samples) + 1);
    QCOMPARE(pairs.first, numbers);
    QCOMPARE(pairs.second, rows);
}

// Checks both ways of saving: a chunk that was loaded and not touched, and one that gained a
// sample. Both must match the fixture's bytes exactly.
void TestTrackFileFormats::unchangedChunkIsWrittenBackAsRead()
{
    const quint64 mid = nextMeasurementId();
    for (const qint32 id : {qint32(Track::MPU9250_ACC_X_RAW), qint32(Track::MPU9250_ACC_XYZ_RAW)}) {
        QVector<QPair<quint32, double>> scalars;
        QVector<QPair<quint32, QVector<double>>> vectors;
        for (quint32 n = 1; n <= 1000; ++n) {
            if (id == Track::MPU9250_ACC_X_RAW)
                scalars.append({n, n * 0.5});
            else
                vectors.append({n, {n * 1.0, -1.0 * n, 0.25}});
        }
        const qint8 kind = id == Track::MPU9250_ACC_X_RAW ? 0 : 1;
        ChunkHeader h = header(mid, id, 0, kind, 1, 1000, 1000);
        // These are the limits of the values built above: scalars run from 0.5 to 500, vectors
        // from -1000 to 1000.
        h.lowestValue = kind ? -1000.0 : 0.5;
        h.highestValue = kind ? 1000.0 : 500.0;
        const QByteArray bytes = chunkBytes(h, scalars, vectors);
        const QString path = chunkFile(mid, kSerial, quint16(id), 0);
        QVERIFY(writeFile(path, bytes));
        TrackChunk chunk(nullptr, mid, kSerial, quint16(id), quint8(kind), 0, 0, false, false);
        QVERIFY(chunk.loadFromDisk());
        QVERIFY(chunk.saveToDisk());
        QCOMPARE(readAll(path), bytes);
        // A changed chunk is written from its samples, in the same layout.
        if (kind == 0) {
            // 7 lies within the limits, as do 1, 2 and 3 for the vectors, so a correct save
            // changes the highest number and the count but not the value limits.
            chunk.addScalarSample(1001, 7.0);
            scalars.append({1001, 7.0});
        } else {
            chunk.addVectorSample(1001, QList<double>{1, 2, 3});
            vectors.append({1001, {1, 2, 3}});
        }
        QVERIFY(chunk.saveToDisk());
        h.highest = 1001;
        h.count = 1001;
        if (kind == 1)
            h.highestValue = 1000.0;
        else
            h.highestValue = 500.0;
        // The fixture writes its list from the end, so equal bytes also mean that the chunk stores
        // its highest number first.
        QCOMPARE(readAll(path), chunkBytes(h, scalars, vectors));
    }
}

void TestTrackFileFormats::refusesFilesFoundElsewhere()
{
    const quint64 mid = nextMeasurementId();
    const quint64 otherMid = nextMeasurementId();
    const qint32 id = Track::MPU9250_ACC_X_RAW;
    writeCurrentTrack(mid, kSerial, id, 0);
    // Chunk 0 belongs here; chunk 1 carries another measurement's ids; chunk 2
    // was renamed (its stored index is 7).
    const QByteArray good = chunkBytes(header(mid, id, 0, 0, 1, 2, 2), {{1, 1.0}, {2, 2.0}});
    const QByteArray foreign = chunkBytes(header(otherMid, id, 1, 0, 10, 11, 2), {{10, 1.0}, {11, 2.0}});
    const QByteArray renamed = chunkBytes(header(mid, id, 7, 0, 20, 21, 2), {{20, 1.0}, {21, 2.0}});
    QVERIFY(writeFile(chunkFile(mid, kSerial, quint16(id), 0), good));
    QVERIFY(writeFile(chunkFile(mid, kSerial, quint16(id), 1), foreign));
    QVERIFY(writeFile(chunkFile(mid, kSerial, quint16(id), 2), renamed));
    {
        QScopedPointer<Track> track(readTrack(mid, kSerial, quint16(id)));
        QVERIFY(track);
        // Only chunk 0 is taken, so the samples of the two refused files do not count.
        QCOMPARE(track->getTrackChunks().size(), 1);
        QCOMPARE(track->getNumberOfSamples(), 2u);
        // New chunks never take the refused files' places.
        for (quint32 n = 30; n < 30 + 99968; ++n)
            track->addScalarSample(n, 1.0);
        QVERIFY(track->saveAndReleaseAll());
        // Indexes 1 and 2 are free in the track but taken on disk. Using either would overwrite a
        // refused file, so the next index is 3.
        QCOMPARE(track->getTrackChunks().last()->getChunkIndex(), 3);
    }
    // The refused files must still be there, unchanged, after the track was saved.
    QCOMPARE(readAll(chunkFile(mid, kSerial, quint16(id), 1)), foreign);
    QCOMPARE(readAll(chunkFile(mid, kSerial, quint16(id), 2)), renamed);
    QVERIFY(QFile::exists(chunkFile(mid, kSerial, quint16(id), 3)));

    // A track file copied under another track's name is refused.
    const quint64 mid2 = nextMeasurementId();
    TrackRecord t;
    t.trackId = Track::MPU9250_ACC_Y_RAW;
    t.mid = mid2;
    t.serial = kSerial;
    const QString wrongName = trackFile(mid2, kSerial, Track::MPU9250_ACC_Z_RAW);
    QVERIFY(writeFile(wrongName, trackBytes(t)));
    QVERIFY(!readTrack(mid2, kSerial, Track::MPU9250_ACC_Z_RAW));
    QCOMPARE(readAll(wrongName), trackBytes(t));
    // One with another device's serial inside, too.
    t.trackId = Track::MPU9250_ACC_Z_RAW;
    t.serial = kSerial + 1;
    QVERIFY(writeFile(wrongName, trackBytes(t)));
    QVERIFY(!readTrack(mid2, kSerial, Track::MPU9250_ACC_Z_RAW));

    // A list file naming another measurement is refused.
    Writer w;
    // The file lies in the folder of mid2 but names mid inside.
    w.i64(kCurrent).i64(qint64(kSerial)).i64(qint64(mid)).u32(0);
    const QString listPath = listFile(mid2, kSerial);
    QVERIFY(writeFile(listPath, w.bytes()));
    TrackList probe(0, mid2);
    QVERIFY(!probe.loadFromFile(listPath, false));
    QCOMPARE(readAll(listPath), w.bytes());
}

void TestTrackFileFormats::refusesChunkFailingSanityCheck()
{
    // Three samples cannot lie between 10 and 11: the header and the samples disagree.
    const quint64 mid = nextMeasurementId();
    const qint32 id = Track::MPU9250_ACC_X_RAW;
    TrackChunk chunk(nullptr, mid, kSerial, quint16(id), 0, 0, 0, false, false);
    const QString path = chunkFile(mid, kSerial, quint16(id), 0);
    // The stored capacity is 2 while the chunk holds three samples, and that is what gets it
    // refused. The numbers 10 to 12 agree with the header.
    QVERIFY(writeFile(path,
                      chunkBytes(header(mid, id, 0, 0, 10, 12, 3), {{10, 1}, {11, 2}, {12, 3}}, {}, {}, 2)));
    QVERIFY(!chunk.loadFromDisk());
    QVERIFY(!chunk.isDataLoaded());
    QCOMPARE(chunk.bytesHeld(), size_t(0));
    QVERIFY(writeFile(path,
                      chunkBytes(header(mid, id, 0, 0, 10, 12, 3), {{10, 1}, {11, 2}, {12, 3}}, {}, {}, 3)));
    // With a capacity of 3 the same samples load, into the same object, so the refusal left
    // nothing behind that blocks a second try.
    QVERIFY(chunk.loadFromDisk());
}

void TestTrackFileFormats::refusesTruncatedChunks()
{
    const quint64 mid = nextMeasurementId();
    const qint32 id = Track::MPU9250_ACC_XYZ_RAW;
    // The chunk has a vector part and a map part, so the cuts below fall into the header, the
    // vectors, the counts and the map.
    const QByteArray full = chunkBytes(header(mid, id, 0, 1, 1, 3, 3), {},
                                       {{1, {1, 2, 3}}, {2, {4, 5, 6}}, {3, {7, 8, 9}}}, {{4, {{"k", "v"}}}});
    const QString path = chunkFile(mid, kSerial, quint16(id), 0);
    QVERIFY(writeFile(path, full));
    {
        // The whole file has to load first; otherwise the refusals below could have some other
        // cause.
        TrackChunk chunk(nullptr, mid, kSerial, quint16(id), 1, 0, 0, false, false);
        QVERIFY(chunk.loadFromDisk());
        QCOMPARE(chunk.getNumberOfSamples(), 3u);
    }
    // Tries each length from an empty file to one byte short of the whole.
    for (int length = 0; length < full.size(); ++length) {
        QVERIFY(writeFile(path, full.left(length)));
        TrackChunk chunk(nullptr, mid, kSerial, quint16(id), 1, 0, 0, false, false);
        if (chunk.loadFromDisk())
            QFAIL(qPrintable(
                QStringLiteral("a chunk cut to %1 of %2 bytes was accepted").arg(length).arg(full.size())));
        QCOMPARE(chunk.bytesHeld(), size_t(0));
    }
}

void TestTrackFileFormats::refusesTruncatedTrackAndList()
{
    const quint64 mid = nextMeasurementId();
    TrackRecord t;
    t.trackId = Track::MPU9250_ACC_XYZ_RAW;
    t.kind = 1;
    t.columns = {{kCurrent, 2, true, 1.0, "X", "g"}};
    t.mid = mid;
    t.serial = kSerial;
    t.unit = "g";
    const QByteArray track = trackBytes(t);
    // An empty list of chunk names is a count of 4 bytes. A cut inside it goes unnoticed by the
    // reader, so the loop ends before it.
    const int chunkNamesStart = track.size() - 4; // the reader stops before the chunk names
    for (int length = 0; length < chunkNamesStart; ++length) {
        QVERIFY(writeFile(trackFile(mid, kSerial, quint16(t.trackId)), track.left(length)));
        if (readTrack(mid, kSerial, quint16(t.trackId)))
            QFAIL(qPrintable(QStringLiteral("a track file cut to %1 bytes was accepted").arg(length)));
    }

    // An old list with one embedded track, so that the cuts also fall inside a track record and
    // inside the id list after it.
    Writer w;
    w.i64(20170101).i64(qint64(kSerial)).i64(qint64(mid)).u32(1).u16(quint16(t.trackId));
    TrackRecord old = t;
    old.version = 20170101;
    writeTrackRecord(w, old, false);
    w.u32(1).u16(quint16(t.trackId));
    const QByteArray list = w.bytes();
    for (int length = 0; length < list.size(); ++length) {
        QVERIFY(writeFile(listFile(mid, kSerial), list.left(length)));
        // A new probe for each length, so that nothing from an earlier try can play a part.
        TrackList probe(0, mid);
        if (probe.loadFromFile(listFile(mid, kSerial), false))
            QFAIL(qPrintable(QStringLiteral("a list file cut to %1 bytes was accepted").arg(length)));
    }
}

void TestTrackFileFormats::refusesInflatedCounts_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QByteArray>("bytes");

    // refusesInflatedCounts() uses the same id for its path. With different ids the files would be
    // refused for the mismatch, and the counts would go untested.
    const quint64 mid = 0x6f0000;
    const qint32 id = Track::MPU9250_ACC_XYZ_RAW;
    const ChunkHeader h = header(mid, id, 0, 1, 1, 1, 1);
    // Writes a valid header announcing one vector sample and leaves the rest to the caller, so the
    // damage lies in the part after the header.
    auto chunkWith = [&h](const std::function<void(Writer &)> &samples) {
        Writer w;
        w.i64(h.version).i64(qint64(h.mid)).i64(qint64(h.serial)).i32(h.trackId).i32(h.index);
        w.i32(qint32(h.lowest)).i32(qint32(h.highest)).f64(0).f64(0).i32(h.count).i8(h.kind);
        samples(w);
        return w.bytes();
    };
    // Announces 2147483647 scalars and supplies one record of 12 bytes.
    QTest::newRow("scalar count") << "chunk" << chunkWith([](Writer &w) { w.u32(0x7fffffff).u32(1).f64(1); });
    QTest::newRow("vector count") << "chunk" << chunkWith([](Writer &w) {
        w.u32(0).u32(0x7fffffff).u32(1).u32(3).f64(1).f64(2).f64(3);
    });
    // The number of samples is plausible here, but the single sample claims 4294967295 columns.
    QTest::newRow("vector columns") << "chunk"
                                    << chunkWith([](Writer &w) { w.u32(0).u32(1).u32(1).u32(0xffffffff); });
    // The first sample is sound and the second claims 0x20000000 columns. At 8 bytes each that is
    // exactly 2^32 bytes, which would become 0 in 32-bit arithmetic.
    QTest::newRow("vector columns of a later sample")
        << "chunk"
        << chunkWith([](Writer &w) { w.u32(0).u32(2).u32(2).u32(1).f64(1).u32(1).u32(0x20000000).f64(1); });
    QTest::newRow("map count") << "chunk"
                               << chunkWith([](Writer &w) { w.u32(0).u32(0).u32(0x7fffffff).u32(1); });
    // One map whose entry count is too high, with a single key behind it.
    QTest::newRow("entries of one map")
        << "chunk" << chunkWith([](Writer &w) { w.u32(0).u32(0).u32(1).u32(1).u32(0x7fffffff).str("k"); });
    // The map, its one entry and the key are sound. The value is a QVariant: its type, a null flag
    // and then a list count, which is the damaged part.
    QTest::newRow("list inside a map value") << "chunk" << chunkWith([](Writer &w) {
        w.u32(0).u32(0).u32(1).u32(1).u32(1).str("k").u32(QMetaType::QVariantList).u8(0).u32(0x7fffffff);
    });
    QTest::newRow("string list inside a map value") << "chunk" << chunkWith([](Writer &w) {
        w.u32(0).u32(0).u32(1).u32(1).u32(1).str("k").u32(QMetaType::QStringList).u8(0).u32(0x7fffffff);
    });

    Writer track;
    track.i64(kCurrent).i8(1).i32(id).i16(0).boolean(true).i8(2).i8(0).f64(1).str("").str("").str("");
    // The column count comes first, and the file ends inside the first column.
    track.i32(0x7fffffff).i64(kCurrent).i8(2);
    QTest::newRow("track column count") << "track" << track.bytes();

    Writer list;
    list.i64(20170101).i64(qint64(kSerial)).i64(qint64(mid)).u32(0x7fffffff).u16(quint16(id));
    QTest::newRow("embedded track count") << "list" << list.bytes();
    Writer ids;
    // No embedded tracks at all, so the reader gets past them and meets the damaged count of the
    // id list.
    ids.i64(20170101).i64(qint64(kSerial)).i64(qint64(mid)).u32(0).u32(0x7fffffff).u16(1);
    QTest::newRow("embedded id count") << "list" << ids.bytes();
}

void TestTrackFileFormats::refusesInflatedCounts()
{
    QFETCH(QString, what);
    QFETCH(QByteArray, bytes);
    const quint64 mid = 0x6f0000;
    const quint16 id = Track::MPU9250_ACC_XYZ_RAW;
    const QString path = what == "chunk"   ? chunkFile(mid, kSerial, id, 0)
                         : what == "track" ? trackFile(mid, kSerial, id)
                                           : listFile(mid, kSerial);
    // Written before the cap is set, so that the limit applies to the reading alone.
    QVERIFY(writeFile(path, bytes));

    // A count of 2^31 items of 12 bytes would ask for tens of gigabytes.
    AllocationCap cap(256 * 1024 * 1024);
    // Without a working cap a huge allocation might succeed unnoticed, so the test fails here
    // instead of passing for no reason.
    QVERIFY(cap.active());
    bool accepted = false;
    if (what == "chunk") {
        TrackChunk chunk(nullptr, mid, kSerial, id, 1, 0, 0, false, false);
        accepted = chunk.loadFromDisk();
    } else if (what == "track") {
        // readTrack() gives a null pointer for a refused file.
        accepted = readTrack(mid, kSerial, id) != nullptr;
    } else {
        TrackList probe(0, mid);
        accepted = probe.loadFromFile(path, false);
    }
    // Getting this far also means that reading stayed within the 256 MiB of headroom, since the
    // cap holds until the function ends.
    QVERIFY(!accepted);
}

KORVAN_TEST_MAIN(TestTrackFileFormats)
#include "tst_trackfileformats.moc"
