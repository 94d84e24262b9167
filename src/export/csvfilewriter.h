#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

// Writes pieces of an open file in a thread of its own, one piece at a time, so the caller can
// fill its next piece while the last one is copied to the page cache and sent to the disk.
//
// Every few megabytes a second thread syncs what has been written so far. A sync at the end alone
// makes the caller wait for the disk's cache to take the whole file; synced along the way, the disk
// takes most of it while the rest is still being formatted, and the final sync finds little left.
class FileSystemCalls;

class CsvFileWriter
{
public:
    // Bytes written between two background syncs.
    static constexpr long long kSyncBytes = 4ll << 20;

    explicit CsvFileWriter(int fd);
    // Waits for the piece being written and for a running sync.
    ~CsvFileWriter();
    CsvFileWriter(const CsvFileWriter &) = delete;
    CsvFileWriter &operator=(const CsvFileWriter &) = delete;

    // Starts writing `size` bytes from `data` after the previous piece has been written (call
    // wait() first). The bytes must stay as they are until wait() returns.
    void start(const char *data, size_t size);
    // Waits until the piece is written; 0, or the error number of the first write or sync that
    // failed (later pieces are then not written).
    int wait();
    // Waits for the piece and for the background syncs asked for; 0 or the first error as wait().
    // A sync's error is reported once by the system, so the file's own final sync may not see it:
    // check this before committing the file.
    int finish();

private:
    void run();
    void runSyncs();
    int writePiece(const char *data, size_t size);
    // Asks the sync thread to sync what is written so far (called with the lock held).
    void requestSync();

    const int m_fd;
    // The file-system calls of the thread that made the writer, for its own threads.
    FileSystemCalls *const m_calls;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const char *m_data = nullptr;
    size_t m_size = 0;
    bool m_busy = false;
    bool m_stop = false;
    int m_error = 0;
    long long m_offset = 0;
    // Offsets up to which a sync was asked for and has been done.
    long long m_syncWanted = 0;
    long long m_synced = 0;
    bool m_syncing = false;
    std::thread m_thread;
    // Started with the first sync: small files never need it.
    std::thread m_syncThread;
};
