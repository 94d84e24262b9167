/*
 * Passes formatted bytes to a writer thread by swapping two buffers, so at most one piece is in
 * flight. handOver() waits for the previous piece before it swaps, flush() also waits for the new
 * one, and commit() waits for the syncs too. A failure sticks until the next open().
 */
#include "csvoutput.h"

#include "csvfilewriter.h"

#include <utility>

CsvOutput::CsvOutput() = default;

CsvOutput::~CsvOutput()
{
    discard();
}

bool CsvOutput::open(const QString &path, const std::vector<QByteArray> &foldersToSync)
{
    discard();
    m_failed = false;
    m_errorText.clear();
    // Rows are appended before flushIfFull() looks at the size, so a piece can outgrow
    // kFlushBytes.
    m_buffer.reserve(2 * kFlushBytes);
    m_spare.reserve(2 * kFlushBytes);
    m_file.setFileName(path);
    m_file.syncFoldersOnCommit(foldersToSync);
    // Rows come in large pieces already: no second buffer in between.
    if (!m_file.open(QIODevice::WriteOnly)) {
        fail(m_file.errorString());
        return false;
    }
    m_writer.reset(new CsvFileWriter(m_file.handle()));
    return true;
}

bool CsvOutput::handOver()
{
    if (!finishWrite())
        return false;
    if (m_buffer.empty())
        return true;
    // The wait above ended the writer's reads from the spare buffer; clearing it earlier would
    // pull bytes from under a running write.
    m_spare.clear();
    std::swap(m_buffer, m_spare);
    m_writer->start(m_spare.data(), m_spare.size());
    return true;
}

bool CsvOutput::finishWrite(bool syncsToo)
{
    if (m_failed || !m_writer)
        return false;
    if (const int error = syncsToo ? m_writer->finish() : m_writer->wait()) {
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
    return handOver() && finishWrite();
}

bool CsvOutput::commit()
{
    if (!m_file.isOpen())
        return false;
    if (!flush() || !finishWrite(true)) {
        // Leaves m_failed and m_errorText set, so the caller can still report the reason.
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
    m_file.cancelWriting();
}
