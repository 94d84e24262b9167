/*
 * Keeps the numbered samples of one track in chunks that have a file each, and turns device bytes
 * into scaled values. New samples go into m_writeChunk, which startNewChunk closes, saves and
 * replaces once it is full. Reads find their chunks in m_chunks, sorted by first sample number,
 * while m_loadedChunks lists those in memory and use counts mark those being read. One re-entrant
 * lock guards these lists, and it is taken before the object lock. The ids must be set before
 * saving, since they form folder and file names; loading reads the header first and then scans the
 * chunk folder.
 */
#include "track.h"

#include "chunkwindowreader.h"

#include "edition.h"
#include "fieldreaders.h"
#include "korvanfactory.h"
#include "korvanhelper.h"
#include "logcategories.h"
#include "savebatch.h"
#include "squatjumptrack.h"
#include "storedplace.h"
#include "trackchunk.h"
#include "trackchunkregistry.h"
#include "utils.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QQuaternion>
#include <QSet>
#include <QThread>
#include <QVarLengthArray>

#include <cmath>
#include <iterator>
#include <limits>

namespace {

// Layout dates of the track file.
constexpr qint64 kWithoutColumns = 20160612;
// Column records newer than this carry a unit after the name; for older ones readRecord fills in
// "-".
constexpr qint64 kColumnWithoutUnit = 20161211;
// Files up to this date end without measurement id and device serial, so a track read from one
// keeps the ids it already had.
constexpr qint64 kWithoutIds = 20170409;
// readFromStream saves a track again right after reading it when its file is older than this,
// which brings the file to the current layout.
constexpr qint64 kRewrittenBefore = 20180531;

// Least bytes of a stored column record: version, width, signed, scale, name length.
constexpr qint64 kMinColumnBytes = 8 + 1 + 1 + 8 + 4;
constexpr qint64 kMaxColumns = 4096;
// The highest sample number there is: a range from 0 to this one overlaps each listed chunk, which
// is how releaseAll and the destructor reach them all.
constexpr quint32 kAllSamples = 0xFFFFFFFFu;
constexpr int kMaxRequestedChunks = 4;

void clearFlags(bool *exact, bool *near)
{
    if (exact)
        *exact = false;
    if (near)
        *near = false;
}

// NaN is unequal to everything, itself included, so callers have to test with std::isnan or use
// the found flag instead of comparing.
double notFound()
{
    return std::numeric_limits<double>::quiet_NaN();
}

} // namespace

Track::Track(QObject *parent) : Storable(parent)
{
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
        ChunkListLocker locker(m_chunkListMutex, "~Track");
        // Samples of a live stream not yet saved would be lost otherwise.
        saveUnsavedChunks();
        // Gives back one use of each listed chunk, after the save and before the chunks are
        // deleted.
        if (!m_chunks.isEmpty())
            requestOrReleaseData(0, kAllSamples, false);
        clearDataLoaded();
        deleteAllChunks();
    }
    qDebug() << "Track destructor done for track: " << m_longName;
    KorvanHelper::instance()->countTrackDestroyed();
}

// The caller owns the new track, which has no parent. The ids of the recording are still unset, so
// it cannot be saved until setMeasurementId and setDeviceSerial have been called.
Track *Track::instantiateTrack(quint16 trackId)
{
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

// Overwrites only what the catalogue describes. Down-sampling, track width and config index are
// left alone, and kind, scale and columns are replaced, so a caller that has its own values for
// these must set them afterwards, as readRecord does.
void Track::applyTrackTypeInfo(const TrackTypeInfo &info)
{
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
}

// ---------------------------------------------------------------- Storable

QString Track::label()
{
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

// Stores the root with a slash at its end, because chunkFolder appends the measurement id without
// a separator: "/data" becomes "/data/". An empty root stays empty, and dataRoot then falls back
// to the general data path.
void Track::setDataRoot(const QString &root)
{
    ChunkListLocker locker(m_chunkListMutex, "setDataRoot");
    m_dataRoot = root.isEmpty() || root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
}

QString Track::dataRoot() const
{
    ChunkListLocker locker(m_chunkListMutex);
    return m_dataRoot.isEmpty() ? KorvanHelper::instance()->getDataPath() : m_dataRoot;
}

// Unlike dataRoot this returns an empty string while no root was set, so a caller can tell a
// chosen root from the default one.
QString Track::explicitDataRoot() const
{
    ChunkListLocker locker(m_chunkListMutex);
    return m_dataRoot;
}

// The chunk files lie one level below the track file, in a folder named after the track id: root,
// measurement, serial, track. clearSamples deletes this folder with all it holds.
QString Track::chunkFolder() const
{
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

// The three ids make up the file name and the folders, and 0 stands for an id that was not set.
// Saving with one missing would put the track in a place shared by other tracks in the same state.
bool Track::idsAreSet(const char *operation)
{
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
    // The result is kept and not tested at once, so that the track file is written even when a
    // chunk could not be saved. The caller gets true only if both worked.
    const bool chunksSaved = saveUnsavedChunks();
    return Storable::saveToDisk() && chunksSaved;
}

// The order and the types of the fields are the file layout, and readRecord must read them back in
// the same order. A new field needs a new layout date there, so that older files can still be told
// apart.
void Track::writeToStream(QDataStream &stream)
{
    ChunkListLocker locker(m_chunkListMutex, "writeToStream");
    writeFormatVersion(stream);
    stream << qint8(getSampleKind()) << qint32(getTrackId()) << qint16(m_downSampling) << m_signed
           << qint8(m_trackWidth) << qint8(m_configIndex) << m_scale << m_unit << m_longName << m_shortName;
    stream << qint32(m_columns.size());
    for (const TrackColumnInfo &column : qAsConst(m_columns)) {
        // Each column record starts with a version of its own, by which readRecord decides whether
        // a unit follows.
        stream << qint64(dataStreamVersion()) << column.width << column.isSigned << column.scale << column.name
               << column.unit;
    }
    stream << qint64(getMeasurementId()) << qint64(getDeviceSerial());
    // readRecord stops before this list. A loaded track gets its chunks from scanChunkFolder, so
    // the names written here do not decide which chunks it has.
    QStringList chunkFiles;
    for (TrackChunk *chunk : qAsConst(m_chunks))
        chunkFiles << chunk->generateFileName() + QLatin1Char('.') + chunk->extension();
    stream << chunkFiles;
}

// Reads the header fields into this track and tells the caller the layout date through version,
// which is set only on success. The ids may be preset: one that is not zero must agree with the
// file, while zero takes over what the file says. Chunks are not touched here, as their folder is
// known only once the ids are.
bool Track::readRecord(QDataStream &stream, qint64 *version)
{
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
    // The id is narrowed to 16 bits below, so anything outside 0 to 0xFFFF would turn into another
    // track. Reading the kind as unsigned lets one upper bound cover both ends, since a stored -1
    // becomes 255.
    if (trackId < 0 || trackId > 0xFFFF || quint8(kind) > SampleVariantMap) {
        qCCritical(lcData) << " Track file with an impossible header refused";
        return fail(stream);
    }

    // The description comes from the catalogue; what the device set stays.
    applyTrackTypeInfo(TrackTypeInfo::forTrackId(trackId));
    ChunkListLocker locker(m_chunkListMutex, "readFromStream");
    m_downSampling = quint16(downSampling);
    m_trackWidth = quint8(trackWidth);
    m_configIndex = quint8(configIndex);

    // A file without column records keeps the columns that the catalogue gave the track just
    // above.
    if (stored > kWithoutColumns) {
        qint32 count = 0;
        if (!readCount(stream, count, kMinColumnBytes, kMaxColumns))
            return false;
        // The columns are gathered in a local list and handed over only when all were read, so a
        // file that breaks off halfway leaves the columns of the catalogue in place.
        QVector<TrackColumnInfo> columns;
        columns.reserve(count);
        for (qint32 i = 0; i < count; ++i) {
            qint64 columnVersion = 0;
            TrackColumnInfo column;
            if (!readFields(stream, columnVersion, column.width, column.isSigned, column.scale, column.name))
                return false;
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
        m_measurementId.store(quint64(measurementId));
        m_deviceSerial.store(quint64(deviceSerial));
    }
    // applyTrackTypeInfo has set the kind from the catalogue. The kind in the file wins, because
    // the samples already stored were written with it.
    m_kind.store(quint8(kind));
    *version = stored;
    return streamOk(stream);
}

// Uses a chunk on the stack as a reader for the whole folder: for each chunk it reports,
// AddTrackChunk puts that chunk into the map. The ids must be final before the call, since the
// probe is built from them.
void Track::scanChunkFolder()
{
    ChunkListLocker locker(m_chunkListMutex, "scanChunkFolder");
    TrackChunk probe(this, getMeasurementId(), getDeviceSerial(), getTrackId(), 0, 0, 0, true, false);
    probe.setLoadMode(HeaderOnly);
    // The connection must be direct. If this track lives in another thread, an automatic one would
    // queue the calls, and the chunk map would still be empty when scanFolder returns.
    connect(&probe, &TrackChunk::loadedTrackChunkFromDisk, this, &Track::AddTrackChunk, Qt::DirectConnection);
    probe.scanFolder();
}

// Fills either this track or a new one, then checks that the file lies where its ids say, and only
// then lists the chunks. When it returns false, out is unchanged and a new track has been deleted
// again; when it returns true for a new track, that track is handed over through out.
bool Track::readFromStream(QDataStream &stream, bool inPlace, Storable *&out)
{
    Track *target = this;
    if (!inPlace) {
        // The real track id is not known before the header is read, so the track starts with id 0
        // and readRecord gives it its description.
        target = KorvanFactory::createTrack(0);
        target->setLoadMode(loadMode());
        // The reader stands for the folder being read: the track takes its place.
        target->setMeasurementId(getMeasurementId());
        target->setDeviceSerial(getDeviceSerial());
        target->setDataRoot(m_dataRoot);
    }
    const char *operation = "readFromStream";
    qCDebug(lcLock) << "Lock chunkListMutex " << "\t " << operation << QThread::currentThread();
    // Locked by hand and not with a ChunkListLocker, because the mutex is a member of target: it
    // must be unlocked before target may be deleted below, while a locker would still refer to it
    // at the end of the function.
    target->m_chunkListMutex.lock(operation);
    qCDebug(lcLock) << "DidLock chunkListMutex" << "\t " << operation << QThread::currentThread();

    qint64 version = 0;
    bool ok = target->readRecord(stream, &version);
    const QString path = StoredPlace::sourcePath(stream);
    // The folders are given from the inside out: the file has to lie in a folder named after the
    // serial, and that one in a folder named after the measurement. Ids that were read from the
    // file are used, so a copy placed under another recording is refused.
    if (ok
        && !StoredPlace::matches(path, target->generateFileName() + QLatin1Char('.') + extension(),
                                 {idToHexString(target->getDeviceSerial()),
                                  idToHexString(target->getMeasurementId())})) {
        qCCritical(lcData) << " Track file does not belong where it was found, refused: " << path;
        ok = fail(stream);
    }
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
    // saveToDisk takes the chunk-list lock itself, and the version is known to be set here because
    // ok was true.
    if (version < kRewrittenBefore)
        target->saveToDisk();
    if (!inPlace)
        moveToHomeThread(target);
    out = target;
    return true;
}

// loaded must be a Track, as readFromStream delivers it. After a load in place the track and this
// object are the same, and the signal goes out once.
void Track::announceLoaded(Storable *loaded)
{
    auto *track = static_cast<Track *>(loaded);
    emit track->loadedMeta();
    emit track->loadedTrackFromDisk(track, false);
    // A folder reader also tells its own listeners about the track it read.
    if (track != this)
        emit loadedTrackFromDisk(track, false);
}

// A load in place changes this track, so the chunk-list lock is taken first and held throughout,
// which keeps the lock order. Otherwise the contents go into a new track, and this one needs no
// lock here.
bool Track::loadFromFile(const QString &path, bool inPlace)
{
    if (!inPlace)
        return Storable::loadFromFile(path, inPlace);
    ChunkListLocker locker(m_chunkListMutex, "loadFromFile");
    return Storable::loadFromFile(path, inPlace);
}

// Reads a track embedded in any stream, without the check of its place that readFromStream makes.
// The new track starts with ids of 0, so it accepts whatever ids the stream holds. The caller owns
// the result, which is null on failure; what the pointer referred to before is not deleted.
QDataStream &operator>>(QDataStream &stream, Track *&track)
{
    track = KorvanFactory::createTrack(0);
    track->lockChunkListMutex("operator>>");
    qint64 version = 0;
    const bool ok = track->readRecord(stream, &version);
    if (ok)
        track->scanChunkFolder();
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

// Some tracks change their scale with the device configuration. Where the catalogue knows a scale
// for this index, it replaces that of the track and of all its columns, since vector samples are
// decoded with the column scale; otherwise the scales stay as they are.
void Track::setConfigIndex(quint8 configIndex)
{
    ChunkListLocker locker(m_chunkListMutex, "setConfigIndex");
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

// For vector tracks the stored width does not count: the result is the sum of the column widths in
// bytes, so three columns of 2 bytes give 6.
quint8 Track::getTrackWidth() const
{
    ChunkListLocker locker(m_chunkListMutex);
    if (getSampleKind() != SampleVector)
        return m_trackWidth;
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

// Returns 0 for a track without chunks, which cannot be told from a first sample numbered 0. A
// write chunk that has no samples yet is not listed and does not count.
quint32 Track::getMinSampleNumber()
{
    ChunkListLocker locker(m_chunkListMutex, "getMinSampleNumber");
    return m_chunks.isEmpty() ? 0 : m_chunks.first()->getMinSample();
}

// The last chunk by key also holds the highest number, because numbers belonging to earlier chunks
// are sorted into those and not into the write chunk.
quint32 Track::getMaxSampleNumber()
{
    ChunkListLocker locker(m_chunkListMutex, "getMaxSampleNumber");
    return m_chunks.isEmpty() ? 0 : m_chunks.last()->getMaxSample();
}

// Reads the newest sample without ever loading a file. On false both outputs are left untouched:
// there is no chunk, its samples are not in memory, or it gave no row for the number.
bool Track::newestVectorSampleInMemory(quint32 *sampleNumber, QList<double> *values)
{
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
    // The use count brackets the read, so that the chunk counts as in use while its row is copied.
    chunk->increaseUsageCount();
    chunk->appendVectorRange(newest, newest, numbers, rows);
    chunk->decreaseUsageCount();
    if (rows.isEmpty())
        return false;
    *sampleNumber = numbers.last();
    *values = rows.last();
    return true;
}

// Limits the count tracks to 1000, so 1200 is stored as 1000 while 999 passes unchanged. The
// tracks listed here must match those in transformsScalarValues, because the batch decoder calls
// this only when that one says so.
double Track::transformScalarValue(quint32 sampleNumber, double value)
{
    Q_UNUSED(sampleNumber)
    switch (getTrackId()) {
    case DSP_VELOR_COUNTS_X_TARGET:
    case DSP_VELOR_COUNTS_Y_TARGET:
    case DSP_VELOR_COUNTS_Z_TARGET:
        if (value > 1000.0) {
            qDebug() << " wrong counts value from target!";
            return 1000.0;
        }
        return value;
    default:
        return value;
    }
}

namespace {

// Tracks whose device samples are quaternions in the device's order (scalar part last).
bool holdsDeviceQuaternions(int trackId)
{
    return trackId == Track::MPU9250_FUS_Q_DMP || trackId == Track::MPU9250_FUS_Q_FUS
        || trackId == Track::MPU9250_FUS_MAD || trackId == Track::MPU9250_FUS_MAH;
}

} // namespace

// Lets decodeBatchLocked ask once per batch instead of switching on the track id for each sample.
// A track added to transformScalarValue has to be added here too, or its batched samples would
// stay untransformed.
bool Track::transformsScalarValues() const
{
    switch (m_trackId.load(std::memory_order_relaxed)) {
    case DSP_VELOR_COUNTS_X_TARGET:
    case DSP_VELOR_COUNTS_Y_TARGET:
    case DSP_VELOR_COUNTS_Z_TARGET:
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- appending

template <typename AddFunction>
void Track::appendLocked(quint32 sampleNumber, AddFunction add)
{
    // The usual case first: the number continues the write chunk, which is
    // always the last chunk.
    TrackChunk *target = m_writeChunk;
    // Without a write chunk, with an empty one, or for a number below its first sample, the right
    // chunk has to be looked up. The result may be null when that chunk cannot be loaded, and the
    // sample is then dropped.
    if (!target || target->getNumberOfSamples() == 0 || sampleNumber < target->getMinSample()) {
        target = chunkForAppend(sampleNumber);
        if (!target)
            return;
    }
    const bool full = add(target);
    // An earlier chunk came back from chunkForAppend with one use taken, which is given back here.
    // The write chunk keeps its use for as long as it is the write chunk, and only it may lead to
    // a new chunk when full.
    if (target != m_writeChunk) {
        target->decreaseUsageCount();
        return;
    }
    // A chunk can be listed only once its first sample has fixed its key. The pointer comparison
    // in isChunkKeyedAt skips a resumed chunk that is already listed.
    if (target->getNumberOfSamples() == 1 && !isChunkKeyedAt(target->getMinSample(), target))
        registerWriteChunk(target);
    if (full)
        startNewChunk();
}

// Picks the chunk a number belongs to. The write chunk is returned as it is, any other chunk
// loaded and with one use taken that the caller must give back. With chunks keyed 0 and 1000 and a
// write chunk starting at 2000, number 2500 goes to the write chunk, and 1500 to the chunk at
// 1000.
TrackChunk *Track::chunkForAppend(quint32 sampleNumber)
{
    if (!m_writeChunk)
        startNewChunk();
    TrackChunk *write = m_writeChunk;
    // The write chunk is always the last chunk: it holds every number from its key on.
    if (write->getNumberOfSamples() > 0) {
        if (sampleNumber >= write->getMinSample())
            return write;
    } else if (m_chunks.isEmpty() || sampleNumber > m_chunks.last()->getMaxSample()) {
        return write;
    }
    // An earlier chunk holds this number: the sample goes there, so that chunk
    // keys stay unique and lookups find it.
    auto it = m_chunks.upperBound(sampleNumber);
    // upperBound gives the first chunk that starts after the number, so the one before it is the
    // holder. A number below all keys has nothing before it and goes to the first chunk.
    if (it != m_chunks.begin())
        --it;
    TrackChunk *holder = it.value();
    if (holder == write)
        return write;
    holder->increaseUsageCount();
    if (!holder->loadFromDisk()) {
        holder->decreaseUsageCount();
        qCCritical(lcChunk) << " failed to load chunk!" << holder->generateFileName() << " sample " << sampleNumber
                            << " dropped";
        return nullptr;
    }
    // A number that the full chunk already holds needs no further room, so only a new one leads to
    // a split.
    if (holder->isFull() && !holder->containsSample(sampleNumber))
        holder = splitChunk(holder, sampleNumber);
    return holder;
}

// Expects full to be loaded and to carry the use taken by the caller, and returns the half that is
// to take the number, again with exactly that one use. If the pivot is 10, number 25 goes to the
// upper half and the use moves there, while 10 or 5 stays in full.
TrackChunk *Track::splitChunk(TrackChunk *full, quint32 sampleNumber)
{
    // A full chunk that must take one more number hands its upper half to a new chunk.
    const quint32 pivot = full->splitPoint();
    TrackChunk *upper = createChunk(false);
    // The new chunk must get its samples before AddTrackChunk, which lists it under its lowest
    // sample number.
    full->moveSamplesAbove(pivot, upper);
    AddTrackChunk(upper);
    registerLoadedChunk(upper);
    full->saveToDisk();
    upper->saveToDisk();
    upper->decreaseUsageCount(); // stamps its release time
    if (sampleNumber > pivot) {
        full->decreaseUsageCount();
        upper->increaseUsageCount();
        return upper;
    }
    return full;
}

// With the counter at 3 and a file for index 3 on disk, this returns 4 and leaves the counter at
// 5. The counter only moves up, so an index is not handed out twice.
int Track::nextChunkIndex()
{
    ChunkListLocker locker(m_chunkListMutex, "nextChunkIndex");
    // Never take the file of a chunk that is on disk but not (or no longer) listed.
    const QString folder = chunkFolder();
    int index = m_nextChunkIndex;
    while (QFile::exists(folder + QLatin1Char('/')
                         + TrackChunk::fileNameFor(getMeasurementId(), getDeviceSerial(), getTrackId(), index)
                         + QStringLiteral(".kqtc")))
        ++index;
    m_nextChunkIndex = index + 1;
    return index;
}

TrackChunk *Track::createChunk(bool openForWriting)
{
    const int index = nextChunkIndex();
    // Created open for writing so that it counts as loaded (it has no file yet).
    auto *chunk = new TrackChunk(this, getMeasurementId(), getDeviceSerial(), getTrackId(), quint8(getSampleKind()),
                                 index, 0, false, true);
    if (!openForWriting)
        chunk->setOpenForWriting(false);
    // A QObject can be moved only by the thread it lives in, which is the current one right after
    // construction. Later another thread could no longer do it.
    if (chunk->thread() != thread())
        chunk->moveToThread(thread());
    return chunk;
}

void Track::registerWriteChunk(TrackChunk *chunk)
{
    qCDebug(lcChunk) << "First Write:  trackchunk " << chunk << ":" << chunk->generateFileName()
                     << " in track: " << this << " with minSample: " << chunk->getMinSample();
    AddTrackChunk(chunk);
    registerLoadedChunk(chunk);
}

// With a write chunk set, closes and saves it and then always opens a new one. Without one, as
// after loading or after releaseAll, it first tries to go on in the last listed chunk. In each
// case m_writeChunk is set afterwards and carries one use, which is given back when the chunk is
// closed.
void Track::startNewChunk()
{
    ChunkListLocker locker(m_chunkListMutex, "startNewChunk");
    if (m_writeChunk) {
        TrackChunk *closing = m_writeChunk;
        m_writeChunk = nullptr;
        // Only a full chunk may lose its samples from memory, and only if this was switched on. A
        // chunk closed early stays loaded.
        const bool release = closing->isFull() && m_releaseFullChunksOnceSaved.load();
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
        // The use held for writing has to go before releaseChunk is tried further down, as a chunk
        // still in use does not let go of its samples.
        closing->decreaseUsageCount();
        closing->setOpenForWriting(false);
        // An empty chunk that was never listed is in neither map. The retired list is then the
        // only thing that still knows it, and deleteAllChunks frees it from there.
        if (closing->getNumberOfSamples() == 0 && !isChunkKeyedAt(closing->getMinSample(), closing))
            m_retiredChunks.append(closing);
        else if (saved && release)
            releaseChunk(closing); // refused while somebody reads it; the registry tries later
    } else if (!m_chunks.isEmpty()) {
        // Continue in the last chunk while it has room.
        TrackChunk *last = m_chunks.last();
        if (!last->isFull()) {
            // This use is kept while the chunk serves as write chunk. If loading fails it is given
            // back, and control falls through to a new chunk, so the new samples are not lost.
            last->increaseUsageCount();
            if (last->loadFromDisk()) {
                last->setOpenForWriting(true);
                m_writeChunk = last;
                return;
            }
            last->decreaseUsageCount();
            qCCritical(lcChunk) << " failed to load chunk!" << last->generateFileName() << " starting a new one";
        }
    }
    // The new chunk stays out of m_chunks until appendLocked has put a first sample into it. Until
    // then only m_writeChunk refers to it.
    TrackChunk *chunk = createChunk(true);
    chunk->increaseUsageCount();
    m_writeChunk = chunk;
}

void Track::addScalarSample(quint32 sample, double value)
{
    ChunkListLocker locker(m_chunkListMutex, "addScalarSample");
    // The track's chunks share its lock, which is held here.
    appendLocked(sample, [sample, value](TrackChunk *chunk) { return chunk->addScalarSampleLocked(sample, value); });
}

void Track::addScalarSamples(const quint32 *samples, const double *values, int count)
{
    ChunkListLocker locker(m_chunkListMutex, "addScalarSamples");
    if (getSampleKind() == SampleScalar) {
        // Runs that continue the write chunk go in bulk; anything else sample by sample.
        appendDecodedLocked(samples, values, 1, count);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const quint32 sample = samples[i];
        const double value = values[i];
        appendLocked(sample,
                     [sample, value](TrackChunk *chunk) { return chunk->addScalarSampleLocked(sample, value); });
    }
}

void Track::addVectorSample(quint32 sample, const QList<double> &values)
{
    ChunkListLocker locker(m_chunkListMutex, "addVectorSample");
    appendLocked(sample, [sample, &values](TrackChunk *chunk) { return chunk->addVectorSample(sample, values); });
}

// The values lie row by row, one row of columns values per sample number. Tracks that hold vectors
// go through the bulk path; for the others a list is built per sample and handed to the chunk.
void Track::addVectorSamples(const quint32 *samples, const double *values, int columns, int count)
{
    if (count <= 0 || columns <= 0)
        return;
    ChunkListLocker locker(m_chunkListMutex, "addVectorSamples");
    if (getSampleKind() == SampleVector) {
        appendDecodedLocked(samples, values, columns, count);
        return;
    }
    QList<double> sample;
    sample.reserve(columns);
    for (int i = 0; i < count; ++i) {
        sample.clear();
        // Value c of sample i is at i * columns + c: with 3 columns, column 1 of sample 2 is at
        // index 7. The product is computed as qsizetype, so that a large batch does not overflow
        // an int.
        for (int c = 0; c < columns; ++c)
            sample.append(values[qsizetype(i) * columns + c]);
        const quint32 number = samples[i];
        appendLocked(number, [number, &sample](TrackChunk *chunk) { return chunk->addVectorSample(number, sample); });
    }
}

void Track::AddVariantMapSample(quint32 sampleNumber, QVariantMap value)
{
    ChunkListLocker locker(m_chunkListMutex, "AddVariantMapSample");
    appendLocked(sampleNumber,
                 [sampleNumber, &value](TrackChunk *chunk) { return chunk->addVariantMapSample(sampleNumber, value); });
}

// Changes one column of a sample and keeps the others if exactly this sample is found, otherwise
// fills them with zeros. Setting column 1 to 9 turns {5, 6, 7} into {5, 9, 7}, and gives {0, 9, 0}
// for a new sample with three columns.
void Track::setVectorSampleColumn(quint32 sample, quint8 column, double value)
{
    ChunkListLocker locker(m_chunkListMutex, "setVectorSampleColumn");
    if (!m_writeChunk)
        startNewChunk();
    QList<double> values;
    if (m_writeChunk->getNumberOfSamples() > 0) {
        // Remembered before the lookup, so that the release below is made exactly when the request
        // was.
        const bool hasChunks = !m_chunks.isEmpty();
        if (hasChunks)
            requestOrReleaseData(sample, sample, true);
        bool exact = false;
        bool near = false;
        // A distance of 0 asks for this very number, and anything not flagged exact is thrown
        // away, so the values of a neighbouring sample never end up in this one.
        values = getVectorSample(sample, &exact, &near, 0, QList<double>());
        if (!exact)
            values.clear();
        if (hasChunks)
            requestOrReleaseData(sample, sample, false);
    }
    // A column beyond the known ones widens the row: column 4 on a track with 3 columns gives 5
    // values.
    const int columns = qMax(int(m_columns.size()), int(column) + 1);
    while (values.size() < columns)
        values.append(0.0);
    values[column] = value;
    appendLocked(sample, [sample, &values](TrackChunk *chunk) { return chunk->addVectorSample(sample, values); });
}

void Track::parseAndStoreSample(quint32 sampleCounter, QByteArray data, quint64 &offset)
{
    ChunkListLocker locker(m_chunkListMutex, "parseAndStoreSample");
    parseSampleLocked(sampleCounter, data, offset);
}

// Decodes many samples from one block of bytes and appends them in the order given. offsets[i] is
// where the bytes of sample number i begin. Tracks the batch decoder cannot take fall back to
// parseSampleLocked, which gives the same kind of result one sample at a time.
void Track::storeSamples(const QByteArray &data, int width, const quint32 *sampleNumbers, const int *offsets,
                         int count)
{
    Q_UNUSED(width) // the track decodes with its own width and columns
    if (count <= 0)
        return;
    ChunkListLocker locker(m_chunkListMutex, "storeSamples");
    const qsizetype needed = batchSampleBytesLocked();
    if (needed <= 0) {
        // Widths or tracks the batch decoder does not take: sample by sample.
        for (int i = 0; i < count; ++i) {
            quint64 offset = quint64(offsets[i]);
            parseSampleLocked(sampleNumbers[i], data, offset);
        }
        return;
    }
    // Samples whose bytes do not all lie in data are skipped, as readScaledValue refuses them.
    int kept = 0;
    while (kept < count && offsets[kept] >= 0 && offsets[kept] + needed <= data.size())
        ++kept;
    // The arrays are copied only if some sample does not fit; normally the caller's own arrays are
    // used. With 100 bytes of data and 12 per sample, offset 88 still fits and 89 is left out.
    if (kept < count) {
        m_runNumbers.assign(sampleNumbers, sampleNumbers + kept);
        m_runOffsets.assign(offsets, offsets + kept);
        for (int i = kept; i < count; ++i) {
            if (offsets[i] >= 0 && offsets[i] + needed <= data.size()) {
                m_runNumbers.push_back(sampleNumbers[i]);
                m_runOffsets.push_back(offsets[i]);
            }
        }
        // From here on both pointers lead into members of the track, which must not be resized
        // until appendDecodedLocked has returned.
        sampleNumbers = m_runNumbers.data();
        offsets = m_runOffsets.data();
        count = int(m_runNumbers.size());
        if (count == 0)
            return;
    }
    const int columns = decodeBatchLocked(data, sampleNumbers, offsets, count);
    appendDecodedLocked(sampleNumbers, m_runValues.data(), columns, count);
}

// Gives the bytes one sample takes in a batch, or 0 when it has to be decoded singly. Column
// widths of 2, 2 and 4 give 8; one unreadable width makes the whole track unfit, and so does a
// vector track without columns.
qsizetype Track::batchSampleBytesLocked() const
{
    switch (getSampleKind()) {
    case SampleScalar:
        return isReadableWidth(m_trackWidth) ? qsizetype(m_trackWidth) : 0;
    case SampleVector: {
        if (holdsDeviceQuaternions(getTrackId()))
            return 0; // reordered and normalised one by one
        qsizetype sum = 0;
        for (const TrackColumnInfo &column : qAsConst(m_columns)) {
            if (!isReadableWidth(quint8(column.width)))
                return 0;
            sum += quint8(column.width);
        }
        return sum;
    }
    default:
        return 0;
    }
}

// Fills m_runValues and returns the number of values per sample. There is no check of the bounds
// here: the caller must have made sure that each offset plus the sample size lies within data.
int Track::decodeBatchLocked(const QByteArray &data, const quint32 *numbers, const int *offsets, int count)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    if (getSampleKind() == SampleScalar) {
        m_runValues.resize(size_t(count));
        readScaledColumn(m_trackWidth, m_signed, m_scale, bytes, offsets, count, 0, m_runValues.data(), 1);
        if (transformsScalarValues()) {
            for (int i = 0; i < count; ++i)
                m_runValues[size_t(i)] = transformScalarValue(numbers[i], m_runValues[size_t(i)]);
        }
        return 1;
    }
    const int columns = int(m_columns.size());
    m_runValues.resize(size_t(count) * size_t(columns));
    // The start of the current column within a sample, in bytes. For widths 2, 2 and 4 it takes
    // the values 0, 2 and 4.
    int at = 0;
    for (int c = 0; c < columns; ++c) {
        const TrackColumnInfo &column = m_columns.at(c);
        // Decodes one column for all samples at once. Starting at c and stepping by the number of
        // columns puts the values in rows, as appendDecodedLocked expects them.
        readScaledColumn(quint8(column.width), column.isSigned, column.scale, bytes, offsets, count, at,
                         m_runValues.data() + c, columns);
        at += quint8(column.width);
    }
    return columns;
}

// Cuts the samples into runs that can be copied into the write chunk in one go, and sends the rest
// through appendLocked. With room for 10 more and 50 rising numbers, 10 go in bulk and fill the
// chunk, the next one opens and lists the new chunk, and the other 39 follow in bulk.
void Track::appendDecodedLocked(const quint32 *numbers, const double *values, int columns, int count)
{
    const bool scalar = getSampleKind() == SampleScalar;
    int i = 0;
    while (i < count) {
        // Read again on each pass, because both startNewChunk and appendLocked may have changed
        // the write chunk.
        TrackChunk *write = m_writeChunk;
        const quint32 held = write ? write->getNumberOfSamples() : 0;
        const quint32 capacity = write ? write->getMaxSamplesPerChunk() : 0;
        // An empty chunk is left to appendLocked, since that is where a chunk gets listed with its
        // first sample. A number not above the highest one held may belong to an earlier place and
        // also has to go there.
        if (held > 0 && held < capacity && numbers[i] > write->getMaxSample()) {
            // A run that continues the write chunk: one bulk append.
            const int limit = i + int(qMin<quint32>(capacity - held, quint32(count - i)));
            // A run has to rise strictly: an equal or smaller number ends it and is looked at
            // afresh in the next pass. The limit keeps the run within the free room of the chunk.
            int end = i + 1;
            while (end < limit && numbers[end] > numbers[end - 1])
                ++end;
            const double *run = values + qsizetype(i) * columns;
            const bool full = scalar ? write->appendScalarRunLocked(numbers + i, run, quint32(end - i))
                                     : write->appendVectorRunLocked(numbers + i, run, quint32(columns),
                                                                    quint32(end - i));
            i = end;
            if (full)
                startNewChunk();
            continue;
        }
        const quint32 number = numbers[i];
        const double *sample = values + qsizetype(i) * columns;
        if (scalar) {
            const double value = *sample;
            appendLocked(number, [number, value](TrackChunk *chunk) { return chunk->addScalarSampleLocked(number, value); });
        } else {
            const quint32 width = quint32(columns);
            appendLocked(number, [number, sample, width](TrackChunk *chunk) {
                return chunk->addVectorSample(number, sample, width);
            });
        }
        ++i;
    }
}

// Decodes one sample at offset and stores it. A sample whose bytes cannot be read is dropped
// without storing anything.
void Track::parseSampleLocked(quint32 sampleCounter, const QByteArray &data, quint64 &offset)
{
    switch (getSampleKind()) {
    case SampleScalar: {
        bool ok = false;
        double value = readScaledValue(m_trackWidth, m_signed, m_scale, data, offset, &ok);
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
    // Starts false so that a track without columns stores nothing: the loop then does not run, and
    // the check after it returns.
    bool ok = false;
    for (const TrackColumnInfo &column : qAsConst(m_columns)) {
        values.append(readScaledValue(quint8(column.width), column.isSigned, column.scale, data, offset, &ok));
        // The values read so far are dropped with the sample, so a chunk never gets a row with
        // columns missing.
        if (!ok) {
            qDebug() << "Tried to parse vector after end of stream.";
            return;
        }
    }
    if (!ok)
        return;
    if (values.size() >= 4 && holdsDeviceQuaternions(getTrackId())) {
        // The device sends the scalar part last and the axes reversed.
        QQuaternion quaternion{static_cast<float>(values[3]), static_cast<float>(values[2]), static_cast<float>(values[1]),
                               static_cast<float>(values[0])};
        quaternion.normalize();
        // The row now starts with the scalar part, followed by x and the negated y and z. Device
        // values {0, 0.6, 0, 0.8} become scalar 0.8 and y 0.6, and are stored as {0.8, 0, -0.6,
        // 0}, up to the rounding of float.
        values[0] = double(quaternion.scalar());
        values[1] = double(quaternion.x());
        values[2] = double(-quaternion.y());
        values[3] = double(-quaternion.z());
    }
    const quint32 count = quint32(values.size());
    const double *data_ = values.constData();
    appendLocked(sampleCounter, [sampleCounter, data_, count](TrackChunk *chunk) {
        return chunk->addVectorSample(sampleCounter, data_, count);
    });
}

// ---------------------------------------------------------------- chunk use

void Track::requestData(quint32 start, quint32 end)
{
    // Uses are counted per chunk, so each request should be followed by a releaseData with the
    // same range; until then the chunks it reached stay in use.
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

// Goes through the chunks in rising order and takes or gives back one use of each that overlaps
// the range. A request also loads them, but stops with a log entry after kMaxRequestedChunks, so
// that one wide range cannot pull a whole recording into memory.
void Track::requestOrReleaseData(quint32 startSample, quint32 endSample, bool request)
{
    ChunkListLocker locker(m_chunkListMutex, "requestOrReleaseData");
    int requested = 0;
    for (TrackChunk *chunk : qAsConst(m_chunks)) {
        const quint32 lowest = chunk->getMinSample();
        const quint32 highest = chunk->getMaxSample();
        // True when at least one end of the range is at or above the chunk's lowest number and at
        // least one is at or below its highest. For a chunk from 100 to 199, the range 150 to 300
        // overlaps, while 200 to 300 and 0 to 50 do not.
        const bool overlaps = (startSample >= lowest || endSample >= lowest)
            && (startSample <= highest || endSample <= highest);
        if (overlaps) {
            if (request) {
                if (requested == kMaxRequestedChunks) {
                    qCCritical(lcChunk) << "Data request wanted to load too many track chunks at once.";
                    break;
                }
                chunk->increaseUsageCount();
                chunk->loadFromDisk();
                ++requested;
            } else {
                chunk->decreaseUsageCount();
            }
        }
        // The chunks are sorted, so once one reaches the end of the range the later ones lie
        // beyond it.
        if (highest >= endSample)
            break;
    }
}

// The release is done even if saving failed; the result speaks of the saving alone.
bool Track::saveAndReleaseAll()
{
    const bool saved = saveToDisk();
    releaseAll();
    return saved;
}

// Chunks enter the batch before the track file that names them. The track itself is added even if
// a chunk failed, and the result is true only if all went in.
bool Track::saveInto(SaveBatch &batch)
{
    if (!idsAreSet("saveInto"))
        return false;
    ChunkListLocker locker(m_chunkListMutex, "saveInto");
    const bool chunksSaved = saveUnsavedChunks(&batch);
    return batch.add(*this) && chunksSaved;
}

// The track keeps the bare pointer and uses it whenever a chunk is closed or saved, so the batch
// must stay alive until another one or null has been set. Null goes back to saving each chunk
// directly.
void Track::setSaveBatch(SaveBatch *batch)
{
    ChunkListLocker locker(m_chunkListMutex, "setSaveBatch");
    m_saveBatch = batch;
}

// Having nothing to do counts as success: without a batch, or with fewer bytes waiting than asked
// for, the result is true. With 1000 bytes pending and a limit of 4096 nothing is written yet.
bool Track::commitSaveBatch(qint64 atLeastBytes)
{
    ChunkListLocker locker(m_chunkListMutex, "commitSaveBatch");
    return !m_saveBatch || m_saveBatch->pendingBytes() < atLeastBytes || m_saveBatch->commit();
}

void Track::releaseAll()
{
    ChunkListLocker locker(m_chunkListMutex, "releaseAll");
    if (!m_chunks.isEmpty())
        requestOrReleaseData(0, kAllSamples, false);
    // An empty, unlisted write chunk would be forgotten when the pointer is cleared below, so the
    // retired list takes it over until deleteAllChunks.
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
    // The chunk may refuse, and then everything stays as it was. Otherwise it leaves only the list
    // of loaded chunks: it remains in m_chunks and can be loaded from its file again. If it was
    // the write chunk, the next append finds a new one through startNewChunk.
    if (chunk->releaseData()) {
        if (m_writeChunk == chunk)
            m_writeChunk = nullptr;
        unregisterLoadedChunk(chunk);
    }
}

// Lets go of unused chunks that have been idle long enough, as long as more than keep are loaded
// in this track. allowed is asked last and only for a chunk that meets the other conditions, so it
// can end the pass or apply a limit of its own.
int Track::releaseIdleChunks(qint64 idleLimitMs, int keep, const std::function<bool()> &allowed)
{
    ChunkListLocker locker(m_chunkListMutex, "releaseIdleChunks");
    // A copy, because releaseChunk removes entries from the map while the loop runs.
    const QList<TrackChunk *> loaded = m_loadedChunks.values();
    int released = 0;
    for (TrackChunk *chunk : loaded) {
        if (chunk->getUsageCount() != 0)
            continue;
        const qint64 idle = chunk->msSinceLastRelease();
        const int loadedNow = m_loadedChunks.size();
        // Compared as unsigned numbers, so a negative idle time turns into a very large one and
        // counts as past the limit.
        if (loadedNow > keep && quint64(idle) >= quint64(idleLimitMs) && allowed()) {
            releaseChunk(chunk);
            // releaseChunk reports nothing, so the shrinking of the map shows whether the chunk
            // really went.
            if (m_loadedChunks.size() < loadedNow)
                ++released;
        }
    }
    return released;
}

// For callers that need several calls on the track to count as one step. Each call needs its
// unlockChunkListMutex on the same thread.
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

// A counter and not a mutex: it never blocks, can be raised several times, and needs as many calls
// of unlockChunkRelease to get back to 0.
void Track::lockChunkRelease()
{
    m_chunkReleaseLockCount.fetch_add(1);
}

void Track::unlockChunkRelease()
{
    int count = m_chunkReleaseLockCount.load();
    // A failed exchange loads the current value into count, so the loop tries again with it. At 0
    // it ends without a change, which keeps one unlock too many from making the counter negative.
    while (count > 0 && !m_chunkReleaseLockCount.compare_exchange_weak(count, count - 1)) {
    }
}

quint32 Track::getChunkReleaseLockCount()
{
    return quint32(m_chunkReleaseLockCount.load());
}

// The list is a copy, but the chunks still belong to the track and are gone after deleteAllChunks.
// Callers that use them longer need to hold the chunk-list lock.
QList<TrackChunk *> Track::getTrackChunks()
{
    ChunkListLocker locker(m_chunkListMutex, "getTrackChunks");
    return m_chunks.values();
}

QMap<quint32, TrackChunk *> Track::getLoadedTrackChunks()
{
    ChunkListLocker locker(m_chunkListMutex, "getLoadedTrackChunks");
    return m_loadedChunks;
}

// Compares the pointer and not just the key, because the lowest number of an empty chunk may be
// the key of quite another chunk.
bool Track::isChunkKeyedAt(quint32 key, const TrackChunk *chunk)
{
    ChunkListLocker locker(m_chunkListMutex);
    return m_chunks.value(key, nullptr) == chunk;
}

bool Track::isChunkLoadedAt(quint32 key, const TrackChunk *chunk)
{
    ChunkListLocker locker(m_chunkListMutex);
    return m_loadedChunks.value(key, nullptr) == chunk;
}

// The inner block ends the lock taken here before the registry is told. A caller that already
// holds the lock still holds it during that call.
void Track::registerLoadedChunk(TrackChunk *chunk)
{
    {
        ChunkListLocker locker(m_chunkListMutex, "registerLoadedChunk");
        m_loadedChunks.insert(chunk->getMinSample(), chunk);
    }
    TrackChunkRegistry::instance()->loadedChunkRegistered(this, chunk);
}

// Finds the entry by the chunk's lowest number, so that must still be the one it was registered
// under. The two log messages tell a chunk that was already released from one the track does not
// list at all.
void Track::unregisterLoadedChunk(TrackChunk *chunk)
{
    ChunkListLocker locker(m_chunkListMutex, "unregisterLoadedChunk");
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
    const quint32 key = chunk->getMinSample();
    qCDebug(lcChunk) << "chunk " << chunk << chunk->generateFileName() << " gets unloaded, min Sample: " << key;
    if (m_chunks.remove(key) == 0)
        qCCritical(lcChunk) << " cannot find trackChunk to remove in map...";
}

// Lists a chunk under its lowest sample number, whether it comes from the folder scan or was
// filled by an append. The chunk belongs to the track from here on, even if it is turned away as a
// duplicate.
void Track::AddTrackChunk(TrackChunk *chunk)
{
    ChunkListLocker locker(m_chunkListMutex, "AddTrackChunk");
    chunk->setTrack(this);
    // Only the thread a chunk lives in may move it, so a chunk of some third thread is left where
    // it is.
    if (chunk->thread() == QThread::currentThread() && chunk->thread() != thread())
        chunk->moveToThread(thread());
    // Keeps the counter above each index seen: after a chunk with index 7 the next new one gets at
    // least 8.
    m_nextChunkIndex = qMax(m_nextChunkIndex, chunk->getChunkIndex() + 1);
    const quint32 key = chunk->getMinSample();
    TrackChunk *existing = m_chunks.value(key, nullptr);
    if (existing && existing != chunk) {
        // Two chunk files starting at one sample: keep the first, never let
        // one hide the other's key.
        qCCritical(lcChunk) << " two chunks of track " << label() << " start at sample " << key << ", keeping "
                            << existing->generateFileName() << " and ignoring " << chunk->generateFileName();
        m_retiredChunks.append(chunk);
        return;
    }
    m_chunks.insert(key, chunk);
}

// Saves each chunk that has samples not yet on disk, into the given batch or directly. It goes on
// after a failure, so one bad chunk does not keep the others from being saved, and returns false
// if any of them failed.
bool Track::saveUnsavedChunks(SaveBatch *batch)
{
    ChunkListLocker locker(m_chunkListMutex, "saveUnsavedChunks");
    if (!getDeviceSerial() || !getMeasurementId() || !getTrackId())
        return false;
    // Chunks still waiting in the set batch go first: after it they are either in place or
    // unsaved again and saved below.
    bool saved = commitSaveBatch();
    // The write chunk may be listed already or still be unlisted. Collecting the chunks in a set
    // makes sure that it is included and saved only once.
    QSet<TrackChunk *> chunks(m_chunks.cbegin(), m_chunks.cend());
    if (m_writeChunk)
        chunks.insert(m_writeChunk);
    for (TrackChunk *chunk : qAsConst(chunks)) {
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
    // One chunk may be in both maps and be the write chunk as well, so the set keeps it from being
    // deleted twice.
    QSet<TrackChunk *> chunks(m_chunks.cbegin(), m_chunks.cend());
    for (TrackChunk *chunk : qAsConst(m_loadedChunks))
        chunks.insert(chunk);
    for (TrackChunk *chunk : qAsConst(m_retiredChunks))
        chunks.insert(chunk);
    if (m_writeChunk)
        chunks.insert(m_writeChunk);
    // The lists are emptied before the chunks are destroyed, so that nothing called meanwhile
    // finds a pointer to a deleted chunk. Pointers handed out earlier are invalid afterwards.
    m_chunks.clear();
    m_loadedChunks.clear();
    m_retiredChunks.clear();
    m_writeChunk = nullptr;
    qDeleteAll(chunks);
}

// The chunks are deleted whether or not saving worked; false tells the caller that some samples
// did not reach the disk.
bool Track::unloadData()
{
    ChunkListLocker locker(m_chunkListMutex, "unloadData");
    const bool saved = saveUnsavedChunks();
    clearDataLoaded();
    deleteAllChunks();
    return saved;
}

// Removes the samples from disk and memory but keeps the track and its description. The chunk
// counter is not set back, so later chunks go on with higher numbers.
void Track::clearSamples()
{
    ChunkListLocker locker(m_chunkListMutex, "clearSamples");
    if (!m_chunks.isEmpty())
        requestOrReleaseData(0, kAllSamples, false);
    const QString path = chunkFolder();
    qCDebug(lcData) << "Track clear samples, about to delete: " << path;
    // Without its ids the track has no folder of its own to delete.
    if (getMeasurementId() && getDeviceSerial() && getTrackId()) {
        QDir folder(path);
        if (folder.exists() && !folder.removeRecursively())
            qCDebug(lcData) << " could not delete track chunk dir: " << path;
    }
    deleteAllChunks();
}

// ---------------------------------------------------------------- sample access

TrackChunk *Track::chunkForLookup(quint32 sampleNumber, bool withinLastChunk)
{
    // The caller must hold the chunk-list lock. Null means that no chunk can serve the number; a
    // chunk in return does not prove that it holds the number, as there may be gaps between
    // samples and between chunks.
    if (m_chunks.isEmpty())
        return nullptr;
    // With keys 0, 100 and 200, number 150 finds 200 first and steps back to 100, while 100 is
    // found directly. Number 250 finds nothing and gets the last chunk, unless withinLastChunk is
    // set and that chunk ends before 250.
    auto it = m_chunks.lowerBound(sampleNumber);
    if (it == m_chunks.end()) {
        --it;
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

// Returns the chunks that may hold numbers from min to max, in rising order. With keys 0, 100 and
// 200, the range 150 to 250 gives the chunks at 100 and 200. The first one may hold nothing in the
// range, so callers pass the limits on to each chunk. A reversed range gives an empty list.
QList<TrackChunk *> Track::chunksForRange(quint32 min, quint32 max)
{
    QList<TrackChunk *> chunks;
    if (max < min || m_chunks.isEmpty())
        return chunks;
    auto first = m_chunks.lowerBound(min);
    if (first == m_chunks.end()) {
        auto last = std::prev(m_chunks.end());
        if (last.value()->getMaxSample() < min)
            return chunks;
        first = last;
    } else if (first.key() > min && first != m_chunks.begin()) {
        --first; // the chunk before may hold numbers from min on
    }
    const auto end = m_chunks.upperBound(max);
    for (auto it = first; it != end; ++it)
        chunks.append(it.value());
    return chunks;
}

double Track::getScalarSample(quint32 sampleNumber, bool *exactSampleFound, bool *inexactSampleFound,
                              quint32 maxSampleDistance, SearchDirection direction, quint32 *foundSample)
{
    ChunkListLocker locker(m_chunkListMutex, "getScalarSample");
    // Cleared before the lookup, since the early return below leaves them as they are. The flags
    // are what tells a missing sample from a real 0.0.
    clearFlags(exactSampleFound, inexactSampleFound);
    // false lets a number past the end still reach the last chunk, which can then look for the
    // nearest sample within the distance allowed.
    TrackChunk *chunk = chunkForLookup(sampleNumber, false);
    if (!chunk)
        return 0.0;
    chunk->increaseUsageCount();
    const double value = chunk->getScalarSample(sampleNumber, exactSampleFound, inexactSampleFound,
                                                maxSampleDistance, direction, foundSample);
    chunk->decreaseUsageCount();
    return value;
}

// Without a fitting chunk the default value comes back and the flags are not touched, unlike in
// getScalarSample, so callers have to set them to false first. A number beyond the last sample
// counts as having no chunk.
QList<double> Track::getVectorSample(quint32 sampleNumber, bool *exactSampleFound, bool *inexactSampleFound,
                                     quint32 maxSampleDistance, QList<double> defaultValue)
{
    ChunkListLocker locker(m_chunkListMutex, "getVectorSample");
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

// The two lists run in parallel: entry i of the second is the value of sample number i of the
// first.
QPair<QList<quint32>, QList<double>> Track::getScalarSamplePairs(quint32 min, quint32 max)
{
    ChunkListLocker locker(m_chunkListMutex, "getScalarSamplePairs");
    QPair<QList<quint32>, QList<double>> pairs;
    const QList<TrackChunk *> chunks = chunksForRange(min, max);
    for (TrackChunk *chunk : chunks) {
        chunk->increaseUsageCount();
        chunk->appendScalarRange(min, max, pairs.first, pairs.second);
        chunk->decreaseUsageCount();
    }
    return pairs;
}

// Appends to the vectors and does not clear them, so a caller can gather several ranges or reuse
// the memory.
void Track::readScalarRange(quint32 min, quint32 max, std::vector<quint32> &numbers, std::vector<double> &values)
{
    ChunkListLocker locker(m_chunkListMutex, "readScalarRange");
    const QList<TrackChunk *> chunks = chunksForRange(min, max);
    for (TrackChunk *chunk : chunks) {
        chunk->increaseUsageCount();
        chunk->appendScalarRange(min, max, numbers, values);
        chunk->decreaseUsageCount();
    }
}

// These are defined here because ChunkWindowReader is a complete type in this place, which the
// owning pointer to it needs for destruction. None of them releases a held chunk; that takes
// endWalk.
Track::ChunkWalk::ChunkWalk() = default;
Track::ChunkWalk::~ChunkWalk() = default;
Track::ChunkWalk::ChunkWalk(ChunkWalk &&other) noexcept = default;
Track::ChunkWalk &Track::ChunkWalk::operator=(ChunkWalk &&other) noexcept = default;

// Reads a range for a caller that moves upwards through a long recording. It tries to read just
// the window from the chunk's file, and loads the whole chunk only where that does not apply. A
// chunk it had to load stays in walk.held, so the next window in the same chunk needs no new load.
// The result is false if any chunk failed, though the others are still read.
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
        // The held chunk is in memory already, so it is read from there and not from its file.
        if (releases && walk.held != chunk) {
            if (!walk.reader)
                walk.reader = std::make_unique<ChunkWindowReader>();
            const TrackChunk::WindowRead read = readWindow(chunk, *walk.reader);
            if (read == TrackChunk::WindowRead::FromFile)
                continue;
            // The reading goes on with the next chunk, so the output may lack this one's samples.
            // A later failure replaces the error text.
            if (read == TrackChunk::WindowRead::Failed) {
                walk.error = walk.reader->errorText();
                ok = false;
                continue;
            }
        }
        // Only a chunk this read brings into the loaded list is the walk's to let go of.
        const quint32 key = chunk->getMinSample();
        const bool listed = m_loadedChunks.value(key, nullptr) == chunk;
        chunk->increaseUsageCount();
        if (!readLoaded(chunk)) {
            walk.error = QStringLiteral("Chunk file %1 cannot be used: it could not be loaded.")
                             .arg(chunk->getAbsoluteFileName());
            ok = false;
        }
        chunk->decreaseUsageCount();
        // A chunk that was loaded before belongs to other readers and stays. One that has just
        // become listed was loaded by this read, and the walk remembers it together with its key.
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
    return walkRange(
        min, max, walk,
        [&](TrackChunk *chunk, ChunkWindowReader &reader) {
            return chunk->readVectorWindow(reader, min, max, numbers, starts, values);
        },
        [&](TrackChunk *chunk) { return chunk->appendVectorRange(min, max, numbers, starts, values); });
}

// Has to be called when a walk is over, because the last held chunk is released only here. The
// walk can be used again afterwards, as a new reader is made on demand.
void Track::endWalk(ChunkWalk &walk)
{
    ChunkListLocker locker(m_chunkListMutex, "endWalk");
    releaseWalkChunk(walk);
    walk.reader.reset();
}

void Track::releaseWalkChunk(ChunkWalk &walk)
{
    // The pointer is used only while the track still lists it as loaded under its key.
    if (walk.held && m_loadedChunks.value(walk.heldKey, nullptr) == walk.held)
        releaseChunk(walk.held);
    // Forgotten even if the release was refused. The chunk then stays in the loaded list, where
    // releaseIdleChunks can find it later.
    walk.held = nullptr;
}

void Track::streamScalarRange(quint32 min, quint32 max, std::vector<quint32> &numbers,
                              std::vector<double> &values)
{
    ChunkListLocker locker(m_chunkListMutex, "streamScalarRange");
    const QList<TrackChunk *> chunks = chunksForRange(min, max);
    for (TrackChunk *chunk : chunks) {
        chunk->increaseUsageCount();
        chunk->streamScalarRange(min, max, numbers, values);
        chunk->decreaseUsageCount();
    }
}

QPair<QList<quint32>, QList<QList<double>>> Track::getVectorSamplePairs(quint32 min, quint32 max)
{
    ChunkListLocker locker(m_chunkListMutex, "getVectorSamplePairs");
    QPair<QList<quint32>, QList<QList<double>>> pairs;
    if (max >= min && m_chunks.isEmpty()) {
        qCDebug(lcChunk) << " getVectorSamplePairs was called with empty trackchunks... handle or ignore that, "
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

QPair<QList<quint32>, QList<QVariantMap>> Track::getVariantMapSamplePairs(quint32 minSample, quint32 maxSample)
{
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
        chunk->appendVariantMapRange(minSample, maxSample, pairs.first, pairs.second);
        chunk->decreaseUsageCount();
    }
    return pairs;
}

QList<quint32> Track::getSampleNumbers(quint32 minSample, quint32 maxSample)
{
    ChunkListLocker locker(m_chunkListMutex, "getSampleNumbers");
    QList<quint32> numbers;
    // Raw payload has no sample numbers to report, so the list stays empty, and removeSamples does
    // nothing on such a track.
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
    for (TrackChunk *chunk : qAsConst(m_chunks))
        count += chunk->getNumberOfSamples();
    return count;
}

// Counts the chunks in memory only, while getNumberOfSamples counts all listed ones, loaded or
// not.
quint32 Track::currentSamplesLoaded()
{
    ChunkListLocker locker(m_chunkListMutex, "currentSamplesLoaded");
    quint32 count = 0;
    for (TrackChunk *chunk : qAsConst(m_loadedChunks))
        count += chunk->getNumberOfSamples();
    return count;
}

// Combines the lowest values that the chunks report for the range. Without any sample in it the
// result is NaN and found, if given, is false.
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
            // The first value found is taken as it is, since comparing with the initial 0.0 would
            // give 0 for all-positive samples: lows of 5 and 3 give 5 and then 3.
            minimum = any ? std::min(minimum, low) : low;
            any = true;
        }
        chunk->decreaseUsageCount();
    }
    if (found)
        *found = any;
    return any ? minimum : notFound();
}

// Mirrors getMinSampleValue. A reversed range needs no check of its own, because chunksForRange
// gives an empty list for it and the result is NaN.
double Track::getMaxSampleValue(quint32 from, quint32 to, bool *found)
{
    if (found)
        *found = false;
    ChunkListLocker locker(m_chunkListMutex, "getMaxSampleValue");
    bool any = false;
    double maximum = 0.0;
    const QList<TrackChunk *> chunks = chunksForRange(from, to);
    for (TrackChunk *chunk : chunks) {
        double low = 0.0, high = 0.0;
        chunk->increaseUsageCount();
        if (chunk->scalarExtremes(from, to, &low, &high)) {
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
    const int trackId = getTrackId();
    return trackId == DSP_VELOR_CLASS_2s || trackId == DSP_VELOR_CLASS_60s;
}

// The value is cut to a whole number before the lookup, so 3.7 asks for class 3. A name comes back
// with a space on either side, and an unknown class gives an empty string without them.
QString Track::getStringRepresentation(double value)
{
    if (!hasStringRepresentation())
        return QString();
    const QString name = KorvanHelper::instance()->getActivityClassName(int(value));
    return name.isEmpty() ? QString() : QLatin1Char(' ') + name + QLatin1Char(' ');
}

// Removes one sample and saves what has changed. While the chunk still holds samples, saving it is
// enough. Once it is empty, it has to leave the maps, its file is erased, and the track file is
// written again.
void Track::removeSample(quint32 sampleNumber)
{
    ChunkListLocker locker(m_chunkListMutex, "removeSample");
    TrackChunk *chunk = chunkForLookup(sampleNumber, true);
    if (!chunk)
        return;
    chunk->increaseUsageCount();
    const bool removed = chunk->removeSample(sampleNumber);
    chunk->decreaseUsageCount();
    if (!removed)
        return;
    if (chunk->getNumberOfSamples() > 0) {
        chunk->saveToDisk();
        return;
    }
    qDebug() << " Track release chunk";
    // The key is read before the data is released, so that the lookup in the loaded map uses the
    // number the chunk was listed under.
    const quint32 key = chunk->getMinSample();
    if (chunk->releaseData() && m_writeChunk == chunk)
        m_writeChunk = nullptr;
    // The emptied chunk leaves both maps, whether or not its memory could go yet.
    if (isChunkLoadedAt(key, chunk))
        unregisterLoadedChunk(chunk);
    unregisterChunk(chunk);
    chunk->eraseFromDisk();
    // Others may still hold a pointer to the chunk, so it is retired and not deleted. If it is
    // still the write chunk it stays in use, and appendLocked lists it again with its next first
    // sample.
    if (chunk != m_writeChunk)
        m_retiredChunks.append(chunk);
    // The track file names the chunk files, so it is written again without the erased one.
    saveToDisk();
}

void Track::removeSamples(quint32 from, quint32 to)
{
    if (to < from)
        return;
    // The numbers are collected first, because each removal can change or drop chunks. The lock is
    // not held over the whole loop, so other threads may get in between two removals.
    const QList<quint32> numbers = getSampleNumbers(from, to);
    for (quint32 number : numbers)
        removeSample(number);
}
