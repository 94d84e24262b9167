#pragma once

#include "podarray.h"

#include <QDataStream>
#include <QList>
#include <QVariantMap>
#include <QtEndian>

#include <vector>

// The samples of one chunk, kept contiguous and sorted by sample number, with
// each sample's number beside its value: the numbers in one array, the values
// in another, in ascending order; appending in number order is an array
// append, a number already present has its value replaced. Chunk files are
// decoded into these arrays while they are read, and the arrays hold no more
// memory than their samples.
//
// Each series reads and writes its part of the chunk file in the layout of a
// Qt map of the same content (quint32 count, then the entries from the highest
// sample number down), in bulk rather than field by field.

class SampleSeries
{
public:
    quint32 size() const { return quint32(m_numbers.size()); }
    bool isEmpty() const { return size() == 0; }
    quint32 firstNumber() const { return numberAt(0); }
    quint32 lastNumber() const { return numberAt(size() - 1); }
    quint32 numberAt(quint32 index) const { return m_numbers[index]; }
    // Index of the first sample whose number is at least n (size() when none).
    quint32 lowerBound(quint32 n) const;
    // Index of the first sample whose number is above n (size() when none).
    quint32 upperBound(quint32 n) const;
    // Index of n, or -1.
    qint64 indexOf(quint32 n) const;
    bool contains(quint32 n) const { return indexOf(n) >= 0; }
    // Sample numbers in [from, to], appended in ascending order.
    void appendNumbers(quint32 from, quint32 to, QList<quint32> &numbers) const;

    // Capacity a series grows to: doubling, but never past the chunk capacity
    // while the samples fit in it, so that a full chunk holds no slack.
    static size_t grownCapacity(size_t capacity, size_t needed, size_t limit);

protected:
    // Where n belongs; *exists tells whether it is there already.
    quint32 insertPosition(quint32 n, bool *exists) const;
    // The sample range [begin, end) of the numbers in [from, to].
    void rangeIndices(quint32 from, quint32 to, quint32 *begin, quint32 *end) const;

    PodArray<quint32> m_numbers;
};

// One double per sample number.
class ScalarSeries : public SampleSeries
{
public:
    // True when the number was new (false: its value was replaced).
    bool insert(quint32 n, double value, size_t capacityLimit)
    {
        const size_t count = m_numbers.size();
        if (count == 0 || n > m_numbers.back()) {
            if (count == m_numbers.capacity())
                grow(count + 1, capacityLimit);
            m_numbers.appendReserved(n);
            m_values.appendReserved(value);
            return true;
        }
        return insertSlow(n, value, capacityLimit);
    }
    // Appends count samples whose numbers ascend strictly, all above lastNumber().
    void appendRun(const quint32 *numbers, const double *values, size_t count, size_t capacityLimit);
    bool remove(quint32 n);
    double valueAt(quint32 index) const { return m_values[index]; }

    void appendRange(quint32 from, quint32 to, QList<quint32> &numbers, QList<double> &values) const;
    // The same into plain arrays (processing walks long recordings this way).
    void appendRange(quint32 from, quint32 to, std::vector<quint32> &numbers,
                     std::vector<double> &values) const;
    // Smallest and largest value of the samples in [from, to]; false when there are none.
    bool extremes(quint32 from, quint32 to, double *minimum, double *maximum) const;
    // Moves every sample above pivot to the end of dest (whose samples all lie below them).
    void moveAbove(quint32 pivot, ScalarSeries &dest);

    void reserve(size_t count);
    void clear();
    void release();
    size_t bytesHeld() const;

    // The bytes write() puts into the stream.
    size_t recordBytes() const;
    void write(QDataStream &stream) const;
    // False (stream status not Ok, series empty) on a damaged or short stream.
    bool read(QDataStream &stream, qint64 cap);
    // Reads a stored scalar part straight into plain arrays, keeping the samples of [from, to] in
    // ascending order after what the arrays held: for readers that stream a long track and do not
    // keep its chunks. False (arrays as before) on a damaged or short stream, or when the stored
    // numbers do not fall strictly (*ordered false then, the stream still Ok): such a file needs the
    // full reader, which sorts it.
    static bool readRangeInto(QDataStream &stream, qint64 cap, quint32 from, quint32 to,
                              std::vector<quint32> &numbers, std::vector<double> &values, bool *ordered);
    // Bytes of one stored record: the sample number, then the value.
    static constexpr size_t kStoredRecordBytes = 12;
    // Decodes count stored records (highest number first) into ascending arrays that are read right
    // after (they stay in the cache). False when the numbers do not fall strictly.
    static bool decodeStoredRecords(const char *records, size_t count, quint32 *numbers, double *values);

private:
    // readRangeInto for a stream that cannot seek: decoded in file order into place.
    static bool readRangeForward(QDataStream &stream, quint32 count, quint32 from, quint32 to,
                                 std::vector<quint32> &numbers, std::vector<double> &values, bool *ordered);
    void grow(size_t needed, size_t limit);
    bool insertSlow(quint32 n, double value, size_t capacityLimit);

    PodArray<double> m_values;
};

// A list of doubles per sample number, usually of one length for all samples
// (the track's columns), but any length is kept as given.
class VectorSeries : public SampleSeries
{
public:
    bool insert(quint32 n, const double *values, quint32 count, size_t capacityLimit);
    bool insert(quint32 n, const QList<double> &values, size_t capacityLimit);
    // Appends count samples of `columns` values each (values row by row), whose numbers ascend
    // strictly, all above lastNumber().
    void appendRun(const quint32 *numbers, const double *values, quint32 columns, size_t count,
                   size_t capacityLimit);
    bool remove(quint32 n);
    QList<double> valueAt(quint32 index) const;
    quint32 columnsAt(quint32 index) const { return m_offsets[index + 1] - m_offsets[index]; }
    // The values of a sample.
    const double *columnValuesAt(quint32 index) const { return m_values.data() + m_offsets[index]; }

    void appendRange(quint32 from, quint32 to, QList<quint32> &numbers, QList<QList<double>> &values) const;
    // The same into plain arrays: each sample's number, where its values start in `values`, and
    // its values one after the other.
    void appendRange(quint32 from, quint32 to, std::vector<quint32> &numbers, std::vector<quint32> &starts,
                     std::vector<double> &values) const;
    void moveAbove(quint32 pivot, VectorSeries &dest);

    void clear();
    void release();
    size_t bytesHeld() const;

    // The bytes write() puts into the stream.
    size_t recordBytes() const;
    void write(QDataStream &stream) const;
    bool read(QDataStream &stream, qint64 cap);
    // Bytes of one stored record: the sample number, the column count, then the values.
    static constexpr size_t kStoredHeaderBytes = 8;
    static constexpr size_t storedRecordBytes(quint32 columns)
    {
        return kStoredHeaderBytes + size_t(columns) * sizeof(double);
    }
    // Decodes count stored records of `columns` values each (highest number first) into ascending
    // arrays, the values row by row. False when a record has another column count or the numbers
    // do not fall strictly.
    static bool decodeStoredRecords(const char *records, size_t count, quint32 columns, quint32 *numbers,
                                    double *values);

private:
    void grow(size_t needed, size_t limit, quint32 columns);
    // Reads count records of `columns` values each into the arrays; false (arrays to be
    // cleared) on a short stream, another column count or numbers that do not fall strictly.
    bool readUniform(QDataStream &stream, quint32 count, quint32 columns);
    bool readGeneral(QDataStream &stream, quint32 count);

    PodArray<quint32> m_offsets; // size() + 1 entries once a sample was added: start of each sample's values
    PodArray<double> m_values;
};

// A string-to-variant map per sample number (annotation tracks; few samples).
class MapSeries : public SampleSeries
{
public:
    bool insert(quint32 n, const QVariantMap &value);
    bool remove(quint32 n);
    const QVariantMap &valueAt(quint32 index) const { return m_values[index]; }

    void appendRange(quint32 from, quint32 to, QList<quint32> &numbers, QList<QVariantMap> &values) const;
    void moveAbove(quint32 pivot, MapSeries &dest);

    void clear();
    void release();
    size_t bytesHeld() const;

    void write(QDataStream &stream) const;
    bool read(QDataStream &stream, qint64 cap);

private:
    std::vector<QVariantMap> m_values;
};
