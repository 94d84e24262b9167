/*
 * Sends the save code's writes, syncs, renames and removals to a set of calls chosen per thread,
 * and builds the retry loops and folder handling of a save on top. The FileIo functions reach that
 * set through current(); opening, creating folders and looking up files go straight to the system.
 * Failures are told through errno, so the helpers take care to leave a meaningful value in it.
 */
#include "filesystemcalls.h"

#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Plain pointer per thread: with no calls put in place a save pays one thread-local read per call.
thread_local FileSystemCalls *t_installed = nullptr;

FileSystemCalls &systemCalls()
{
    // One object serves all threads; it has no data members, so sharing it needs no lock.
    static FileSystemCalls calls;
    return calls;
}

FileSystemCalls &current()
{
    return t_installed ? *t_installed : systemCalls();
}

} // namespace

ssize_t FileSystemCalls::write(int fd, const void *data, size_t size)
{
    // The leading :: is needed here and in the calls below: without it the member would call
    // itself.
    return ::write(fd, data, size);
}

int FileSystemCalls::fdatasync(int fd)
{
    return ::fdatasync(fd);
}

int FileSystemCalls::rename(const char *from, const char *to)
{
    return ::rename(from, to);
}

int FileSystemCalls::unlink(const char *path)
{
    return ::unlink(path);
}

int FileSystemCalls::rmdir(const char *path)
{
    return ::rmdir(path);
}

int FileSystemCalls::syncFolder(int fd)
{
    return ::fsync(fd);
}

FileSystemCalls *FileSystemCalls::installed()
{
    return t_installed;
}

// The previous calls are remembered before they are replaced, so scopes can nest. They must end in
// reverse order, on the thread that made them.
FileSystemCalls::Scope::Scope(FileSystemCalls *calls) : m_previous(t_installed)
{
    t_installed = calls;
}

FileSystemCalls::Scope::~Scope()
{
    t_installed = m_previous;
}

namespace FileIo {

ssize_t write(int fd, const void *data, size_t size)
{
    return current().write(fd, data, size);
}

int fdatasync(int fd)
{
    return current().fdatasync(fd);
}

int rename(const char *from, const char *to)
{
    return current().rename(from, to);
}

int unlink(const char *path)
{
    return current().unlink(path);
}

int rmdir(const char *path)
{
    return current().rmdir(path);
}

bool isNewName(const char *target)
{
    struct stat existing;
    // lstat() does not follow links, so a dangling link counts as an existing name. An error other
    // than ENOENT also gives false.
    return ::lstat(target, &existing) != 0 && errno == ENOENT;
}

bool syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int result;
    while ((result = current().syncFolder(fd)) != 0 && errno == EINTR) {
    }
    // close() may change errno, so the result of the sync is kept across it.
    const int error = errno;
    ::close(fd);
    errno = error;
    return result == 0;
}

bool syncFolderOf(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    // "/data/a" gives "/data", "/a" gives "/", and a bare "a" gives the current folder.
    return syncFolder(slash > 0 ? path.left(slash) : slash == 0 ? QByteArray("/") : QByteArray("."));
}

// Works upwards until a folder exists, then creates on the way back. For "/data/a/b" with only
// "/data" present, it makes "/data/a" and "/data/a/b" and adds "/data" and "/data/a" to madeIn.
bool makeFolders(const QByteArray &folder, std::vector<QByteArray> *madeIn)
{
    struct stat existing;
    if (::stat(folder.constData(), &existing) == 0)
        return S_ISDIR(existing.st_mode);
    const int slash = folder.lastIndexOf('/');
    const QByteArray parent = slash > 0 ? folder.left(slash) : QByteArray("/");
    if (slash <= 0 || !makeFolders(parent, madeIn))
        return false;
    // Someone else may have made the folder since the check above, which is as good as making it
    // here.
    if (::mkdir(folder.constData(), 0777) != 0)
        return errno == EEXIST && ::stat(folder.constData(), &existing) == 0 && S_ISDIR(existing.st_mode);
    madeIn->push_back(parent);
    return true;
}

// If 60 of 100 bytes are taken, the next round offers the remaining 40. A size of 0 succeeds
// without a call.
bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of 0 bytes sets no errno, so the caller is given one, and stopping avoids an
            // endless loop.
            if (written == 0)
                errno = EIO;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool syncData(int fd)
{
    while (fdatasync(fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

int createTemporary(const QByteArray &target, QByteArray *name)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 16; ++attempt) {
        QByteArray candidate = target + '.';
        for (int i = 0; i < 6; ++i)
            candidate += kLetters[QRandomGenerator::global()->bounded(int(sizeof(kLetters) - 1))];
        // O_EXCL makes the open fail on an existing name, so no other file is ever overwritten.
        // Only that failure leads to another name; other errors end the search at once.
        const int fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            *name = candidate;
            return fd;
        }
    }
    return -1;
}

} // namespace FileIo
