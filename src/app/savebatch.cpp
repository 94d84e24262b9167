#include "savebatch.h"

#include "filesystemcalls.h"
#include "storable.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool syncFile(const QByteArray &name)
{
    const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = FileIo::syncData(fd);
    return ::close(fd) == 0 && synced;
}

// Syncs every temporary file before the first rename. The syncs run side by side: the journal
// commits once for all of them, and the disk's cache flushes of several syncs are merged, where
// one after the other each would wait for everything the machine has in flight.
template <typename Pending> std::vector<char> syncAll(const std::vector<Pending> &pending)
{
    constexpr size_t kMaxThreads = 8;
    std::vector<char> synced(pending.size(), 0);
    std::atomic<size_t> next{0};
    FileSystemCalls *const calls = FileSystemCalls::installed();
    const auto work = [&]() {
        const FileSystemCalls::Scope scope(calls);
        for (size_t i = next++; i < pending.size(); i = next++)
            synced[i] = syncFile(pending[i].temporary);
    };
    std::vector<std::thread> helpers;
    const size_t threads = std::min(pending.size(), kMaxThreads);
    for (size_t t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread &helper : helpers)
        helper.join();
    return synced;
}

} // namespace

SaveBatch::~SaveBatch()
{
    discard();
}

bool SaveBatch::add(const QString &path, const QByteArray &bytes, Done done)
{
    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath());
    Pending pending;
    pending.target = QFile::encodeName(info.absoluteFilePath());
    const int fd = FileIo::createTemporary(pending.target, &pending.temporary);
    if (fd < 0) {
        qDebug() << " Failed to open data file: " << path << std::strerror(errno);
        return false;
    }
    // A replaced file keeps its permissions, as with a save file.
    struct stat existing;
    if (::stat(pending.target.constData(), &existing) == 0)
        ::fchmod(fd, existing.st_mode & 07777);
    bool written = FileIo::writeAll(fd, bytes.constData(), bytes.size());
    // Start the writeback now, so it runs while the caller goes on and the commit finds most of it
    // done. Only a hint: the commit's sync is what makes the file durable.
    if (written)
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    written = ::close(fd) == 0 && written;
    if (!written) {
        qDebug() << " Error writing to data file: " << path << std::strerror(errno);
        ::unlink(pending.temporary.constData());
        return false;
    }
    pending.bytes = bytes.size();
    pending.done = std::move(done);
    m_pendingBytes += pending.bytes;
    m_pending.push_back(std::move(pending));
    return true;
}

bool SaveBatch::add(Storable &object, Done done)
{
    QByteArray bytes;
    QString path;
    if (!object.recordForSave(&bytes, &path)) {
        qDebug() << " Error writing to data file: " << path;
        return false;
    }
    return add(path, bytes, std::move(done));
}

bool SaveBatch::commit()
{
    std::vector<Pending> pending;
    pending.swap(m_pending);
    m_pendingBytes = 0;
    const std::vector<char> synced = syncAll(pending);
    bool all = true;
    for (size_t i = 0; i < pending.size(); ++i) {
        Pending &file = pending[i];
        bool inPlace = synced[i] && FileIo::rename(file.temporary.constData(), file.target.constData()) == 0;
        if (!inPlace) {
            qDebug() << " Error writing to data file: " << QFile::decodeName(file.target)
                     << std::strerror(errno);
            ::unlink(file.temporary.constData());
            all = false;
        }
        finish(file, inPlace);
    }
    return all;
}

void SaveBatch::discard()
{
    std::vector<Pending> pending;
    pending.swap(m_pending);
    m_pendingBytes = 0;
    for (Pending &file : pending) {
        ::unlink(file.temporary.constData());
        finish(file, false);
    }
}

void SaveBatch::finish(Pending &pending, bool inPlace)
{
    if (pending.done)
        pending.done(inPlace);
}
