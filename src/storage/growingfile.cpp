/*
 * Tells a reader how many leading bytes of a file are final and reads them by position through a
 * descriptor of its own. The writer publishes the count with release order and the reader loads it
 * with acquire order before it reads. On systems other than Unix, attach() and read() just report
 * failure.
 */
#include "growingfile.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
// Announced once at least this much more is final: the reader sends in pieces of about this size.
constexpr qint64 kAnnounceStep = 256 * 1024;
} // namespace

GrowingFile::GrowingFile(QObject *parent) : QObject(parent) {}

GrowingFile::~GrowingFile()
{
#ifdef Q_OS_UNIX
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

bool GrowingFile::attach(const QString &path)
{
#ifdef Q_OS_UNIX
    // m_fd is a plain int, so attaching must be over before another thread reads.
    if (m_fd >= 0)
        return false;
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    return m_fd >= 0;
#else
    Q_UNUSED(path);
    return false;
#endif
}

// The count is updated each time, the signal is spaced: after 100 and 200 KiB nothing is sent, at
// 300 KiB it is, and next from 556 KiB.
void GrowingFile::notify(qint64 bytes)
{
    m_final.store(bytes, std::memory_order_release);
    if (bytes - m_announced.load(std::memory_order_relaxed) < kAnnounceStep)
        return;
    m_announced.store(bytes, std::memory_order_relaxed);
    emit grown();
}

void GrowingFile::advance(qint64 bytes)
{
    if (m_fd >= 0 && bytes > m_final.load(std::memory_order_relaxed))
        notify(bytes);
}

void GrowingFile::finish(bool ok, qint64 size)
{
    // A final size below what was already announced counts as a failure.
    ok = ok && m_fd >= 0 && size >= m_final.load(std::memory_order_relaxed);
    // The size is stored before the state, so a reader that sees Complete also sees the whole
    // size.
    if (ok)
        m_final.store(size, std::memory_order_release);
    m_state.store(ok ? Complete : Failed, std::memory_order_release);
    emit grown();
}

qint64 GrowingFile::read(qint64 offset, char *data, qint64 max) const
{
#ifdef Q_OS_UNIX
    // With 1200 final bytes, a read of 500 at offset 1000 gets 200. A result of 0 means nothing
    // final lies there yet, or the end.
    const qint64 n = qMin(max, finalBytes() - offset);
    if (n <= 0)
        return 0;
    qint64 done = 0;
    while (done < n) {
        const ssize_t got = ::pread(m_fd, data + done, size_t(n - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // The end of the file before the announced count is an error too.
        if (got <= 0)
            return -1;
        done += got;
    }
    return done;
#else
    Q_UNUSED(offset);
    Q_UNUSED(data);
    Q_UNUSED(max);
    return -1;
#endif
}
