#pragma once

#include <QMap>
#include <QMultiMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <mutex>

class QThread;
class QTimer;
class Track;
class TrackChunk;

// Keeps memory bounded while measurements are open: every 10000 ms it frees
// the samples of chunks nobody uses that have been idle for at least 500 ms,
// as long as their track keeps at least three loaded chunks. It also keeps a
// directory of all chunks by file name for a diagnostic pass. It lives in the
// thread "TrackChunkRegistry".
//
// Registrations arrive queued and may name a chunk or track that has been
// destroyed meanwhile: chunks and tracks report their construction and
// destruction directly (chunkCreated, chunkDestroyed, trackCreated,
// forgetTrack), and the registry uses only objects that are still alive.
class TrackChunkRegistry : public QObject
{
    Q_OBJECT
public:
    static constexpr int kIdleLimitMs = 500;
    static constexpr int kCheckIntervalMs = 10000;
    // Chunks a track keeps loaded whatever their idle time.
    static constexpr int kChunksKept = 3;

    static TrackChunkRegistry *instance();

    // Names the thread, starts the timer when it starts, moves the registry there.
    void setThread(QThread *thread, const QString &name);
    // Moves the registry (from any thread) to home, where its timer and queued work go on; for the
    // owner of its thread, before that thread ends.
    void moveBackTo(QThread *home);

    Q_INVOKABLE void registerChunk(TrackChunk *chunk);
    Q_INVOKABLE void registerLoadedChunk(Track *track);
    Q_INVOKABLE void unregisterChunk(QString ChunkName);

    // Direct calls from any thread, holding at most a track's chunk-list lock.
    // The registrations they imply are queued and handled in the registry's thread.
    void chunkCreated(TrackChunk *chunk);
    // A track loaded a chunk: the registry lists the track (not the chunk) as one with data loaded.
    void loadedChunkRegistered(Track *track);
    void chunkDestroyed(TrackChunk *chunk, const QString &name);
    void trackCreated(Track *track);
    // A track's destructor, before it deletes its chunks (waits for a running pass).
    void forgetTrack(Track *track, const QString &trackName);

    // Diagnostics.
    int chunkCount();
    // Registrations waiting for the registry's thread.
    int pendingCount();
    QList<Track *> loadedTracks();

public slots:
    void init();
    // Handles the queued registrations (also at the start of every pass).
    void processPending();
    void releaseAll();
    void checkLoadedChunks();
    void trackRemoved(QString trackName);
    void checkAllChunks();

private:
    // In the registry's thread: moves it, its timer going on in home.
    void moveWithTimer(QThread *home);

    TrackChunkRegistry();
    bool isAlive(const void *object);
    // With m_pendingMutex held: asks the registry's thread to handle what waits.
    void wakeUp();

    int m_idleLimitMs = kIdleLimitMs;
    QMap<QString, TrackChunk *> m_chunks;
    QMultiMap<QString, Track *> m_loadedTracks;
    std::recursive_mutex m_mutex; // both maps; held for a whole pass
    std::mutex m_liveMutex;       // leaf lock of the live sets
    QSet<const void *> m_live;
    // Registrations wait here for the registry's thread; the wake-up call
    // carries no data, so every hand-over goes through this mutex. A chunk or
    // track that goes before the registry saw it takes its registrations
    // along: a thread reading many files while the registry's thread is busy
    // (or a process without an event loop) leaves no record of each behind.
    std::mutex m_pendingMutex;
    QSet<TrackChunk *> m_pendingChunks;   // created, not registered yet
    QSet<Track *> m_pendingLoadedTracks;  // loaded a chunk, not listed yet
    QStringList m_pendingUnregistrations; // names of chunks that went
    bool m_wakeUpQueued = false;
    QTimer *m_timer = nullptr;
    QThread *m_thread = nullptr;
};
