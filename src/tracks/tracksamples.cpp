/*
 * Puts samples into a track's chunks and reads them back. Single samples, arrays and device bytes
 * end in appendLocked, or in a bulk append when a run continues the write chunk. m_chunks is keyed
 * by each chunk's lowest sample number, and lookups and range reads find their chunks by that key.
 * m_writeChunk is the chunk open at the end; it enters the map with its first sample and is saved
 * and closed by startNewChunk once full. Public methods take m_chunkListMutex and call one another
 * with it held, so it must allow nesting; the helpers expect it to be held.
 */
#include "track.h"

#include "chunkwindowreader.h"

#include "edition.h"
#include "fieldreaders.h"
#include "korvanhelper.h"
#include "logcategories.h"
#include "trackchunk.h"

#include <QDebug>
#include <QFile>
#include <QQuaternion>
#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <limits>

// The samples of a track: appending them (one by one, in bulk, or decoded from device bytes) and
// reading them back (by number, by range, or walking the track upwards).

namespace {

// Either pointer may be null when the caller does not want that answer.
void clearFlags(bool *exact, bool *near)
{
    if (exact)
        *exact = false;
    if (near)
        *near = false;
}

double notFound()
{
    // NaN is unequal even to itself, so a caller has to use the found flag or an isnan test, not a
    // comparison.
    return std::numeric_limits<double>::quiet_NaN();
}

// Tracks whose device samples are quaternions in the device's order (scalar part last).
bool holdsDeviceQuaternions(int trackId)
{
    return trackId == Track::MPU9250_FUS_Q_DMP || trackId == Track::MPU9250_FUS_Q_FUS ||
           trackId == Track::MPU9250_FUS_MAD || trackId == Track::MPU9250_FUS_MAH;
}

} // namespace

// ---------------------------------------------------------------- appending

template <typename AddFunction> void Track::appendLocked(quint32 sampleNumber, AddFunction add)
{
    // The usual case first: the number continues the write chunk, which is
    // always the last chunk.
    TrackChunk *target = m_writeChunk;
    // An empty write chunk has no lowest number to compare with, so it takes the long way through
    // chunkForAppend as well.
    if (!target || target->getNumberOfSamples() == 0 || sampleNumber < target->getMinSample()) {
        target = chunkForAppend(sampleNumber);
        if (!target)
            return;
    }
    // Every add function returns whether the chunk is full after the sample.
    const bool full = add(target);
    // chunkForAppend raised the usage count of an earlier chunk, and it is given back here.
    // Filling such a chunk does not start a new write chunk.
    if (target != m_writeChunk) {
        target->decreaseUsageCount();
        return;
    }
    // Only now does the chunk have a lowest sample number to be keyed by. A continued chunk that
    // is already in the map is not entered twice.
    if (target->getNumberOfSamples() == 1 && !isChunkKeyedAt(target->getMinSample(), target))
        registerWriteChunk(target);
    if (full)
        startNewChunk();
}

TrackChunk *Track::chunkForAppend(quint32 sampleNumber)
{
    // The returned chunk is either the write chunk, with no extra usage count, or an earlier one
    // whose count the caller must give back. Null means that the sample is dropped.
    if (!m_writeChunk)
        startNewChunk();
    TrackChunk *write = m_writeChunk;
    // The write chunk is always the last chunk: it holds every number from its key on.
    if (write->getNumberOfSamples() > 0) {
        if (sampleNumber >= write->getMinSample())
            return write;
    } else if (m_chunks.isEmpty() || sampleNumber > m_chunks.last()->getMaxSample()) {
        // An empty write chunk may take the number only beyond the end of the last listed chunk;
        // otherwise its key would fall inside another chunk's range.
        return write;
    }
    // An earlier chunk holds this number: the sample goes there, so that chunk
    // keys stay unique and lookups find it.
    auto it = m_chunks.upperBound(sampleNumber);
    // upperBound finds the first chunk keyed above the number, so the one before it is wanted:
    // with keys 0, 100, 200 and number 150 it finds 200 and steps back to 100. A number below the
    // first key stays with the first chunk.
    if (it != m_chunks.begin())
        --it;
    TrackChunk *holder = it.value();
    if (holder == write)
        return write;
    // Raised before loading so that the chunk counts as in use until the sample is in.
    holder->increaseUsageCount();
    if (!holder->loadToWrite()) {
        holder->decreaseUsageCount();
        qCCritical(lcChunk) << " failed to load chunk!" << holder->generateFileName() << " sample "
                            << sampleNumber << " dropped";
        return nullptr;
    }
    // A number the chunk already contains needs no room, so only a new number in a full chunk
    // forces a split.
    if (holder->isFull() && !holder->containsSample(sampleNumber))
        holder = splitChunk(holder, sampleNumber);
    return holder;
}

TrackChunk *Track::splitChunk(TrackChunk *full, quint32 sampleNumber)
{
    // A full chunk that must take one more number hands its upper half to a new chunk.
    const quint32 pivot = full->splitPoint();
    TrackChunk *upper = createChunk(false);
    // Must come before the chunk is listed, because its key is the lowest number it receives here.
    full->moveSamplesAbove(pivot, upper);
    AddTrackChunk(upper);
    registerLoadedChunk(upper);
    // Both chunks changed their content, so both files are written.
    full->saveToDisk();
    upper->saveToDisk();
    upper->decreaseUsageCount(); // stamps its release time
    // The caller gives back one count, on the chunk it gets, so the count moves along with the
    // choice. With a pivot of 500, sample 501 goes to the upper chunk, while 500 and 300 stay in
    // the lower one.
    if (sampleNumber > pivot) {
        full->decreaseUsageCount();
        upper->increaseUsageCount();
        return upper;
    }
    return full;
}

int Track::nextChunkIndex()
{
    ChunkListLocker locker(m_chunkListMutex, "nextChunkIndex");
    // Never take the file of a chunk that is on disk but not (or no longer) listed.
    const QString folder = chunkFolder();
    // The search goes only upwards: with 4 as the next index and files 4 and 5 present, it returns
    // 6 and remembers 7.
    int index = m_nextChunkIndex;
    while (QFile::exists(folder + QLatin1Char('/') +
                         TrackChunk::fileNameFor(getMeasurementId(), getDeviceSerial(), getTrackId(), index) +
                         QStringLiteral(".kqtc")))
        ++index;
    m_nextChunkIndex = index + 1;
    return index;
}

TrackChunk *Track::createChunk(bool openForWriting)
{
    const int index = nextChunkIndex();
    // Created open for writing so that it counts as loaded (it has no file yet).
    auto *chunk = new TrackChunk(this, getMeasurementId(), getDeviceSerial(), getTrackId(),
                                 quint8(getSampleKind()), index, 0, false, true);
    if (!openForWriting)
        chunk->setOpenForWriting(false);
    // Appending may happen in another thread than the track's. The new object is moved by the
    // thread that made it, as Qt demands, and then has its events handled where the track lives.
    if (chunk->thread() != thread())
        chunk->moveToThread(thread());
    return chunk;
}

void Track::registerWriteChunk(TrackChunk *chunk)
{
    qCDebug(lcChunk) << "First Write:  trackchunk " << chunk << ":" << chunk->generateFileName()
                     << " in track: " << this << " with minSample: " << chunk->getMinSample();
    // Needs at least one sample in the chunk, as the lowest number is its key in both maps.
    AddTrackChunk(chunk);
    registerLoadedChunk(chunk);
}

void Track::startNewChunk()
{
    ChunkListLocker locker(m_chunkListMutex, "startNewChunk");
    // With a write chunk open, it is closed and a fresh one follows. Without one, as after loading
    // a track, the last chunk is continued if it has room.
    if (m_writeChunk) {
        TrackChunk *closing = m_writeChunk;
        // Cleared first, so that nothing called below still takes the closing chunk for the one
        // being written.
        m_writeChunk = nullptr;
        // The samples leave memory only if the chunk is full and the track was told to release
        // such chunks; a chunk closed early stays loaded.
        const bool release = closing->isFull() && m_releaseFullChunksOnceSaved.load();
        // Stays false when a batch takes the save, so the release at the end of this branch is
        // left to the batch's callback.
        bool saved = false;
        if (closing->getNumberOfSamples() > 0 && m_saveBatch) {
            // Its samples may go only once the batch has put the file in place.
            closing->saveInto(*m_saveBatch, [this, closing, release](bool inPlace) {
                if (inPlace && release)
                    releaseChunk(closing);
            });
        } else {
            saved = closing->getNumberOfSamples() > 0 && closing->saveToDisk();
        }
        // Gives back the count the chunk held for as long as it was the write chunk. This comes
        // before the release, which is refused for a chunk in use.
        closing->decreaseUsageCount();
        closing->setOpenForWriting(false);
        // An empty chunk that never entered the map cannot be found through it any more, so it is
        // kept in the retired list.
        if (closing->getNumberOfSamples() == 0 && !isChunkKeyedAt(closing->getMinSample(), closing))
            m_retiredChunks.append(closing);
        else if (saved && release)
            releaseChunk(closing); // refused while somebody reads it; the registry tries later
    } else if (!m_chunks.isEmpty()) {
        // Continue in the last chunk while it has room.
        TrackChunk *last = m_chunks.last();
        if (!last->isFull()) {
            // This count stays with the chunk while it is the write chunk; it is taken back only
            // if loading fails, and then a new chunk is made below.
            last->increaseUsageCount();
            if (last->loadToWrite()) {
                last->setOpenForWriting(true);
                m_writeChunk = last;
                return;
            }
            last->decreaseUsageCount();
            qCCritical(lcChunk) << " failed to load chunk!" << last->generateFileName()
                                << " starting a new one";
        }
    }
    TrackChunk *chunk = createChunk(true);
    // The new chunk is empty and not listed in m_chunks yet. appendLocked registers it after its
    // first sample.
    chunk->increaseUsageCount();
    m_writeChunk = chunk;
}

void Track::addScalarSample(quint32 sample, double value)
{
    ChunkListLocker locker(m_chunkListMutex, "addScalarSample");
    // The track's chunks share its lock, which is held here.
    appendLocked(sample,
                 [sample, value](TrackChunk *chunk) { return chunk->addScalarSampleLocked(sample, value); });
}

void Track::addScalarSamples(const quint32 *samples, const double *values, int count)
{
    ChunkListLocker locker(m_chunkListMutex, "addScalarSamples");
    // Bulk decoding rows have one column here. Tracks of another kind take the loop below, where
    // each chunk handles the value itself.
    if (getSampleKind() == SampleScalar) {
        // Runs that continue the write chunk go in bulk; anything else sample by sample.
        appendDecodedLocked(samples, values, 1, count);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const quint32 sample = samples[i];
        const double value = values[i];
        appendLocked(sample, [sample, value](TrackChunk *chunk) {
            return chunk->addScalarSampleLocked(sample, value);
        });
    }
}

void Track::addVectorSample(quint32 sample, const QList<double> &values)
{
    ChunkListLocker locker(m_chunkListMutex, "addVectorSample");
    appendLocked(sample,
                 [sample, &values](TrackChunk *chunk) { return chunk->addVectorSample(sample, values); });
}

void Track::addVectorSamples(const quint32 *samples, const double *values, int columns, int count)
{
    // Nothing to store, and the lock is not even taken.
    if (count <= 0 || columns <= 0)
        return;
    ChunkListLocker locker(m_chunkListMutex, "addVectorSamples");
    if (getSampleKind() == SampleVector) {
        appendDecodedLocked(samples, values, columns, count);
        return;
    }
    // One list is reused for all rows. The lambda may refer to it because appendLocked calls it
    // before returning.
    QList<double> sample;
    sample.reserve(columns);
    for (int i = 0; i < count; ++i) {
        sample.clear();
        // The values lie row by row: with 3 columns, column 1 of sample 2 is at 2 * 3 + 1 = 7.
        for (int c = 0; c < columns; ++c)
            sample.append(values[qsizetype(i) * columns + c]);
        const quint32 number = samples[i];
        appendLocked(number,
                     [number, &sample](TrackChunk *chunk) { return chunk->addVectorSample(number, sample); });
    }
}

void Track::AddVariantMapSample(quint32 sampleNumber, QVariantMap value)
{
    ChunkListLocker locker(m_chunkListMutex, "AddVariantMapSample");
    appendLocked(sampleNumber, [sampleNumber, &value](TrackChunk *chunk) {
        return chunk->addVariantMapSample(sampleNumber, value);
    });
}

void Track::setVectorSampleColumn(quint32 sample, quint8 column, double value)
{
    ChunkListLocker locker(m_chunkListMutex, "setVectorSampleColumn");
    if (!m_writeChunk)
        startNewChunk();
    // A sample is stored as a whole row, so the present row is read, one column is changed, and
    // the row is stored again under the same number.
    QList<double> values;
    if (m_writeChunk->getNumberOfSamples() > 0) {
        const bool hasChunks = !m_chunks.isEmpty();
        if (hasChunks)
            requestOrReleaseData(sample, sample, true);
        bool exact = false;
        bool near = false;
        values = getVectorSample(sample, &exact, &near, 0, QList<double>());
        // Only the row of this very number may be extended; values of a neighbour would otherwise
        // be copied into it.
        if (!exact)
            values.clear();
        // The counterpart of the request above, so that the data is not held longer than the read
        // needs.
        if (hasChunks)
            requestOrReleaseData(sample, sample, false);
    }
    // The row is as wide as the track's columns, or wider if the column lies beyond them: with 3
    // columns, setting column 5 gives 6 values, the missing ones 0.0.
    const int columns = qMax(int(m_columns.size()), int(column) + 1);
    while (values.size() < columns)
        values.append(0.0);
    values[column] = value;
    appendLocked(sample,
                 [sample, &values](TrackChunk *chunk) { return chunk->addVectorSample(sample, values); });
}

void Track::parseAndStoreSample(quint32 sampleCounter, QByteArray data, quint64 &offset)
{
    ChunkListLocker locker(m_chunkListMutex, "parseAndStoreSample");
    parseSampleLocked(sampleCounter, data, offset);
}

namespace {
std::atomic<Track::ReaderHook> readerHook{nullptr};

inline void enterReader(const Track *track)
{
    // The pointer is loaded once into a local, so a hook taken away between the test and the call
    // cannot turn the call into one through null.
    if (Track::ReaderHook hook = readerHook.load(std::memory_order_relaxed))
        hook(track);
}
} // namespace

void Track::setReaderHook(ReaderHook hook)
{
    // A null pointer switches the hook off again.
    readerHook.store(hook);
}

void Track::enterReaderHook(const Track *track)
{
    enterReader(track);
}

void Track::storeSamples(const QByteArray &data, int width, const quint32 *sampleNumbers, const int *offsets,
                         int count)
{
    enterReader(this);
    Q_UNUSED(width) // the track decodes with its own width and columns
    if (count <= 0)
        return;
    ChunkListLocker locker(m_chunkListMutex, "storeSamples");
    // Asked for under the lock, since it depends on the track's width and columns, which decide
    // how many bytes each sample must have.
    const qsizetype needed = batchSampleBytesLocked();
    if (needed <= 0) {
        // Widths or tracks the batch decoder does not take: sample by sample.
        for (int i = 0; i < count; ++i) {
            // A copy for each sample, because the parser works on the offset by reference and the
            // caller's array is constant.
            quint64 offset = quint64(offsets[i]);
            parseSampleLocked(sampleNumbers[i], data, offset);
        }
        return;
    }
    // Samples whose bytes do not all lie in data are skipped, as readScaledValue refuses them.
    int kept = 0;
    // The usual batch passes this loop whole and is decoded from the caller's arrays without
    // copying. With 10 bytes of data and 4 needed, offsets 0 and 4 pass and 8 does not, as 8 + 4
    // is 12.
    while (kept < count && offsets[kept] >= 0 && offsets[kept] + needed <= data.size())
        ++kept;
    if (kept < count) {
        // From the first bad sample on, the usable ones are gathered in the track's own buffers.
        // Numbers and offsets are filtered together so that they stay paired.
        m_runNumbers.assign(sampleNumbers, sampleNumbers + kept);
        m_runOffsets.assign(offsets, offsets + kept);
        for (int i = kept; i < count; ++i) {
            if (offsets[i] >= 0 && offsets[i] + needed <= data.size()) {
                m_runNumbers.push_back(sampleNumbers[i]);
                m_runOffsets.push_back(offsets[i]);
            }
        }
        // From here on the pointers lead into member buffers, which stay unchanged until the
        // append is done because the lock is held.
        sampleNumbers = m_runNumbers.data();
        offsets = m_runOffsets.data();
        count = int(m_runNumbers.size());
        if (count == 0)
            return;
    }
    const int columns = decodeBatchLocked(data, sampleNumbers, offsets, count);
    appendDecodedLocked(sampleNumbers, m_runValues.data(), columns, count);
}

qsizetype Track::batchSampleBytesLocked() const
{
    // A result of 0 sends the samples through parseSampleLocked one by one; otherwise it is the
    // number of bytes one sample takes.
    switch (getSampleKind()) {
    case SampleScalar:
        return isReadableWidth(m_trackWidth) ? qsizetype(m_trackWidth) : 0;
    case SampleVector: {
        if (holdsDeviceQuaternions(getTrackId()))
            return 0; // reordered and normalised one by one
        qsizetype sum = 0;
        for (const TrackColumnInfo &column : qAsConst(m_columns)) {
            // A single column the batch reader cannot take rules out the whole row.
            if (!isReadableWidth(quint8(column.width)))
                return 0;
            sum += quint8(column.width);
        }
        // Three columns of 2 bytes give 6. A track without columns gives 0 and so falls back to
        // the single path too.
        return sum;
    }
    default:
        return 0;
    }
}

int Track::decodeBatchLocked(const QByteArray &data, const quint32 *numbers, const int *offsets, int count)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    if (getSampleKind() == SampleScalar) {
        m_runValues.resize(size_t(count));
        // One value per sample, so the output moves on by 1 each time.
        readScaledColumn(m_trackWidth, m_signed, m_scale, bytes, offsets, count, 0, m_runValues.data(), 1);
        // The transformation is given the sample number as well as the value, so it runs after
        // decoding, sample by sample, as in parseSampleLocked.
        if (transformsScalarValues()) {
            for (int i = 0; i < count; ++i)
                m_runValues[size_t(i)] = transformScalarValue(numbers[i], m_runValues[size_t(i)]);
        }
        return 1;
    }
    const int columns = int(m_columns.size());
    m_runValues.resize(size_t(count) * size_t(columns));
    // Position of the column inside a sample: widths 2, 2 and 4 give 0, 2 and 4.
    int at = 0;
    for (int c = 0; c < columns; ++c) {
        const TrackColumnInfo &column = m_columns.at(c);
        // Decodes one column for all samples. Output starts at c and advances by the number of
        // columns, so the buffer ends up row by row, as appendDecodedLocked reads it.
        readScaledColumn(quint8(column.width), column.isSigned, column.scale, bytes, offsets, count, at,
                         m_runValues.data() + c, columns);
        at += quint8(column.width);
    }
    return columns;
}

void Track::appendDecodedLocked(const quint32 *numbers, const double *values, int columns, int count)
{
    const bool scalar = getSampleKind() == SampleScalar;
    int i = 0;
    while (i < count) {
        // Read anew in each round, because an append or startNewChunk may have put another chunk
        // in its place.
        TrackChunk *write = m_writeChunk;
        const quint32 held = write ? write->getNumberOfSamples() : 0;
        const quint32 capacity = write ? write->getMaxSamplesPerChunk() : 0;
        // Bulk needs a chunk that already has a sample, and so is registered under its key, has
        // room left, and ends below the next number.
        if (held > 0 && held < capacity && numbers[i] > write->getMaxSample()) {
            // A run that continues the write chunk: one bulk append.
            const int limit = i + int(qMin<quint32>(capacity - held, quint32(count - i)));
            int end = i + 1;
            // The run ends where the numbers stop rising or the chunk is full. For 10, 11, 12, 12,
            // 13 after sample 9, the first three go in bulk, the second 12 goes alone, and 13
            // starts a new run.
            while (end < limit && numbers[end] > numbers[end - 1])
                ++end;
            const double *run = values + qsizetype(i) * columns;
            const bool full =
                scalar ? write->appendScalarRunLocked(numbers + i, run, quint32(end - i))
                       : write->appendVectorRunLocked(numbers + i, run, quint32(columns), quint32(end - i));
            i = end;
            // The fresh chunk is empty, so the next sample takes the single path below, which
            // registers the chunk; bulk resumes after that.
            if (full)
                startNewChunk();
            continue;
        }
        // First samples of a chunk, repeated numbers and numbers going backwards end here, where
        // appendLocked finds the right chunk.
        const quint32 number = numbers[i];
        const double *sample = values + qsizetype(i) * columns;
        if (scalar) {
            const double value = *sample;
            appendLocked(number, [number, value](TrackChunk *chunk) {
                return chunk->addScalarSampleLocked(number, value);
            });
        } else {
            const quint32 width = quint32(columns);
            appendLocked(number, [number, sample, width](TrackChunk *chunk) {
                return chunk->addVectorSample(number, sample, width);
            });
        }
        ++i;
    }
}

void Track::parseSampleLocked(quint32 sampleCounter, const QByteArray &data, quint64 &offset)
{
    switch (getSampleKind()) {
    case SampleScalar: {
        bool ok = false;
        double value = readScaledValue(m_trackWidth, m_signed, m_scale, data, offset, &ok);
        // Without enough bytes nothing is stored, so no made-up value gets into the track.
        if (!ok)
            return;
        value = transformScalarValue(sampleCounter, value);
        appendLocked(sampleCounter, [sampleCounter, value](TrackChunk *chunk) {
            return chunk->addScalarSampleLocked(sampleCounter, value);
        });
        break;
    }
    case SampleVector:
        parseVectorLocked(sampleCounter, data, offset);
        break;
    default:
        break; // raw payload and variant maps take no device bytes
    }
}

void Track::parseVectorLocked(quint32 sampleCounter, const QByteArray &data, quint64 &offset)
{
    QVarLengthArray<double, 64> values;
    bool ok = false;
    for (const TrackColumnInfo &column : qAsConst(m_columns)) {
        values.append(
            readScaledValue(quint8(column.width), column.isSigned, column.scale, data, offset, &ok));
        // A row cut short is dropped whole, even if its first columns were readable.
        if (!ok) {
            qDebug() << "Tried to parse vector after end of stream.";
            return;
        }
    }
    // Still false when the track has no columns at all, so no empty row is stored.
    if (!ok)
        return;
    if (values.size() >= 4 && holdsDeviceQuaternions(getTrackId())) {
        // The device sends the scalar part last and the axes reversed.
        QQuaternion quaternion{static_cast<float>(values[3]), static_cast<float>(values[2]),
                               static_cast<float>(values[1]), static_cast<float>(values[0])};
        // Scaled integers rarely give length 1 exactly. The device values 0, 0, 3, 4 have length 5
        // and are stored as 0.8, 0.6 and two zeros.
        quaternion.normalize();
        // Stored with the scalar part first and the signs of the last two axes turned. Columns
        // after the fourth keep their values.
        values[0] = double(quaternion.scalar());
        values[1] = double(quaternion.x());
        values[2] = double(-quaternion.y());
        values[3] = double(-quaternion.z());
    }
    const quint32 count = quint32(values.size());
    const double *data_ = values.constData();
    // The lambda holds a bare pointer into the local array, which is enough because it is called
    // before appendLocked returns.
    appendLocked(sampleCounter, [sampleCounter, data_, count](TrackChunk *chunk) {
        return chunk->addVectorSample(sampleCounter, data_, count);
    });
}

// ---------------------------------------------------------------- sample access

TrackChunk *Track::chunkForLookup(quint32 sampleNumber, bool withinLastChunk)
{
    if (m_chunks.isEmpty())
        return nullptr;
    // lowerBound finds the first key not below the number. With keys 0, 100, 200, number 100 hits
    // its chunk directly, 150 finds 200 and steps back to 100, and 250 finds the end and takes the
    // last chunk.
    auto it = m_chunks.lowerBound(sampleNumber);
    if (it == m_chunks.end()) {
        --it;
        // With the flag set, a number past the last sample finds nothing. getScalarSample leaves
        // it off so that its chunk can still look for a near sample.
        if (withinLastChunk && it.value()->getMaxSample() < sampleNumber)
            return nullptr;
        return it.value();
    }
    if (it.key() > sampleNumber) {
        if (it == m_chunks.begin())
            return nullptr; // before the first chunk
        --it;
    }
    return it.value();
}

QList<TrackChunk *> Track::chunksForRange(quint32 min, quint32 max)
{
    QList<TrackChunk *> chunks;
    // A reversed range gives an empty list, which callers without a check of their own rely on.
    if (max < min || m_chunks.isEmpty())
        return chunks;
    auto first = m_chunks.lowerBound(min);
    if (first == m_chunks.end()) {
        auto last = std::prev(m_chunks.end());
        // The last chunk starts before the range; if it also ends before it, no chunk can match.
        if (last.value()->getMaxSample() < min)
            return chunks;
        first = last;
    } else if (first.key() > min && first != m_chunks.begin()) {
        --first; // the chunk before may hold numbers from min on
    }
    // The first chunk keyed above max, where the loop stops. With keys 0, 100, 200 the range 150
    // to 200 gives the chunks 100 and 200; a range before the first key gives none.
    const auto end = m_chunks.upperBound(max);
    for (auto it = first; it != end; ++it)
        chunks.append(it.value());
    return chunks;
}

double Track::getScalarSample(quint32 sampleNumber, bool *exactSampleFound, bool *inexactSampleFound,
                              quint32 maxSampleDistance, SearchDirection direction, quint32 *foundSample)
{
    ChunkListLocker locker(m_chunkListMutex, "getScalarSample");
    // Cleared here so that both flags are false when no chunk is found. Only then can the 0.0
    // returned be told from a real sample of that value.
    clearFlags(exactSampleFound, inexactSampleFound);
    TrackChunk *chunk = chunkForLookup(sampleNumber, false);
    if (!chunk)
        return 0.0;
    chunk->increaseUsageCount();
    const double value = chunk->getScalarSample(sampleNumber, exactSampleFound, inexactSampleFound,
                                                maxSampleDistance, direction, foundSample);
    chunk->decreaseUsageCount();
    return value;
}

QList<double> Track::getVectorSample(quint32 sampleNumber, bool *exactSampleFound, bool *inexactSampleFound,
                                     quint32 maxSampleDistance, QList<double> defaultValue)
{
    ChunkListLocker locker(m_chunkListMutex, "getVectorSample");
    // Past the last sample of the track the caller's default is returned, without asking a chunk
    // for a near sample.
    TrackChunk *chunk = chunkForLookup(sampleNumber, true);
    if (!chunk)
        return defaultValue;
    return chunk->getVectorSample(sampleNumber, exactSampleFound, inexactSampleFound, maxSampleDistance,
                                  defaultValue);
}

QVariantMap Track::getVariantMapSample(quint32 sampleNumber, bool *exactsampleFound, bool *inexactsampleFound,
                                       quint32 maxSampleDistance, QVariantMap result)
{
    ChunkListLocker locker(m_chunkListMutex, "getVariantMapSample");
    TrackChunk *chunk = chunkForLookup(sampleNumber, true);
    if (!chunk)
        return result;
    return chunk->getVariantMapSample(sampleNumber, exactsampleFound, inexactsampleFound, maxSampleDistance,
                                      result);
}

QPair<QList<quint32>, QList<double>> Track::getScalarSamplePairs(quint32 min, quint32 max)
{
    ChunkListLocker locker(m_chunkListMutex, "getScalarSamplePairs");
    QPair<QList<quint32>, QList<double>> pairs;
    const QList<TrackChunk *> chunks = chunksForRange(min, max);
    for (TrackChunk *chunk : chunks) {
        chunk->increaseUsageCount();
        // Each chunk adds to the ends of both lists, so number and value share an index, and the
        // chunks come in ascending order of their keys.
        chunk->appendScalarRange(min, max, pairs.first, pairs.second);
        chunk->decreaseUsageCount();
    }
    return pairs;
}

bool Track::readScalarRange(quint32 min, quint32 max, std::vector<quint32> &numbers,
                            std::vector<double> &values, QVector<QPair<quint32, quint32>> *unread)
{
    enterReader(this);
    ChunkListLocker locker(m_chunkListMutex, "readScalarRange");
    const QList<TrackChunk *> chunks = chunksForRange(min, max);
    bool ok = true;
    for (TrackChunk *chunk : chunks) {
        chunk->increaseUsageCount();
        const bool read = chunk->appendScalarRange(min, max, numbers, values);
        chunk->decreaseUsageCount();
        // A chunk that cannot be read does not end the read: the others still deliver, and the
        // result is false.
        if (read)
            continue;
        ok = false;
        // unread gets the part of the range this chunk covers: for 150 to 400 and a chunk of
        // samples 100 to 199, that is 150 to 199.
        if (unread)
            unread->append(qMakePair(qMax(min, chunk->getMinSample()), qMin(max, chunk->getMaxSample())));
    }
    return ok;
}

// Defined where ChunkWindowReader is a complete type, which a unique_ptr needs to delete what it
// owns.
Track::ChunkWalk::ChunkWalk() = default;
Track::ChunkWalk::~ChunkWalk() = default;
Track::ChunkWalk::ChunkWalk(ChunkWalk &&other) noexcept = default;
Track::ChunkWalk &Track::ChunkWalk::operator=(ChunkWalk &&other) noexcept = default;

// Reads a range piece by piece with little in memory. Each chunk is first read straight from its
// file through the walk's reader and loaded only if that does not apply. The walk keeps the reader
// and the last chunk it loaded between calls, so ranges should come in ascending order and endWalk
// must follow the last one.
template <typename ReadWindow, typename ReadLoaded>
bool Track::walkRange(quint32 min, quint32 max, ChunkWalk &walk, ReadWindow readWindow, ReadLoaded readLoaded)
{
    ChunkListLocker locker(m_chunkListMutex, "walkRange");
    // The team-sport edition keeps every chunk it loaded (as the registry does for it).
    const bool releases = !Edition::current().keepsAllChunksLoaded();
    bool ok = true;
    const QList<TrackChunk *> chunks = chunksForRange(min, max);
    for (TrackChunk *chunk : chunks) {
        // The walk goes upwards: a held chunk below this one is done with.
        if (walk.held && walk.held != chunk && walk.heldKey < chunk->getMinSample())
            releaseWalkChunk(walk);
        // A held chunk is already in memory, so it skips the file and is read like a loaded one.
        if (releases && walk.held != chunk) {
            if (!walk.reader)
                walk.reader = std::make_unique<ChunkWindowReader>();
            const TrackChunk::WindowRead read = readWindow(chunk, *walk.reader);
            if (read == TrackChunk::WindowRead::FromFile)
                continue;
            // The error is noted and the walk goes on with the next chunk, so the caller gets what
            // is readable together with a false result. A later error replaces the text of an
            // earlier one.
            if (read == TrackChunk::WindowRead::Failed) {
                walk.error = walk.reader->errorText();
                ok = false;
                continue;
            }
        }
        // Only a chunk this read brings into the loaded list is the walk's to let go of.
        const quint32 key = chunk->getMinSample();
        // Noted before the read, which may load the chunk; afterwards one could not tell who had
        // brought it in.
        const bool listed = m_loadedChunks.value(key, nullptr) == chunk;
        chunk->increaseUsageCount();
        if (!readLoaded(chunk)) {
            walk.error = QStringLiteral("Chunk file %1 cannot be used: it could not be loaded.")
                             .arg(chunk->getAbsoluteFileName());
            ok = false;
        }
        chunk->decreaseUsageCount();
        // Held instead of released at once, because the next range often continues in the same
        // chunk. A chunk that was loaded before the walk came is left to its other users.
        if (releases && !listed && m_loadedChunks.value(key, nullptr) == chunk) {
            walk.held = chunk;
            walk.heldKey = key;
        }
    }
    return ok;
}

bool Track::walkScalarRange(quint32 min, quint32 max, std::vector<quint32> &numbers,
                            std::vector<double> &values, ChunkWalk &walk)
{
    enterReader(this);
    // The range and output vectors are captured by reference, which works because walkRange calls
    // both functions before it returns.
    return walkRange(
        min, max, walk,
        [&](TrackChunk *chunk, ChunkWindowReader &reader) {
            return chunk->readScalarWindow(reader, min, max, numbers, values);
        },
        [&](TrackChunk *chunk) { return chunk->appendScalarRange(min, max, numbers, values); });
}

bool Track::walkVectorRange(quint32 min, quint32 max, std::vector<quint32> &numbers,
                            std::vector<quint32> &starts, std::vector<double> &values, ChunkWalk &walk)
{
    enterReader(this);
    return walkRange(
        min, max, walk,
        [&](TrackChunk *chunk, ChunkWindowReader &reader) {
            return chunk->readVectorWindow(reader, min, max, numbers, starts, values);
        },
        [&](TrackChunk *chunk) { return chunk->appendVectorRange(min, max, numbers, starts, values); });
}

void Track::endWalk(ChunkWalk &walk)
{
    ChunkListLocker locker(m_chunkListMutex, "endWalk");
    // Needed even though the walk has a destructor: that one frees the reader but does not give
    // the held chunk back to the track.
    releaseWalkChunk(walk);
    walk.reader.reset();
}

void Track::releaseWalkChunk(ChunkWalk &walk)
{
    // The pointer is used only while the track still lists it as loaded under its key.
    if (walk.held && m_loadedChunks.value(walk.heldKey, nullptr) == walk.held)
        releaseChunk(walk.held);
    // Forgotten in either case, so a second endWalk does nothing. The pointer test above does not
    // look into the chunk, which may have been deleted in the meantime.
    walk.held = nullptr;
}

void Track::streamScalarRange(quint32 min, quint32 max, std::vector<quint32> &numbers,
                              std::vector<double> &values)
{
    enterReader(this);
    ChunkListLocker locker(m_chunkListMutex, "streamScalarRange");
    const QList<TrackChunk *> chunks = chunksForRange(min, max);
    for (TrackChunk *chunk : chunks) {
        chunk->increaseUsageCount();
        // No result is collected here, so a caller that must know about unread parts needs
        // readScalarRange.
        chunk->streamScalarRange(min, max, numbers, values);
        chunk->decreaseUsageCount();
    }
}

QPair<QList<quint32>, QList<QList<double>>> Track::getVectorSamplePairs(quint32 min, quint32 max)
{
    ChunkListLocker locker(m_chunkListMutex, "getVectorSamplePairs");
    QPair<QList<quint32>, QList<QList<double>>> pairs;
    // Only a valid range on a track without chunks is worth a message; a reversed one ends quietly
    // with empty lists through chunksForRange.
    if (max >= min && m_chunks.isEmpty()) {
        qCDebug(lcChunk)
            << " getVectorSamplePairs was called with empty trackchunks... handle or ignore that, "
               "this message sucks somehow";
        return pairs;
    }
    const QList<TrackChunk *> chunks = chunksForRange(min, max);
    for (TrackChunk *chunk : chunks) {
        chunk->increaseUsageCount();
        chunk->appendVectorRange(min, max, pairs.first, pairs.second);
        chunk->decreaseUsageCount();
    }
    return pairs;
}

QPair<QList<quint32>, QList<QVariantMap>> Track::getVariantMapSamplePairs(quint32 minSample,
                                                                          quint32 maxSample)
{
    enterReader(this);
    ChunkListLocker locker(m_chunkListMutex, "getVariantMapSamplePairs");
    QPair<QList<quint32>, QList<QVariantMap>> pairs;
    if (maxSample >= minSample && m_chunks.isEmpty()) {
        qCDebug(lcChunk) << " getVariantMapSamplePairs was called with empty trackchunks... handle or ignore "
                            "that, this message sucks somehow";
        return pairs;
    }
    const QList<TrackChunk *> chunks = chunksForRange(minSample, maxSample);
    for (TrackChunk *chunk : chunks) {
        chunk->increaseUsageCount();
        // Numbers and maps are added in step, so equal indexes in the two lists belong together.
        chunk->appendVariantMapRange(minSample, maxSample, pairs.first, pairs.second);
        chunk->decreaseUsageCount();
    }
    return pairs;
}

QList<quint32> Track::getSampleNumbers(quint32 minSample, quint32 maxSample)
{
    ChunkListLocker locker(m_chunkListMutex, "getSampleNumbers");
    QList<quint32> numbers;
    // Raw payload is not listed by sample number, so removeSamples also finds nothing to remove in
    // such a track.
    if (getSampleKind() == SampleRawPayload)
        return numbers;
    const QList<TrackChunk *> chunks = chunksForRange(minSample, maxSample);
    for (TrackChunk *chunk : chunks) {
        chunk->increaseUsageCount();
        chunk->appendSampleNumbers(minSample, maxSample, numbers);
        chunk->decreaseUsageCount();
    }
    return numbers;
}

quint32 Track::getNumberOfSamples()
{
    ChunkListLocker locker(m_chunkListMutex, "getNumberOfSamples");
    quint32 count = 0;
    // Counts every listed chunk, loaded or not. A new write chunk is missing from the map only
    // while it is empty, so no sample is left out.
    for (TrackChunk *chunk : qAsConst(m_chunks))
        count += chunk->getNumberOfSamples();
    return count;
}

quint32 Track::currentSamplesLoaded()
{
    ChunkListLocker locker(m_chunkListMutex, "currentSamplesLoaded");
    quint32 count = 0;
    // Counts just the chunks in the loaded list, so the result tells how much of the track is in
    // memory.
    for (TrackChunk *chunk : qAsConst(m_loadedChunks))
        count += chunk->getNumberOfSamples();
    return count;
}

double Track::getMinSampleValue(quint32 from, quint32 to, bool *found)
{
    if (found)
        *found = false;
    if (to < from) {
        qCDebug(lcData) << " Range for getMinSampleValue invalid";
        return notFound();
    }
    ChunkListLocker locker(m_chunkListMutex, "getMinSampleValue");
    bool any = false;
    double minimum = 0.0;
    const QList<TrackChunk *> chunks = chunksForRange(from, to);
    for (TrackChunk *chunk : chunks) {
        double low = 0.0, high = 0.0;
        chunk->increaseUsageCount();
        if (chunk->scalarExtremes(from, to, &low, &high)) {
            // The flag keeps the starting 0.0 out of the comparison: chunks with lows of 5 and 3
            // give 3, not 0.
            minimum = any ? std::min(minimum, low) : low;
            any = true;
        }
        chunk->decreaseUsageCount();
    }
    if (found)
        *found = any;
    // Chunks may overlap the range and still have no sample in it, so the flag decides and not the
    // number of chunks.
    return any ? minimum : notFound();
}

double Track::getMaxSampleValue(quint32 from, quint32 to, bool *found)
{
    if (found)
        *found = false;
    ChunkListLocker locker(m_chunkListMutex, "getMaxSampleValue");
    bool any = false;
    double maximum = 0.0;
    // A reversed range yields no chunks and so ends as not found, without a check of its own.
    const QList<TrackChunk *> chunks = chunksForRange(from, to);
    for (TrackChunk *chunk : chunks) {
        double low = 0.0, high = 0.0;
        chunk->increaseUsageCount();
        if (chunk->scalarExtremes(from, to, &low, &high)) {
            // As for the minimum, the first chunk sets the value: highs of -7 and -2 give -2, not
            // 0.
            maximum = any ? std::max(maximum, high) : high;
            any = true;
        }
        chunk->decreaseUsageCount();
    }
    if (found)
        *found = any;
    return any ? maximum : notFound();
}

double Track::getMaxSampleValue(quint32 from, quint32 to)
{
    return getMaxSampleValue(from, to, nullptr);
}

double Track::getMinSampleValue(quint32 from, quint32 to)
{
    return getMinSampleValue(from, to, nullptr);
}

bool Track::hasStringRepresentation() const
{
    // Atomic, so it can be asked without taking the chunk lock.
    return m_valuesAreActivityClasses.load(std::memory_order_relaxed);
}

QString Track::getStringRepresentation(double value)
{
    if (!hasStringRepresentation())
        return QString();
    // The conversion cuts off the fraction, so 3.9 asks for the name of class 3.
    const QString name = KorvanHelper::instance()->getActivityClassName(int(value));
    // A known name gets a space on each side; an unknown class gives an empty string without them.
    return name.isEmpty() ? QString() : QLatin1Char(' ') + name + QLatin1Char(' ');
}

void Track::removeSample(quint32 sampleNumber)
{
    ChunkListLocker locker(m_chunkListMutex, "removeSample");
    TrackChunk *chunk = chunkForLookup(sampleNumber, true);
    if (!chunk)
        return;
    // Keeps the chunk in use while its samples are changed. It is given back before the release
    // below, which needs a chunk nobody uses.
    chunk->increaseUsageCount();
    const bool removed = chunk->removeSample(sampleNumber);
    chunk->decreaseUsageCount();
    if (!removed)
        return;
    // A chunk that still has samples stays listed, and only its file is written again.
    if (chunk->getNumberOfSamples() > 0) {
        chunk->saveToDisk();
        return;
    }
    qDebug() << " Track release chunk";
    // Taken before the data is released, as the chunk is looked up in the loaded list by this key
    // afterwards.
    const quint32 key = chunk->getMinSample();
    if (chunk->releaseData() && m_writeChunk == chunk)
        m_writeChunk = nullptr;
    // The emptied chunk leaves both maps, whether or not its memory could go yet.
    if (isChunkLoadedAt(key, chunk))
        unregisterLoadedChunk(chunk);
    unregisterChunk(chunk);
    // The file goes too, or the next scan of the chunk folder would find the emptied chunk again.
    chunk->eraseFromDisk();
    // If its data could not be released it may still be the write chunk; then it stays in use for
    // appending and must not be retired.
    if (chunk != m_writeChunk)
        m_retiredChunks.append(chunk);
    saveToDisk();
}

void Track::removeSamples(quint32 from, quint32 to)
{
    if (to < from)
        return;
    // The numbers are collected first, because removing samples can take chunks out of the map
    // that a running loop would be walking.
    const QList<quint32> numbers = getSampleNumbers(from, to);
    // Each call takes the lock and saves by itself: removing 10, 11 and 12 from a chunk of 100
    // samples writes its file three times, and other threads may get in between.
    for (quint32 number : numbers)
        removeSample(number);
}
