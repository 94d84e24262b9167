/*
 * Writes a file's pieces on a background thread so that the caller can prepare the next piece
 * meanwhile. The caller alternates start() and wait(), and calls finish() at the end. On Linux a
 * second thread syncs the data from time to time, so that writing goes on during a sync. All three
 * threads share one mutex and one condition variable, which is why each change is announced with
 * notify_all. The first failure sticks: later pieces are dropped and every later wait reports an
 * error.
 */
#include "csvfilewriter.h"

#include "filesystemcalls.h"

#include <QtGlobal>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

CsvFileWriter::CsvFileWriter(int fd)
    : m_fd(fd), m_calls(FileSystemCalls::installed()), m_thread([this] { run(); })
{
}

// The writer is joined first because it is the one that may still create the sync thread. A piece
// already handed over is still written, but outstanding syncs are given up. The descriptor is not
// closed here.
CsvFileWriter::~CsvFileWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
    if (m_syncThread.joinable())
        m_syncThread.join();
}

// Only the pointer is kept, so the bytes must stay unchanged until wait() returns.
void CsvFileWriter::start(const char *data, size_t size)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Q_ASSERT(!m_busy);
        m_data = data;
        m_size = size;
        m_busy = true;
    }
    m_changed.notify_all();
}

int CsvFileWriter::wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_busy; });
    return m_error;
}

// Waits for the syncs requested so far; bytes written after the last request are not synced here.
int CsvFileWriter::finish()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The sync thread ends at the first error, leaving later requests undone.
    m_changed.wait(lock, [this] { return !m_busy && !m_syncing && (m_synced >= m_syncWanted || m_error); });
    return m_error;
}

void CsvFileWriter::run()
{
    const FileSystemCalls::Scope scope(m_calls);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_busy || m_stop; });
        // Checked instead of m_stop, so a pending piece is finished before the thread ends.
        if (!m_busy)
            return;
        const char *data = m_data;
        const size_t size = m_size;
        const bool failedBefore = m_error != 0;
        lock.unlock();
        // After an error the piece is skipped but still marked as done below, or wait() would
        // never return.
        const int error = failedBefore ? 0 : writePiece(data, size);
        lock.lock();
        if (error)
            m_error = error;
#if defined(Q_OS_LINUX)
        else if (!failedBefore && m_offset - m_syncWanted >= kSyncBytes)
            requestSync();
#endif
        m_busy = false;
        m_changed.notify_all();
    }
}

// Called on the writer thread with the lock held; run() sends the notification afterwards. A file
// that stays below kSyncBytes never starts the sync thread.
void CsvFileWriter::requestSync()
{
    m_syncWanted = m_offset;
    if (!m_syncThread.joinable())
        m_syncThread = std::thread([this] { runSyncs(); });
}

void CsvFileWriter::runSyncs()
{
    const FileSystemCalls::Scope scope(m_calls);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_syncWanted > m_synced || m_stop; });
        if (m_stop || m_syncWanted <= m_synced || m_error)
            return;
        // Remembered because the writer may raise m_syncWanted during the sync. Only this position
        // counts as synced afterwards, and several requests made meanwhile become one further
        // round.
        const long long wanted = m_syncWanted;
        m_syncing = true;
        lock.unlock();
        int error = 0;
        // errno is read before locking again, which could change it.
        if (!FileIo::syncData(m_fd))
            error = errno;
        lock.lock();
        m_syncing = false;
        m_synced = wanted;
        if (error && !m_error)
            m_error = error;
        m_changed.notify_all();
    }
}

int CsvFileWriter::writePiece(const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = FileIo::write(m_fd, data, size);
        if (written < 0) {
            const int error = errno;
            if (error == EINTR)
                continue;
            return error;
        }
        // Without this, a write that accepts nothing would repeat forever.
        if (written == 0)
            return EIO;
        // A write may take only part: 1000 of 4096 bytes leave 3096 for the next round.
        data += written;
        size -= size_t(written);
#if defined(Q_OS_LINUX)
        // Starts the write-out of these pages at once, so the syncs find little left (this neither
        // waits nor makes anything durable).
        ::sync_file_range(m_fd, m_offset, written, SYNC_FILE_RANGE_WRITE);
#endif
        // Changed without the lock, which works because only the writer thread uses m_offset,
        // requestSync() included.
        m_offset += written;
    }
    return 0;
}
