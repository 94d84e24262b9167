/*
 * Keeps samples in arrays sorted by sample number and stores them as a count followed by records,
 * highest number first. The series share one ascending number array without duplicates and its
 * binary searches; they differ in what a sample carries: one double, a row of doubles of its own
 * width, or a map. Each insert, removal or split must change the numbers and the values together,
 * since an index into one is used for the other. Adding in ascending order is a plain append,
 * while other orders shift the tail. Reading accepts records in a different order and rearranges
 * them before they are kept.
 */
#include "sampleseries.h"

#include "storable.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

namespace {

// Encoding and decoding run through a per-thread block of this size, so a
// chunk is written and read with a few large device calls.
constexpr size_t kBlockBytes = 256 * 1024;
constexpr size_t kScalarRecordBytes = 12; // sample number, double
constexpr size_t kVectorHeaderBytes = 8;  // sample number, column count

// The block only grows and stays with its thread. The next call on the same thread returns the
// same memory, so its content must be used up before then.
char *scratch(size_t bytes)
{
    static thread_local std::vector<char> buffer;
    if (buffer.size() < bytes)
        buffer.resize(bytes);
    return buffer.data();
}

// The double is copied into an integer because the byte order is swapped on integers. Big-endian
// is also QDataStream's default, so these raw bytes agree with fields written by << while the
// stream keeps that default.
inline void putDouble(char *p, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    qToBigEndian(bits, p);
}

// Copying by memcpy allows an unaligned p. The value is complete before it is returned, so the
// caller may store it over the bytes it came from, as readGeneral does.
inline double getDouble(const char *p)
{
    const quint64 bits = qFromBigEndian<quint64>(p);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool readExactly(QDataStream &stream, char *data, qint64 bytes)
{
    // With nothing to read, an earlier failure of the stream must still be reported.
    if (bytes == 0)
        return Storable::streamOk(stream);
    if (stream.readRawData(data, int(bytes)) != bytes) {
        // A short raw read is recorded in the stream's status, so later checks of the stream fail
        // too.
        stream.setStatus(QDataStream::ReadPastEnd);
        return false;
    }
    return true;
}

// Order in which records read from a file (index = position in the file) make
// an ascending series. Files list the highest number first; any other order is
// accepted, and of equal numbers the one read last wins, as a map would keep it.
std::vector<quint32> ascendingOrder(const quint32 *fileNumbers, quint32 count)
{
    std::vector<quint32> order(count);
    bool descending = true;
    // Strictly smaller, so equal numbers also end the test and take the sorting path, where
    // duplicates are dropped. A count of 0 or 1 passes as descending.
    for (quint32 i = 1; i < count && descending; ++i)
        descending = fileNumbers[i] < fileNumbers[i - 1];
    if (descending) {
        // The usual file only needs reversing: numbers 9, 5, 2 give the order 2, 1, 0.
        for (quint32 i = 0; i < count; ++i)
            order[i] = count - 1 - i;
        return order;
    }
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [fileNumbers](quint32 a, quint32 b) {
        if (fileNumbers[a] != fileNumbers[b])
            return fileNumbers[a] < fileNumbers[b];
        // Of equal numbers the later file position sorts first, because std::unique keeps the
        // first of each run. File numbers 3, 7, 3 sort to positions 2, 0, 1 and leave 2, 1, so the
        // 3 read last survives.
        return a > b;
    });
    auto last = std::unique(order.begin(), order.end(),
                            [fileNumbers](quint32 a, quint32 b) { return fileNumbers[a] == fileNumbers[b]; });
    order.erase(last, order.end());
    return order;
}

} // namespace

// ---------------------------------------------------------------- SampleSeries

quint32 SampleSeries::lowerBound(quint32 n) const
{
    // Index of the first number not below n, or size() when there is none; this needs the array
    // ascending. With 2, 5, 9 the lower bound of 5 is 1, its upper bound 2, and the lower bound of
    // 10 is 3.
    const quint32 *begin = m_numbers.data();
    return quint32(std::lower_bound(begin, begin + m_numbers.size(), n) - begin);
}

quint32 SampleSeries::upperBound(quint32 n) const
{
    const quint32 *begin = m_numbers.data();
    return quint32(std::upper_bound(begin, begin + m_numbers.size(), n) - begin);
}

qint64 SampleSeries::indexOf(quint32 n) const
{
    const quint32 index = lowerBound(n);
    return (index < size() && m_numbers[index] == n) ? qint64(index) : -1;
}

void SampleSeries::appendNumbers(quint32 from, quint32 to, QList<quint32> &numbers) const
{
    quint32 begin, end;
    rangeIndices(from, to, &begin, &end);
    numbers.reserve(numbers.size() + int(end - begin));
    for (quint32 i = begin; i < end; ++i)
        numbers.append(m_numbers[i]);
}

// Doubling keeps repeated appends cheap. A limit stops the doubling but never refuses room that is
// needed: capacity 4096, needed 4097 and limit 5000 give 5000, while needed 5001 from there gives
// 10000. A limit of 0 means none.
size_t SampleSeries::grownCapacity(size_t capacity, size_t needed, size_t limit)
{
    if (needed <= capacity)
        return capacity;
    size_t grown = capacity ? capacity * 2 : 1024;
    if (grown < needed)
        grown = needed;
    if (limit && needed <= limit && grown > limit)
        grown = limit;
    return grown;
}

quint32 SampleSeries::insertPosition(quint32 n, bool *exists) const
{
    const quint32 count = size();
    // A number above the last one goes to the end without a search, which makes ascending input
    // cheap. The returned index then equals size(), one past the last sample.
    if (count == 0 || n > m_numbers.back()) {
        *exists = false;
        return count;
    }
    const quint32 index = lowerBound(n);
    *exists = index < count && m_numbers[index] == n;
    return index;
}

// Turns a range of sample numbers, both ends included, into indices with the end excluded. With 2,
// 5, 9 the range 3 to 9 gives begin 1 and end 3. A reversed range or an empty series gives 0 and
// 0, so callers' loops do not run.
void SampleSeries::rangeIndices(quint32 from, quint32 to, quint32 *begin, quint32 *end) const
{
    if (to < from || isEmpty()) {
        *begin = *end = 0;
        return;
    }
    *begin = lowerBound(from);
    *end = upperBound(to);
    if (*end < *begin)
        *end = *begin;
}

// ---------------------------------------------------------------- ScalarSeries

void ScalarSeries::grow(size_t needed, size_t limit)
{
    // Both arrays are reserved to the same capacity, which is why insertSlow tests only the
    // numbers before it inserts into both.
    const size_t capacity = grownCapacity(m_numbers.capacity(), needed, limit);
    m_numbers.reserve(capacity);
    m_values.reserve(capacity);
}

// Returns true only when the series gained a sample; an existing number has its value overwritten
// and gives false.
bool ScalarSeries::insertSlow(quint32 n, double value, size_t capacityLimit)
{
    bool exists = false;
    const quint32 position = insertPosition(n, &exists);
    if (exists) {
        m_values[position] = value;
        return false;
    }
    if (m_numbers.size() == m_numbers.capacity())
        grow(m_numbers.size() + 1, capacityLimit);
    m_numbers.insertReserved(position, &n, 1);
    m_values.insertReserved(position, &value, 1);
    return true;
}

bool ScalarSeries::remove(quint32 n)
{
    const qint64 index = indexOf(n);
    if (index < 0)
        return false;
    m_numbers.erase(size_t(index));
    m_values.erase(size_t(index));
    return true;
}

// Adds to the end of the caller's lists without clearing them, so several ranges or series can be
// gathered in one pair.
void ScalarSeries::appendRange(quint32 from, quint32 to, QList<quint32> &numbers, QList<double> &values) const
{
    quint32 begin, end;
    rangeIndices(from, to, &begin, &end);
    numbers.reserve(numbers.size() + int(end - begin));
    values.reserve(values.size() + int(end - begin));
    for (quint32 i = begin; i < end; ++i) {
        numbers.append(m_numbers[i]);
        values.append(m_values[i]);
    }
}

bool ScalarSeries::extremes(quint32 from, quint32 to, double *minimum, double *maximum) const
{
    quint32 begin, end;
    rangeIndices(from, to, &begin, &end);
    // Without a sample in the range the outputs are left untouched, so callers must test the
    // result before using them.
    if (begin == end)
        return false;
    double low = m_values[begin];
    double high = low;
    for (quint32 i = begin + 1; i < end; ++i) {
        low = std::min(low, m_values[i]);
        high = std::max(high, m_values[i]);
    }
    *minimum = low;
    *maximum = high;
    return true;
}

// Splits the series: the pivot stays and everything above it goes to dest. With 2, 5, 9 and pivot
// 5 only the 9 moves. The samples are appended unsearched, so the numbers dest already holds must
// lie below the moved ones. They are copied before the truncation here drops them.
void ScalarSeries::moveAbove(quint32 pivot, ScalarSeries &dest)
{
    const quint32 first = upperBound(pivot);
    const size_t count = size() - first;
    dest.grow(dest.m_numbers.size() + count, 0);
    dest.m_numbers.append(m_numbers.data() + first, count);
    dest.m_values.append(m_values.data() + first, count);
    m_numbers.truncate(first);
    m_values.truncate(first);
}

void ScalarSeries::reserve(size_t count)
{
    m_numbers.reserve(count);
    m_values.reserve(count);
}

void ScalarSeries::clear()
{
    m_numbers.clear();
    m_values.clear();
}

void ScalarSeries::release()
{
    m_numbers.release();
    m_values.release();
}

// Counts the room reserved, not just the part filled with samples.
size_t ScalarSeries::bytesHeld() const
{
    return m_numbers.capacity() * sizeof(quint32) + m_values.capacity() * sizeof(double);
}

void ScalarSeries::write(QDataStream &stream) const
{
    const quint32 count = size();
    stream << count;
    // Only whole records go into a block: 262144 / 12 gives 21845 records, or 262140 bytes.
    constexpr size_t kRecords = kBlockBytes / kScalarRecordBytes;
    char *buffer = scratch(kRecords * kScalarRecordBytes);
    size_t i = count;
    // A failed stream ends the loop early. Nothing is returned, so the caller has to look at the
    // stream's status.
    while (i > 0 && stream.status() == QDataStream::Ok) {
        const size_t records = std::min(kRecords, i);
        char *p = buffer;
        for (size_t j = 0; j < records; ++j, p += kScalarRecordBytes) {
            --i;
            qToBigEndian(m_numbers[i], p);
            putDouble(p + 4, m_values[i]);
        }
        stream.writeRawData(buffer, int(p - buffer));
    }
}

bool ScalarSeries::read(QDataStream &stream, qint64 cap)
{
    clear();
    quint32 count = 0;
    if (!Storable::readCount(stream, count, qint64(kScalarRecordBytes), cap))
        return false;
    m_numbers.resize(count);
    m_values.resize(count);
    quint32 *const numbers = m_numbers.data();
    double *const values = m_values.data();
    constexpr size_t kRecords = kBlockBytes / kScalarRecordBytes;
    char *buffer = scratch(kRecords * kScalarRecordBytes);
    bool unordered = false;
    // Starting at the largest number keeps the first record from counting as out of order. Should
    // it hold exactly that number, the series merely takes the sorting path, with the same result.
    quint32 previous = 0xFFFFFFFFu;
    size_t read = 0;
    while (read < count) {
        const size_t records = std::min<size_t>(kRecords, count - read);
        if (!readExactly(stream, buffer, qint64(records * kScalarRecordBytes))) {
            clear();
            return false;
        }
        // Files hold the highest number first: fill from the back.
        const char *p = buffer;
        // For a count of 3 the records land at 2, 1, 0. After the very last record position wraps
        // below zero, but it is not used again.
        size_t position = count - 1 - read;
        for (size_t j = 0; j < records; ++j, p += kScalarRecordBytes, --position) {
            const quint32 number = qFromBigEndian<quint32>(p);
            numbers[position] = number;
            values[position] = getDouble(p + 4);
            // Equal neighbours count as unordered too, since only the sorting path removes
            // duplicates.
            unordered |= number >= previous;
            previous = number;
        }
        read += records;
    }
    if (unordered && count > 1) {
        // Rebuild in file order, then sort (rare: files from other writers).
        std::vector<quint32> fileNumbers(count);
        std::vector<double> fileValues(count);
        for (quint32 g = 0; g < count; ++g) {
            // Undoes the filling from the back, because ascendingOrder needs file positions to
            // tell which duplicate was read last.
            fileNumbers[g] = numbers[count - 1 - g];
            fileValues[g] = values[count - 1 - g];
        }
        const std::vector<quint32> order = ascendingOrder(fileNumbers.data(), count);
        m_numbers.clear();
        m_values.clear();
        for (quint32 g : order) {
            // No room is reserved first: order has at most count entries, the size both arrays had
            // before they were cleared.
            m_numbers.appendReserved(fileNumbers[g]);
            m_values.appendReserved(fileValues[g]);
        }
    }
    return true;
}

// ---------------------------------------------------------------- VectorSeries

void VectorSeries::grow(size_t needed, size_t limit, quint32 columns)
{
    const size_t capacity = grownCapacity(m_numbers.capacity(), needed, limit);
    m_numbers.reserve(capacity);
    // There is one offset more than samples, since sample i spans the values from offset i up to
    // offset i + 1. Samples of 2 and 3 columns have the offsets 0, 2, 5.
    m_offsets.reserve(capacity + 1);
    // An estimate that takes every sample to be as wide as this one. The maximum keeps the request
    // from falling below the room already held.
    m_values.reserve(std::max(m_values.capacity(), capacity * std::max<quint32>(columns, 1)));
}

bool VectorSeries::insert(quint32 n, const QList<double> &values, size_t capacityLimit)
{
    // QList<double> keeps its doubles in one array only from index 0 on; copy to be safe.
    const quint32 count = quint32(values.size());
    // Rows of up to 64 columns are copied on the stack, which saves an allocation per sample.
    double stackValues[64];
    std::vector<double> heapValues;
    double *data = stackValues;
    if (count > 64) {
        heapValues.resize(count);
        data = heapValues.data();
    }
    for (quint32 i = 0; i < count; ++i)
        data[i] = values.at(int(i));
    return insert(n, data, count, capacityLimit);
}

bool VectorSeries::insert(quint32 n, const double *values, quint32 count, size_t capacityLimit)
{
    // The leading 0 must exist before any sample does, as the end of each sample is stored
    // relative to it. An empty or cleared series gets it here.
    if (m_offsets.isEmpty())
        m_offsets.append(0);
    bool exists = false;
    const quint32 position = insertPosition(n, &exists);
    const size_t samples = m_numbers.size();
    if (exists) {
        const quint32 start = m_offsets[position];
        const quint32 oldCount = m_offsets[position + 1] - start;
        // A new width moves all later values, so the offsets behind this sample shift by the
        // signed difference. With offsets 0, 2, 5, giving sample 0 four columns makes them 0, 4,
        // 7.
        if (oldCount != count) {
            m_values.erase(start, oldCount);
            m_values.reserve(m_values.size() + count);
            m_values.insertReserved(start, values, count);
            const qint64 delta = qint64(count) - qint64(oldCount);
            for (size_t i = position + 1; i <= samples; ++i)
                m_offsets[i] = quint32(qint64(m_offsets[i]) + delta);
        } else if (count) {
            std::memcpy(m_values.data() + start, values, count * sizeof(double));
        }
        return false;
    }
    if (samples == m_numbers.capacity())
        grow(samples + 1, capacityLimit, count);
    // Checked apart from grow(), whose estimate from one width can be too small when samples
    // differ in width.
    if (m_values.size() + count > m_values.capacity())
        m_values.reserve(std::max(m_values.size() + count, m_values.capacity() * 2));
    // At the end only one new offset is needed, the total number of values, and no other sample
    // moves.
    if (position == samples) {
        m_numbers.appendReserved(n);
        if (count)
            m_values.insertReserved(m_values.size(), values, count);
        m_offsets.appendReserved(quint32(m_values.size()));
        return true;
    }
    const quint32 start = m_offsets[position];
    m_numbers.insertReserved(position, &n, 1);
    m_values.insertReserved(start, values, count);
    // The new sample starts where the one it displaces started, so that offset is doubled and all
    // behind it move up. Inserting 2 columns at position 1 into 0, 2, 5 gives 0, 2, 2, 5 and then
    // 0, 2, 4, 7.
    m_offsets.insertReserved(position, &start, 1);
    for (size_t i = position + 1; i <= samples + 1; ++i)
        m_offsets[i] += count;
    return true;
}

bool VectorSeries::remove(quint32 n)
{
    const qint64 found = indexOf(n);
    if (found < 0)
        return false;
    const size_t index = size_t(found);
    const quint32 start = m_offsets[index];
    const quint32 count = m_offsets[index + 1] - start;
    m_values.erase(start, count);
    m_numbers.erase(index);
    // The end offset of the sample goes, not its start, which becomes the start of the next one.
    // Removing index 1 from 0, 2, 5, 9 leaves 0, 2, 9, and taking off its 3 columns gives 0, 2, 6.
    m_offsets.erase(index + 1);
    for (size_t i = index + 1; i < m_offsets.size(); ++i)
        m_offsets[i] -= count;
    return true;
}

// The index must be below size(), as it is not checked. The result is a copy that later changes to
// the series do not touch.
QList<double> VectorSeries::valueAt(quint32 index) const
{
    const quint32 start = m_offsets[index];
    const quint32 end = m_offsets[index + 1];
    QList<double> values;
    values.reserve(int(end - start));
    for (quint32 i = start; i < end; ++i)
        values.append(m_values[i]);
    return values;
}

void VectorSeries::appendRange(quint32 from, quint32 to, QList<quint32> &numbers,
                               QList<QList<double>> &values) const
{
    quint32 begin, end;
    rangeIndices(from, to, &begin, &end);
    numbers.reserve(numbers.size() + int(end - begin));
    values.reserve(values.size() + int(end - begin));
    for (quint32 i = begin; i < end; ++i) {
        numbers.append(m_numbers[i]);
        values.append(valueAt(i));
    }
}

void VectorSeries::moveAbove(quint32 pivot, VectorSeries &dest)
{
    const quint32 first = upperBound(pivot);
    const size_t count = size() - first;
    // Needed before the offsets are read below: a series that never had a sample has no offsets at
    // all.
    if (count == 0)
        return;
    if (dest.m_offsets.isEmpty())
        dest.m_offsets.append(0);
    const quint32 start = m_offsets[first];
    const quint32 base = quint32(dest.m_values.size());
    dest.grow(dest.m_numbers.size() + count, 0, columnsAt(first));
    dest.m_numbers.append(m_numbers.data() + first, count);
    dest.m_values.append(m_values.data() + start, m_values.size() - start);
    // Offsets are rebased to the values dest already had. With source offsets 0, 2, 5, 9, first 1
    // and 10 values in dest, the ends 5 and 9 become 13 and 17. Here 0, 2 remain.
    for (size_t i = first + 1; i <= first + count; ++i)
        dest.m_offsets.append(base + (m_offsets[i] - start));
    m_numbers.truncate(first);
    m_values.truncate(start);
    m_offsets.truncate(first + 1);
}

void VectorSeries::clear()
{
    m_numbers.clear();
    m_offsets.clear();
    m_values.clear();
}

void VectorSeries::release()
{
    m_numbers.release();
    m_offsets.release();
    m_values.release();
}

size_t VectorSeries::bytesHeld() const
{
    return m_numbers.capacity() * sizeof(quint32) + m_offsets.capacity() * sizeof(quint32)
        + m_values.capacity() * sizeof(double);
}

void VectorSeries::write(QDataStream &stream) const
{
    const quint32 count = size();
    stream << count;
    char *buffer = scratch(kBlockBytes);
    char *p = buffer;
    auto flush = [&] {
        if (p != buffer)
            stream.writeRawData(buffer, int(p - buffer));
        p = buffer;
    };
    for (size_t i = count; i > 0 && stream.status() == QDataStream::Ok;) {
        --i;
        const quint32 columns = columnsAt(quint32(i));
        const size_t recordBytes = kVectorHeaderBytes + size_t(columns) * sizeof(double);
        // Flushing before a record that would not fit keeps each record whole within one block.
        if (size_t(p - buffer) + recordBytes > kBlockBytes)
            flush();
        // Reached from 32768 columns on, as 8 + 32767 * 8 is exactly the block size. Such a record
        // has just forced a flush, so writing it directly keeps the file order.
        if (recordBytes > kBlockBytes) {
            // A very wide sample: write it through a buffer of its own.
            std::vector<char> wide(recordBytes);
            qToBigEndian(m_numbers[i], wide.data());
            qToBigEndian(columns, wide.data() + 4);
            const double *values = columnValuesAt(quint32(i));
            for (quint32 c = 0; c < columns; ++c)
                putDouble(wide.data() + kVectorHeaderBytes + c * sizeof(double), values[c]);
            stream.writeRawData(wide.data(), int(recordBytes));
            continue;
        }
        qToBigEndian(m_numbers[i], p);
        qToBigEndian(columns, p + 4);
        const double *values = columnValuesAt(quint32(i));
        char *out = p + kVectorHeaderBytes;
        for (quint32 c = 0; c < columns; ++c, out += sizeof(double))
            putDouble(out, values[c]);
        p = out;
    }
    flush();
}

bool VectorSeries::read(QDataStream &stream, qint64 cap)
{
    clear();
    quint32 count = 0;
    // The width of the samples is not known yet, so the count is checked with the smallest
    // possible record, a header without columns.
    if (!Storable::readCount(stream, count, qint64(kVectorHeaderBytes), cap))
        return false;
    if (count == 0)
        return true;
    QIODevice *device = stream.device();
    char header[kVectorHeaderBytes];
    // Peeking leaves the position alone, so either way of reading starts at the first record's
    // header again.
    if (device->peek(header, qint64(kVectorHeaderBytes)) != qint64(kVectorHeaderBytes)) {
        stream.setStatus(QDataStream::ReadPastEnd);
        return false;
    }
    const quint32 columns = qFromBigEndian<quint32>(header + 4);
    const quint64 recordBytes = kVectorHeaderBytes + quint64(columns) * sizeof(double);
    const quint64 left = quint64(Storable::bytesLeft(stream));
    // The usual file: every sample has the same number of columns, so the
    // whole series can be sized at once and decoded in blocks.
    if (!device->isSequential() && recordBytes <= left && count <= left / recordBytes) {
        const qint64 start = device->pos();
        bool uniform = true;
        if (readUniform(stream, count, columns, &uniform))
            return true;
        // If uniform is still true, the data ran out, and a second attempt could not succeed. Only
        // a differing width is worth going back to the start for.
        if (uniform || !device->seek(start))
            return false;
        clear();
    }
    return readGeneral(stream, count);
}

bool VectorSeries::readUniform(QDataStream &stream, quint32 count, quint32 columns, bool *uniform)
{
    *uniform = true;
    const size_t recordBytes = kVectorHeaderBytes + size_t(columns) * sizeof(double);
    m_numbers.resize(count);
    m_offsets.resize(size_t(count) + 1);
    // The arrays are sized before any record is read; this relies on read() having checked that
    // count records of this width fit into the bytes left.
    m_values.resize(size_t(count) * columns);
    quint32 *const offsets = m_offsets.data();
    for (size_t i = 0; i <= count; ++i)
        offsets[i] = quint32(i * columns);
    quint32 *const numbers = m_numbers.data();
    double *const allValues = m_values.data();
    // At least one record per block, even if it is wider than the block. With 2 columns a record
    // takes 24 bytes and 10922 fit.
    const size_t perBlock = std::max<size_t>(1, kBlockBytes / recordBytes);
    char *buffer = scratch(perBlock * recordBytes);
    bool descending = true;
    quint32 previous = 0;
    size_t read = 0;
    while (read < count) {
        const size_t records = std::min<size_t>(perBlock, count - read);
        const qint64 wanted = qint64(records * recordBytes);
        const qint64 got = stream.readRawData(buffer, int(wanted));
        const char *p = buffer;
        for (size_t j = 0; j < records; ++j, ++read, p += recordBytes) {
            // After a short read only complete headers are looked at; a negative result counts as
            // no bytes. Leaving this loop leads to the check of got below, which reports the
            // failure.
            if (p + kVectorHeaderBytes > buffer + std::max<qint64>(got, 0))
                break;
            // Tested before the record's values are used, since a different width also means that
            // all following records start elsewhere than assumed.
            if (qFromBigEndian<quint32>(p + 4) != columns) {
                *uniform = false;
                clear();
                return false;
            }
            if (p + recordBytes > buffer + got)
                break;
            const quint32 number = qFromBigEndian<quint32>(p);
            const size_t position = count - 1 - read;
            numbers[position] = number;
            double *values = allValues + position * columns;
            const char *in = p + kVectorHeaderBytes;
            for (quint32 c = 0; c < columns; ++c, in += sizeof(double))
                values[c] = getDouble(in);
            // The first record has no predecessor to compare with.
            if (read > 0 && number >= previous)
                descending = false;
            previous = number;
        }
        if (got != wanted) {
            stream.setStatus(QDataStream::ReadPastEnd);
            clear();
            return false;
        }
    }
    if (!descending) {
        std::vector<quint32> numbers(count);
        for (quint32 g = 0; g < count; ++g)
            numbers[g] = m_numbers[count - 1 - g];
        const std::vector<quint32> order = ascendingOrder(numbers.data(), count);
        // The rows are copied because clear() empties the array they are then rearranged into.
        // File position g lies at row count - 1 - g, as the blocks were filled from the back.
        PodArray<double> values(m_values);
        clear();
        m_offsets.append(0);
        for (quint32 g : order) {
            m_numbers.appendReserved(numbers[g]);
            m_values.insertReserved(m_values.size(), values.data() + size_t(count - 1 - g) * columns, columns);
            m_offsets.appendReserved(quint32(m_values.size()));
        }
    }
    return true;
}

bool VectorSeries::readGeneral(QDataStream &stream, quint32 count)
{
    // Records in file order first, then arranged by number.
    std::vector<quint32> numbers;
    std::vector<quint32> starts;
    PodArray<double> values;
    // Everything is gathered in local arrays, so a failure halfway leaves the series empty, as
    // read() cleared it.
    numbers.reserve(count);
    starts.reserve(size_t(count) + 1);
    starts.push_back(0);
    for (quint32 g = 0; g < count; ++g) {
        quint32 number = 0;
        quint32 columns = 0;
        // Each sample states its own width, which must be checked before room is made for it.
        if (!Storable::readFields(stream, number, columns)
            || !Storable::checkCount(stream, qint64(columns), qint64(sizeof(double)), Storable::kDefaultCap))
            return false;
        const size_t at = values.size();
        // At least doubling keeps many small samples from causing a reallocation each.
        values.reserve(std::max(at + columns, values.capacity() * 2));
        values.resize(at + columns);
        // The raw bytes are read straight into their final place and decoded there, one double at
        // a time, without a second buffer.
        char *raw = reinterpret_cast<char *>(values.data() + at);
        if (!readExactly(stream, raw, qint64(columns) * qint64(sizeof(double))))
            return false;
        for (quint32 c = 0; c < columns; ++c)
            values[at + c] = getDouble(raw + c * sizeof(double));
        numbers.push_back(number);
        starts.push_back(quint32(values.size()));
    }
    const std::vector<quint32> order = ascendingOrder(numbers.data(), count);
    m_numbers.reserve(order.size());
    m_offsets.reserve(order.size() + 1);
    m_values.reserve(values.size());
    m_offsets.append(0);
    for (quint32 g : order) {
        m_numbers.appendReserved(numbers[g]);
        m_values.insertReserved(m_values.size(), values.data() + starts[g], starts[g + 1] - starts[g]);
        m_offsets.appendReserved(quint32(m_values.size()));
    }
    return true;
}

// ---------------------------------------------------------------- MapSeries

bool MapSeries::insert(quint32 n, const QVariantMap &value)
{
    bool exists = false;
    const quint32 position = insertPosition(n, &exists);
    if (exists) {
        m_values[position] = value;
        return false;
    }
    // Leaves the capacity as it is while there is room. The maps need no such step, because
    // std::vector grows by itself.
    m_numbers.reserve(grownCapacity(m_numbers.capacity(), m_numbers.size() + 1, 0));
    m_numbers.insertReserved(position, &n, 1);
    m_values.insert(m_values.begin() + position, value);
    return true;
}

bool MapSeries::remove(quint32 n)
{
    const qint64 index = indexOf(n);
    if (index < 0)
        return false;
    m_numbers.erase(size_t(index));
    m_values.erase(m_values.begin() + index);
    return true;
}

void MapSeries::appendRange(quint32 from, quint32 to, QList<quint32> &numbers, QList<QVariantMap> &values) const
{
    quint32 begin, end;
    rangeIndices(from, to, &begin, &end);
    for (quint32 i = begin; i < end; ++i) {
        numbers.append(m_numbers[i]);
        values.append(m_values[i]);
    }
}

void MapSeries::moveAbove(quint32 pivot, MapSeries &dest)
{
    const quint32 first = upperBound(pivot);
    for (quint32 i = first; i < size(); ++i) {
        dest.m_numbers.append(m_numbers[i]);
        // Copying a QVariantMap only shares its data, so the cost does not depend on how many
        // entries it has.
        dest.m_values.push_back(m_values[i]);
    }
    m_numbers.truncate(first);
    m_values.resize(first);
}

void MapSeries::clear()
{
    m_numbers.clear();
    m_values.clear();
}

void MapSeries::release()
{
    m_numbers.release();
    // Swapping with an empty vector frees the memory, which std::vector::clear() would keep.
    std::vector<QVariantMap>().swap(m_values);
}

size_t MapSeries::bytesHeld() const
{
    // Counts the map objects but not the entries they refer to, so the memory really used can be
    // larger.
    return m_numbers.capacity() * sizeof(quint32) + m_values.capacity() * sizeof(QVariantMap);
}

void MapSeries::write(QDataStream &stream) const
{
    stream << size();
    for (size_t i = size(); i > 0;) {
        --i;
        // Maps have no fixed size, so they go through the stream's own operators one by one
        // instead of in blocks.
        stream << m_numbers[i] << m_values[i];
    }
}

bool MapSeries::read(QDataStream &stream, qint64 cap)
{
    clear();
    quint32 count = 0;
    // A sample is at least its number and an empty map's count.
    if (!Storable::readCount(stream, count, 8, cap))
        return false;
    std::vector<quint32> numbers;
    std::vector<QVariantMap> maps;
    numbers.reserve(count);
    maps.reserve(count);
    for (quint32 g = 0; g < count; ++g) {
        quint32 number = 0;
        QVariantMap map;
        stream >> number;
        // The number is checked before the map is read, so a stream that has ended stops here. The
        // series is filled only after the last record, so a failure leaves it empty.
        if (!Storable::streamOk(stream) || !Storable::readVariantMap(stream, map))
            return false;
        numbers.push_back(number);
        maps.push_back(std::move(map));
    }
    const std::vector<quint32> order = ascendingOrder(numbers.data(), count);
    m_numbers.reserve(order.size());
    m_values.reserve(order.size());
    for (quint32 g : order) {
        m_numbers.appendReserved(numbers[g]);
        // Moving is possible because order names each file position at most once.
        m_values.push_back(std::move(maps[g]));
    }
    return true;
}
