/*
 * Keeps one measured quantity of a recording as a list of chunks sorted by first sample number,
 * with a small header file beside the chunk files. Loading reads the header, checks that ids and
 * place agree, then scans the chunk folder, which fills the list through AddTrackChunk. Readers
 * bracket their work with requestData and releaseData, which raise and lower the chunks' usage
 * counts; releaseIdleChunks frees only chunks whose count is zero. The chunk-list mutex guards the
 * lists and the description, is taken again by nested calls and so must stay recursive, and comes
 * before the object lock. Ids, kind and value ceiling are atomics.
 */
#include "track.h"

#include "korvanhelper.h"
#include "logcategories.h"
#include "savebatch.h"
#include "squatjumptrack.h"
#include "storedplace.h"
#include "trackchunk.h"
#include "trackchunkregistry.h"
#include "trackfactory.h"
#include "utils.h"

#include <QDebug>
#include <QDir>
#include <QSet>
#include <QThread>

namespace {

// Layout dates of the track file.
constexpr qint64 kWithoutColumns = 20160612;
// Compared with the version inside each column record, not with that of the track file.
constexpr qint64 kColumnWithoutUnit = 20161211;
// Files up to this layout leave the ids the track already had in place.
constexpr qint64 kWithoutIds = 20170409;
constexpr qint64 kRewrittenBefore = 20180531;

// Least bytes of a stored column record: version, width, signed, scale, name length.
constexpr qint64 kMinColumnBytes = 8 + 1 + 1 + 8 + 4;
constexpr qint64 kMaxColumns = 4096;
// The largest quint32, so that the range from 0 to here overlaps any chunk.
constexpr quint32 kAllSamples = 0xFFFFFFFFu;
// Counts per call of requestOrReleaseData, not per track.
constexpr int kMaxRequestedChunks = 4;

} // namespace

Track::Track(QObject *parent) : Storable(parent)
{
    // A function-local static: the registration runs once, with the first track built, even when
    // several threads build tracks.
    static const int registered = qRegisterMetaType<Track *>("Track*");
    Q_UNUSED(registered)
    TrackChunkRegistry::instance()->trackCreated(this);
    KorvanHelper::instance()->countTrackCreated();
}

Track::~Track()
{
    // First, so that a running release pass is done with this track.
    TrackChunkRegistry::instance()->forgetTrack(this, generateFileName());
    {
        // The block ends the lock before the members, the mutex among them, are destroyed.
        ChunkListLocker locker(m_chunkListMutex, "~Track");
        // Samples of a live stream not yet saved would be lost otherwise.
        saveUnsavedChunks();
        // Gives back one use of each chunk before they are deleted below.
        if (!m_chunks.isEmpty())
            requestOrReleaseData(0, kAllSamples, false);
        clearDataLoaded();
        deleteAllChunks();
    }
    qDebug() << "Track destructor done for track: " << m_longName;
    KorvanHelper::instance()->countTrackDestroyed();
}

Track *Track::instantiateTrack(quint16 trackId)
{
    // Only this id needs its own class, because its values are converted on the way in; the others
    // differ just in the description applied next.
    Track *track = trackId == DSP_SQUAT_JUMP_TIME ? new SquatJumpTrack : new Track;
    track->applyTrackTypeInfo(TrackTypeInfo::forTrackId(trackId));
    qDebug() << " Track got created from ID " << QString::number(trackId, 16) << ": " << track;
    return track;
}

TrackTypeInfo Track::getTrackTypeInfo(quint16 trackId)
{
    return TrackTypeInfo::forTrackId(trackId);
}

QString Track::getTrackNameById(quint16 trackId)
{
    return TrackTypeInfo::forTrackId(trackId).longName;
}

void Track::applyTrackTypeInfo(const TrackTypeInfo &info)
{
    // Leaves down-sampling, track width and config index alone: they belong to the device, not to
    // the catalogue, and readRecord relies on that.
    ChunkListLocker locker(m_chunkListMutex, "applyTrackTypeInfo");
    m_kind.store(info.kind);
    m_signed = info.isSigned;
    m_scale = info.scale;
    m_unit = info.unit;
    m_longName = info.longName;
    m_shortName = info.shortName;
    m_trackId.store(info.trackId);
    m_columns = info.columns;
    m_maxSamplesPerChunk = info.maxSamplesPerChunk;
    m_maxSampleDistance = info.maxSampleDistance;
    // Atomic because transformScalarValue reads it without the lock; relaxed order is enough, as
    // no other data is published through it.
    m_valueCeiling.store(info.valueCeiling, std::memory_order_relaxed);
    m_valuesAreActivityClasses.store(info.valuesAreActivityClasses, std::memory_order_relaxed);
}

// ---------------------------------------------------------------- Storable

QString Track::label()
{
    // Also names the track's file, and readFromStream refuses a file whose name differs from it,
    // so a change here would shut out files already stored.
    return idToHexString(getMeasurementId()) + QLatin1Char('_') + idToHexString(getDeviceSerial())
        + QLatin1Char('_') + idToHexString(getTrackId());
}

QString Track::generateFileName()
{
    return sanitizeFileName(label());
}

QString Track::storagePath()
{
    return dataRoot() + QLatin1Char('/') + idToHexString(getMeasurementId()) + QLatin1Char('/')
        + idToHexString(getDeviceSerial());
}

void Track::setDataRoot(const QString &root)
{
    ChunkListLocker locker(m_chunkListMutex, "setDataRoot");
    // "/rec" becomes "/rec/"; an empty root stays empty, which makes dataRoot() fall back to the
    // common data path.
    m_dataRoot = root.isEmpty() || root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
}

QString Track::dataRoot() const
{
    ChunkListLocker locker(m_chunkListMutex);
    return m_dataRoot.isEmpty() ? KorvanHelper::instance()->getDataPath() : m_dataRoot;
}

QString Track::explicitDataRoot() const
{
    ChunkListLocker locker(m_chunkListMutex);
    // Empty when no root was set, where dataRoot() would give the common path instead.
    return m_dataRoot;
}

QString Track::chunkFolder() const
{
    // The ids follow the root directly, so the root must end with a slash; setDataRoot sees to
    // that for a root set here.
    return dataRoot() + idToHexString(getMeasurementId()) + QLatin1Char('/') + idToHexString(getDeviceSerial())
        + QLatin1Char('/') + idToHexString(getTrackId());
}

QString Track::typeName()
{
    return QStringLiteral("Track");
}

QString Track::extension()
{
    return QStringLiteral("kqst");
}

bool Track::idsAreSet(const char *operation)
{
    // Zero means an id was not set yet; file name and folder are built from all three ids, so
    // nothing can be stored before they are known.
    Q_UNUSED(operation)
    if (getDeviceSerial() == 0) {
        qCCritical(lcData) << "Track with DeviceSerial 0 was tried to be stored, aborting! ";
        return false;
    }
    if (getMeasurementId() == 0) {
        qCCritical(lcData) << "Track with measurementId 0 was tried to be stored, aborting! ";
        return false;
    }
    if (getTrackId() == 0) {
        qCCritical(lcData) << "Track with trackId 0 was tried to be stored, aborting! ";
        return false;
    }
    return true;
}

bool Track::saveToDisk()
{
    if (!idsAreSet("saveToDisk"))
        return false;
    // Chunk-list lock before the object lock, as everywhere.
    ChunkListLocker locker(m_chunkListMutex, "saveToDisk");
    // Chunks go before the header. A failed chunk does not keep the header from being written,
    // since the base call stands left of the &&, but the result is still false.
    const bool chunksSaved = saveUnsavedChunks();
    return Storable::saveToDisk() && chunksSaved;
}

void Track::writeToStream(QDataStream &stream)
{
    ChunkListLocker locker(m_chunkListMutex, "writeToStream");
    writeFormatVersion(stream);
    // Order and integer widths here must match the readFields call in readRecord; a new field
    // needs a new format version there.
    stream << qint8(getSampleKind()) << qint32(getTrackId()) << qint16(m_downSampling) << m_signed
           << qint8(m_trackWidth) << qint8(m_configIndex) << m_scale << m_unit << m_longName << m_shortName;
    stream << qint32(m_columns.size());
    for (const TrackColumnInfo &column : qAsConst(m_columns)) {
        // Each column carries its own version, by which readRecord decides whether a unit follows
        // the name.
        stream << qint64(dataStreamVersion()) << column.width << column.isSigned << column.scale << column.name
               << column.unit;
    }
    stream << qint64(getMeasurementId()) << qint64(getDeviceSerial());
    // The list of chunk files closes the record. readRecord stops before it: chunks are found by
    // scanning the folder, so the list need not agree with the disk.
    QStringList chunkFiles;
    for (TrackChunk *chunk : qAsConst(m_chunks))
        chunkFiles << chunk->generateFileName() + QLatin1Char('.') + chunk->extension();
    stream << chunkFiles;
}

bool Track::readRecord(QDataStream &stream, qint64 *version)
{
    // The version decides which parts follow, so it is read first. It reaches *version only after
    // the fields have been read.
    qint64 stored = 0;
    if (!readFormatVersion(stream, stored))
        return false;
    qint8 kind = 0, trackWidth = 0, configIndex = 0;
    qint32 trackId = 0;
    qint16 downSampling = 0;
    bool isSigned = false;
    double scale = 0.0;
    QString unit, longName, shortName;
    if (!readFields(stream, kind, trackId, downSampling, isSigned, trackWidth, configIndex, scale, unit, longName,
                    shortName))
        return false;
    // Track ids are 16 bits wide. The cast turns a negative kind into 128 or more, so one
    // comparison refuses both negative and too large kinds.
    if (trackId < 0 || trackId > 0xFFFF || quint8(kind) > SampleVariantMap) {
        qCCritical(lcData) << " Track file with an impossible header refused";
        return fail(stream);
    }

    // The description comes from the catalogue; what the device set stays.
    applyTrackTypeInfo(TrackTypeInfo::forTrackId(trackId));
    // Sign, scale, unit and names were read only to move the stream past them; the catalogue's
    // values, just applied, stay.
    ChunkListLocker locker(m_chunkListMutex, "readFromStream");
    m_downSampling = quint16(downSampling);
    m_trackWidth = quint8(trackWidth);
    m_configIndex = quint8(configIndex);

    if (stored > kWithoutColumns) {
        qint32 count = 0;
        if (!readCount(stream, count, kMinColumnBytes, kMaxColumns))
            return false;
        // Collected in a local list, so that a record breaking off halfway leaves the catalogue's
        // columns untouched.
        QVector<TrackColumnInfo> columns;
        columns.reserve(count);
        for (qint32 i = 0; i < count; ++i) {
            qint64 columnVersion = 0;
            TrackColumnInfo column;
            if (!readFields(stream, columnVersion, column.width, column.isSigned, column.scale, column.name))
                return false;
            // Stands in for older column records. Reading a unit that is not there would swallow
            // the start of the next record and shift all that follows.
            column.unit = QStringLiteral("-");
            if (columnVersion > kColumnWithoutUnit && !readFields(stream, column.unit))
                return false;
            columns << column;
        }
        m_columns = columns;
    }
    if (stored > kWithoutIds) {
        qint64 measurementId = 0, deviceSerial = 0;
        if (!readFields(stream, measurementId, deviceSerial))
            return false;
        // A track read for a known place must carry that place's ids.
        if ((getMeasurementId() && getMeasurementId() != quint64(measurementId))
            || (getDeviceSerial() && getDeviceSerial() != quint64(deviceSerial))) {
            qCCritical(lcData) << " Track file with ids of another recording refused";
            return fail(stream);
        }
        // Reached when the ids agree or were still zero, so a track without ids takes those of the
        // file.
        m_measurementId.store(quint64(measurementId));
        m_deviceSerial.store(quint64(deviceSerial));
    }
    // The stored kind replaces the one applyTrackTypeInfo took from the catalogue.
    m_kind.store(quint8(kind));
    *version = stored;
    return streamOk(stream);
}

void Track::scanChunkFolder()
{
    ChunkListLocker locker(m_chunkListMutex, "scanChunkFolder");
    // A throwaway chunk with this track's ids that only serves to run the folder scan; it is never
    // listed itself.
    TrackChunk probe(this, getMeasurementId(), getDeviceSerial(), getTrackId(), 0, 0, 0, true, false);
    probe.setLoadMode(HeaderOnly);
    // Direct, so that found chunks are listed before scanFolder returns. If the track lives in
    // another thread, an automatic connection would queue the calls and the list would still be
    // empty here.
    connect(&probe, &TrackChunk::loadedTrackChunkFromDisk, this, &Track::AddTrackChunk, Qt::DirectConnection);
    probe.scanFolder();
}

bool Track::readFromStream(QDataStream &stream, bool inPlace, Storable *&out)
{
    // In place, this track is filled; otherwise it only serves as the pattern for a new one, which
    // is handed out through `out`.
    Track *target = this;
    if (!inPlace) {
        target = TrackFactory::createTrack(0);
        target->setLoadMode(loadMode());
        // The reader stands for the folder being read: the track takes its place.
        target->setMeasurementId(getMeasurementId());
        // With both ids set, readRecord refuses a file that carries other ids.
        target->setDeviceSerial(getDeviceSerial());
        target->setDataRoot(m_dataRoot);
    }
    const char *operation = "readFromStream";
    qCDebug(lcLock) << "Lock chunkListMutex " << "\t " << operation << QThread::currentThread();
    // Locked by hand on the target, which may not be this track. The unlock has to come before
    // `delete target`, as the mutex is part of it.
    target->m_chunkListMutex.lock(operation);
    qCDebug(lcLock) << "DidLock chunkListMutex" << "\t " << operation << QThread::currentThread();

    qint64 version = 0;
    bool ok = target->readRecord(stream, &version);
    const QString path = StoredPlace::sourcePath(stream);
    if (ok
        && !StoredPlace::matches(path, target->generateFileName() + QLatin1Char('.') + extension(),
                                 {idToHexString(target->getDeviceSerial()),
                                  idToHexString(target->getMeasurementId())})) {
        // Folders are compared innermost first: device serial, then measurement id. A stream that
        // reads no file has an empty path and passes.
        qCCritical(lcData) << " Track file does not belong where it was found, refused: " << path;
        ok = fail(stream);
    }
    // Only after the place check, so that a refused file never pulls in chunks from the folder its
    // ids point to.
    if (ok)
        target->scanChunkFolder();
    qCDebug(lcLock) << "UnLock chunkListMutex " << "\t " << operation << QThread::currentThread();
    target->m_chunkListMutex.unlock();
    qCDebug(lcLock) << "DidUnLock chunkListMutex" << "\t " << operation << QThread::currentThread();

    if (!ok) {
        if (!inPlace)
            delete target;
        return false;
    }
    // Brings an old file to the present layout. The result is ignored: the track has been read and
    // stays usable when it cannot be written back.
    if (version < kRewrittenBefore)
        target->saveToDisk();
    // A new track was built in the thread doing the loading; one filled in place stays in its
    // thread.
    if (!inPlace)
        moveToHomeThread(target);
    out = target;
    return true;
}

void Track::announceLoaded(Storable *loaded)
{
    // The cast relies on readFromStream, which hands out nothing but tracks.
    auto *track = static_cast<Track *>(loaded);
    emit track->loadedMeta();
    emit track->loadedTrackFromDisk(track, false);
    // A folder reader also tells its own listeners about the track it read.
    if (track != this)
        emit loadedTrackFromDisk(track, false);
}

bool Track::loadFromFile(const QString &path, bool inPlace)
{
    // A new track is filled and locks itself in readFromStream, so this one's list needs no lock.
    if (!inPlace)
        return Storable::loadFromFile(path, inPlace);
    // Taken before the base class is entered, to keep the same lock order as saveToDisk;
    // readFromStream then locks a second time.
    ChunkListLocker locker(m_chunkListMutex, "loadFromFile");
    return Storable::loadFromFile(path, inPlace);
}

QDataStream &operator>>(QDataStream &stream, Track *&track)
{
    // Overwrites the incoming pointer without deleting what it pointed to. On failure the caller
    // gets a null pointer; unlike readFromStream, this neither checks the file's place nor
    // rewrites old layouts.
    track = TrackFactory::createTrack(0);
    track->lockChunkListMutex("operator>>");
    qint64 version = 0;
    const bool ok = track->readRecord(stream, &version);
    if (ok)
        track->scanChunkFolder();
    // Before the delete below, which destroys the mutex.
    track->unlockChunkListMutex();
    if (!ok) {
        delete track;
        track = nullptr;
    }
    return stream;
}

// ---------------------------------------------------------------- description

void Track::setDeviceSerial(quint64 deviceSerial)
{
    // No lock needed for the atomic, but label, file name and folders follow the new value at
    // once, so set the ids before loading or saving.
    m_deviceSerial.store(deviceSerial);
}

void Track::setMeasurementId(quint64 measurementId)
{
    m_measurementId.store(measurementId);
}

void Track::setDownSampling(quint16 downSampling)
{
    ChunkListLocker locker(m_chunkListMutex, "setDownSampling");
    m_downSampling = downSampling;
}

void Track::setTrackWidth(quint8 trackWidth)
{
    ChunkListLocker locker(m_chunkListMutex, "setTrackWidth");
    m_trackWidth = trackWidth;
}

void Track::setConfigIndex(quint8 configIndex)
{
    ChunkListLocker locker(m_chunkListMutex, "setConfigIndex");
    // Kept even when the catalogue knows no scale for this index; the scales then stay as they
    // were.
    m_configIndex = configIndex;
    double scale = 0.0;
    if (TrackTypeInfo::scaleForConfigIndex(getTrackId(), configIndex, &scale)) {
        m_scale = scale;
        for (TrackColumnInfo &column : m_columns)
            column.scale = scale;
    }
}

QString Track::getName() const
{
    ChunkListLocker locker(m_chunkListMutex);
    return m_longName;
}

QString Track::getShortName() const
{
    ChunkListLocker locker(m_chunkListMutex);
    return m_shortName;
}

QString Track::getUnit() const
{
    ChunkListLocker locker(m_chunkListMutex);
    return m_unit;
}

quint16 Track::getDownSampling() const
{
    ChunkListLocker locker(m_chunkListMutex);
    return m_downSampling;
}

quint8 Track::getTrackWidth() const
{
    ChunkListLocker locker(m_chunkListMutex);
    if (getSampleKind() != SampleVector)
        return m_trackWidth;
    // A vector track is as wide as its columns together: three columns of width 16 give 48. The
    // stored width counts only for the other kinds.
    quint8 width = 0;
    for (const TrackColumnInfo &column : m_columns)
        width = quint8(width + quint8(column.width));
    return width;
}

quint8 Track::getConfigIndex() const
{
    ChunkListLocker locker(m_chunkListMutex);
    return m_configIndex;
}

bool Track::isSigned() const
{
    ChunkListLocker locker(m_chunkListMutex);
    return m_signed;
}

double Track::getScale() const
{
    ChunkListLocker locker(m_chunkListMutex);
    return m_scale;
}

quint8 Track::getNumberOfColumns() const
{
    ChunkListLocker locker(m_chunkListMutex);
    return quint8(m_columns.size());
}

QVector<TrackColumnInfo> Track::getColumns() const
{
    ChunkListLocker locker(m_chunkListMutex);
    return m_columns;
}

QString Track::getColumnName(int column) const
{
    ChunkListLocker locker(m_chunkListMutex);
    // An index outside the columns gives an empty name, not an error.
    return column >= 0 && column < m_columns.size() ? m_columns.at(column).name : QString();
}

QString Track::getColumnUnit(quint8 column) const
{
    ChunkListLocker locker(m_chunkListMutex);
    return column < m_columns.size() ? m_columns.at(column).unit : QString();
}

int Track::getMaxSampleDistance() const
{
    ChunkListLocker locker(m_chunkListMutex);
    return m_maxSampleDistance;
}

quint32 Track::getMaxNumberOfSamplesPerChunk()
{
    ChunkListLocker locker(m_chunkListMutex);
    // A plain track has no catalogue entry; its chunks still need a capacity.
    return m_maxSamplesPerChunk ? m_maxSamplesPerChunk : TrackTypeInfo::kMaxSamplesPerChunk;
}

quint32 Track::getMinSampleNumber()
{
    ChunkListLocker locker(m_chunkListMutex, "getMinSampleNumber");
    // The map is sorted by first sample, so the first chunk holds the lowest. An empty track also
    // gives 0, which cannot be told from a track starting at sample 0.
    return m_chunks.isEmpty() ? 0 : m_chunks.first()->getMinSample();
}

quint32 Track::getMaxSampleNumber()
{
    ChunkListLocker locker(m_chunkListMutex, "getMaxSampleNumber");
    return m_chunks.isEmpty() ? 0 : m_chunks.last()->getMaxSample();
}

bool Track::newestVectorSampleInMemory(quint32 *sampleNumber, QList<double> *values)
{
    // Never loads from disk: false means that the newest chunk is missing, empty or not in memory,
    // and both outputs are then left untouched.
    ChunkListLocker locker(m_chunkListMutex, "newestVectorSampleInMemory");
    if (m_chunks.isEmpty())
        return false;
    TrackChunk *chunk = m_chunks.last();
    // Under the lock no release pass can take the samples out of memory meanwhile.
    if (!chunk->isDataLoaded() || chunk->getNumberOfSamples() == 0)
        return false;
    const quint32 newest = chunk->getMaxSample();
    QList<quint32> numbers;
    QList<QList<double>> rows;
    // Marks the chunk as in use for the read; each return after this point must have lowered the
    // count again.
    chunk->increaseUsageCount();
    chunk->appendVectorRange(newest, newest, numbers, rows);
    chunk->decreaseUsageCount();
    if (rows.isEmpty())
        return false;
    *sampleNumber = numbers.last();
    *values = rows.last();
    return true;
}

double Track::transformScalarValue(quint32 sampleNumber, double value)
{
    Q_UNUSED(sampleNumber)
    const double ceiling = m_valueCeiling.load(std::memory_order_relaxed);
    // With a ceiling of 1000, 1200 becomes 1000 and 1000 stays. NaN compares false and passes
    // unchanged, as does any value under an infinite ceiling.
    if (value > ceiling) {
        qDebug() << " wrong counts value from target!";
        return ceiling;
    }
    return value;
}

bool Track::transformsScalarValues() const
{
    // An infinite ceiling means that transformScalarValue changes nothing. A class that overrides
    // that method must override this one too, as SquatJumpTrack does.
    return m_valueCeiling.load(std::memory_order_relaxed) < std::numeric_limits<double>::infinity();
}

// ---------------------------------------------------------------- chunk use

void Track::requestData(quint32 start, quint32 end)
{
    enterReaderHook(this);
    // Raises the usage count of the chunks it loads; they stay out of releaseIdleChunks' reach
    // until a releaseData over the same range lowers it again.
    ChunkListLocker locker(m_chunkListMutex, "requestData");
    if (!m_chunks.isEmpty())
        requestOrReleaseData(start, end, true);
}

void Track::releaseData(quint32 start, quint32 end)
{
    ChunkListLocker locker(m_chunkListMutex, "releaseData");
    if (!m_chunks.isEmpty())
        requestOrReleaseData(start, end, false);
}

void Track::requestOrReleaseData(quint32 startSample, quint32 endSample, bool request)
{
    ChunkListLocker locker(m_chunkListMutex, "requestOrReleaseData");
    int requested = 0;
    for (TrackChunk *chunk : qAsConst(m_chunks)) {
        const quint32 lowest = chunk->getMinSample();
        const quint32 highest = chunk->getMaxSample();
        // For start <= end this means end >= lowest and start <= highest. Samples 150 to 250
        // overlap chunks 100-199 and 200-299, but not 0-99, since both bounds lie above 99.
        const bool overlaps = (startSample >= lowest || endSample >= lowest)
            && (startSample <= highest || endSample <= highest);
        if (overlaps) {
            if (request) {
                // The fifth overlapping chunk ends the request; the four before it stay counted
                // and loaded.
                if (requested == kMaxRequestedChunks) {
                    qCCritical(lcChunk) << "Data request wanted to load too many track chunks at once.";
                    break;
                }
                // Counted before loading, so that the chunk is already in use once its samples are
                // in memory.
                chunk->increaseUsageCount();
                chunk->loadFromDisk();
                ++requested;
            } else {
                chunk->decreaseUsageCount();
            }
        }
        // Chunks come in ascending order, so none after the one reaching endSample is needed. For
        // 150 to 250 the loop ends at chunk 200-299.
        if (highest >= endSample)
            break;
    }
}

bool Track::saveAndReleaseAll()
{
    // Chunks are released whether or not saving worked; the result speaks for the saving alone.
    const bool saved = saveToDisk();
    releaseAll();
    return saved;
}

bool Track::saveInto(SaveBatch &batch)
{
    if (!idsAreSet("saveInto"))
        return false;
    ChunkListLocker locker(m_chunkListMutex, "saveInto");
    const bool chunksSaved = saveUnsavedChunks(&batch);
    // The track's own file joins the batch after its chunks, and also when one of them failed.
    return batch.add(*this) && chunksSaved;
}

void Track::setSaveBatch(SaveBatch *batch)
{
    ChunkListLocker locker(m_chunkListMutex, "setSaveBatch");
    // Only the pointer is kept and the batch is never deleted here. Saving and deleting chunks
    // commit it, the destructor included, so set it to null before the batch goes away.
    m_saveBatch = batch;
}

bool Track::commitSaveBatch(qint64 atLeastBytes)
{
    ChunkListLocker locker(m_chunkListMutex, "commitSaveBatch");
    // True also when there is nothing to do: no batch, or too little waiting. With a limit of 1000
    // bytes, 400 pending are left alone and 1000 are committed.
    return !m_saveBatch || m_saveBatch->pendingBytes() < atLeastBytes || m_saveBatch->commit();
}

void Track::releaseAll()
{
    ChunkListLocker locker(m_chunkListMutex, "releaseAll");
    if (!m_chunks.isEmpty())
        requestOrReleaseData(0, kAllSamples, false);
    // An empty write chunk that the chunk map does not list would be lost with the pointer below;
    // the retired list keeps it until deleteAllChunks.
    if (m_writeChunk && m_writeChunk->getNumberOfSamples() == 0
        && !isChunkKeyedAt(m_writeChunk->getMinSample(), m_writeChunk))
        m_retiredChunks.append(m_writeChunk);
    // Closed like any other: once let go of, readers may take its samples from its file.
    if (m_writeChunk)
        m_writeChunk->setOpenForWriting(false);
    m_writeChunk = nullptr;
}

void Track::releaseChunk(TrackChunk *chunk)
{
    ChunkListLocker locker(m_chunkListMutex, "releaseChunk");
    // The caller's pointer may be stale: use it only while the track lists it.
    if (!m_loadedChunks.values().contains(chunk))
        return;
    qDebug() << " Track release chunk";
    // The chunk may decline, and then it stays listed as loaded and remains the write chunk if it
    // was.
    if (chunk->releaseData()) {
        if (m_writeChunk == chunk)
            m_writeChunk = nullptr;
        unregisterLoadedChunk(chunk);
    }
}

int Track::releaseIdleChunks(qint64 idleLimitMs, int keep, const std::function<bool()> &allowed)
{
    ChunkListLocker locker(m_chunkListMutex, "releaseIdleChunks");
    // A copy, because releaseChunk removes entries from the map during the loop. It runs in order
    // of sample number, not of idle time.
    const QList<TrackChunk *> loaded = m_loadedChunks.values();
    int released = 0;
    for (TrackChunk *chunk : loaded) {
        if (chunk->getUsageCount() != 0)
            continue;
        const qint64 idle = chunk->msSinceLastRelease();
        const int loadedNow = m_loadedChunks.size();
        // With five chunks loaded and keep at 3, at most two go. Compared unsigned, a negative
        // idle time becomes huge and passes any limit from zero up. allowed() is asked last, just
        // before each release.
        if (loadedNow > keep && quint64(idle) >= quint64(idleLimitMs) && allowed()) {
            releaseChunk(chunk);
            // releaseChunk returns nothing, so a shrunken map is the sign that the chunk really
            // went.
            if (m_loadedChunks.size() < loadedNow)
                ++released;
        }
    }
    return released;
}

void Track::lockChunkListMutex(const char *operationName)
{
    m_chunkListMutex.lock(operationName);
}

void Track::unlockChunkListMutex()
{
    m_chunkListMutex.unlock();
}

ChunkListMutex *Track::getChunkListMutex()
{
    return &m_chunkListMutex;
}

void Track::lockChunkRelease()
{
    // A count rather than a flag, so that several holders can overlap; each needs its own
    // unlockChunkRelease.
    m_chunkReleaseLockCount.fetch_add(1);
}

void Track::unlockChunkRelease()
{
    int count = m_chunkReleaseLockCount.load();
    // Lowers the count but never below zero, so a surplus unlock does nothing. A failed exchange
    // reloads `count`, and the loop tests it afresh. A plain subtraction could reach -1, which the
    // getter would return as 4294967295.
    while (count > 0 && !m_chunkReleaseLockCount.compare_exchange_weak(count, count - 1)) {
    }
}

quint32 Track::getChunkReleaseLockCount()
{
    return quint32(m_chunkReleaseLockCount.load());
}

QList<TrackChunk *> Track::getTrackChunks()
{
    ChunkListLocker locker(m_chunkListMutex, "getTrackChunks");
    // The list is a copy but the chunks still belong to the track: hold the chunk-list lock while
    // using them, or another thread may delete them.
    return m_chunks.values();
}

QMap<quint32, TrackChunk *> Track::getLoadedTrackChunks()
{
    ChunkListLocker locker(m_chunkListMutex, "getLoadedTrackChunks");
    return m_loadedChunks;
}

bool Track::isChunkKeyedAt(quint32 key, const TrackChunk *chunk)
{
    ChunkListLocker locker(m_chunkListMutex);
    // Compares pointers without touching the chunk, so a stale pointer does no harm. An unused key
    // yields null and matches no real chunk.
    return m_chunks.value(key, nullptr) == chunk;
}

bool Track::isChunkLoadedAt(quint32 key, const TrackChunk *chunk)
{
    ChunkListLocker locker(m_chunkListMutex);
    return m_loadedChunks.value(key, nullptr) == chunk;
}

void Track::registerLoadedChunk(TrackChunk *chunk)
{
    {
        // The block gives up this method's hold on the lock before the registry is called; a hold
        // of the caller's, as in requestData, remains.
        ChunkListLocker locker(m_chunkListMutex, "registerLoadedChunk");
        m_loadedChunks.insert(chunk->getMinSample(), chunk);
    }
    TrackChunkRegistry::instance()->loadedChunkRegistered(this);
}

void Track::unregisterLoadedChunk(TrackChunk *chunk)
{
    ChunkListLocker locker(m_chunkListMutex, "unregisterLoadedChunk");
    // The entry is found by first sample, not by pointer, so that number must still be the one the
    // chunk was registered under.
    const quint32 key = chunk->getMinSample();
    qCDebug(lcChunk) << "chunk " << chunk << chunk->generateFileName() << " gets unloaded, min Sample: " << key;
    if (m_loadedChunks.remove(key) == 0) {
        if (m_chunks.contains(key))
            qCCritical(lcChunk) << " releasing already released chunk";
        else
            qCCritical(lcChunk) << " cannot find trackChunk to remove in map...";
    }
}

void Track::unregisterChunk(TrackChunk *chunk)
{
    ChunkListLocker locker(m_chunkListMutex, "unregisterChunk");
    // Takes the chunk off the main list only: it is not deleted, and an entry among the loaded
    // chunks stays.
    const quint32 key = chunk->getMinSample();
    qCDebug(lcChunk) << "chunk " << chunk << chunk->generateFileName() << " gets unloaded, min Sample: " << key;
    if (m_chunks.remove(key) == 0)
        qCCritical(lcChunk) << " cannot find trackChunk to remove in map...";
}

void Track::AddTrackChunk(TrackChunk *chunk)
{
    ChunkListLocker locker(m_chunkListMutex, "AddTrackChunk");
    chunk->setTrack(this);
    // Qt lets an object be moved only from the thread it lives in, hence the first test. Chunks
    // read by a loading thread thus end up in the track's thread.
    if (chunk->thread() == QThread::currentThread() && chunk->thread() != thread())
        chunk->moveToThread(thread());
    // Done before the duplicate check, so that the index of an ignored chunk file is not given out
    // again: after index 7 the next is at least 8.
    m_nextChunkIndex = qMax(m_nextChunkIndex, chunk->getChunkIndex() + 1);
    const quint32 key = chunk->getMinSample();
    TrackChunk *existing = m_chunks.value(key, nullptr);
    if (existing && existing != chunk) {
        // Two chunk files starting at one sample: keep the first, never let
        // one hide the other's key.
        qCCritical(lcChunk) << " two chunks of track " << label() << " start at sample " << key << ", keeping "
                            << existing->generateFileName() << " and ignoring " << chunk->generateFileName();
        // Still owned by the track, and deleted with the rest in deleteAllChunks.
        m_retiredChunks.append(chunk);
        return;
    }
    m_chunks.insert(key, chunk);
}

bool Track::saveUnsavedChunks(SaveBatch *batch)
{
    ChunkListLocker locker(m_chunkListMutex, "saveUnsavedChunks");
    // Without all three ids there is no path to write to; this counts as a failure even when
    // nothing is unsaved.
    if (!getDeviceSerial() || !getMeasurementId() || !getTrackId())
        return false;
    // Chunks still waiting in the set batch go first: after it they are either in place or
    // unsaved again and saved below.
    bool saved = commitSaveBatch();
    // A set, since the write chunk may be in the map as well and should be saved once.
    QSet<TrackChunk *> chunks(m_chunks.cbegin(), m_chunks.cend());
    if (m_writeChunk)
        chunks.insert(m_writeChunk);
    for (TrackChunk *chunk : qAsConst(chunks)) {
        // Empty chunks and those without changes are skipped. A failure is remembered but does not
        // stop the others from being saved.
        if (chunk->getNumberOfSamples() > 0 && chunk->hasUnsavedSamples() &&
            !(batch ? chunk->saveInto(*batch) : chunk->saveToDisk()))
            saved = false;
    }
    return saved;
}

void Track::deleteAllChunks()
{
    ChunkListLocker locker(m_chunkListMutex, "deleteAllChunks");
    // Nothing may wait in a batch for a chunk that is about to go.
    commitSaveBatch();
    // One chunk can be in several lists at once; the set makes sure it is deleted only once.
    QSet<TrackChunk *> chunks(m_chunks.cbegin(), m_chunks.cend());
    for (TrackChunk *chunk : qAsConst(m_loadedChunks))
        chunks.insert(chunk);
    for (TrackChunk *chunk : qAsConst(m_retiredChunks))
        chunks.insert(chunk);
    if (m_writeChunk)
        chunks.insert(m_writeChunk);
    // Emptied before the deletion, so that a lookup made while the chunks are destroyed finds none
    // of them. Samples still unsaved are lost here, which is why unloadData and the destructor
    // save first.
    m_chunks.clear();
    m_loadedChunks.clear();
    m_retiredChunks.clear();
    m_writeChunk = nullptr;
    qDeleteAll(chunks);
}

bool Track::unloadData()
{
    ChunkListLocker locker(m_chunkListMutex, "unloadData");
    // The chunks leave memory even when this fails, so the result must be looked at.
    const bool saved = saveUnsavedChunks();
    clearDataLoaded();
    deleteAllChunks();
    return saved;
}

void Track::clearSamples()
{
    ChunkListLocker locker(m_chunkListMutex, "clearSamples");
    // Nothing is saved beforehand, as the samples are meant to go, on disk and in memory.
    if (!m_chunks.isEmpty())
        requestOrReleaseData(0, kAllSamples, false);
    const QString path = chunkFolder();
    qCDebug(lcData) << "Track clear samples, about to delete: " << path;
    // Without its ids the track has no folder of its own to delete.
    if (getMeasurementId() && getDeviceSerial() && getTrackId()) {
        QDir folder(path);
        // A folder that cannot be removed is only logged; the chunks in memory are deleted all the
        // same.
        if (folder.exists() && !folder.removeRecursively())
            qCDebug(lcData) << " could not delete track chunk dir: " << path;
    }
    deleteAllChunks();
}
