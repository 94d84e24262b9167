/*
 * Reads the samples whose numbers lie in a window from a stored chunk, block by block, without
 * loading the whole chunk. An open succeeds only if the file's header matches what the caller
 * expects; read() then appends to two parallel vectors and fetches another block whenever the
 * current one is used up. The file stores the highest number first, so blocks are taken from its
 * end backward. Windows that move upward go on from the kept position, others start over. Failed
 * comes with an error text, NeedsFullReader sets none.
 */
#include "chunkwindowreader.h"

#include "sampleseries.h"
#include "storable.h"
#include "tracktypeinfo.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>

#include <algorithm>

namespace {

// The chunk file up to its first scalar record: format version, measurement id, device serial,
// track id, chunk index, lowest and highest number, lowest and highest value, sample count, kind,
// then the count of scalar records.
constexpr qint64 kHeaderBytes = 8 + 8 + 8 + 4 + 4 + 4 + 4 + 8 + 8 + 4 + 1 + 4;
constexpr size_t kRecordBytes = ScalarSeries::kStoredRecordBytes;

} // namespace

bool ChunkWindowReader::Header::operator==(const Header &other) const
{
    return measurementId == other.measurementId && deviceSerial == other.deviceSerial &&
           trackId == other.trackId && chunkIndex == other.chunkIndex && lowest == other.lowest &&
           highest == other.highest && count == other.count && saves == other.saves;
}

ChunkWindowReader::ChunkWindowReader() = default;
ChunkWindowReader::~ChunkWindowReader() = default;

ChunkWindowReader::Status ChunkWindowReader::open(const QString &path, const Header &expected)
{
    auto file = std::make_unique<QFile>(path);
    // Unbuffered: blocks go from the page cache straight into the reader's buffer.
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        // Closing first keeps a chunk opened earlier from being read under the new name; fail()
        // then puts m_name into its text.
        close();
        m_name = path;
        return fail(QStringLiteral("it could not be opened: %1").arg(file->errorString()));
    }
    return open(std::move(file), path, expected);
}

ChunkWindowReader::Status ChunkWindowReader::open(std::unique_ptr<QIODevice> device, const QString &name,
                                                  const Header &expected)
{
    close();
    m_device = std::move(device);
    m_name = name;
    m_errorText.clear();
    const Status status = checkHeader(expected);
    // With the device dropped, read() reports that the file is not open instead of working on a
    // header that was refused.
    if (status != Ok)
        m_device.reset();
    return status;
}

void ChunkWindowReader::close()
{
    m_device.reset();
    m_header = Header();
    rewind();
}

// Drops the position but keeps the device and header. With m_at equal to m_blockSize, the next
// read() loads the block with the lowest numbers again.
void ChunkWindowReader::rewind()
{
    m_nextRecord = 0;
    m_blockSize = 0;
    m_at = 0;
    m_passedAny = false;
    m_lastPassed = 0;
}

ChunkWindowReader::Status ChunkWindowReader::checkHeader(const Header &expected)
{
    const QByteArray head = m_device->read(kHeaderBytes);
    if (head.size() != kHeaderBytes)
        return fail(QStringLiteral("it ends inside its header"));
    QDataStream stream(head);
    Storable::prepareStream(stream);
    qint64 version = 0;
    qint64 measurementId = 0, deviceSerial = 0;
    qint32 trackId = 0, chunkIndex = 0, lowest = 0, highest = 0, count = 0;
    double lowestValue = 0.0, highestValue = 0.0;
    qint8 kind = 0;
    quint32 records = 0;
    if (!Storable::readFormatVersion(stream, version))
        return fail(QStringLiteral("its format version is not one this program reads"));
    if (!Storable::readFields(stream, measurementId, deviceSerial, trackId, chunkIndex, lowest, highest,
                              lowestValue, highestValue, count, kind, records))
        return fail(QStringLiteral("its header cannot be read"));
    Header found;
    found.measurementId = quint64(measurementId);
    found.deviceSerial = quint64(deviceSerial);
    found.trackId = quint16(trackId);
    found.chunkIndex = chunkIndex;
    found.lowest = quint32(lowest);
    found.highest = quint32(highest);
    found.count = quint32(count);
    // The save count is not among the fields read from the file, so the caller's is taken over and
    // cannot cause a mismatch.
    found.saves = expected.saves;
    // The track id is also compared before narrowing: a stored 65541 becomes 5 in 16 bits and
    // would pass as track 5.
    if (found != expected || trackId != qint32(found.trackId) || kind != qint8(SampleScalar) ||
        records != found.count)
        return needsFullReader();
    // Nothing is allocated from the count; it must still fit the bytes the file has.
    if (qint64(records) * qint64(kRecordBytes) > m_device->size() - kHeaderBytes)
        return fail(QStringLiteral("it is shorter than the %1 samples its header lists").arg(records));
    m_header = found;
    m_recordsAt = kHeaderBytes;
    rewind();
    return Ok;
}

// Appends the samples numbered from..to, both ends included, in ascending order. The two vectors
// must have the same length on entry, since one size serves to undo both. An empty window (to
// below from) adds nothing and leaves the position alone.
ChunkWindowReader::Status ChunkWindowReader::read(quint32 from, quint32 to, std::vector<quint32> &numbers,
                                                  std::vector<double> &values)
{
    if (!m_device)
        return fail(QStringLiteral("it is not open"));
    if (to < from)
        return Ok;
    // Samples already passed can only be reached by starting over. After a window 15..30 over 10,
    // 20, 30, 40 the last passed number is 30: a next window from 31 goes on at 40, one from 25
    // rewinds.
    if (m_passedAny && from <= m_lastPassed)
        rewind();
    const size_t before = numbers.size();
    for (;;) {
        if (m_at == m_blockSize) {
            if (m_nextRecord == m_header.count)
                break;
            const Status status = readBlock();
            // A failure in a later block takes back what earlier blocks added in this call, so the
            // caller never gets part of a window.
            if (status != Ok) {
                numbers.resize(before);
                values.resize(before);
                return status;
            }
        }
        const quint32 *block = m_numbers.data();
        const quint32 *end = block + m_blockSize;
        // Both searches rely on ascending numbers within the block. Starting at m_at skips what
        // earlier windows have passed.
        const quint32 *first = std::lower_bound(block + m_at, end, from);
        const quint32 *last = std::upper_bound(first, end, to);
        numbers.insert(numbers.end(), first, last);
        values.insert(values.end(), m_values.data() + (first - block), m_values.data() + (last - block));
        m_at = size_t(last - block);
        // Samples skipped below the window count as passed too. At m_at 0 nothing in this block
        // was passed, so the number from the block before stays valid.
        if (m_at > 0) {
            m_passedAny = true;
            m_lastPassed = block[m_at - 1];
        }
        if (last != end)
            break; // the next sample lies above the window
    }
    return Ok;
}

ChunkWindowReader::Status ChunkWindowReader::readBlock()
{
    const size_t records = std::min<size_t>(kBlockRecords, m_header.count - m_nextRecord);
    // Counted from the lowest number the block starts at m_nextRecord; in the file (highest first)
    // it ends just before the records already read.
    const qint64 fileFirst = qint64(m_header.count) - qint64(m_nextRecord) - qint64(records);
    const qint64 bytes = qint64(records * kRecordBytes);
    if (m_raw.size() < size_t(bytes))
        m_raw.resize(kBlockRecords * kRecordBytes);
    if (m_numbers.size() < records) {
        m_numbers.resize(kBlockRecords);
        m_values.resize(kBlockRecords);
    }
    if (!m_device->seek(m_recordsAt + fileFirst * qint64(kRecordBytes)) ||
        m_device->read(m_raw.data(), bytes) != bytes)
        return fail(QStringLiteral("its samples could not be read past record %1 of %2")
                        .arg(m_nextRecord)
                        .arg(m_header.count));
    // Taken before decoding, which overwrites m_numbers with the new block.
    const quint32 below = m_blockSize ? m_numbers[m_blockSize - 1] : 0;
    const bool hadBelow = m_nextRecord > 0;
    if (!ScalarSeries::decodeStoredRecords(m_raw.data(), records, m_numbers.data(), m_values.data()))
        return needsFullReader();
    // Each block goes on above the one before, within the range the header gives.
    if ((hadBelow && m_numbers[0] <= below) || m_numbers[0] < m_header.lowest ||
        m_numbers[records - 1] > m_header.highest)
        return needsFullReader();
    // The position moves only after all checks, so a failed seek or read leaves it where it was
    // and the same block can be tried again.
    m_nextRecord += quint32(records);
    m_blockSize = records;
    m_at = 0;
    return Ok;
}

ChunkWindowReader::Status ChunkWindowReader::fail(const QString &reason)
{
    m_errorText = QStringLiteral("Chunk file %1 cannot be used: %2.").arg(m_name, reason);
    return Failed;
}

ChunkWindowReader::Status ChunkWindowReader::needsFullReader()
{
    // The block may be half decoded: a later read starts over.
    rewind();
    return NeedsFullReader;
}
