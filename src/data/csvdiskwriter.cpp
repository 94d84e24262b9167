/*
 * Hands aligned pieces of a file to a thread that writes them with direct I/O. write() swaps
 * buffers with the thread and m_busy marks the piece in flight; m_mutex guards the shared state,
 * m_wake starts the thread and m_idle tells waiters it is done. finish() must come before the
 * caller writes the unaligned tail itself.
 */
#include "csvdiskwriter.h"

#include <QtGlobal>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

std::unique_ptr<CsvDiskWriter> CsvDiskWriter::start(int fd)
{
#if defined(Q_OS_LINUX) && defined(O_DIRECT)
    if (fd < 0)
        return nullptr;
    const int flags = ::fcntl(fd, F_GETFL);
    // A descriptor that cannot seek is turned away here as well: lseek gives -1, whose low bits
    // are all set.
    if (flags < 0 || (::lseek(fd, 0, SEEK_CUR) & off_t(kAlignment - 1)) != 0)
        return nullptr;
    // tmpfs and some network file systems refuse direct writes: those keep the cached path.
    if (::fcntl(fd, F_SETFL, flags | O_DIRECT) != 0)
        return nullptr;
    return std::unique_ptr<CsvDiskWriter>(new CsvDiskWriter(fd, flags));
#else
    Q_UNUSED(fd)
    return nullptr;
#endif
}

CsvDiskWriter::CsvDiskWriter(int fd, int flags) : m_fd(fd), m_flags(flags)
{
    // Started in the body, when every member the thread uses has been initialised.
    m_thread = std::thread([this] { run(); });
}

CsvDiskWriter::~CsvDiskWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    // run() returns only when no piece is pending, so one handed over before the stop is still
    // written and finish() does not block.
    m_thread.join();
    finish();
}

bool CsvDiskWriter::waitIdle(std::unique_lock<std::mutex> &lock)
{
    m_idle.wait(lock, [this] { return !m_busy; });
    return m_error == 0;
}

bool CsvDiskWriter::write(CsvBuffer &bytes)
{
    // The mask needs a power of two. With an alignment of 4096, 10000 bytes give 8192 to write and
    // 1808 that stay with the caller.
    const size_t aligned = bytes.size() & ~(kAlignment - 1);
    if (aligned == 0)
        return error() == 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!waitIdle(lock) || !m_direct)
        return false;
    // The writer is done with its buffer: it takes these bytes, the caller goes on in its buffer.
    m_inFlight.reserve(bytes.capacity());
    m_inFlight.swap(bytes);
    bytes.clear();
    bytes.append(m_inFlight.data() + aligned, m_inFlight.size() - aligned);
    m_inFlightBytes = aligned;
    m_busy = true;
    lock.unlock();
    m_wake.notify_one();
    return true;
}

bool CsvDiskWriter::finish()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool ok = waitIdle(lock);
    // m_direct is cleared so that a second call, such as the destructor's, does not set the flags
    // again.
    if (m_direct) {
        m_direct = false;
        if (::fcntl(m_fd, F_SETFL, m_flags) != 0 && m_error == 0)
            m_error = errno;
    }
    return ok && m_error == 0;
}

int CsvDiskWriter::error() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

void CsvDiskWriter::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_busy || m_stop; });
        if (!m_busy)
            return;
        const char *data = m_inFlight.data();
        size_t left = m_inFlightBytes;
        // Written without the lock so error() does not wait for the disk. The buffer stays
        // untouched meanwhile, because write() swaps it only once m_busy is false.
        lock.unlock();
        int failure = 0;
        bool direct = true;
        while (left > 0) {
            const ssize_t written = ::write(m_fd, data, left);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                // A write of 0 bytes sets no errno, so it is reported as a full disk instead of
                // looping forever.
                failure = written < 0 ? errno : ENOSPC;
                break;
            }
            data += written;
            left -= size_t(written);
            // A short piece (a full disk, a size limit) leaves an unaligned rest: it goes through
            // the cache, where the next write tells the real reason.
            if (left > 0 && direct) {
                direct = false;
                ::fcntl(m_fd, F_SETFL, m_flags);
            }
        }
        lock.lock();
        if (!direct)
            m_direct = false;
        // The first error is kept; later ones do not replace it.
        if (failure && m_error == 0)
            m_error = failure;
        m_busy = false;
        m_idle.notify_all();
    }
}
