#pragma once

#include "csvbuffer.h"
#include "durablefile.h"

#include <QString>

#include <memory>
#include <vector>

class CsvFileWriter;

// One export file being written. Rows are formatted into buffer() and moved
// to the file in large pieces by a writer thread while the next rows are
// formatted; the file appears under its name only when commit() succeeds, so
// a failed or cancelled export leaves no half-written file behind.
class CsvOutput
{
public:
    // Bytes formatted before they are handed to the writer. Two pieces are in memory (one being
    // formatted, one being written): small enough to stay in the cache while the kernel copies them.
    static constexpr size_t kFlushBytes = 1 << 20;

    CsvOutput();
    ~CsvOutput();
    CsvOutput(const CsvOutput &) = delete;
    CsvOutput &operator=(const CsvOutput &) = delete;

    // foldersToSync: folders that got new names for this file (see FileIo::makeFolders); the commit
    // syncs them too.
    bool open(const QString &path, const std::vector<QByteArray> &foldersToSync = {});
    bool isOpen() const { return m_file.isOpen(); }
    CsvBuffer &buffer() { return m_buffer; }
    // Hands the buffer to the writer once it holds enough to be worth a write; false when an
    // earlier piece could not be written.
    bool flushIfFull() { return m_buffer.size() < kFlushBytes || handOver(); }
    // Writes out everything formatted so far and waits for it.
    bool flush();
    // Flushes, syncs and renames into place; false (and no file) on any failure.
    bool commit();
    // Drops what was written.
    void discard();
    bool failed() const { return m_failed; }
    // The reason of the failure in words for the user.
    QString errorText() const { return m_errorText; }
    QString path() const { return m_file.fileName(); }

private:
    // Gives the buffer to the writer and keeps formatting into the spare one.
    bool handOver();
    // Waits for the writer's piece, and with `syncsToo` for its background syncs; false when it (or
    // anything before) failed.
    bool finishWrite(bool syncsToo = false);
    void fail(const QString &reason);

    DurableFile m_file;
    // The one being formatted, and the one the writer reads from while a piece is written.
    CsvBuffer m_buffer;
    CsvBuffer m_spare;
    std::unique_ptr<CsvFileWriter> m_writer;
    bool m_failed = false;
    QString m_errorText;
};
