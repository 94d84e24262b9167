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
    m_file.setFileName(path);
    // Rows come in large pieces already: no second buffer in between.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        m_failed = true;
        m_errorText = m_file.errorString();
        return false;
    }
    return true;
}

bool CsvOutput::flush()
{
    if (m_failed || !m_file.isOpen())
        return false;
    const char *data = m_buffer.data();
    qint64 left = qint64(m_buffer.size());
    while (left > 0) {
        const qint64 written = m_file.write(data, left);
        if (written <= 0) {
            m_failed = true;
            m_errorText = m_file.errorString();
            m_buffer.clear();
            return false;
        }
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
    if (m_file.isOpen()) {
        // A cancelled save file removes its temporary file on commit.
        m_file.cancelWriting();
        m_file.commit();
    }
}
