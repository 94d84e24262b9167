/*
 * Keeps the tracks of one device in one measurement and reads and writes the list file that names
 * them. A map from id to track and a list of ids in announced order hold the content, both under
 * m_listMutex. A read goes from readFromStream to readBody, which checks the file's place, takes
 * embedded tracks out of old layouts and then scans the folder; both sources end in AddTrack. The
 * mutex is let go before tracks are saved, signalled or deleted. The object's own lock spans whole
 * reads, writes and clears, and is taken before the mutex.
 */
#include "tracklist.h"

#include "korvanhelper.h"
#include "logcategories.h"
#include "storedplace.h"
#include "track.h"
#include "trackfactory.h"
#include "tracklease.h"
#include "utils.h"

#include <QDebug>
#include <QElapsedTimer>
#include <memory>

namespace {

// Layout dates of the list file: tracks were embedded before the first; files
// before the second are rewritten in the current layout when read.
constexpr qint64 kEmbeddedTracksBefore = 20170320;
constexpr qint64 kListRewrittenBefore = 20180531;

// Least bytes of an embedded track: its id and the fixed fields of a track record.
constexpr qint64 kMinEmbeddedTrackBytes = 2 + 8 + 1 + 4 + 2 + 1 + 1 + 1 + 8 + 4 + 4 + 4;
// As many as there are 16-bit ids. It is the bound handed to readCount for the tracks and again
// for the id list behind them.
constexpr qint64 kMaxTracks = 0x10000;

} // namespace

TrackList::TrackList(quint64 deviceSerial, quint64 measurementId)
    : Storable(nullptr), m_deviceSerial(deviceSerial), m_measurementId(measurementId)
{
    // A function-local static runs its initialiser once, at the first list made, even with several
    // threads. The registration lets the pointer type travel through queued signals.
    static const int registered = qRegisterMetaType<TrackList *>("TrackList*");
    Q_UNUSED(registered)
    KorvanHelper::instance()->countTrackListCreated();
}

TrackList::~TrackList()
{
    qDebug() << " In Tracklist destructor ";
    {
        // Nothing is changed under this lock. Taking it waits for a thread that is still inside a
        // read, write or clear, and the inner block gives it back before the base class is
        // destroyed.
        std::lock_guard<Storable> objectLock(*this);
        qDebug() << " In Tracklist destructor, tracklist locked. ";
    }
    KorvanHelper::instance()->countTrackListDestroyed();
    qDebug() << "Tracklist destructor done";
}

QString TrackList::label()
{
    // readBody builds the same string from the ids in a file to check the file's name, so both
    // places must change together.
    return idToHexString(getMeasurementId()) + QLatin1Char('_') + idToHexString(getDeviceSerial());
}

QString TrackList::generateFileName()
{
    return sanitizeFileName(label());
}

QString TrackList::storagePath()
{
    return dataRoot() + QLatin1Char('/') + idToHexString(getMeasurementId());
}

void TrackList::setDataRoot(const QString &root)
{
    QList<Track *> tracks;
    {
        std::lock_guard<std::mutex> guard(m_listMutex);
        // An empty root stays empty because that means "follow the session"; "/data" becomes
        // "/data/", and "/data/" is kept as it is.
        m_dataRoot = root.isEmpty() || root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
        // Copied so that the tracks are told after the mutex is released.
        tracks = m_tracks.values();
    }
    for (Track *track : qAsConst(tracks))
        track->setDataRoot(root);
}

QString TrackList::dataRoot()
{
    std::lock_guard<std::mutex> guard(m_listMutex);
    // The session's folder is asked for on each call and not stored, so a later change of it takes
    // effect here.
    return m_dataRoot.isEmpty() ? KorvanHelper::instance()->getDataPath() : m_dataRoot;
}

QString TrackList::explicitDataRoot()
{
    std::lock_guard<std::mutex> guard(m_listMutex);
    return m_dataRoot;
}

QString TrackList::typeName()
{
    return QStringLiteral("Tracklist");
}

QString TrackList::extension()
{
    return QStringLiteral("kqt");
}

void TrackList::setLeases(const std::weak_ptr<TrackLeases> &leases)
{
    std::lock_guard<std::mutex> guard(m_listMutex);
    m_leases = leases;
}

// ---------------------------------------------------------------- tracks

Track *TrackList::AddTrack(Track *trackToAdd, bool autosave)
{
    if (!trackToAdd)
        return nullptr;
    const quint16 id = trackToAdd->getTrackId();
    Track *replaced = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_listMutex);
        // Three cases: the same object is merely announced again, another object of that id is to
        // be replaced, or the id is new and nothing has to go.
        Track *existing = m_tracks.value(id, nullptr);
        if (existing == trackToAdd)
            qDebug() << " adding a track that already exists in Tracklist";
        else
            replaced = existing;
        m_tracks.insert(id, trackToAdd);
        // Removing before appending keeps each id once and moves a repeated one to the end: with
        // the order 5, 7, 9, adding 7 again gives 5, 9, 7.
        m_trackIds.removeAll(id);
        m_trackIds.append(id);
    }
    if (replaced) {
        // The weak pointer is turned into a shared one under the mutex and used outside it, which
        // keeps the leases alive through the calls below.
        std::shared_ptr<TrackLeases> leases;
        {
            std::lock_guard<std::mutex> guard(m_listMutex);
            leases = m_leases.lock();
        }
        // A holder replacing a track of its own read (a run's output) withdraws nobody: whoever
        // writes into the list's other tracks (a live stream) goes on.
        if (!leases || !leases->isOwnReleaseHere())
            emit tracksReleasing(getDeviceSerial());
        if (leases)
            leases->release(
                getDeviceSerial(), [this] { return this; }, [replaced] { TrackLeases::deleteLater(replaced); });
        else
            TrackLeases::deleteLater(replaced);
    }
    {
        std::lock_guard<std::mutex> guard(m_listMutex);
        trackToAdd->setDataRoot(m_dataRoot);
    }
    // The root and both ids are in place before the save below and before anyone hears of the
    // track through the signals.
    trackToAdd->setMeasurementId(getMeasurementId());
    trackToAdd->setDeviceSerial(getDeviceSerial());
    if (autosave) {
        trackToAdd->saveToDisk();
        emit persistentChanged(this);
    }
    emit trackListChanged(getDeviceSerial());
    return trackToAdd;
}

Track *TrackList::AddTrack(quint16 trackID, quint16 downSampling, quint8 trackWidth, quint8 configIndex)
{
    Track *track = nullptr;
    {
        // The mutex is not recursive and AddTrack takes it itself, so the lookup has to end its
        // scope first. A track already present keeps its samples and only gets the three settings.
        std::lock_guard<std::mutex> guard(m_listMutex);
        track = m_tracks.value(trackID, nullptr);
    }
    if (!track)
        track = AddTrack(TrackFactory::createTrack(trackID), true);
    track->setTrackWidth(trackWidth);
    track->setConfigIndex(configIndex);
    track->setDownSampling(downSampling);
    return track;
}

Track *TrackList::getTrack(quint16 trackId, bool createIfMissing)
{
    {
        std::lock_guard<std::mutex> guard(m_listMutex);
        if (Track *track = m_tracks.value(trackId, nullptr))
            return track;
    }
    if (createIfMissing) {
        AddTrack(TrackFactory::createTrack(trackId), true);
        // Looked up again because the mutex was free in between: the caller gets the track the
        // list holds now, which another thread may have put there.
        std::lock_guard<std::mutex> guard(m_listMutex);
        if (Track *track = m_tracks.value(trackId, nullptr))
            return track;
    }
    qCDebug(lcData) << " Warning, Track: " << QString::number(trackId, 16) << " "
                    << Track::getTrackNameById(trackId) << "  not found, returning NULL.";
    return nullptr;
}

Track *TrackList::getTrackByIndex(quint8 index)
{
    std::lock_guard<std::mutex> guard(m_listMutex);
    quint16 id = 0;
    // The index counts positions in the announced order, not in the map. With the announced order
    // 9, 3, index 0 means track 9, while getTracks starts with track 3.
    if (index < m_trackIds.size())
        id = m_trackIds.at(index);
    else
        qDebug() << "TrackList was asked for non existing index: " << index;
    return m_tracks.value(id, nullptr);
}

quint16 TrackList::getNumberOfTracks()
{
    std::lock_guard<std::mutex> guard(m_listMutex);
    return quint16(m_tracks.size());
}

bool TrackList::containsTrack(quint16 trackId)
{
    std::lock_guard<std::mutex> guard(m_listMutex);
    return m_tracks.contains(trackId);
}

QList<Track *> TrackList::getTracks()
{
    std::lock_guard<std::mutex> guard(m_listMutex);
    KORVAN_CHECK_TRACK_USE(m_leases.lock().get(), thread(), "TrackList::getTracks");
    // The list is a copy, the tracks are not: a pointer is good only until clearTracks or a
    // replacement deletes its track, which tracksReleasing announces.
    return m_tracks.values();
}

QList<quint16> TrackList::getTrackIds()
{
    std::lock_guard<std::mutex> guard(m_listMutex);
    return m_trackIds;
}

bool TrackList::saveAllTracksToDisk()
{
    const QList<Track *> tracks = getTracks();
    bool saved = true;
    // The save stands left of the && so that it runs for every track, even after an earlier one
    // failed.
    for (Track *track : tracks)
        saved = track->saveAndReleaseAll() && saved;
    return saved;
}

void TrackList::emitComplete()
{
    emit complete(this);
}

bool TrackList::clearTracks()
{
    // Sent before any lock is taken, so a directly connected writer can finish its work on the
    // tracks without blocking against this thread.
    emit tracksReleasing(getDeviceSerial());
    std::lock_guard<Storable> objectLock(*this);
    QList<Track *> tracks;
    {
        // The list is emptied before the tracks are touched, so no lookup can hand out one that is
        // about to go.
        std::lock_guard<std::mutex> guard(m_listMutex);
        tracks = m_tracks.values();
        m_tracks.clear();
        m_trackIds.clear();
    }
    bool saved = true;
    for (Track *track : qAsConst(tracks)) {
        // The range covers all 32-bit sample numbers. A track that fails to unload is still
        // deleted; the return value is the only trace of it.
        track->releaseData(0, 0xFFFFFFFFu);
        if (!track->unloadData())
            saved = false;
        TrackLeases::deleteLater(track);
    }
    return saved;
}

// ---------------------------------------------------------------- file

void TrackList::writeToStream(QDataStream &stream)
{
    std::lock_guard<Storable> objectLock(*this);
    // readBody expects version, device serial and measurement id in exactly this order.
    writeFormatVersion(stream);
    stream << qint64(getDeviceSerial()) << qint64(getMeasurementId());
    // Written with a 64-bit key (the map's layout in the file), highest id first.
    QMap<quint64, QString> files;
    {
        std::lock_guard<std::mutex> guard(m_listMutex);
        for (auto it = m_tracks.cbegin(); it != m_tracks.cend(); ++it)
            files.insert(it.key(),
                         it.value()->generateFileName() + QLatin1Char('.') + it.value()->extension());
    }
    // For the current layout readBody stops before this map and finds the tracks by scanning the
    // folder.
    stream << files;
}

bool TrackList::readFromStream(QDataStream &stream, bool inPlace, Storable *&out)
{
    TrackList *target = this;
    if (!inPlace) {
        // Zero ids mean "not known yet"; the file supplies them, and readBody checks them against
        // the ids of the reading list instead.
        target = TrackFactory::createTrackList(0, 0);
        target->setLoadMode(loadMode());
    }
    if (!target->readBody(stream, StoredPlace::sourcePath(stream), this)) {
        // Only the list made above is deleted on failure. In place, the target is this object and
        // belongs to the caller.
        if (!inPlace)
            delete target;
        return false;
    }
    if (!inPlace)
        moveToHomeThread(target);
    out = target;
    return true;
}

void TrackList::announceLoaded(Storable *loaded)
{
    emit loadedTrackListFromDisk(static_cast<TrackList *>(loaded));
}

bool TrackList::readBody(QDataStream &stream, const QString &path, TrackList *reader)
{
    std::lock_guard<Storable> objectLock(*this);
    QElapsedTimer timer;
    timer.start();
    // The version is a date written as a number and compares as one: 20170101 has embedded tracks,
    // 20180101 is only rewritten, 20190101 is left as it is.
    qint64 version = 0, deviceSerial = 0, measurementId = 0;
    if (!readFormatVersion(stream, version) || !readFields(stream, deviceSerial, measurementId))
        return false;
    if (deviceSerial == 0 || measurementId == 0) {
        // Nothing to look for: a list without tracks.
        m_deviceSerial.store(quint64(deviceSerial));
        m_measurementId.store(quint64(measurementId));
        return true;
    }
    // Built from the ids just read, since label() would still use the members, which stay
    // unchanged until the place is accepted.
    const QString fileName = sanitizeFileName(idToHexString(quint64(measurementId)) + QLatin1Char('_') +
                                              idToHexString(quint64(deviceSerial)));
    bool placeOk = StoredPlace::matches(path, fileName + QLatin1Char('.') + extension(),
                                        {idToHexString(quint64(measurementId))});
    // An id of 0 in the reading list accepts whatever the file says; a list of measurement 5
    // refuses a file of measurement 6.
    if (reader != this) {
        placeOk = placeOk &&
                  (!reader->getMeasurementId() || reader->getMeasurementId() == quint64(measurementId)) &&
                  (!reader->getDeviceSerial() || reader->getDeviceSerial() == quint64(deviceSerial));
    } else {
        placeOk = placeOk && (!getMeasurementId() || getMeasurementId() == quint64(measurementId)) &&
                  (!getDeviceSerial() || getDeviceSerial() == quint64(deviceSerial));
    }
    if (!placeOk) {
        qCCritical(lcData) << " Track list file does not belong where it was found, refused: " << path;
        return fail(stream);
    }
    // Both readEmbeddedTracks and scanTrackFolder hand these ids on to the tracks they make, so
    // they must be stored first.
    m_deviceSerial.store(quint64(deviceSerial));
    m_measurementId.store(quint64(measurementId));

    // Only a full load drops the tracks already present. clearTracks takes the object lock again,
    // so that lock must allow the same thread in twice.
    const bool full = loadMode() == FullData;
    QList<Track *> embedded;
    if (full)
        clearTracks();
    // Old lists carry their tracks inside: read them in every load mode, since
    // measurements open their lists header-only and would show no tracks.
    if (version < kEmbeddedTracksBefore && !readEmbeddedTracks(stream, &embedded))
        return false;
    // Comes after the embedded tracks, so that a track file found for the same id replaces the
    // embedded one in AddTrack.
    scanTrackFolder();
    // Each embedded track the folder did not replace gets a file of its own
    // before the list may drop it (the current layout keeps only file names).
    bool embeddedSaved = true;
    for (Track *track : qAsConst(embedded)) {
        // The same pointer means that the folder had no track of this id. One failed save keeps
        // the old list file, the place where that track is still stored.
        if (getTrack(track->getTrackId()) == track && !track->saveToDisk())
            embeddedSaved = false;
    }
    if (full)
        qCDebug(lcData) << " loaded tracklist from stream: " << label()
                        << ", number of tracks: " << getNumberOfTracks() << "load time: " << timer.elapsed();
    else
        qCDebug(lcData) << " loaded tracklist from stream: " << label() << ", metaData only."
                        << "load time: " << timer.elapsed();

    // Old layouts are rewritten; a list whose tracks were embedded only once
    // every track has been stored in a file of its own (the current layout
    // keeps only their file names).
    if (version < kListRewrittenBefore && version >= kEmbeddedTracksBefore)
        saveToDisk();
    else if (version < kEmbeddedTracksBefore && embeddedSaved)
        saveToDisk();
    return true;
}

bool TrackList::readEmbeddedTracks(QDataStream &stream, QList<Track *> *embedded)
{
    quint32 count = 0;
    if (!readCount(stream, count, kMinEmbeddedTrackBytes, kMaxTracks))
        return false;
    // Tracks are gathered here and reach the list only when the whole section has been read, so a
    // broken one adds none.
    QMap<quint16, Track *> tracks;
    auto discard = [&tracks] {
        qDeleteAll(tracks);
        return false;
    };
    for (quint32 i = 0; i < count; ++i) {
        quint16 id = 0;
        if (!readFields(stream, id))
            return discard();
        // Made with id 0, as the record brings its own id, which must then equal the one written
        // in front of it.
        Track *track = TrackFactory::createTrack(0);
        track->setMeasurementId(getMeasurementId());
        track->setDeviceSerial(getDeviceSerial());
        track->setLoadMode(loadMode());
        {
            std::lock_guard<std::mutex> guard(m_listMutex);
            track->setDataRoot(m_dataRoot);
        }
        track->lockChunkListMutex("readEmbeddedTracks");
        qint64 trackVersion = 0;
        const bool ok = track->readRecord(stream, &trackVersion) && track->getTrackId() == id;
        if (ok)
            track->scanChunkFolder();
        // Unlocked on success and failure alike, and before the delete below.
        track->unlockChunkListMutex();
        if (!ok) {
            delete track;
            fail(stream);
            return discard();
        }
        // When an id occurs twice, the later record wins.
        if (Track *previous = tracks.value(id, nullptr))
            delete previous;
        tracks.insert(id, track);
    }
    quint32 idCount = 0;
    if (!readCount(stream, idCount, 2, kMaxTracks))
        return discard();
    QList<quint16> order;
    for (quint32 i = 0; i < idCount; ++i) {
        quint16 id = 0;
        if (!readFields(stream, id))
            return discard();
        // Ids without a track and repeated ids are passed over. With tracks 3, 5, 9 and the ids 9,
        // 4, 9, 3 the order becomes 9, 3, and the loop below adds 5.
        if (tracks.contains(id) && !order.contains(id))
            order.append(id);
    }
    for (quint16 id : tracks.keys()) {
        if (!order.contains(id))
            order.append(id);
    }
    // In the announced order; the list's ids go to every track.
    for (quint16 id : qAsConst(order)) {
        Track *track = tracks.value(id);
        // Not saved yet: the folder scan may still replace the track, and readBody saves the ones
        // that stay.
        AddTrack(track, false);
        embedded->append(track);
    }
    return true;
}

void TrackList::scanTrackFolder()
{
    // Gone when the scan is: a deferred deletion would keep one probe per list read in a thread
    // without an event loop.
    std::unique_ptr<Track> probe(TrackFactory::createTrack(0));
    probe->setMeasurementId(getMeasurementId());
    probe->setDeviceSerial(getDeviceSerial());
    probe->setLoadMode(loadMode());
    {
        std::lock_guard<std::mutex> guard(m_listMutex);
        probe->setDataRoot(m_dataRoot);
    }
    // A direct connection runs AddTrack inside scanFolder, so the tracks are in the list when the
    // scan returns. A queued one would deliver them after readBody had compared and saved.
    connect(probe.get(), &Track::loadedTrackFromDisk, this,
            QOverload<Track *, bool>::of(&TrackList::AddTrack), Qt::DirectConnection);
    probe->scanFolder();
}
