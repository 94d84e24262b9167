#pragma once

#include <QByteArray>

#include <cstddef>
#include <sys/types.h>
#include <vector>

// The calls through which the save code writes, syncs, renames and removes its files.
//
// They are the system's own unless other calls were put in place for the calling thread, which is
// how the tests fail a write, a sync or a rename of any save path at a chosen call without a
// broken disk. Work that a save hands to threads of its own (background syncs, the writer of an
// export) takes the calls of the thread that started it (see Scope).
class FileSystemCalls
{
public:
    virtual ~FileSystemCalls() = default;
    virtual ssize_t write(int fd, const void *data, size_t size);
    virtual int fdatasync(int fd);
    virtual int rename(const char *from, const char *to);
    virtual int unlink(const char *path);
    virtual int rmdir(const char *path);
    // Syncs an open folder, so that the names made in it survive a power cut.
    virtual int syncFolder(int fd);

    // The calls put in place for the calling thread; nullptr while they are the system's.
    static FileSystemCalls *installed();

    // Puts calls in place for the calling thread while it lives (nullptr: the system's).
    class Scope
    {
    public:
        explicit Scope(FileSystemCalls *calls);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        FileSystemCalls *m_previous;
    };
};

// The save code's calls, through the calling thread's FileSystemCalls.
namespace FileIo {

ssize_t write(int fd, const void *data, size_t size);
int fdatasync(int fd);
int rename(const char *from, const char *to);
int unlink(const char *path);
int rmdir(const char *path);

// Whether a rename onto target would make a new name in its folder (nothing stands there yet).
bool isNewName(const char *target);
// Syncs the folder that holds path, so that a name just made in it is durable; false (errno set)
// on failure.
bool syncFolderOf(const QByteArray &path);
// Syncs the folder itself, retried on interruption; false (errno set) on failure.
bool syncFolder(const QByteArray &folder);
// Makes the folder and those above it that are missing. Each folder that holds a name made here
// (the parent of each folder made) is added to madeIn, for a sync once the save is done. False when
// the folder is not there afterwards.
bool makeFolders(const QByteArray &folder, std::vector<QByteArray> *madeIn);

// Writes all bytes, going on after short writes and interruptions; false (errno set) on failure.
bool writeAll(int fd, const char *data, qint64 size);
// Syncs a file's data, retried on interruption; false (errno set) on failure.
bool syncData(int fd);
// Opens a new temporary file beside target, named like a save file's (target + "." + six
// characters), so a crash leaves nothing that a folder scan takes for a stored object. The
// descriptor, or -1 with errno set.
int createTemporary(const QByteArray &target, QByteArray *name);

} // namespace FileIo
