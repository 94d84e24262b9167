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
#include <map>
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

// Runs work(i) for every i below count side by side and returns each result. For the syncs of a
// commit: the journal commits once for all of them, and the disk's cache flushes of several syncs
// are merged, where one after the other each would wait for everything the machine has in flight.
template <typename Work> std::vector<char> sideBySide(size_t count, const Work &work)
{
    constexpr size_t kMaxThreads = 8;
    std::vector<char> results(count, 0);
    std::atomic<size_t> next{0};
    FileSystemCalls *const calls = FileSystemCalls::installed();
    const auto run = [&]() {
        const FileSystemCalls::Scope scope(calls);
        for (size_t i = next++; i < count; i = next++)
            results[i] = work(i);
    };
    std::vector<std::thread> helpers;
    const size_t threads = std::min(count, kMaxThreads);
    for (size_t t = 1; t < threads; ++t)
        helpers.emplace_back(run);
    run();
    for (std::thread &helper : helpers)
        helper.join();
    return results;
}

QByteArray parentOf(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    return slash > 0 ? path.left(slash) : QByteArray("/");
}

} // namespace

SaveBatch::~SaveBatch()
{
    discard();
}

void SaveBatch::makeFolder(const QString &folder)
{
    // The folders made here are new names in their parents, which the commit syncs as well.
    std::vector<QByteArray> missing;
    for (QByteArray dir = QFile::encodeName(folder); dir.size() > 1 && ::access(dir.constData(), F_OK) != 0;
         dir = parentOf(dir))
        missing.push_back(dir);
    if (missing.empty())
        return;
    QDir().mkpath(folder);
    for (const QByteArray &dir : missing) {
        if (::access(dir.constData(), F_OK) == 0)
            m_madeFolders.insert(dir);
    }
}

std::vector<QByteArray> SaveBatch::foldersToSync(const Pending &file) const
{
    std::vector<QByteArray> folders;
    QByteArray dir = parentOf(file.target);
    if (file.newName)
        folders.push_back(dir);
    for (; m_madeFolders.count(dir) > 0; dir = parentOf(dir))
        folders.push_back(parentOf(dir));
    return folders;
}

bool SaveBatch::add(const QString &path, const QByteArray &bytes, Done done)
{
    const QFileInfo info(path);
    makeFolder(info.absolutePath());
    Pending pending;
    pending.target = QFile::encodeName(info.absoluteFilePath());
    const int fd = FileIo::createTemporary(pending.target, &pending.temporary);
    if (fd < 0) {
        qWarning() << " Failed to open data file: " << path << std::strerror(errno);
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
        qWarning() << " Error writing to data file: " << path << std::strerror(errno);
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
        qWarning() << " Error writing to data file: " << path;
        return false;
    }
    return add(path, bytes, std::move(done));
}

bool SaveBatch::commit()
{
    std::vector<Pending> pending;
    pending.swap(m_pending);
    m_pendingBytes = 0;
    const std::vector<char> synced =
        sideBySide(pending.size(), [&pending](size_t i) { return syncFile(pending[i].temporary); });
    std::vector<char> inPlace(pending.size(), 0);
    std::map<QByteArray, char> folders; // folder to sync: synced
    for (size_t i = 0; i < pending.size(); ++i) {
        Pending &file = pending[i];
        file.newName = FileIo::isNewName(file.target.constData());
        inPlace[i] = synced[i] && FileIo::rename(file.temporary.constData(), file.target.constData()) == 0;
        if (!inPlace[i]) {
            qWarning() << " Error writing to data file: " << QFile::decodeName(file.target)
                       << std::strerror(errno);
            ::unlink(file.temporary.constData());
            continue;
        }
        for (const QByteArray &folder : foldersToSync(file))
            folders.emplace(folder, 0);
    }
    // A name made by a rename (or a folder made for one) is durable only once its folder is synced:
    // until then a power cut can take the new file while a list that names it survives. Once per
    // folder, after all renames into it.
    std::vector<std::map<QByteArray, char>::iterator> order;
    for (auto it = folders.begin(); it != folders.end(); ++it)
        order.push_back(it);
    const std::vector<char> foldersSynced =
        sideBySide(order.size(), [&order](size_t i) { return FileIo::syncFolder(order[i]->first); });
    for (size_t i = 0; i < order.size(); ++i)
        order[i]->second = foldersSynced[i];
    bool all = true;
    for (size_t i = 0; i < pending.size(); ++i) {
        Pending &file = pending[i];
        if (inPlace[i]) {
            for (const QByteArray &folder : foldersToSync(file)) {
                if (!folders[folder]) {
                    // The file stays (it is whole), but it may not survive a power cut.
                    qWarning() << " Error syncing the folder of data file: "
                               << QFile::decodeName(file.target);
                    inPlace[i] = 0;
                    break;
                }
            }
        }
        all = all && inPlace[i];
        finish(file, inPlace[i]);
    }
    m_madeFolders.clear();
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
    m_madeFolders.clear();
}

void SaveBatch::finish(Pending &pending, bool inPlace)
{
    if (pending.done)
        pending.done(inPlace);
}
