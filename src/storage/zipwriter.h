#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <memory>

class GrowingFile;
struct z_stream_s;

// Writes a zip archive the way unzip tools everywhere read it: entries stored or raw-deflated,
// each local header patched with its checksum and sizes once the data is written (no data
// descriptors), names in UTF-8 with the flag that says so, DOS times in local time, Unix
// permissions in the external attributes, and Zip64 records wherever a size, an offset or the
// entry count outgrows the classic fields.
//
// The archive is written under a temporary name beside the final one ("<name>.part") and only
// moved to its final name by commit(), so a failed or abandoned write leaves no partial archive
// under the final name. Entry data goes straight from the caller's blocks to the file, so large
// blocks keep the per-byte cost at the checksum and one copy into the kernel.
class ZipWriter
{
public:
    struct Entry
    {
        QString name; // "/"-separated and relative; a folder's ends in "/"
        QDateTime modified;
        QFile::Permissions permissions;
        bool folder = false;
        bool deflate = false;
        int level = 1;
        // Expected uncompressed size; decides whether the local header carries Zip64 sizes.
        qint64 sizeHint = 0;
    };

    explicit ZipWriter(const QString &archive);
    ~ZipWriter();
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    // Starts a new archive; an existing one under the final name is replaced only by commit().
    bool create();
    // Adds to an existing archive: its entries stay where they are and new ones follow them. The
    // archive is moved aside while being written; if that fails, it is gone (like a failed create).
    bool openForAdding();

    bool isOpen() const { return m_file.isOpen(); }
    QString archiveName() const { return m_final; }
    // The temporary file the archive is written to until commit().
    QString fileBeingWritten() const { return m_file.fileName(); }
    QString errorString() const { return m_error; }
    // Lets tap read each entry as soon as it is written whole (its header patched), so the archive
    // can be sent while it is being written; a tap that is cancelled stops the writing. Set before create().
    void setTap(GrowingFile *tap) { m_tap = tap; }

    bool beginEntry(const Entry &entry);
    bool writeData(const char *data, qint64 size);
    bool endEntry();
    // One whole entry whose data was packed elsewhere (raw deflate when entry.deflate, else the data
    // itself), with the checksum and size of the data before packing: entries packed side by side
    // on several threads are written in order by one writer.
    bool writePackedEntry(const Entry &entry, const QByteArray &packed, quint32 crc, quint64 size);

    // Writes the central directory and moves the archive to its final name.
    bool commit();
    // Drops the archive being written (also done by the destructor when commit() did not succeed).
    void abandon();

    // Tests lower these to reach the Zip64 records without 4 GiB of data or 65535 entries: a field
    // holding a value at or above its limit is written as Zip64.
    static void setZip64LimitsForTesting(quint64 sizeLimit, quint32 entryLimit);
    static void resetZip64Limits();

private:
    struct Current
    {
        QByteArray name;
        qint64 localOffset = 0;
        quint32 dosDateTime = 0;
        quint32 externalAttr = 0;
        quint16 flags = 0;
        quint16 method = 0;
        bool zip64Local = false;
        bool deflate = false;
        bool packedElsewhere = false;
        quint32 crc = 0;
        quint64 compressed = 0;
        quint64 uncompressed = 0;
    };

    bool startEntry(const Entry &entry, bool packedElsewhere);
    bool fail(const QString &what);
    bool failFile(const QString &what);
    bool put(const char *data, qint64 size);
    bool put(const QByteArray &bytes) { return put(bytes.constData(), bytes.size()); }
    bool deflateInto(const char *data, qint64 size, bool finish);
    bool patchLocalHeader();
    void appendCentralRecord();

    QString m_final;
    QFile m_file;
    QString m_error;
    bool m_failed = false;
    bool m_inEntry = false;
    qint64 m_offset = 0;
    quint64 m_entries = 0;
    QByteArray m_centralDirectory;
    QByteArray m_comment;
    Current m_current;
    std::unique_ptr<z_stream_s> m_deflate;
    int m_deflateLevel = -1;
    QByteArray m_deflateOut;
    GrowingFile *m_tap = nullptr;
};
