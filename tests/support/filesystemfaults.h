#pragma once

// File-system failures for save-path tests: a write, sync, rename or folder sync that fails at its
// Nth call, a short write, or a disk that fills after some bytes. Put in place for the calling
// thread (and the threads the save code starts for it) by a FileSystemFaults::Scope.

#include "filesystemcalls.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <mutex>

#include <unistd.h>

class FileSystemFaults : public FileSystemCalls
{
public:
    enum Call
    {
        Write,
        Sync,
        Rename,
        FolderSync
    };
    // Fail: the call fails with the error. Short: a write takes half the bytes (at least one).
    enum Kind
    {
        Fail,
        Short
    };

    // The nth (from 1) call of that kind fails or is cut short; later ones go through.
    void failAt(Call call, int nth, int error = EIO)
    {
        m_call = call;
        m_nth = nth;
        m_kind = Fail;
        m_error = error;
    }
    // Every call of that kind from the nth on fails.
    void failFrom(Call call, int nth, int error = EIO)
    {
        failAt(call, nth, error);
        m_sticky = true;
    }
    void shortWriteAt(int nth)
    {
        m_call = Write;
        m_nth = nth;
        m_kind = Short;
    }
    // The disk takes `bytes` more bytes, then every write fails with ENOSPC (the one that crosses
    // the limit writes what fits).
    void fillAfter(qint64 bytes) { m_room = bytes; }
    // Counts (and fails) only renames whose source or target lies below folder.
    void onlyRenamesBelow(const QString &folder) { m_renameFolder = QFile::encodeName(folder); }

    int calls(Call call) const { return m_count[call].load(); }
    // The calls seen, in order: "sync <path>", "rename <from> <to>" and "syncfolder <path>".
    QStringList log() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_log;
    }

    ssize_t write(int fd, const void *data, size_t size) override
    {
        const int n = ++m_count[Write];
        if (hits(Write, n)) {
            if (m_kind == Fail)
                return failed();
            size = size > 1 ? size / 2 : size;
        }
        if (m_room >= 0) {
            const qint64 room = m_room.load();
            if (room <= 0) {
                errno = ENOSPC;
                return -1;
            }
            if (qint64(size) > room)
                size = size_t(room);
            m_room -= qint64(size);
        }
        return FileSystemCalls::write(fd, data, size);
    }
    int fdatasync(int fd) override
    {
        note(QStringLiteral("sync ") + pathOf(fd));
        const int n = ++m_count[Sync];
        return hits(Sync, n) ? int(failed()) : FileSystemCalls::fdatasync(fd);
    }
    int rename(const char *from, const char *to) override
    {
        if (!m_renameFolder.isEmpty() && !QByteArray(from).startsWith(m_renameFolder) &&
            !QByteArray(to).startsWith(m_renameFolder))
            return FileSystemCalls::rename(from, to);
        note(QStringLiteral("rename %1 %2").arg(QFile::decodeName(from), QFile::decodeName(to)));
        const int n = ++m_count[Rename];
        return hits(Rename, n) ? int(failed()) : FileSystemCalls::rename(from, to);
    }

    int syncFolder(int fd) override
    {
        note(QStringLiteral("syncfolder ") + pathOf(fd));
        const int n = ++m_count[FolderSync];
        return hits(FolderSync, n) ? int(failed()) : FileSystemCalls::syncFolder(fd);
    }

    class Scope : public FileSystemCalls::Scope
    {
    public:
        explicit Scope(FileSystemFaults &faults) : FileSystemCalls::Scope(&faults) {}
    };

private:
    bool hits(Call call, int n) const
    {
        return m_call == call && m_nth > 0 && (n == m_nth || (m_sticky && n > m_nth));
    }
    ssize_t failed() const
    {
        errno = m_error;
        return -1;
    }
    static QString pathOf(int fd)
    {
        char buffer[4096];
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
        const ssize_t length = ::readlink(link.constData(), buffer, sizeof(buffer));
        return length > 0 ? QFile::decodeName(QByteArray(buffer, int(length))) : QString();
    }
    void note(const QString &line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log << line;
    }

    Call m_call = Write;
    int m_nth = 0;
    Kind m_kind = Fail;
    int m_error = EIO;
    bool m_sticky = false;
    std::atomic<qint64> m_room{-1};
    QByteArray m_renameFolder;
    std::atomic<int> m_count[4] = {{0}, {0}, {0}, {0}};
    mutable std::mutex m_mutex;
    QStringList m_log;
};
