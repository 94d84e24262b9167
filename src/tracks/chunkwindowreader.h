#pragma once

#include "tracktypeinfo.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

class QIODevice;

// Reads the samples of one stored scalar or vector chunk upwards, a window of sample numbers at a
// time, from its open file through small buffers that are kept from window to window and from chunk
// to chunk: a reader that walks a long track once (exports) holds a block of samples, not whole
// chunks, and faults in no fresh pages per chunk. The file lists the highest number first, so its blocks are
// read from its end towards its start. Blocks are decoded straight into the caller's arrays; only
// the samples of a block above the window are kept for the next one. A vector chunk is read this
// way when all its samples have the first one's column count; their values come row by row.
class ChunkWindowReader
{
public:
    // The chunk the file must belong to, as its header scan found it.
    struct Header
    {
        quint64 measurementId = 0;
        quint64 deviceSerial = 0;
        quint16 trackId = 0;
        int chunkIndex = 0;
        int kind = SampleScalar; // SampleScalar or SampleVector
        quint32 lowest = 0;
        quint32 highest = 0;
        quint32 count = 0;
        // How often the chunk was saved (not in the file): one saved anew since is opened again.
        quint32 saves = 0;

        bool operator==(const Header &other) const;
        bool operator!=(const Header &other) const { return !(*this == other); }
    };

    enum Status
    {
        Ok,
        // The file is not the one the header scan found, or its samples are not in the order its
        // writer keeps: only the full chunk reader (which sorts and checks) may take it.
        NeedsFullReader,
        // Missing, short or unreadable: errorText() says which file and why.
        Failed
    };

    // Stored records read and decoded at a time for narrow windows, and at the most for wide ones;
    // fewer where records are so wide that a block would pass kBlockBytes.
    static constexpr size_t kBlockRecords = 4096;
    static constexpr size_t kBlockBytes = 128 * 1024;

    ChunkWindowReader();
    ~ChunkWindowReader();
    ChunkWindowReader(const ChunkWindowReader &) = delete;
    ChunkWindowReader &operator=(const ChunkWindowReader &) = delete;

    Status open(const QString &path, const Header &expected);
    // The same on a device opened for reading (name: for messages).
    Status open(std::unique_ptr<QIODevice> device, const QString &name, const Header &expected);
    void close();
    bool isOpen() const { return bool(m_device); }
    // What the open file was checked against.
    const Header &header() const { return m_header; }
    // Values each sample of the open file has (1 for a scalar chunk).
    quint32 columns() const { return m_columns; }

    // Appends the samples numbered in [from, to] in ascending order (a vector sample's values one
    // after the other). Windows are meant to ascend; one that starts at or below a number already
    // passed reads the file again from its start. On anything but Ok the arrays are left as they were.
    Status read(quint32 from, quint32 to, std::vector<quint32> &numbers, std::vector<double> &values);

    QString errorText() const { return m_errorText; }

private:
    Status checkHeader(const Header &expected);
    // The vector part's count and the first record's column count, after the header.
    Status checkVectorPart(quint32 count);
    // Appends the kept samples inside [from, to]; true when kept samples above `to` remain.
    bool takeKept(quint32 from, quint32 to, std::vector<quint32> &numbers, std::vector<double> &values);
    // Decodes the next block above the ones read so far: for a wide window onto the arrays, keeping
    // its samples above `to` and dropping those below `from`; for a narrow one into the kept
    // samples. The arrays may hold part of it on anything but Ok.
    Status decodeBlock(quint32 from, quint32 to, std::vector<quint32> &numbers, std::vector<double> &values);
    // The records of a narrow window's block; twice as many at the most for a wide one.
    size_t blockRecords() const;
    // About how many records lie in [from, to] (from not below the header's lowest number).
    quint64 recordsWithin(quint32 from, quint32 to) const;
    bool readAt(qint64 offset, char *data, qint64 bytes);
    void rewind();
    Status fail(const QString &reason);
    Status needsFullReader();

    std::unique_ptr<QIODevice> m_device;
    // The device's file descriptor where it has one: a block is then one pread, not a seek and a read.
    int m_fd = -1;
    QString m_name;
    Header m_header;
    qint64 m_recordsAt = 0; // file offset of the first stored record
    quint32 m_columns = 1;
    size_t m_recordBytes = 12;
    quint32 m_nextRecord = 0; // records decoded so far, counted from the lowest number
    bool m_decodedAny = false;
    quint32 m_lastDecoded = 0;
    std::vector<char> m_raw;
    // Samples of the last block above the window it was read for, ascending (m_columns values
    // each), and the first of them not passed yet.
    std::vector<quint32> m_keptNumbers;
    std::vector<double> m_keptValues;
    size_t m_keptAt = 0;
    bool m_passedAny = false;
    quint32 m_lastPassed = 0;
    QString m_errorText;
};
