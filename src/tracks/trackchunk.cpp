/*
 * Keeps one numbered run of a track's samples (scalars, vectors or variant maps) in memory and
 * moves it to and from its own file. Samples arrive through the add and append-run methods, or
 * from disk through load(), which ends in readBody(). Most lookups call ensureLoaded() first,
 * while the window readers can take samples straight from the file. saveToDisk() and saveInto()
 * write the series back, and releaseData() drops scalars and vectors once the usage count is zero.
 * Work on the samples runs under the lock from mutex(), which an owning track supplies and nested
 * calls take again.
 */
#include "trackchunk.h"

#include "chunkwindowreader.h"
#include "korvanhelper.h"
#include "logcategories.h"
#include "savebatch.h"
#include "storedplace.h"
#include "track.h"
#include "trackchunkregistry.h"
#include "trackclock.h"
#include "tracklease.h"
#include "utils.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>

#include <algorithm>
#include <cfloat>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Layout dates of the chunk file: variant-map samples were added after the
// first, the capacity after the second.
constexpr qint64 kWithoutVariantMaps = 20170927;
constexpr qint64 kWithoutCapacity = 20171004;

// Chunks hold at most a few hundred thousand samples; anything far beyond is
// a damaged file (the bytes left bound it as well).
constexpr qint64 kMaxStoredSamples = 16 * 1024 * 1024;

// The subtraction wraps in 32 bits and is then read as signed, so numbers on both sides of a wrap
// still count as neighbours: 2 and 0xFFFFFFFF are 3 apart. The limit is exclusive: with a
// maxDistance of 3, a sample 2 away is near and one 3 away is not, and a maxDistance of 0 accepts
// nothing.
bool withinDistance(quint32 number, quint32 wanted, quint32 maxDistance)
{
    const qint32 difference = qint32(number - wanted);
    // Negating as unsigned keeps the most negative difference defined: it becomes 2147483648,
    // where negating a qint32 would overflow.
    const quint32 distance = difference < 0 ? quint32(0) - quint32(difference) : quint32(difference);
    return distance < maxDistance;
}

void setFlags(bool *exact, bool *near, bool exactValue, bool nearValue)
{
    if (exact)
        *exact = exactValue;
    if (near)
        *near = nearValue;
}

// Where a point lookup lands in a series that holds samples: the sample with
// the wanted number, else the nearest one in the search direction (downward:
// the one below, unless the first sample was found), and whether that one is
// near enough. Nothing is found when no sample lies at or above the number.
enum class Lookup { NothingAbove, Exact, Near, TooFar };

// With samples 10, 20 and 30 and 24 wanted, the first number not below it is 30. Searching
// downward steps back to 20, which is 4 away and near from a maxDistance of 5 on; searching upward
// keeps 30, which is 6 away. With 35 wanted the result is NothingAbove in both directions,
// although 30 lies below. The index is written for every other result, TooFar included.
Lookup locate(const SampleSeries &series, quint32 wanted, quint32 maxDistance, bool downward, quint32 *index)
{
    quint32 i = series.lowerBound(wanted);
    if (i == series.size())
        return Lookup::NothingAbove;
    quint32 number = series.numberAt(i);
    if (number == wanted) {
        *index = i;
        return Lookup::Exact;
    }
    // Index 0 has nothing below it, so the first sample is judged itself, even though it lies
    // above the wanted number.
    if (downward && i > 0)
        number = series.numberAt(--i);
    *index = i;
    return withinDistance(number, wanted, maxDistance) ? Lookup::Near : Lookup::TooFar;
}

// The lookup of vector and variant-map samples (always downward).
template <typename Series, typename Value>
Value lookupDownward(const Series &series, quint32 wanted, bool *exact, bool *near, quint32 maxDistance,
                     const Value &fallback)
{
    quint32 index = 0;
    switch (locate(series, wanted, maxDistance, true, &index)) {
    case Lookup::NothingAbove:
        // This outcome leaves the flags as the caller set them, so they need a value before the
        // call.
        return fallback;
    case Lookup::Exact:
        setFlags(exact, near, true, false);
        return series.valueAt(index);
    case Lookup::Near:
        setFlags(exact, near, false, true);
        return series.valueAt(index);
    case Lookup::TooFar:
        break;
    }
    setFlags(exact, near, false, false);
    return fallback;
}

} // namespace

// An id of zero means "not given" and is filled in from the owner, if there is one. The value
// range starts inverted, with DBL_MAX as its lower end, which widenValueRange() takes as "no value
// yet".
TrackChunk::TrackChunk(Track *owner, quint64 measurementId, quint64 deviceSerial, quint16 trackId, quint8 kind,
                       int chunkIndex, quint32 firstSample, bool probe, bool openForWriting)
    : Storable(nullptr),
      m_measurementId(measurementId),
      m_deviceSerial(deviceSerial),
      m_trackId(trackId),
      m_chunkIndex(chunkIndex),
      m_minSample(firstSample),
      m_maxSample(firstSample),
      m_minValue(DBL_MAX),
      m_maxValue(DBL_MIN),
      m_kind(kind),
      m_probe(probe),
      m_openForWriting(openForWriting)
{
    // The static local makes the registration run once, at the first construction; Qt needs it to
    // carry the pointer type through queued signals.
    static const int registered = qRegisterMetaType<TrackChunk *>("TrackChunk*");
    Q_UNUSED(registered)
    if (openForWriting) {
        // A chunk made for writing counts as loaded: it has no file yet.
        markLoaded(this, FullData);
        m_mapsCreated = true;
    }
    if (owner) {
        if (!m_measurementId)
            m_measurementId = owner->getMeasurementId();
        if (!m_deviceSerial)
            m_deviceSerial = owner->getDeviceSerial();
        if (!m_trackId)
            m_trackId = owner->getTrackId();
        m_maxSamplesPerChunk.store(owner->getMaxNumberOfSamplesPerChunk());
        // The lock is published before the owner, both with release order, so a thread that reads
        // the owner with acquire order also sees the lock that belongs to it.
        m_mutex.store(owner->getChunkListMutex(), std::memory_order_release);
        m_owner.store(owner, std::memory_order_release);
    }
    // A chunk without ids is about to be read from a file: it is announced
    // once the read has given it its ids (the registry keys it by file name).
    if (owner || m_measurementId || m_deviceSerial || m_trackId)
        registerWithRegistry();
}

void TrackChunk::registerWithRegistry()
{
    // Calling this twice does no harm: m_registered lets only the first call through, and the
    // destructor uses it to withdraw only chunks that were announced. Probes are left out
    // altogether.
    if (m_probe || m_registered)
        return;
    m_registered = true;
    TrackChunkRegistry::instance()->chunkCreated(this);
}

TrackChunk::~TrackChunk()
{
    // The registry is given the name the ids form at this moment, so the ids must not change once
    // a chunk is registered.
    const QString name = generateFileName();
    if (m_registered)
        TrackChunkRegistry::instance()->chunkDestroyed(this, name);
    qCDebug(lcChunk) << " Trackchunk " << name << " gets destroyed.";
}

// ---------------------------------------------------------------- Storable

QString TrackChunk::label()
{
    return QStringLiteral("TrackChunk");
}

QString TrackChunk::typeName()
{
    return QStringLiteral("TrackChunk");
}

QString TrackChunk::extension()
{
    return QStringLiteral("kqtc");
}

// The three ids are written in hex and the index in decimal, joined by underscores. readBody()
// builds the same name to check a file against its place, so a change here makes it refuse files
// stored under the old names.
QString TrackChunk::fileNameFor(quint64 measurementId, quint64 deviceSerial, quint16 trackId, int chunkIndex)
{
    return sanitizeFileName(idToHexString(measurementId) + QLatin1Char('_') + idToHexString(deviceSerial)
                            + QLatin1Char('_') + idToHexString(trackId) + QLatin1Char('_')
                            + QString::number(chunkIndex));
}

// The levels are measurement, device and track, from the outside in. readBody() expects the same
// three folders, listed from the inside out, so both have to change together.
QString TrackChunk::folderFor(quint64 measurementId, quint64 deviceSerial, quint16 trackId)
{
    return KorvanHelper::instance()->getDataPath() + idToHexString(measurementId) + QLatin1Char('/')
        + idToHexString(deviceSerial) + QLatin1Char('/') + idToHexString(trackId);
}

QString TrackChunk::generateFileName()
{
    return fileNameFor(m_measurementId, m_deviceSerial, m_trackId, m_chunkIndex);
}

QString TrackChunk::storagePath()
{
    if (Track *owner = getTrack())
        return owner->chunkFolder();
    return folderFor(m_measurementId, m_deviceSerial, m_trackId);
}

// load() and both direct file readers ask this before they open anything, so a reader that was
// told to stop causes no further disk access.
bool TrackChunk::refusedToWithdrawnReader() const
{
    if (!TrackLeases::readWithdrawnHere())
        return false;
    qCDebug(lcChunk).noquote() << "Chunk"
                               << QString::number(m_trackId, 16) + QLatin1Char('_') +
                                      QString::number(m_chunkIndex)
                               << "not read: its reader was told to stop";
    return true;
}

bool TrackChunk::loadFromDisk()
{
    return load(true);
}

// Differs from loadFromDisk() only in leaving out the check for a stopped reader, which therefore
// cannot turn this load away.
bool TrackChunk::loadToWrite()
{
    return load(false);
}

bool TrackChunk::load(bool refuseStoppedReader)
{
    ChunkListLocker locker(mutex(), "loadFromDisk");
    // The mode has to be set before the read, since readBody() stops after the header in any mode
    // but FullData.
    setLoadMode(FullData);
    if (isLoaded())
        return true;
    // Asked only after the test for loaded data, so a stopped reader is still given samples that
    // are already in memory.
    if (refuseStoppedReader && refusedToWithdrawnReader())
        return false;
    qCDebug(lcData) << " ----- ";
    qCDebug(lcData) << " Load chunk " << QString::number(m_trackId, 16) + QLatin1Char('_') + QString::number(m_chunkIndex);
    qCDebug(lcData) << " min / max " << getMinSample() << " \t " << getMaxSample();
    qCDebug(lcData) << " ----- ";
    if (!Storable::loadFromFile(getAbsoluteFileName(), true))
        return false;
    // Reached only after a successful read, so a failed load does not enter the chunk among the
    // owner's loaded ones.
    if (Track *owner = getTrack())
        owner->registerLoadedChunk(this);
    return true;
}

// Reads either into this chunk or into a new one, which the caller receives through out. On
// failure the new chunk is deleted and out stays untouched.
bool TrackChunk::readFromStream(QDataStream &stream, bool inPlace, Storable *&out)
{
    TrackChunk *target = this;
    if (!inPlace) {
        // Made without owner and ids, the new chunk is not announced by its constructor. That
        // waits until readBody() has filled in the ids that form its name.
        target = new TrackChunk(nullptr, 0, 0, 0, 0, 0, 0xFFFFFFFFu, false, false);
        // The new chunk reads as much as this one was asked to, so a header-only scan yields
        // header-only chunks.
        target->setLoadMode(loadMode());
    }
    bool ok = false;
    {
        ChunkListLocker locker(target->mutex(), "readFromStream");
        ok = target->readBody(stream, StoredPlace::sourcePath(stream), this);
    }
    if (!ok) {
        if (!inPlace)
            delete target;
        return false;
    }
    if (!inPlace) {
        target->registerWithRegistry();
        moveToHomeThread(target);
    }
    out = target;
    return true;
}

void TrackChunk::announceLoaded(Storable *loaded)
{
    emit loadedTrackChunkFromDisk(static_cast<TrackChunk *>(loaded));
}

// Reads the header, checks it, and goes on to the samples only in FullData mode. The reader is the
// chunk whose readFromStream() is running, and is this chunk itself when reading in place. No
// field changes until the header has passed its checks, so a refused header leaves the chunk as it
// was; a failure further on empties the series but keeps the header values.
bool TrackChunk::readBody(QDataStream &stream, const QString &path, TrackChunk *reader)
{
    qint64 version = 0;
    if (!readFormatVersion(stream, version))
        return false;
    qint64 measurementId = 0, deviceSerial = 0;
    // Sample numbers are stored signed and cast back below with the same bits: 3000000000 is
    // stored as -1294967296 and comes back as 3000000000.
    qint32 trackId = 0, chunkIndex = 0, lowest = 0, highest = 0, count = 0;
    double lowestValue = 0.0, highestValue = 0.0;
    qint8 kind = 0;
    if (!readFields(stream, measurementId, deviceSerial, trackId, chunkIndex, lowest, highest, lowestValue,
                    highestValue, count, kind))
        return false;
    // The track id takes 32 bits in the file but 16 in memory, so a larger one would be cut to
    // another track's id without notice. Casting the kind to unsigned lets one comparison catch
    // negative values too: -1 becomes 255.
    if (trackId < 0 || trackId > 0xFFFF || count < 0 || quint8(kind) > SampleVariantMap) {
        qCCritical(lcChunk) << " Chunk file with an impossible header refused: " << path;
        return fail(stream);
    }

    // The ids must be those of the place the file was found in (and of the
    // chunk or track that reads it), or the file belongs to another recording.
    const quint64 mid = quint64(measurementId);
    const quint64 serial = quint64(deviceSerial);
    const quint16 track = quint16(trackId);
    bool placeOk = StoredPlace::matches(
        path, fileNameFor(mid, serial, track, chunkIndex) + QLatin1Char('.') + extension(),
        {idToHexString(track), idToHexString(serial), idToHexString(mid)});
    // Reading in place, the ids and the index must all be this chunk's own. For a new chunk only
    // those ids the reader has are compared, and the index is free, so one reader carrying a
    // track's ids can read any chunk of that track.
    if (reader == this) {
        placeOk = placeOk && mid == m_measurementId && serial == m_deviceSerial && track == m_trackId
            && chunkIndex == m_chunkIndex;
    } else {
        placeOk = placeOk && (!reader->m_measurementId || reader->m_measurementId == mid)
            && (!reader->m_deviceSerial || reader->m_deviceSerial == serial)
            && (!reader->m_trackId || reader->m_trackId == track);
    }
    if (!placeOk) {
        qCCritical(lcChunk) << " Chunk file does not belong where it was found, refused: " << path;
        return fail(stream);
    }
    // The ids are taken over before readFromStream() registers the new chunk. In place they are
    // already known to be equal.
    if (reader != this) {
        m_measurementId = mid;
        m_deviceSerial = serial;
        m_trackId = track;
        m_chunkIndex = chunkIndex;
    }
    m_minSample.store(quint32(lowest));
    m_maxSample.store(quint32(highest));
    m_minValue = lowestValue;
    m_maxValue = highestValue;
    m_sampleCount.store(quint32(count));
    m_kind.store(quint8(kind));
    // A header-only read ends here: count, number range and value range are known, but the chunk
    // holds no samples from this file.
    if (loadMode() != FullData)
        return true;

    clearSamples();
    bool ok = m_scalars.read(stream, kMaxStoredSamples) && m_vectors.read(stream, kMaxStoredSamples);
    // Layout dates compare as plain numbers. A file of 20170927 ends after the vectors, one of
    // 20171004 has the maps but no capacity, and a later one has both. Without a stored capacity
    // the chunk keeps the one it already has.
    if (ok && version > kWithoutVariantMaps)
        ok = m_maps.read(stream, kMaxStoredSamples);
    if (ok && version > kWithoutCapacity) {
        qint32 capacity = 0;
        // A capacity of zero or less fails the whole read, since a chunk that can hold nothing
        // would count as full from the start.
        ok = readFields(stream, capacity) && (capacity > 0 || fail(stream));
        if (ok)
            m_maxSamplesPerChunk.store(quint32(capacity));
    }
    if (!ok) {
        clearSamples();
        return false;
    }
    m_mapsCreated = true;
    m_unsaved = false;
    updateSampleRange();
    if (!sanityCheck()) {
        // A chunk whose samples contradict its header is not used.
        qCCritical(lcChunk) << " Sanitycheck failed for chunk " << generateFileName();
        clearSamples();
        return fail(stream);
    }
    return true;
}

bool TrackChunk::sanityCheck() const
{
    const quint32 count = getNumberOfSamples();
    if (count == 0)
        return true; // nothing that could contradict the header
    const quint32 lowest = getMinSample();
    const quint32 highest = getMaxSample();
    // Distinct numbers from lowest to highest leave room for highest - lowest + 1 samples. From 10
    // to 14 five fit; a count of six is refused, because 10 + 6 - 1 = 15 lies above 14.
    return quint32(lowest + count - 1) <= highest && count <= getMaxSamplesPerChunk() && lowest <= highest;
}

void TrackChunk::writeToStream(QDataStream &stream)
{
    ChunkListLocker locker(mutex(), "writeToStream");
    if (!m_mapsCreated) {
        qCWarning(lcChunk) << " Saving an empty trackchunk!";
        m_mapsCreated = true;
    }
    writeFormatVersion(stream);
    // QDataStream writes each type in its own width, so the casts are part of the file format.
    // readBody() and readScalarFileRange() take the fields in this order and these widths, and
    // changing one would shift everything behind it.
    stream << qint64(m_measurementId) << qint64(m_deviceSerial) << qint32(m_trackId) << qint32(m_chunkIndex)
           << qint32(getMinSample()) << qint32(getMaxSample()) << m_minValue << m_maxValue
           << qint32(getNumberOfSamples()) << qint8(getSampleKind());
    m_scalars.write(stream);
    m_vectors.write(stream);
    m_maps.write(stream);
    stream << qint32(getMaxSamplesPerChunk());
}

qint64 TrackChunk::recordBytesHint()
{
    ChunkListLocker locker(mutex(), "recordBytesHint");
    // The fields around the series, the series, and the maps' count (their entries are rare and
    // small: a stream that writes some grows the record as it goes).
    constexpr qint64 kFields = 8 + 8 + 8 + 4 + 4 + 4 + 4 + 8 + 8 + 4 + 1 + 4;
    // The fixed fields come to 65 bytes: 24 for the version and two ids, 16 for four 32-bit
    // fields, 16 for the value range, 4 for the count, 1 for the kind and 4 for the capacity. The
    // 4 added at the end stand for the maps' count.
    return kFields + qint64(m_scalars.recordBytes()) + qint64(m_vectors.recordBytes()) + 4;
}

// Both ways of saving pass through here with the lock held. A probe is turned down without a
// message, the other refusals are logged.
bool TrackChunk::mayWriteFile()
{
    if (m_probe)
        return false;
    if (!isDataLoaded()) {
        // Header-only or released: writing now would replace the stored samples.
        qCWarning(lcChunk) << " Saving an empty trackchunk!" << generateFileName()
                           << " refused: its samples are not in memory";
        return false;
    }
    // The ids form both the folder and the file name, so with a zero among them the file would not
    // lie in its track's place.
    if (!m_measurementId || !m_deviceSerial || !m_trackId) {
        qCCritical(lcChunk) << " TrackChunk without ids was tried to be stored, aborting! " << generateFileName();
        return false;
    }
    return true;
}

bool TrackChunk::saveToDisk()
{
    ChunkListLocker locker(mutex(), "saveToDisk");
    if (!mayWriteFile())
        return false;
    // Marked saved only once the file is in place, so this waits for the write on any thread.
    const bool ok = writeNow();
    // After a failed write m_unsaved stays set, so releaseData() will not drop the samples and a
    // later save can try again.
    if (ok) {
        m_unsaved = false;
        // readWindowLocked() compares this count, so a window reader that still has the replaced
        // file open notices the save and opens the new one.
        m_saves.fetch_add(1, std::memory_order_relaxed);
    }
    return ok;
}

// Hands the record to a batch that puts the file in place later and reports through the callback.
// If mayWriteFile() refuses, the result is false and then is not called.
bool TrackChunk::saveInto(SaveBatch &batch, std::function<void(bool inPlace)> then)
{
    ChunkListLocker locker(mutex(), "saveInto");
    if (!mayWriteFile())
        return false;
    // The raised count keeps releaseData() from dropping the samples while the batch still has to
    // place the file. The callback gives it back, or the last branch below when the batch did not
    // take the chunk.
    increaseUsageCount();
    // The callback keeps a bare pointer to this chunk, so the chunk has to live until the batch
    // has reported.
    const bool added = batch.add(*this, [this, then](bool inPlace) {
        {
            ChunkListLocker placed(mutex(), "saveInto placed");
            // A change since the record was made has set the flag again by itself.
            if (!inPlace)
                m_unsaved = true;
            else
                m_saves.fetch_add(1, std::memory_order_relaxed);
        }
        // The scope above has ended its hold on the lock, so then is not called under it.
        decreaseUsageCount();
        if (then)
            then(inPlace);
    });
    // The samples cannot change in between: appends take the lock held here.
    if (added)
        m_unsaved = false;
    else
        decreaseUsageCount();
    return added;
}

// ---------------------------------------------------------------- owner

quint32 TrackChunk::setTrack(Track *track)
{
    // The track is used at once and must not be null. Its capacity, lock and address are taken
    // over, the lock again before the owner; the chunk's ids stay as they are.
    const quint32 capacity = track->getMaxNumberOfSamplesPerChunk();
    m_maxSamplesPerChunk.store(capacity);
    m_mutex.store(track->getChunkListMutex(), std::memory_order_release);
    m_owner.store(track, std::memory_order_release);
    return capacity;
}

// ---------------------------------------------------------------- samples

void TrackChunk::widenValueRange(double value)
{
    // An inverted range means no value has been seen, so the first one sets both ends. Without
    // this step a first value of -5 would leave the maximum at DBL_MIN, which is a tiny positive
    // number.
    if (m_minValue > m_maxValue) {
        m_minValue = m_maxValue = value;
        return;
    }
    m_minValue = std::min(m_minValue, value);
    m_maxValue = std::max(m_maxValue, value);
}

// Gives the same range as widening by one value at a time, but keeps the ends in locals and stores
// them once at the end.
void TrackChunk::widenValueRange(const double *values, size_t count)
{
    if (count == 0)
        return;
    size_t i = 0;
    if (m_minValue > m_maxValue) {
        m_minValue = m_maxValue = values[0];
        i = 1;
    }
    double low = m_minValue;
    double high = m_maxValue;
#if defined(__SSE2__)
    // Two lanes at a time; MINPD(v, low) is exactly std::min(low, v), NaN handling included.
    __m128d lows = _mm_set1_pd(low);
    __m128d highs = _mm_set1_pd(high);
    // Runs while a full pair is left. With six values and i starting at 1 it takes 1-2 and 3-4,
    // and value 5 goes to the loop further down.
    for (; i + 2 <= count; i += 2) {
        // The load must be the unaligned one: i can be odd, and the caller's array need not start
        // on a 16-byte boundary.
        const __m128d v = _mm_loadu_pd(values + i);
        // The operand order matters: MINPD and MAXPD return the second operand when either one is
        // NaN, so a NaN among the values leaves the range alone. Swapped, it would enter the
        // range.
        lows = _mm_min_pd(v, lows);
        highs = _mm_max_pd(v, highs);
    }
    // Each lane has followed every other value, so the two results still have to be combined into
    // one.
    double lanes[2];
    _mm_storeu_pd(lanes, lows);
    low = std::min(lanes[0], lanes[1]);
    _mm_storeu_pd(lanes, highs);
    high = std::max(lanes[0], lanes[1]);
#endif
    for (; i < count; ++i) {
        low = std::min(low, values[i]);
        high = std::max(high, values[i]);
    }
    m_minValue = low;
    m_maxValue = high;
}

// Common end of both run appends. The lowest number is not touched, because a run only continues a
// chunk that already has samples. The result says whether the chunk is full: 990 samples plus a
// run of 10 reach a capacity of 1000 and give true.
bool TrackChunk::finishRunLocked(quint32 count, quint32 lastNumber)
{
    m_mapsCreated = true;
    m_unsaved = true;
    const quint32 samples = getNumberOfSamples() + count;
    m_sampleCount.store(samples, std::memory_order_relaxed);
    m_maxSample.store(lastNumber, std::memory_order_relaxed);
    return samples >= getMaxSamplesPerChunk();
}

// The caller holds the lock and passes ascending numbers that all lie above the highest one here,
// no more than the free capacity. The chunk must already hold a sample, since nothing here sets
// the lowest number; addScalarSample() does that for the first one. Q_ASSERT is normally compiled
// out of release builds, so there the caller alone answers for these conditions.
bool TrackChunk::appendScalarRunLocked(const quint32 *numbers, const double *values, quint32 count)
{
    Q_ASSERT(mutex().isHeldByCurrentThread());
    Q_ASSERT(getSampleKind() == SampleScalar && getNumberOfSamples() > 0 && numbers[0] > getMaxSample());
    Q_ASSERT(getNumberOfSamples() + count <= getMaxSamplesPerChunk());
    if (count == 0)
        return isFull();
    m_scalars.appendRun(numbers, values, count, getMaxSamplesPerChunk());
    widenValueRange(values, count);
    return finishRunLocked(count, numbers[count - 1]);
}

bool TrackChunk::appendVectorRunLocked(const quint32 *numbers, const double *values, quint32 columns,
                                       quint32 count)
{
    Q_ASSERT(mutex().isHeldByCurrentThread());
    Q_ASSERT(getSampleKind() == SampleVector && getNumberOfSamples() > 0 && numbers[0] > getMaxSample());
    Q_ASSERT(getNumberOfSamples() + count <= getMaxSamplesPerChunk());
    if (count == 0)
        return isFull();
    m_vectors.appendRun(numbers, values, columns, count, getMaxSamplesPerChunk());
    // The values lie in one array of count times columns. Widening to size_t before multiplying
    // avoids a 32-bit wrap, as 100000 samples of 50000 columns would cause.
    widenValueRange(values, size_t(count) * columns);
    return finishRunLocked(count, numbers[count - 1]);
}

bool TrackChunk::addScalarSample(quint32 sampleNumber, double value)
{
    ChunkListLocker locker(mutex());
    return addScalarSampleLocked(sampleNumber, value);
}

bool TrackChunk::addScalarSampleLocked(quint32 sampleNumber, double value)
{
    Q_ASSERT(mutex().isHeldByCurrentThread());
    m_mapsCreated = true;
    m_unsaved = true;
    const quint32 capacity = getMaxSamplesPerChunk();
    // Taken before the insert, as is the order test below; both have to describe the series
    // without the new sample.
    const quint32 count = m_scalars.size();
    // Appending in number order (the write path) moves only the upper end.
    const bool inOrder = count > 0 && sampleNumber > m_scalars.lastNumber()
        && getSampleKind() == SampleScalar;
    m_scalars.insert(sampleNumber, value, capacity);
    if (m_minValue > m_maxValue) {
        m_minValue = m_maxValue = value;
    } else {
        m_minValue = std::min(m_minValue, value);
        m_maxValue = std::max(m_maxValue, value);
    }
    // A number above the last one must be a new entry at the end, so the count grows by exactly
    // one and the lower end stays. This spares updateSampleRange() on each append.
    if (inOrder) {
        m_sampleCount.store(count + 1, std::memory_order_relaxed);
        m_maxSample.store(sampleNumber, std::memory_order_relaxed);
        return count + 1 >= capacity;
    }
    // A first sample, a repeated number or one in the middle comes here: the count may not have
    // grown and the lower end may have moved, so both are read from the series again.
    updateSampleRange();
    return getNumberOfSamples() >= capacity;
}

bool TrackChunk::addVectorSample(quint32 sampleNumber, const double *values, quint32 count)
{
    ChunkListLocker locker(mutex());
    m_mapsCreated = true;
    m_vectors.insert(sampleNumber, values, count, getMaxSamplesPerChunk());
    for (quint32 i = 0; i < count; ++i)
        widenValueRange(values[i]);
    m_unsaved = true;
    // If the new sample is now the lowest, this also moves the chunk to its new key at the owner.
    updateSampleRange();
    return getNumberOfSamples() >= getMaxSamplesPerChunk();
}

bool TrackChunk::addVectorSample(quint32 sampleNumber, const QList<double> &values)
{
    ChunkListLocker locker(mutex());
    m_mapsCreated = true;
    m_vectors.insert(sampleNumber, values, getMaxSamplesPerChunk());
    for (double value : values)
        widenValueRange(value);
    m_unsaved = true;
    updateSampleRange();
    return getNumberOfSamples() >= getMaxSamplesPerChunk();
}

bool TrackChunk::addVariantMapSample(quint32 sampleNumber, const QVariantMap &value)
{
    ChunkListLocker locker(mutex());
    m_mapsCreated = true;
    // Maps have no single number to compare, so the value range is not touched.
    m_maps.insert(sampleNumber, value);
    m_unsaved = true;
    updateSampleRange();
    return getNumberOfSamples() >= getMaxSamplesPerChunk();
}

// Called with the lock held, and load() takes it again, so the lock has to be recursive. It may
// read a whole file while other users of the lock wait. False means a failed read or a reader that
// was told to stop.
bool TrackChunk::ensureLoaded()
{
    setLoadMode(FullData);
    if (isLoaded() || loadFromDisk())
        return true;
    qCCritical(lcChunk) << " failed to load chunk!";
    return false;
}

// False means either that the number is not here or that the chunk could not be loaded.
bool TrackChunk::removeSample(quint32 sampleNumber)
{
    ChunkListLocker locker(mutex(), "removeSample");
    if (!ensureLoaded())
        return false;
    bool removed = false;
    switch (getSampleKind()) {
    case SampleScalar:
        removed = m_scalars.remove(sampleNumber);
        break;
    case SampleVector:
        removed = m_vectors.remove(sampleNumber);
        break;
    case SampleVariantMap:
        removed = m_maps.remove(sampleNumber);
        break;
    default:
        break;
    }
    // The value range is not narrowed. It still encloses the remaining samples, but its ends need
    // not occur among them.
    if (removed) {
        m_unsaved = true;
        updateSampleRange();
    }
    return removed;
}

bool TrackChunk::containsSample(quint32 sampleNumber)
{
    ChunkListLocker locker(mutex(), "containsSample");
    if (!ensureLoaded())
        return false;
    switch (getSampleKind()) {
    case SampleScalar:
        return m_scalars.contains(sampleNumber);
    case SampleVector:
        return m_vectors.contains(sampleNumber);
    case SampleVariantMap:
        return m_maps.contains(sampleNumber);
    default:
        return false;
    }
}

// Both chunks need the same kind, because this chunk's kind picks the series on both sides.
// Nothing is loaded here: only samples already in memory are moved.
void TrackChunk::moveSamplesAbove(quint32 pivot, TrackChunk *dest)
{
    ChunkListLocker locker(mutex(), "moveSamplesAbove");
    // Two chunks of one track share one lock, so this takes the same one a second time.
    ChunkListLocker destLocker(dest->mutex(), "moveSamplesAbove");
    switch (getSampleKind()) {
    case SampleScalar: {
        m_scalars.moveAbove(pivot, dest->m_scalars);
        // Goes over everything dest now holds, not just what was moved; widening by a value
        // already covered changes nothing.
        for (quint32 i = 0; i < dest->m_scalars.size(); ++i)
            dest->widenValueRange(dest->m_scalars.valueAt(i));
        break;
    }
    case SampleVector:
        m_vectors.moveAbove(pivot, dest->m_vectors);
        for (quint32 i = 0; i < dest->m_vectors.size(); ++i) {
            const double *values = dest->m_vectors.columnValuesAt(i);
            for (quint32 c = 0; c < dest->m_vectors.columnsAt(i); ++c)
                dest->widenValueRange(values[c]);
        }
        break;
    case SampleVariantMap:
        m_maps.moveAbove(pivot, dest->m_maps);
        break;
    default:
        return;
    }
    dest->m_mapsCreated = true;
    dest->m_unsaved = true;
    m_unsaved = true;
    dest->updateSampleRange();
    updateSampleRange();
}

// Takes count, lowest and highest number from the series of the chunk's kind. It has to run after
// each change that may alter them, before the lock is given up, because other methods go by these
// fields without looking at the samples.
void TrackChunk::updateSampleRange()
{
    const SampleSeries *series = nullptr;
    switch (getSampleKind()) {
    case SampleScalar:
        series = &m_scalars;
        break;
    case SampleVector:
        series = &m_vectors;
        break;
    case SampleVariantMap:
        series = &m_maps;
        break;
    default:
        return;
    }
    // An emptied chunk keeps its old lowest and highest number, and with them its key at the
    // owner.
    if (series->isEmpty()) {
        m_sampleCount.store(0, std::memory_order_relaxed);
        return;
    }
    m_sampleCount.store(series->size(), std::memory_order_relaxed);
    const quint32 first = series->firstNumber();
    const quint32 last = series->lastNumber();
    const quint32 oldFirst = getMinSample();
    if (first != oldFirst) {
        Track *owner = getTrack();
        // A chunk the owner keeps under its old lowest number moves to the new key.
        if (owner && owner->isChunkKeyedAt(oldFirst, this)) {
            // Remembered first, because taking the chunk out ends its entry among the loaded ones.
            // For a chunk keyed at 100 that receives sample 90, both entries are removed while the
            // lowest number still reads 100; then 90 is stored and the chunk is added again.
            // Storing 90 earlier would leave the owner with an entry at 100 that no longer matches
            // the chunk.
            const bool loaded = owner->isChunkLoadedAt(oldFirst, this);
            if (loaded)
                owner->unregisterLoadedChunk(this);
            owner->unregisterChunk(this);
            m_minSample.store(first, std::memory_order_relaxed);
            owner->AddTrackChunk(this);
            if (loaded)
                owner->registerLoadedChunk(this);
        } else {
            // The owner does not list this chunk under the old number, so there is no key to move.
            m_minSample.store(first, std::memory_order_relaxed);
        }
    }
    if (last != getMaxSample())
        m_maxSample.store(last, std::memory_order_relaxed);
}

void TrackChunk::clearSamples()
{
    // Only the series are emptied; count, ranges and the loaded state remain for the caller to
    // deal with.
    m_scalars.release();
    m_vectors.release();
    m_maps.release();
}

bool TrackChunk::hasSamplesInMemory() const
{
    return !m_scalars.isEmpty() || !m_vectors.isEmpty() || !m_maps.isEmpty();
}

double TrackChunk::getMinValue()
{
    // The value range is held in plain doubles, unlike the atomic sample numbers, so even reading
    // it takes the lock.
    ChunkListLocker locker(mutex());
    return m_minValue;
}

double TrackChunk::getMaxValue()
{
    ChunkListLocker locker(mutex());
    return m_maxValue;
}

bool TrackChunk::hasUnsavedSamples()
{
    ChunkListLocker locker(mutex());
    // Unsaved changes count only while the data is loaded, which is also what mayWriteFile()
    // demands.
    return m_unsaved && isDataLoaded();
}

size_t TrackChunk::bytesHeld()
{
    ChunkListLocker locker(mutex());
    return m_scalars.bytesHeld() + m_vectors.bytesHeld() + m_maps.bytesHeld();
}

// ---------------------------------------------------------------- usage

void TrackChunk::decreaseUsageCount()
{
    int count = m_usageCount.load(std::memory_order_acquire);
    // A failed exchange reloads count, so the loop tries again with the current value. It stops at
    // zero, and a surplus call cannot make the count negative.
    while (count > 0 && !m_usageCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
    }
    // Read afresh, so that a user who arrived in the meantime keeps the release time from being
    // set.
    if (m_usageCount.load(std::memory_order_acquire) == 0)
        m_lastReleaseTime.store(TrackClock::nowMs(), std::memory_order_release);
}

qint64 TrackChunk::msSinceLastRelease() const
{
    return TrackClock::nowMs() - m_lastReleaseTime.load(std::memory_order_acquire);
}

bool TrackChunk::releaseData()
{
    ChunkListLocker locker(mutex(), "releaseData");
    // The chunk lock comes first and the object lock second, as in getScalarSample(). Taking them
    // the other way round in one place could make two threads wait for each other.
    std::lock_guard<Storable> objectLock(*this);
    qDebug() << " TrackChunk releaseData " << this << ":" << generateFileName();
    if (getUsageCount() != 0) {
        qDebug() << " refuse to release chunk, usageCount not zero.";
        return false;
    }
    // Unsaved samples are written before anything is dropped, and if that fails they stay in
    // memory. This must come before clearDataLoaded(), because mayWriteFile() refuses a chunk
    // whose data is not loaded.
    if (m_unsaved && isDataLoaded() && hasSamplesInMemory() && !saveToDisk()) {
        qCWarning(lcChunk) << " keeping unsaved samples of chunk " << generateFileName();
        return false;
    }
    m_scalars.release();
    m_vectors.release();
    // Count and ranges outlast the samples, and the next ensureLoaded() sees that the file has to
    // be read again.
    clearDataLoaded();
    return true;
}

// ---------------------------------------------------------------- lookups

double TrackChunk::getScalarSample(quint32 sampleNumber, bool *exactSampleFound, bool *nearSampleFound,
                                   quint32 maxSampleDistance, int direction, quint32 *foundSample)
{
    ChunkListLocker locker(mutex(), "getScalarSample");
    std::lock_guard<Storable> objectLock(*this);
    increaseUsageCount();
    // Lowers the usage count on every way out. Declared after the two locks, it is destroyed
    // before them, so the count drops while both are still held.
    struct UsageGuard
    {
        TrackChunk *chunk;
        ~UsageGuard() { chunk->decreaseUsageCount(); }
    } usage{this};

    if (!ensureLoaded())
        return 0.0;
    quint32 index = 0;
    // locate() expects a series with samples, so an empty one is answered here.
    const Lookup found = m_scalars.isEmpty()
        ? Lookup::NothingAbove
        : locate(m_scalars, sampleNumber, maxSampleDistance, direction == Track::SEARCH_BACKWARD, &index);
    // A stored sample may itself be 0.0, so the flags and not the value tell a hit from a miss.
    // foundSample is written only on a hit.
    if (found != Lookup::Exact && found != Lookup::Near) {
        setFlags(exactSampleFound, nearSampleFound, false, false);
        return 0.0;
    }
    setFlags(exactSampleFound, nearSampleFound, found == Lookup::Exact, found == Lookup::Near);
    if (foundSample)
        *foundSample = m_scalars.numberAt(index);
    return m_scalars.valueAt(index);
}

QList<double> TrackChunk::getVectorSample(quint32 sampleNumber, bool *exactSampleFound, bool *nearSampleFound,
                                          quint32 maxSampleDistance, const QList<double> &defaultValue)
{
    ChunkListLocker locker(mutex(), "getVectorSample");
    // Without any vectors the result is an empty list; defaultValue is for a search among existing
    // samples that finds none near enough.
    if (!ensureLoaded() || m_vectors.isEmpty())
        return QList<double>();
    return lookupDownward(m_vectors, sampleNumber, exactSampleFound, nearSampleFound, maxSampleDistance,
                          defaultValue);
}

QVariantMap TrackChunk::getVariantMapSample(quint32 sampleNumber, bool *exactSampleFound, bool *nearSampleFound,
                                            quint32 maxSampleDistance, const QVariantMap &defaultValue)
{
    ChunkListLocker locker(mutex(), "getVariantMapSample");
    if (!ensureLoaded() || m_maps.isEmpty())
        return defaultValue;
    return lookupDownward(m_maps, sampleNumber, exactSampleFound, nearSampleFound, maxSampleDistance, defaultValue);
}

// Results are added behind what the lists already hold, so a caller can collect several chunks
// into the same lists.
bool TrackChunk::appendScalarRange(quint32 from, quint32 to, QList<quint32> &numbers, QList<double> &values)
{
    ChunkListLocker locker(mutex(), "getScalarSamplePairs");
    if (!ensureLoaded())
        return false;
    m_scalars.appendRange(from, to, numbers, values);
    return true;
}

bool TrackChunk::appendScalarRange(quint32 from, quint32 to, std::vector<quint32> &numbers,
                                   std::vector<double> &values)
{
    ChunkListLocker locker(mutex(), "readScalarRange");
    if (!ensureLoaded())
        return false;
    m_scalars.appendRange(from, to, numbers, values);
    return true;
}

// Reads a range without bringing the whole chunk into memory, as long as the file is the valid
// copy.
bool TrackChunk::streamScalarRange(quint32 from, quint32 to, std::vector<quint32> &numbers,
                                   std::vector<double> &values)
{
    ChunkListLocker locker(mutex(), "streamScalarRange");
    // Samples in memory may be newer than the file, and a chunk open for writing may have no file
    // yet, so these go the ordinary way, as do other kinds.
    if (isDataLoaded() || hasSamplesInMemory() || isOpenForWriting() || getSampleKind() != SampleScalar)
        return appendScalarRange(from, to, numbers, values);
    bool fallBack = false;
    if (readScalarFileRange(from, to, numbers, values, &fallBack))
        return true;
    // The full load is tried only when the quick reader asks for it. If the file could not be
    // read, the call just fails.
    return fallBack && appendScalarRange(from, to, numbers, values);
}

// Adds the range to the lists and returns true, or returns false. With fallBack set, the file was
// readable but did not fit, and the full reader has to decide about it.
bool TrackChunk::readScalarFileRange(quint32 from, quint32 to, std::vector<quint32> &numbers,
                                     std::vector<double> &values, bool *fallBack)
{
    *fallBack = false;
    if (refusedToWithdrawnReader())
        return false;
    const QString path = getAbsoluteFileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        qCCritical(lcChunk) << " failed to read chunk!" << path;
        return false;
    }
    QDataStream stream(&file);
    prepareStream(stream);
    qint64 version = 0;
    qint64 measurementId = 0, deviceSerial = 0;
    qint32 trackId = 0, chunkIndex = 0, lowest = 0, highest = 0, count = 0;
    double lowestValue = 0.0, highestValue = 0.0;
    qint8 kind = 0;
    if (!readFormatVersion(stream, version) ||
        !readFields(stream, measurementId, deviceSerial, trackId, chunkIndex, lowest, highest, lowestValue,
                    highestValue, count, kind))
        return false;
    // The file must be this chunk's, as the header scan found it.
    if (quint64(measurementId) != m_measurementId || quint64(deviceSerial) != m_deviceSerial ||
        trackId != qint32(m_trackId) || chunkIndex != m_chunkIndex || kind != qint8(SampleScalar) ||
        quint32(count) != getNumberOfSamples()) {
        *fallBack = true; // the full reader refuses or takes it with its checks and messages
        return false;
    }
    bool ordered = true;
    // Marks where this call's samples begin, so that they can be taken off again without touching
    // earlier ones.
    const size_t before = numbers.size();
    if (!ScalarSeries::readRangeInto(stream, kMaxStoredSamples, from, to, numbers, values, &ordered)) {
        qCCritical(lcChunk) << " failed to read chunk!" << path;
        return false;
    }
    if (!ordered) {
        *fallBack = true;
        return false;
    }
    // A chunk whose samples contradict its header is not used (as the full reader decides).
    if (numbers.size() > before && (numbers[before] < quint32(lowest) || numbers.back() > quint32(highest))) {
        // If 500 samples of earlier chunks were in the lists, both go back to 500; otherwise the
        // fallback would add this range a second time. One size serves both, so the caller has to
        // pass lists of equal length.
        numbers.resize(before);
        values.resize(before);
        *fallBack = true;
        return false;
    }
    return true;
}

TrackChunk::WindowRead TrackChunk::readScalarWindow(ChunkWindowReader &reader, quint32 from, quint32 to,
                                                    std::vector<quint32> &numbers,
                                                    std::vector<double> &values)
{
    ChunkListLocker locker(mutex(), "readScalarWindow");
    // InMemory tells the caller to use the methods that work on loaded samples. A chunk of another
    // kind gets the same answer.
    if (isDataLoaded() || hasSamplesInMemory() || isOpenForWriting() || getSampleKind() != SampleScalar)
        return WindowRead::InMemory;
    return readWindowLocked(reader, from, to, numbers, values);
}

TrackChunk::WindowRead TrackChunk::readVectorWindow(ChunkWindowReader &reader, quint32 from, quint32 to,
                                                    std::vector<quint32> &numbers,
                                                    std::vector<quint32> &starts, std::vector<double> &values)
{
    ChunkListLocker locker(mutex(), "readVectorWindow");
    if (isDataLoaded() || hasSamplesInMemory() || isOpenForWriting() || getSampleKind() != SampleVector)
        return WindowRead::InMemory;
    const size_t before = numbers.size();
    // Index of the first value this call will add; it has to be taken before the read lengthens
    // the list.
    size_t at = values.size();
    const WindowRead read = readWindowLocked(reader, from, to, numbers, values);
    if (read == WindowRead::FromFile) {
        // Every sample of the file has its first one's column count.
        const quint32 columns = reader.columns();
        // starts receives the index of each new sample's first value. With 12 values already
        // present and 3 columns, two new samples start at 12 and 15.
        for (size_t i = before; i < numbers.size(); ++i, at += columns)
            starts.push_back(quint32(at));
    }
    return read;
}

TrackChunk::WindowRead TrackChunk::readWindowLocked(ChunkWindowReader &reader, quint32 from, quint32 to,
                                                    std::vector<quint32> &numbers,
                                                    std::vector<double> &values)
{
    if (refusedToWithdrawnReader()) {
        // Closing here lets go of the file, which a stopped reader would otherwise keep open.
        reader.close();
        return WindowRead::Failed;
    }
    // Describes the file this chunk expects. The save count is kept only in memory and serves to
    // tell a replaced file from the current one when all other fields are equal.
    ChunkWindowReader::Header header;
    header.measurementId = m_measurementId;
    header.deviceSerial = m_deviceSerial;
    header.trackId = m_trackId;
    header.chunkIndex = m_chunkIndex;
    header.kind = getSampleKind();
    header.lowest = getMinSample();
    header.highest = getMaxSample();
    header.count = getNumberOfSamples();
    header.saves = m_saves.load(std::memory_order_relaxed);
    // A file saved since the reader opened it (the chunk was loaded, changed and released in
    // between) is opened again: the reader's handle still reads the file it replaced.
    ChunkWindowReader::Status status = ChunkWindowReader::Ok;
    // A reader already open on the same chunk and the same save is used again, so successive
    // windows need not reopen the file.
    if (!reader.isOpen() || reader.header() != header)
        status = reader.open(getAbsoluteFileName(), header);
    // Skipped when opening failed, so that the status of open() reaches the switch below.
    if (status == ChunkWindowReader::Ok)
        status = reader.read(from, to, numbers, values);
    switch (status) {
    case ChunkWindowReader::Ok:
        return WindowRead::FromFile;
    case ChunkWindowReader::NeedsFullReader:
        // The caller is expected to load the whole chunk next, so the window reader gives up the
        // file.
        reader.close();
        return WindowRead::NeedsLoad;
    case ChunkWindowReader::Failed:
        break;
    }
    qCCritical(lcChunk).noquote() << reader.errorText();
    reader.close();
    return WindowRead::Failed;
}

bool TrackChunk::appendVectorRange(quint32 from, quint32 to, QList<quint32> &numbers,
                                   QList<QList<double>> &values)
{
    ChunkListLocker locker(mutex(), "getVectorSamplePairs");
    if (!ensureLoaded())
        return false;
    m_vectors.appendRange(from, to, numbers, values);
    return true;
}

bool TrackChunk::appendVectorRange(quint32 from, quint32 to, std::vector<quint32> &numbers,
                                   std::vector<quint32> &starts, std::vector<double> &values)
{
    ChunkListLocker locker(mutex(), "appendVectorRange");
    if (!ensureLoaded())
        return false;
    m_vectors.appendRange(from, to, numbers, starts, values);
    return true;
}

bool TrackChunk::appendVariantMapRange(quint32 from, quint32 to, QList<quint32> &numbers,
                                       QList<QVariantMap> &values)
{
    ChunkListLocker locker(mutex(), "getVariantMapSamplePairs");
    if (!ensureLoaded())
        return false;
    m_maps.appendRange(from, to, numbers, values);
    return true;
}

bool TrackChunk::scalarExtremes(quint32 from, quint32 to, double *minimum, double *maximum)
{
    ChunkListLocker locker(mutex(), "scalarExtremes");
    if (!ensureLoaded())
        return false;
    // Looks only at samples within the range, whereas getMinValue() and getMaxValue() speak for
    // the whole chunk. False can also mean that the load failed.
    return m_scalars.extremes(from, to, minimum, maximum);
}

bool TrackChunk::appendSampleNumbers(quint32 from, quint32 to, QList<quint32> &numbers)
{
    ChunkListLocker locker(mutex(), "getSampleNumbers");
    if (!ensureLoaded())
        return false;
    switch (getSampleKind()) {
    case SampleScalar:
        m_scalars.appendNumbers(from, to, numbers);
        break;
    case SampleVector:
        m_vectors.appendNumbers(from, to, numbers);
        break;
    case SampleVariantMap:
        m_maps.appendNumbers(from, to, numbers);
        break;
    default:
        break;
    }
    return true;
}

quint32 TrackChunk::splitPoint()
{
    ChunkListLocker locker(mutex(), "splitPoint");
    // The casts give the branches of the conditional one common type, the base class of the three
    // series.
    const SampleSeries *series = getSampleKind() == SampleVector
        ? static_cast<const SampleSeries *>(&m_vectors)
        : getSampleKind() == SampleVariantMap ? static_cast<const SampleSeries *>(&m_maps) : &m_scalars;
    // Fewer than two samples cannot be divided, so the highest number is returned. A chunk whose
    // samples are not in memory ends up here as well, since nothing is loaded.
    if (series->size() < 2)
        return getMaxSample();
    // Takes the lower middle: of four samples the one at index 1, of five the one at index 2.
    return series->numberAt((series->size() - 1) / 2);
}

QPair<QList<quint32>, QList<double>> TrackChunk::getScalarSamplePairs(quint32 from, quint32 to)
{
    QPair<QList<quint32>, QList<double>> pairs;
    // The result of the load is not passed on, so an empty pair means either no samples in the
    // range or a chunk that could not be read. The two methods below behave alike.
    appendScalarRange(from, to, pairs.first, pairs.second);
    return pairs;
}

QPair<QList<quint32>, QList<QList<double>>> TrackChunk::getVectorSamplePairs(quint32 from, quint32 to)
{
    QPair<QList<quint32>, QList<QList<double>>> pairs;
    appendVectorRange(from, to, pairs.first, pairs.second);
    return pairs;
}

QPair<QList<quint32>, QList<QVariantMap>> TrackChunk::getVariantMapSamplePairs(quint32 from, quint32 to)
{
    QPair<QList<quint32>, QList<QVariantMap>> pairs;
    appendVariantMapRange(from, to, pairs.first, pairs.second);
    return pairs;
}

// Reports a chunk that still holds scalars or vectors, and releases it if the owner does not list
// it as loaded.
void TrackChunk::stillAlive()
{
    Track *owner = getTrack();
    if (!owner)
        return;
    bool inMemory = false;
    {
        // This hold on the lock covers only the look at the series and ends before the owner is
        // asked.
        ChunkListLocker locker(mutex(), "stillAlive");
        inMemory = !m_scalars.isEmpty() || !m_vectors.isEmpty();
    }
    if (!inMemory)
        return;
    const bool registered = owner->getLoadedTrackChunks().values().contains(this);
    const QString now = QDateTime::currentDateTime().toString();
    qCDebug(lcChunk) << now + QStringLiteral(":  trackchunk ") << this << ":" << generateFileName() << " in track: "
                     << owner << " still loaded. registered? " << registered;
    if (!registered) {
        qCDebug(lcChunk) << "FML: " + now + QStringLiteral(":  trackChunk ") << this << ":" << generateFileName()
                         << " in track: " << owner << " still loaded. registered? " << false;
        // releaseData() makes its own checks: it refuses while the chunk is in use and saves
        // unsaved samples first, so the chunk may still be in memory afterwards.
        releaseData();
    }
}
