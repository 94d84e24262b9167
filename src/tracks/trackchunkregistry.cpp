#include "trackchunkregistry.h"

#include "edition.h"
#include "logcategories.h"
#include "mappingpool.h"
#include "timescale.h"
#include "track.h"
#include "trackchunk.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <QTimer>

TrackChunkRegistry *TrackChunkRegistry::instance()
{
    static TrackChunkRegistry *registry = [] {
        auto *created = new TrackChunkRegistry;
        // Queued registrations need an event loop: until the root object gives
        // the registry its thread, it lives in the main thread.
        if (QCoreApplication *app = QCoreApplication::instance()) {
            if (created->thread() != app->thread())
                created->moveToThread(app->thread());
        }
        return created;
    }();
    return registry;
}

TrackChunkRegistry::TrackChunkRegistry() : QObject(nullptr) {}

void TrackChunkRegistry::setThread(QThread *thread, const QString &name)
{
    m_thread = thread;
    thread->setObjectName(name);
    connect(thread, &QThread::started, this, &TrackChunkRegistry::init);
    moveToThread(thread);
}

void TrackChunkRegistry::moveBackTo(QThread *home)
{
    QThread *current = thread();
    if (current == home)
        return;
    if (current == QThread::currentThread()) {
        moveWithTimer(home);
        return;
    }
    if (current && current->isRunning())
        QMetaObject::invokeMethod(
            this, [this, home]() { moveWithTimer(home); }, Qt::BlockingQueuedConnection);
    m_thread = nullptr;
}

void TrackChunkRegistry::moveWithTimer(QThread *home)
{
    // A timer moved while active has Qt post its re-registration with a list that only delivery
    // frees; at shutdown home may never deliver it. Stop it here and start it again there instead.
    const bool active = m_timer && m_timer->isActive();
    if (active)
        m_timer->stop();
    moveToThread(home);
    if (active) {
        QTimer *timer = m_timer;
        QMetaObject::invokeMethod(
            timer, [timer]() { timer->start(); }, Qt::QueuedConnection);
    }
}

void TrackChunkRegistry::init()
{
    if (!m_timer) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, &TrackChunkRegistry::checkLoadedChunks);
    }
    m_timer->setInterval(TimeScale::scaled(kCheckIntervalMs));
    m_timer->start();
}

bool TrackChunkRegistry::isAlive(const void *object)
{
    std::lock_guard<std::mutex> live(m_liveMutex);
    return m_live.contains(object);
}

void TrackChunkRegistry::wakeUp()
{
    if (!m_wakeUpQueued) {
        m_wakeUpQueued = true;
        QMetaObject::invokeMethod(this, "processPending", Qt::QueuedConnection);
    }
}

void TrackChunkRegistry::processPending()
{
    QSet<TrackChunk *> chunks;
    QSet<Track *> tracks;
    QStringList gone;
    {
        std::lock_guard<std::mutex> guard(m_pendingMutex);
        chunks.swap(m_pendingChunks);
        tracks.swap(m_pendingLoadedTracks);
        gone.swap(m_pendingUnregistrations);
        m_wakeUpQueued = false;
    }
    // Either order is safe: a name is only unregistered while the chunk it
    // names is dead, and registering a living chunk replaces a dead one.
    for (TrackChunk *chunk : qAsConst(chunks))
        registerChunk(chunk);
    for (const QString &name : qAsConst(gone))
        unregisterChunk(name);
    for (Track *track : qAsConst(tracks))
        registerLoadedChunk(track);
}

void TrackChunkRegistry::chunkCreated(TrackChunk *chunk)
{
    {
        std::lock_guard<std::mutex> live(m_liveMutex);
        m_live.insert(chunk);
    }
    std::lock_guard<std::mutex> guard(m_pendingMutex);
    m_pendingChunks.insert(chunk);
    wakeUp();
}

void TrackChunkRegistry::chunkDestroyed(TrackChunk *chunk, const QString &name)
{
    {
        std::lock_guard<std::mutex> live(m_liveMutex);
        m_live.remove(chunk);
    }
    std::lock_guard<std::mutex> guard(m_pendingMutex);
    // Never registered: nothing to take back.
    if (m_pendingChunks.remove(chunk))
        return;
    m_pendingUnregistrations.append(name);
    wakeUp();
}

void TrackChunkRegistry::loadedChunkRegistered(Track *track)
{
    std::lock_guard<std::mutex> guard(m_pendingMutex);
    m_pendingLoadedTracks.insert(track);
    wakeUp();
}

void TrackChunkRegistry::trackCreated(Track *track)
{
    std::lock_guard<std::mutex> live(m_liveMutex);
    m_live.insert(track);
}

void TrackChunkRegistry::forgetTrack(Track *track, const QString &trackName)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    {
        std::lock_guard<std::mutex> live(m_liveMutex);
        m_live.remove(track);
    }
    {
        std::lock_guard<std::mutex> pending(m_pendingMutex);
        m_pendingLoadedTracks.remove(track);
    }
    Q_UNUSED(trackName)
    // By the object, not by its name: a track's ids (and so its name) may have
    // changed since it registered, when a list took it over.
    bool listed = false;
    for (auto it = m_loadedTracks.begin(); it != m_loadedTracks.end();) {
        if (it.value() == track) {
            it = m_loadedTracks.erase(it);
            listed = true;
        } else {
            ++it;
        }
    }
    if (listed)
        qDebug() << " removing track from track ChunkRegistry.";
}

void TrackChunkRegistry::registerChunk(TrackChunk *chunk)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!chunk) {
        qCDebug(lcChunk) << "BIG NOPE 2";
        return;
    }
    // The name is computed under the live lock, so the chunk cannot go meanwhile.
    std::lock_guard<std::mutex> live(m_liveMutex);
    if (!m_live.contains(chunk))
        return;
    m_chunks.insert(chunk->generateFileName(), chunk);
}

void TrackChunkRegistry::unregisterChunk(QString ChunkName)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    auto it = m_chunks.find(ChunkName);
    if (it == m_chunks.end())
        return;
    // A newer chunk of the same file may have registered meanwhile: keep it.
    if (isAlive(it.value()))
        return;
    qDebug() << " TrackChunk gets unregistered :" << ChunkName;
    m_chunks.erase(it);
}

void TrackChunkRegistry::registerLoadedChunk(Track *track)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!track) {
        qCDebug(lcChunk) << " BIG NOPE";
        return;
    }
    if (!isAlive(track))
        return;
    // A living track cannot finish its destructor while the registry mutex is
    // held (forgetTrack waits for it), so its name can be asked for here.
    const QString name = track->generateFileName();
    if (!m_loadedTracks.contains(name, track))
        m_loadedTracks.insert(name, track);
}

void TrackChunkRegistry::trackRemoved(QString trackName)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (m_loadedTracks.contains(trackName)) {
        qDebug() << " removing track from track ChunkRegistry.";
        m_loadedTracks.remove(trackName);
    }
}

void TrackChunkRegistry::checkLoadedChunks()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    processPending();
    // The edition is read once per pass, and only when a chunk qualifies.
    int editionAllows = -1;
    auto allowed = [&editionAllows] {
        // The team-sport edition keeps everything it loaded.
        if (editionAllows < 0)
            editionAllows = Edition::current().keepsAllChunksLoaded() ? 0 : 1;
        return editionAllows == 1;
    };
    const QList<Track *> tracks = m_loadedTracks.values();
    for (Track *track : tracks) {
        if (track->getChunkReleaseLockCount() != 0) {
            qDebug() << " Track " << track << " is locked for chunk releases.";
            continue;
        }
        track->releaseIdleChunks(m_idleLimitMs, kChunksKept, allowed);
    }
    // Spare mappings of released chunks are for a writer that is busy now; otherwise they go.
    MappingPool::trim();
}

void TrackChunkRegistry::releaseAll()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
}

void TrackChunkRegistry::checkAllChunks()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    // Only chunks of listed tracks are visited, under their track's lock, so
    // none can be destroyed while it is asked.
    const QList<Track *> tracks = m_loadedTracks.values();
    for (Track *track : tracks) {
        ChunkListLocker locker(*track->getChunkListMutex(), "checkAllChunks");
        const QList<TrackChunk *> chunks = track->getTrackChunks();
        for (TrackChunk *chunk : chunks) {
            if (m_chunks.value(chunk->generateFileName()) == chunk)
                chunk->stillAlive();
        }
    }
}

int TrackChunkRegistry::chunkCount()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_chunks.size();
}

int TrackChunkRegistry::pendingCount()
{
    std::lock_guard<std::mutex> guard(m_pendingMutex);
    return m_pendingChunks.size() + m_pendingLoadedTracks.size() + m_pendingUnregistrations.size();
}

QList<Track *> TrackChunkRegistry::loadedTracks()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_loadedTracks.values();
}
