#pragma once

// A kill of the program in the middle of a save, in process: from the chosen file-system call on,
// that call and every later one of the save code fail, as nothing a killed process would still do
// reaches the disk. The test then drops what it held in memory (under the kill still) and starts
// again from what is on disk. Put in place for the calling thread (and the threads the save code
// starts for it) by a FileSystemCalls::Scope.
//
// A kill, not a power cut: what was written stays in the system's cache, so the syncs are counted
// as steps but not made (a test that steps through every call of a save stays fast). Without a
// kill chosen, it only spares a test's set-up the syncs.

#include "filesystemcalls.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>

class SimulatedKill : public FileSystemCalls
{
public:
    // Killed at the nth (from 1) call of any kind.
    void atCall(int nth) { m_nthCall = nth; }
    // Killed at the nth (from 1) rename that matches.
    void atRename(std::function<bool(const QString &from, const QString &to)> matches, int nth)
    {
        m_renameMatches = std::move(matches);
        m_nthRename = nth;
    }
    bool killed() const { return m_dead.load(); }
    int calls() const { return m_calls.load(); }

    ssize_t write(int fd, const void *data, size_t size) override
    {
        return dead() ? failed() : FileSystemCalls::write(fd, data, size);
    }
    int fdatasync(int) override { return dead() ? int(failed()) : 0; }
    int rename(const char *from, const char *to) override
    {
        if (!m_dead.load() && m_renameMatches) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_renameMatches(QFile::decodeName(from), QFile::decodeName(to)) && ++m_renames >= m_nthRename)
                m_dead.store(true);
        }
        return dead() ? int(failed()) : FileSystemCalls::rename(from, to);
    }
    int unlink(const char *path) override { return dead() ? int(failed()) : FileSystemCalls::unlink(path); }
    int rmdir(const char *path) override { return dead() ? int(failed()) : FileSystemCalls::rmdir(path); }
    int syncFolder(int) override { return dead() ? int(failed()) : 0; }

private:
    bool dead()
    {
        const int n = ++m_calls;
        if (m_nthCall > 0 && n >= m_nthCall)
            m_dead.store(true);
        return m_dead.load();
    }
    static ssize_t failed()
    {
        errno = EIO;
        return -1;
    }

    int m_nthCall = 0;
    std::function<bool(const QString &, const QString &)> m_renameMatches;
    int m_nthRename = 0;
    int m_renames = 0;
    std::mutex m_mutex;
    std::atomic<int> m_calls{0};
    std::atomic<bool> m_dead{false};
};
