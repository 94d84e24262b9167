#include "csvoutput.h"

#include "csvfilewriter.h"

#include <utility>

#include <fcntl.h>

namespace {

// Whole blocks at block offsets can go to the disk straight from the buffer, past the page cache:
// no copy into cache pages, and no cache pages to allocate, which costs as much as the copy where
// freed memory is handed back to a host and faulted in again.
void setDirectWrites(int fd, bool direct)
{
#if defined(O_DIRECT)
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1)
        return;
    const int wanted = direct ? flags | O_DIRECT : flags & ~O_DIRECT;
    // A file system without direct writes refuses the flag: the file is then written the usual way.
    if (wanted != flags)
        ::fcntl(fd, F_SETFL, wanted);
#else
    Q_UNUSED(fd)
    Q_UNUSED(direct)
#endif
}

} // namespace

CsvOutput::CsvOutput() = default;

CsvOutput::~CsvOutput()
{
    discard();
}

bool CsvOutput::open(const QString &path)
{
    discard();
    m_failed = false;
    m_errorText.clear();
    m_buffer.reserve(kFlushBytes + kFlushBytes / 2);
    m_spare.reserve(kFlushBytes + kFlushBytes / 2);
    m_file.setFileName(path);
    // Rows come in large pieces already: no second buffer in between.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        fail(m_file.errorString());
        return false;
    }
    setDirectWrites(m_file.handle(), true);
    m_writer.reset(new CsvFileWriter(m_file.handle()));
    return true;
}

bool CsvOutput::handOver()
{
    if (!finishWrite())
        return false;
    // Whole blocks only, so every direct write starts at a block offset; the rest moves to the
    // front of the other buffer and goes out with the next piece.
    const size_t whole = m_buffer.size() / CsvBuffer::kAlignment * CsvBuffer::kAlignment;
    if (whole == 0)
        return true;
    m_spare.clear();
    m_spare.append(m_buffer.data() + whole, m_buffer.size() - whole);
    std::swap(m_buffer, m_spare);
    m_writer->start(m_spare.data(), whole);
    return true;
}

bool CsvOutput::finishWrite()
{
    if (m_failed || !m_writer)
        return false;
    if (const int error = m_writer->wait()) {
        fail(qt_error_string(error));
        return false;
    }
    return true;
}

void CsvOutput::fail(const QString &reason)
{
    m_failed = true;
    m_errorText = reason;
    m_buffer.clear();
}

bool CsvOutput::flush()
{
    if (!handOver() || !finishWrite())
        return false;
    if (m_buffer.empty())
        return true;
    // The last bytes are not a whole block: they end the file through the page cache, and any
    // bytes after them go the same way.
    setDirectWrites(m_file.handle(), false);
    m_writer->start(m_buffer.data(), m_buffer.size());
    if (!finishWrite())
        return false;
    m_buffer.clear();
    return true;
}

bool CsvOutput::commit()
{
    if (!m_file.isOpen())
        return false;
    if (!flush()) {
        discard();
        return false;
    }
    m_writer.reset();
    if (!m_file.commit()) {
        fail(m_file.errorString());
        return false;
    }
    return true;
}

void CsvOutput::discard()
{
    // The piece in flight reads from the spare buffer: it ends before anything is dropped.
    m_writer.reset();
    m_buffer.clear();
    m_spare.clear();
    if (m_file.isOpen()) {
        // A cancelled save file removes its temporary file on commit.
        m_file.cancelWriting();
        m_file.commit();
    }
}
