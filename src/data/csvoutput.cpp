#include "csvoutput.h"

#if defined(Q_OS_LINUX)
#include <fcntl.h>
#endif

CsvOutput::~CsvOutput()
{
    discard();
}

bool CsvOutput::open(const QString &path)
{
    discard();
    m_failed = false;
    m_errorText.clear();
    m_buffer.clear();
    m_buffer.reserve(2 * kFlushBytes);
    m_written = 0;
    m_directTried = false;
    m_flushBytes = kFlushBytes;
    m_file.setFileName(path);
    // Rows come in large pieces already: no second buffer in between.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        m_failed = true;
        m_errorText = m_file.errorString();
        return false;
    }
    return true;
}

bool CsvOutput::fail(const QString &reason)
{
    m_failed = true;
    m_errorText = reason;
    m_buffer.clear();
    return false;
}

bool CsvOutput::flush()
{
    if (m_failed || !m_file.isOpen())
        return false;
    if (!m_directTried && m_buffer.size() >= kFlushBytes) {
        // Only a file that grows past one piece is worth the writer thread.
        m_directTried = true;
        m_direct = CsvDiskWriter::start(m_file.handle());
        // Each direct write waits for the disk: fewer, larger pieces keep it busier.
        if (m_direct)
            m_flushBytes = kDirectFlushBytes;
    }
    if (m_direct) {
        if (!m_direct->write(m_buffer))
            return fail(qt_error_string(m_direct->error()));
        return true;
    }
    return writeCached();
}

bool CsvOutput::writeCached()
{
    const char *data = m_buffer.data();
    qint64 left = qint64(m_buffer.size());
    while (left > 0) {
        const qint64 written = m_file.write(data, left);
        if (written <= 0)
            return fail(m_file.errorString());
        data += written;
        left -= written;
    }
    startWriteBack(qint64(m_buffer.size()));
    m_buffer.clear();
    return true;
}

void CsvOutput::startWriteBack(qint64 bytes)
{
#if defined(Q_OS_LINUX)
    // Only starts the write-out of these pages; it neither waits nor makes anything durable
    // (commit still syncs the whole file).
    const int fd = m_file.handle();
    if (fd >= 0 && bytes > 0)
        ::sync_file_range(fd, m_written, bytes, SYNC_FILE_RANGE_WRITE);
#endif
    m_written += bytes;
}

bool CsvOutput::commit()
{
    if (!m_file.isOpen())
        return false;
    if (!flush()) {
        discard();
        return false;
    }
    if (m_direct) {
        // The rest is shorter than an alignment unit: it follows through the cache.
        const bool written = m_direct->finish();
        const int error = m_direct->error();
        m_direct.reset();
        if (!written) {
            fail(qt_error_string(error));
            discard();
            return false;
        }
        if (!writeCached()) {
            discard();
            return false;
        }
    }
    if (!m_file.commit()) {
        m_failed = true;
        m_errorText = m_file.errorString();
        return false;
    }
    return true;
}

void CsvOutput::discard()
{
    m_buffer.clear();
    // Waits for a piece in flight before the file goes.
    m_direct.reset();
    if (m_file.isOpen()) {
        // A cancelled save file removes its temporary file on commit.
        m_file.cancelWriting();
        m_file.commit();
    }
}
