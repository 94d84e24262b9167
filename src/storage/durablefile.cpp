/*
 * Gathers written bytes in memory, passes them to a temporary file and lets commit() rename that
 * file over the target. The first write error sets m_failed, after which further writes are
 * refused and commit() only cleans up, until open() starts afresh. An m_fd of 0 or more means that
 * a temporary file is still pending, and drop() removes it for the destructor, for cancelWriting()
 * and for a repeated open().
 */
#include "durablefile.h"

#include "filesystemcalls.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

DurableFile::DurableFile(const QString &path) : m_path(path) {}

DurableFile::~DurableFile()
{
    drop();
}

bool DurableFile::open(OpenMode mode)
{
    drop();
    m_failed = false;
    // ReadWrite contains the ReadOnly bit, so it is refused here as well.
    if ((mode & ReadOnly) || !(mode & WriteOnly)) {
        setErrorString(QStringLiteral("A durable file is only written"));
        return false;
    }
    const QByteArray target = QFile::encodeName(QFileInfo(m_path).absoluteFilePath());
    m_fd = FileIo::createTemporary(target, &m_temporary);
    if (m_fd < 0) {
        setErrorString(qt_error_string(errno));
        return false;
    }
    // A replaced file keeps its permissions, as with a save file.
    struct stat existing;
    // The mask leaves out the file type bits of st_mode. A new target keeps the mode the temporary
    // file was created with.
    if (::stat(target.constData(), &existing) == 0)
        ::fchmod(m_fd, existing.st_mode & 07777);
    m_buffer.reserve(int(kBufferBytes));
    return QIODevice::open(mode | Unbuffered);
}

qint64 DurableFile::readData(char *, qint64)
{
    return -1;
}

// The buffer holds at most 65536 bytes. With 65000 in it, a write of 1000 flushes first and then
// starts the buffer anew; a write of 70000 flushes and goes straight to the file, so the bytes
// keep their order.
qint64 DurableFile::writeData(const char *data, qint64 size)
{
    if (m_failed || m_fd < 0)
        return -1;
    // Streams write field by field: gathered here, the disk sees large writes.
    if (m_buffer.size() + size > kBufferBytes && !flushBuffer())
        return -1;
    if (size >= kBufferBytes) {
        if (!FileIo::writeAll(m_fd, data, size)) {
            failWith(errno);
            return -1;
        }
    } else {
        m_buffer.append(data, int(size));
    }
    return size;
}

bool DurableFile::flushBuffer()
{
    if (m_failed)
        return false;
    const bool written = FileIo::writeAll(m_fd, m_buffer.constData(), m_buffer.size());
    if (!written)
        failWith(errno);
    m_buffer.clear();
    return written;
}

void DurableFile::failWith(int error)
{
    // Later errors do not replace the text of the first one.
    if (!m_failed)
        setErrorString(qt_error_string(error));
    m_failed = true;
}

bool DurableFile::commit()
{
    if (m_fd < 0)
        return false;
    // Data is flushed and synced before the rename, so the target's name never points to contents
    // that are not on disk yet.
    bool ok = !m_failed && flushBuffer();
    if (ok && !FileIo::syncData(m_fd)) {
        failWith(errno);
        ok = false;
    }
    if (::close(m_fd) != 0 && ok) {
        failWith(errno);
        ok = false;
    }
    m_fd = -1;
    const QByteArray target = QFile::encodeName(QFileInfo(m_path).absoluteFilePath());
    // Has to be asked before the rename, since afterwards the name exists in any case.
    const bool newName = ok && FileIo::isNewName(target.constData());
    if (ok && FileIo::rename(m_temporary.constData(), target.constData()) != 0) {
        failWith(errno);
        ok = false;
        ::unlink(m_temporary.constData());
    } else if (!ok) {
        ::unlink(m_temporary.constData());
    } else if (newName && !FileIo::syncFolderOf(target)) {
        // A name not yet on disk may vanish in a power cut while a list naming the file survives.
        // The file stays (complete, just not known to be durable), the save counts as failed.
        failWith(errno);
        ok = false;
    }
    for (const QByteArray &folder : m_foldersToSync) {
        if (ok && !FileIo::syncFolder(folder)) {
            failWith(errno);
            ok = false;
        }
    }
    m_foldersToSync.clear();
    m_temporary.clear();
    QIODevice::close();
    return ok;
}

void DurableFile::cancelWriting()
{
    drop();
}

void DurableFile::drop()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        ::unlink(m_temporary.constData());
    }
    m_temporary.clear();
    m_buffer.clear();
    if (isOpen())
        QIODevice::close();
}
