#pragma once

#include "csvbuffer.h"

#include <QSaveFile>
#include <QString>

// One export file being written. Rows are formatted into buffer() and moved
// to the file in large pieces; the file appears under its name only when
// commit() succeeds, so a failed or cancelled export leaves no half-written
// file behind.
class CsvOutput
{
public:
    CsvOutput() = default;
    ~CsvOutput();
    CsvOutput(const CsvOutput &) = delete;
    CsvOutput &operator=(const CsvOutput &) = delete;

    bool open(const QString &path);
    bool isOpen() const { return m_file.isOpen(); }
    CsvBuffer &buffer() { return m_buffer; }
    // Writes the buffer out once it holds enough to be worth a write call.
    bool flushIfFull() { return m_buffer.size() < kFlushBytes || flush(); }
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
    static constexpr size_t kFlushBytes = 1 << 20;

    // Hands what was written to the disk at once, so the writing overlaps the formatting and the
    // sync at commit finds little left to do.
    void startWriteBack(qint64 bytes);

    QSaveFile m_file;
    qint64 m_written = 0;
    CsvBuffer m_buffer;
    bool m_failed = false;
    QString m_errorText;
};
