#include "chunkwindowreader.h"

#include "sampleseries.h"
#include "storable.h"
#include "tracktypeinfo.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

namespace {

// The chunk file up to its first scalar record: format version, measurement id, device serial,
// track id, chunk index, lowest and highest number, lowest and highest value, sample count, kind,
// then the count of scalar records. A vector chunk's file goes on with the count of its records.
constexpr qint64 kHeaderBytes = 8 + 8 + 8 + 4 + 4 + 4 + 4 + 8 + 8 + 4 + 1 + 4;
constexpr qint64 kCountBytes = 4;
// Wider records than this go to the full reader (none of our tracks comes near).
constexpr quint32 kMostColumns = 4096;

} // namespace

bool ChunkWindowReader::Header::operator==(const Header &other) const
{
    return measurementId == other.measurementId && deviceSerial == other.deviceSerial &&
           trackId == other.trackId && chunkIndex == other.chunkIndex && kind == other.kind &&
           lowest == other.lowest && highest == other.highest && count == other.count && saves == other.saves;
}

ChunkWindowReader::ChunkWindowReader() = default;
ChunkWindowReader::~ChunkWindowReader() = default;

ChunkWindowReader::Status ChunkWindowReader::open(const QString &path, const Header &expected)
{
    auto file = std::make_unique<QFile>(path);
    // Unbuffered: blocks go from the page cache straight into the reader's buffer.
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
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
#ifdef Q_OS_UNIX
    if (auto *file = qobject_cast<QFileDevice *>(m_device.get()))
        m_fd = file->handle();
#endif
    m_name = name;
    m_errorText.clear();
    const Status status = checkHeader(expected);
    if (status != Ok) {
        m_device.reset();
        m_fd = -1;
    }
    return status;
}

void ChunkWindowReader::close()
{
    m_device.reset();
    m_fd = -1;
    m_header = Header();
    m_columns = 1;
    m_recordBytes = ScalarSeries::kStoredRecordBytes;
    rewind();
}

void ChunkWindowReader::rewind()
{
    m_nextRecord = 0;
    m_decodedAny = false;
    m_lastDecoded = 0;
    m_keptNumbers.clear();
    m_keptValues.clear();
    m_keptAt = 0;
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
    found.kind = kind;
    found.saves = expected.saves;
    if (found != expected || trackId != qint32(found.trackId) ||
        (kind == qint8(SampleScalar) ? records != found.count : records != 0 || kind != qint8(SampleVector)))
        return needsFullReader();
    m_recordsAt = kHeaderBytes;
    m_columns = 1;
    m_recordBytes = ScalarSeries::kStoredRecordBytes;
    if (kind == qint8(SampleVector)) {
        const Status status = checkVectorPart(found.count);
        if (status != Ok)
            return status;
    }
    // Nothing is allocated from the count; it must still fit the bytes the file has.
    if (qint64(found.count) * qint64(m_recordBytes) > m_device->size() - m_recordsAt)
        return fail(QStringLiteral("it is shorter than the %1 samples its header lists").arg(found.count));
    m_header = found;
    rewind();
    return Ok;
}

ChunkWindowReader::Status ChunkWindowReader::checkVectorPart(quint32 count)
{
    const qint64 bytes = kCountBytes + qint64(VectorSeries::kStoredHeaderBytes);
    const QByteArray part = m_device->read(count ? bytes : kCountBytes);
    if (part.size() < kCountBytes)
        return fail(QStringLiteral("it ends before its samples"));
    if (qFromBigEndian<quint32>(part.constData()) != count)
        return needsFullReader();
    m_recordsAt = kHeaderBytes + kCountBytes;
    if (count == 0)
        return Ok;
    if (part.size() != bytes)
        return fail(QStringLiteral("it is shorter than the %1 samples its header lists").arg(count));
    // Every record must have the first one's column count: the decoder checks each.
    const quint32 columns = qFromBigEndian<quint32>(part.constData() + kCountBytes + 4);
    if (columns > kMostColumns)
        return needsFullReader();
    m_columns = columns;
    m_recordBytes = VectorSeries::storedRecordBytes(columns);
    return Ok;
}

ChunkWindowReader::Status ChunkWindowReader::read(quint32 from, quint32 to, std::vector<quint32> &numbers,
                                                  std::vector<double> &values)
{
    if (!m_device)
        return fail(QStringLiteral("it is not open"));
    if (to < from)
        return Ok;
    if (m_passedAny && from <= m_lastPassed)
        rewind();
    const size_t before = numbers.size();
    const size_t valuesBefore = values.size();
    for (;;) {
        if (takeKept(from, to, numbers, values))
            return Ok; // the next sample lies above the window
        // Numbers ascend strictly, so nothing left in the file lies below this one.
        const quint32 next = m_decodedAny ? m_lastDecoded + 1 : m_header.lowest;
        if (m_nextRecord == m_header.count || (m_decodedAny && m_lastDecoded >= to) || next > to)
            return Ok;
        const Status status = decodeBlock(qMax(from, next), to, numbers, values);
        if (status != Ok) {
            numbers.resize(before);
            values.resize(valuesBefore);
            return status;
        }
    }
}

bool ChunkWindowReader::takeKept(quint32 from, quint32 to, std::vector<quint32> &numbers,
                                 std::vector<double> &values)
{
    const quint32 *kept = m_keptNumbers.data();
    const quint32 *end = kept + m_keptNumbers.size();
    const quint32 *first = std::lower_bound(kept + m_keptAt, end, from);
    const quint32 *last = std::upper_bound(first, end, to);
    numbers.insert(numbers.end(), first, last);
    values.insert(values.end(), m_keptValues.data() + size_t(first - kept) * m_columns,
                  m_keptValues.data() + size_t(last - kept) * m_columns);
    m_keptAt = size_t(last - kept);
    if (m_keptAt > 0) {
        m_passedAny = true;
        m_lastPassed = kept[m_keptAt - 1];
    }
    return last != end;
}

ChunkWindowReader::Status ChunkWindowReader::decodeBlock(quint32 from, quint32 to,
                                                         std::vector<quint32> &numbers,
                                                         std::vector<double> &values)
{
    // A window that holds a large block's worth of the file is decoded straight onto the arrays,
    // about as many records as it holds, so the block ends where the window ends and little of it
    // is kept and copied again. Narrower windows take their part of a block kept for the next ones:
    // a read per window would cost more than the copy.
    const size_t block = blockRecords();
    const quint64 wanted = recordsWithin(from, to);
    const bool direct = wanted >= block / 2;
    const size_t records = size_t(std::min<quint64>(
        {direct ? wanted : quint64(block), quint64(2 * block), quint64(m_header.count - m_nextRecord)}));
    // Counted from the lowest number the block starts at m_nextRecord; in the file (highest first)
    // it ends just before the records already read.
    const qint64 fileFirst = qint64(m_header.count) - qint64(m_nextRecord) - qint64(records);
    const qint64 bytes = qint64(records * m_recordBytes);
    if (m_raw.size() < size_t(bytes))
        m_raw.resize(size_t(bytes));
    if (!readAt(m_recordsAt + fileFirst * qint64(m_recordBytes), m_raw.data(), bytes))
        return fail(QStringLiteral("its samples could not be read past record %1 of %2")
                        .arg(m_nextRecord)
                        .arg(m_header.count));
    const size_t columns = m_columns;
    std::vector<quint32> &intoNumbers = direct ? numbers : m_keptNumbers;
    std::vector<double> &intoValues = direct ? values : m_keptValues;
    const size_t at = direct ? numbers.size() : 0;
    const size_t valuesAt = direct ? values.size() : 0;
    intoNumbers.resize(at + records);
    intoValues.resize(valuesAt + records * columns);
    quint32 *first = intoNumbers.data() + at;
    double *firstValues = intoValues.data() + valuesAt;
    const bool decoded =
        m_header.kind == SampleVector
            ? VectorSeries::decodeStoredRecords(m_raw.data(), records, m_columns, first, firstValues)
            : ScalarSeries::decodeStoredRecords(m_raw.data(), records, first, firstValues);
    if (!decoded)
        return needsFullReader();
    // Each block goes on above the one before, within the range the header gives.
    if ((m_decodedAny && first[0] <= m_lastDecoded) || first[0] < m_header.lowest ||
        first[records - 1] > m_header.highest)
        return needsFullReader();
    m_nextRecord += quint32(records);
    m_decodedAny = true;
    m_lastDecoded = first[records - 1];
    m_keptAt = 0;
    if (!direct)
        return Ok; // read() takes the window's part

    const quint32 *end = first + records;
    const quint32 *begin = std::lower_bound<const quint32 *>(first, end, from);
    const quint32 *last = std::upper_bound(begin, end, to);
    const size_t skipped = size_t(begin - first);
    const size_t taken = size_t(last - begin);
    const size_t passed = size_t(last - first);
    m_keptNumbers.assign(last, end);
    m_keptValues.assign(firstValues + passed * columns, firstValues + records * columns);
    if (passed > 0) {
        m_passedAny = true;
        m_lastPassed = last[-1];
    }
    if (skipped > 0) {
        std::copy(begin, last, first);
        std::copy(firstValues + skipped * columns, firstValues + passed * columns, firstValues);
    }
    numbers.resize(at + taken);
    values.resize(valuesAt + taken * columns);
    return Ok;
}

size_t ChunkWindowReader::blockRecords() const
{
    return std::max<size_t>(1, std::min(kBlockRecords, kBlockBytes / m_recordBytes));
}

quint64 ChunkWindowReader::recordsWithin(quint32 from, quint32 to) const
{
    // Numbers ascend strictly: no more records than numbers lie in the window.
    const quint64 width = quint64(to) - quint64(from) + 1;
    const quint64 lowest = m_header.lowest;
    if (m_header.count < 2 || m_header.highest <= m_header.lowest || from < lowest)
        return width;
    const quint64 span = quint64(m_header.highest) - lowest;
    const quint64 gaps = quint64(m_header.count) - 1;
    if (span % gaps == 0) {
        // Spread evenly, as a device records: the points of that grid inside the window.
        const quint64 step = span / gaps;
        return (quint64(to) - lowest) / step - (quint64(from) - lowest + step - 1) / step + 1;
    }
    const double atDensity = std::ceil(double(width) * double(m_header.count) / double(span + 1));
    return atDensity < double(width) ? quint64(atDensity) : width;
}

bool ChunkWindowReader::readAt(qint64 offset, char *data, qint64 bytes)
{
#ifdef Q_OS_UNIX
    if (m_fd >= 0) {
        while (bytes > 0) {
            const ssize_t got = ::pread(m_fd, data, size_t(bytes), off_t(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            data += got;
            offset += got;
            bytes -= got;
        }
        return true;
    }
#endif
    return m_device->seek(offset) && m_device->read(data, bytes) == bytes;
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
