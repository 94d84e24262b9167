#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class FileSystemCalls;

// Writes stored records into their files in a thread of its own.
//
// A save file waits for the disk (27 to 110 ms a file, seconds under load), which the thread that
// asks for a save (the GUI thread above all) must not. The caller makes the record, hands it over
// here and goes on; the writer puts every record through a save batch (see SaveBatch), so the files
// waiting at one time are synced side by side and each is renamed into place only once it is on disk.
//
// Records of one file are written in the order they were queued. A record queued while an earlier
// one of the same file still waits replaces it (the file gets the newest state once, and every
// caller of the two gets the outcome of that write). What was queued is written before the process
// ends; a record queued after that is written by its caller. A record is written through the
// file-system calls its caller had in place (FileSystemCalls), as if the caller wrote it.
class StorableWriter
{
public:
    // Called in the writer thread once the record is in place (true) or could not be written. It must
    // not wait for a lock that a thread waiting for a save may hold (an object's own lock).
    using Done = std::function<void(bool saved)>;

    // With write, the writer writes a batch of (path, bytes) with this step instead of a save batch
    // and tells each outcome; tests put a step of their own in front.
    struct Record
    {
        QString path;
        QByteArray bytes;
    };
    using Write = std::function<std::vector<bool>(const std::vector<Record> &records)>;

    explicit StorableWriter(Write write = &StorableWriter::writeRecords);
    // Writes what is still queued, then ends the thread.
    ~StorableWriter();
    StorableWriter(const StorableWriter &) = delete;
    StorableWriter &operator=(const StorableWriter &) = delete;

    // The writer of every stored object of the process.
    static StorableWriter &instance();

    // Queues bytes for path; the future becomes true once they (or a newer record of the same file
    // that replaced them) are in place, false when that write failed. done runs before it does.
    std::shared_future<bool> enqueue(const QString &path, const QByteArray &bytes, Done done = Done());
    // Waits until every record queued before the call has been written.
    void flush();
    // Before a file or a folder is removed: drops the records of it (or below it) that wait, whose
    // futures become false, and waits for a write of one of them that is under way, so that no
    // queued save brings a removed file back. True when a waiting record was dropped.
    bool discard(const QString &fileOrFolder);
    // The newest record of path that is queued or being written, for a reader that must see what
    // was saved even before it is on disk. False when none is.
    bool pendingRecord(const QString &path, QByteArray *bytes);
    // Before a file or a folder is read as a whole (packed for the cloud share): waits until no
    // record of it or below it waits or is being written.
    void settle(const QString &fileOrFolder);

    // Puts the records in place through one save batch.
    static std::vector<bool> writeRecords(const std::vector<Record> &records);

private:
    struct Entry
    {
        Record record;
        std::vector<Done> done;
        std::promise<bool> promise;
        std::shared_future<bool> result;
        FileSystemCalls *calls = nullptr; // the caller's
    };

    void run();
    // Writes the entries (emptied afterwards) and tells their outcomes.
    void writeBatch(std::vector<std::shared_ptr<Entry>> &entries);
    // Whether path is fileOrFolder or lies below it (both cleaned).
    static bool concerns(const QString &fileOrFolder, const QString &path);
    // Writes what waits and ends the thread; later records are written by their caller.
    void stop();
    static void stopInstance();
    void finish(std::vector<std::shared_ptr<Entry>> &entries, const std::vector<bool> &saved);

    const Write m_write;
    std::mutex m_mutex; // a standard one, which the thread checker sees
    std::condition_variable m_wake;
    std::condition_variable m_written;
    std::deque<std::shared_ptr<Entry>> m_queue;
    QHash<QString, std::shared_ptr<Entry>> m_waiting; // queued, not yet taken by the thread
    std::vector<std::shared_ptr<Entry>> m_writing;    // the batch being written
    quint64 m_lastQueued = 0;
    quint64 m_lastWritten = 0;
    bool m_stopping = false;
    bool m_stopped = false;
    std::mutex m_stopMutex; // one stop() joins the thread
    std::thread m_thread;
};
