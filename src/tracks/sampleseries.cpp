#include "sampleseries.h"

#include "storable.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KORVAN_HAVE_SSSE3_DECODE 1
#endif

namespace {

// Encoding and reading run through blocks of this size, so a chunk is
// written and read with a few large device calls.
constexpr size_t kBlockBytes = 128 * 1024;
constexpr size_t kScalarRecordBytes = 12; // sample number, double
constexpr size_t kVectorHeaderBytes = 8;  // sample number, column count

char *scratch(size_t bytes)
{
    static thread_local std::vector<char> buffer;
    if (buffer.size() < bytes)
        buffer.resize(bytes);
    return buffer.data();
}

inline void putDouble(char *p, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    qToBigEndian(bits, p);
}

inline double getDouble(const char *p)
{
    const quint64 bits = qFromBigEndian<quint64>(p);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool readExactly(QDataStream &stream, char *data, qint64 bytes)
{
    if (bytes == 0)
        return Storable::streamOk(stream);
    if (stream.readRawData(data, int(bytes)) != bytes) {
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
    for (quint32 i = 1; i < count && descending; ++i)
        descending = fileNumbers[i] < fileNumbers[i - 1];
    if (descending) {
        for (quint32 i = 0; i < count; ++i)
            order[i] = count - 1 - i;
        return order;
    }
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [fileNumbers](quint32 a, quint32 b) {
        if (fileNumbers[a] != fileNumbers[b])
            return fileNumbers[a] < fileNumbers[b];
        return a > b;
    });
    auto last = std::unique(order.begin(), order.end(),
                            [fileNumbers](quint32 a, quint32 b) { return fileNumbers[a] == fileNumbers[b]; });
    order.erase(last, order.end());
    return order;
}

// Decodes scalar records (highest number first) into ascending arrays,
// filling them from position `last` downwards. Returns whether the numbers
// were not strictly descending.
bool decodeScalarRecordsPlain(const char *p, size_t records, size_t last, quint32 *__restrict numbers,
                              double *__restrict values, quint32 *previous)
{
    bool unordered = false;
    quint32 before = *previous;
    size_t position = last;
    for (size_t j = 0; j < records; ++j, p += kScalarRecordBytes, --position) {
        const quint32 number = qFromBigEndian<quint32>(p);
        numbers[position] = number;
        values[position] = getDouble(p + 4);
        unordered |= number >= before;
        before = number;
    }
    *previous = before;
    return unordered;
}

#ifdef KORVAN_HAVE_SSSE3_DECODE
// Four records (48 bytes) per step: byte shuffles take the big-endian numbers
// and values apart, reversed into ascending order.
__attribute__((target("ssse3"))) bool decodeScalarRecordsSsse3(const char *p, size_t records, size_t last,
                                                               quint32 *__restrict numbers,
                                                               double *__restrict values, quint32 *previous,
                                                               bool bypassCache)
{
    const __m128i z = _mm_set1_epi8(char(0x80)); // shuffle index that yields 0
    // Numbers, lanes [n3, n2, n1, n0]: n0 = a[0..3], n1 = a[12..15], n2 = b[8..11], n3 = c[4..7].
    const __m128i numbersA =
        _mm_setr_epi8(-128, -128, -128, -128, -128, -128, -128, -128, 15, 14, 13, 12, 3, 2, 1, 0);
    const __m128i numbersB =
        _mm_setr_epi8(-128, -128, -128, -128, 11, 10, 9, 8, -128, -128, -128, -128, -128, -128, -128, -128);
    const __m128i numbersC =
        _mm_setr_epi8(7, 6, 5, 4, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128);
    // Values [v1, v0]: v1 = b[0..7], v0 = a[4..11].
    const __m128i lowB =
        _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, -128, -128, -128, -128, -128, -128, -128, -128);
    const __m128i lowA =
        _mm_setr_epi8(-128, -128, -128, -128, -128, -128, -128, -128, 11, 10, 9, 8, 7, 6, 5, 4);
    // Values [v3, v2]: v3 = c[8..15], v2 = b[12..15] c[0..3].
    const __m128i highC = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 3, 2, 1, 0, -128, -128, -128, -128);
    const __m128i highB =
        _mm_setr_epi8(-128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, 15, 14, 13, 12);
    const __m128i sign = _mm_set1_epi32(int(0x80000000u));
    Q_UNUSED(z)

    bool unordered = false;
    quint32 before = *previous;
    size_t done = 0;
    size_t position = last; // where the current record goes
    // A few records one by one, so that the four-record stores are 16-byte aligned
    // and can bypass the cache (the output is larger than the cache anyway).
    // The four-record stores write [position - 3, position]; their alignment is
    // that of position + 1 (16 and 32 bytes on), which also stays inside the
    // arrays when position < 3 or all records were done one by one.
    while (done < records && (reinterpret_cast<quintptr>(numbers + (position + 1)) & 15) != 0) {
        unordered |= decodeScalarRecordsPlain(p, 1, position, numbers, values, &before);
        ++done;
        p += kScalarRecordBytes;
        --position;
    }
    const bool aligned = bypassCache && (reinterpret_cast<quintptr>(values + (position + 1)) & 15) == 0;
    __m128i orderOk = _mm_set1_epi32(-1);
    for (; done + 4 <= records; done += 4, p += 4 * kScalarRecordBytes, position -= 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 32));
        const __m128i n =
            _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, numbersA), _mm_shuffle_epi8(b, numbersB)),
                         _mm_shuffle_epi8(c, numbersC));
        const __m128i low = _mm_or_si128(_mm_shuffle_epi8(b, lowB), _mm_shuffle_epi8(a, lowA));
        const __m128i high = _mm_or_si128(_mm_shuffle_epi8(c, highC), _mm_shuffle_epi8(b, highB));
        if (aligned) {
            _mm_stream_si128(reinterpret_cast<__m128i *>(numbers + position - 3), n);
            _mm_stream_si128(reinterpret_cast<__m128i *>(values + position - 1), low);
            _mm_stream_si128(reinterpret_cast<__m128i *>(values + position - 3), high);
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(numbers + position - 3), n);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(values + position - 1), low);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(values + position - 3), high);
        }
        // Strictly ascending lanes n3 < n2 < n1 < n0 (unsigned), and n0 below the record before.
        const __m128i biased = _mm_xor_si128(n, sign);
        const __m128i next = _mm_srli_si128(biased, 4);
        orderOk =
            _mm_and_si128(orderOk, _mm_or_si128(_mm_cmpgt_epi32(next, biased), _mm_setr_epi32(0, 0, 0, -1)));
        const quint32 n0 = quint32(_mm_extract_epi16(n, 6)) | (quint32(_mm_extract_epi16(n, 7)) << 16);
        unordered |= n0 >= before;
        before = quint32(_mm_cvtsi128_si32(n));
    }
    _mm_sfence();
    unordered |= _mm_movemask_epi8(orderOk) != 0xFFFF;
    *previous = before;
    if (done < records)
        unordered |= decodeScalarRecordsPlain(p, records - done, position, numbers, values, previous);
    return unordered;
}
#endif

// Eight records (96 bytes) per step: the four-record shuffles of the decoder above in both halves of
// 256-bit registers, the halves swapped on the way out (the later four go below the earlier ones).
// 16 bytes at low and 16 at high in one register.
__attribute__((target("avx2"))) inline __m256i load2(const char *low, const char *high)
{
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(low))),
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(high)), 1);
}

__attribute__((target("avx2"))) bool decodeScalarRecordsAvx2(const char *p, size_t records, size_t last,
                                                             quint32 *__restrict numbers,
                                                             double *__restrict values, quint32 *previous)
{
    const __m256i numbersA = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(-128, -128, -128, -128, -128, -128, -128, -128, 15, 14, 13, 12, 3, 2, 1, 0));
    const __m256i numbersB = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(-128, -128, -128, -128, 11, 10, 9, 8, -128, -128, -128, -128, -128, -128, -128, -128));
    const __m256i numbersC = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(7, 6, 5, 4, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128));
    const __m256i lowB = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, -128, -128, -128, -128, -128, -128, -128, -128));
    const __m256i lowA = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(-128, -128, -128, -128, -128, -128, -128, -128, 11, 10, 9, 8, 7, 6, 5, 4));
    const __m256i highC = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 3, 2, 1, 0, -128, -128, -128, -128));
    const __m256i highB = _mm256_broadcastsi128_si256(_mm_setr_epi8(
        -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, 15, 14, 13, 12));
    const __m256i sign = _mm256_set1_epi32(int(0x80000000u));
    const __m256i lastLane = _mm256_setr_epi32(0, 0, 0, -1, 0, 0, 0, -1);
    bool unordered = false;
    quint32 before = *previous;
    size_t done = 0;
    size_t position = last;
    __m256i orderOk = _mm256_set1_epi32(-1);
    for (; done + 8 <= records; done += 8, p += 8 * kScalarRecordBytes, position -= 8) {
        const __m256i a = load2(p, p + 48);
        const __m256i b = load2(p + 16, p + 64);
        const __m256i c = load2(p + 32, p + 80);
        // Halves [n3, n2, n1, n0 | n7, n6, n5, n4].
        const __m256i n = _mm256_or_si256(
            _mm256_or_si256(_mm256_shuffle_epi8(a, numbersA), _mm256_shuffle_epi8(b, numbersB)),
            _mm256_shuffle_epi8(c, numbersC));
        const __m256i low = _mm256_or_si256(_mm256_shuffle_epi8(b, lowB), _mm256_shuffle_epi8(a, lowA));
        const __m256i high = _mm256_or_si256(_mm256_shuffle_epi8(c, highC), _mm256_shuffle_epi8(b, highB));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(numbers + position - 7),
                            _mm256_permute4x64_epi64(n, 0x4E));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(values + position - 7),
                            _mm256_permute2x128_si256(high, low, 0x31));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(values + position - 3),
                            _mm256_permute2x128_si256(high, low, 0x20));
        const __m256i biased = _mm256_xor_si256(n, sign);
        orderOk = _mm256_and_si256(
            orderOk, _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_srli_si256(biased, 4), biased), lastLane));
        const quint32 n0 = quint32(_mm256_extract_epi32(n, 3));
        const quint32 n3 = quint32(_mm256_extract_epi32(n, 0));
        const quint32 n4 = quint32(_mm256_extract_epi32(n, 7));
        unordered |= (n0 >= before) | (n4 >= n3);
        before = quint32(_mm256_extract_epi32(n, 4));
    }
    unordered |= _mm256_movemask_epi8(orderOk) != -1;
    *previous = before;
    if (done < records)
        unordered |= decodeScalarRecordsPlain(p, records - done, position, numbers, values, previous);
    return unordered;
}

// bypassCache: the output is larger than the cache and read much later (false: it is read right
// after, from the cache).
bool decodeScalarRecords(const char *p, size_t records, size_t last, quint32 *numbers, double *values,
                         quint32 *previous, bool bypassCache = true)
{
#ifdef KORVAN_HAVE_SSSE3_DECODE
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && bypassCache)
        return decodeScalarRecordsAvx2(p, records, last, numbers, values, previous);
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3)
        return decodeScalarRecordsSsse3(p, records, last, numbers, values, previous, bypassCache);
#endif
    return decodeScalarRecordsPlain(p, records, last, numbers, values, previous);
}

// The same for output that is read right after: the eight-record decoder where the processor has
// it (its stores are plain ones), else the four-record one without cache bypass.
bool decodeScalarRecordsForCache(const char *p, size_t records, size_t last, quint32 *numbers, double *values,
                                 quint32 *previous)
{
#ifdef KORVAN_HAVE_SSSE3_DECODE
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        return decodeScalarRecordsAvx2(p, records, last, numbers, values, previous);
#endif
    return decodeScalarRecords(p, records, last, numbers, values, previous, false);
}

// Decodes vector records of `columns` values each (highest number first) into ascending arrays,
// filling them from position `last` downwards. False when a record carries another column count or
// the numbers do not fall strictly (continuing from *previous).
template <quint32 kColumns>
bool decodeVectorRecordsOf(const char *p, size_t records, quint32 columns, size_t last,
                           quint32 *__restrict numbers, double *__restrict values, quint32 *previous)
{
    const quint32 width = kColumns ? kColumns : columns;
    const size_t recordBytes = kVectorHeaderBytes + size_t(width) * sizeof(double);
    const quint32 expected = qToBigEndian(width); // compared as stored
    bool match = true;
    bool rising = false;
    quint32 before = *previous;
    size_t position = last;
    for (size_t j = 0; j < records; ++j, p += recordBytes, --position) {
        const quint32 number = qFromBigEndian<quint32>(p);
        quint32 stored;
        std::memcpy(&stored, p + 4, sizeof stored);
        match &= stored == expected;
        rising |= number >= before;
        before = number;
        numbers[position] = number;
        // (Indexed: a sample without values has no array to point into.)
        const size_t at = position * width;
        const char *in = p + kVectorHeaderBytes;
        for (quint32 c = 0; c < width; ++c, in += sizeof(double))
            values[at + c] = getDouble(in);
    }
    *previous = before;
    return match && !rising;
}

#ifdef KORVAN_HAVE_SSSE3_DECODE
// The same with byte shuffles, two values per step.
__attribute__((target("ssse3"))) bool decodeVectorRecordsSsse3(const char *p, size_t records, quint32 columns,
                                                               size_t last, quint32 *__restrict numbers,
                                                               double *__restrict values, quint32 *previous)
{
    const __m128i swap = _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    const size_t recordBytes = kVectorHeaderBytes + size_t(columns) * sizeof(double);
    const quint32 expected = qToBigEndian(columns);
    const quint32 pairs = columns / 2;
    const bool odd = (columns & 1) != 0;
    bool match = true;
    bool rising = false;
    quint32 before = *previous;
    size_t position = last;
    for (size_t j = 0; j < records; ++j, p += recordBytes, --position) {
        const quint32 number = qFromBigEndian<quint32>(p);
        quint32 stored;
        std::memcpy(&stored, p + 4, sizeof stored);
        match &= stored == expected;
        rising |= number >= before;
        before = number;
        numbers[position] = number;
        char *out = reinterpret_cast<char *>(values + position * columns);
        const char *in = p + kVectorHeaderBytes;
        for (quint32 c = 0; c < pairs; ++c, in += 16, out += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                             _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in)), swap));
        if (odd)
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out),
                             _mm_shuffle_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(in)), swap));
    }
    *previous = before;
    return match && !rising;
}

// Three columns (the axes of a sensor), four records (128 bytes) per step: each record is one
// 256-bit register, its number and values byte-swapped in one shuffle, and the four records'
// twelve values rearranged into three registers in ascending order.
__attribute__((target("avx2"))) bool decodeVectorRecords3Avx2(const char *p, size_t records, size_t last,
                                                              quint32 *__restrict numbers,
                                                              double *__restrict values, quint32 *previous)
{
    // Per record, as 64-bit lanes: [number and column count, v0, v1, v2], the number byte-swapped
    // in the lowest 32 bits, the column count left as stored.
    const __m256i swap = _mm256_setr_epi8(3, 2, 1, 0, 4, 5, 6, 7, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3,
                                          2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    const __m128i expected = _mm_set1_epi32(int(qToBigEndian(quint32(3))));
    const __m128i sign = _mm_set1_epi32(int(0x80000000u));
    constexpr size_t kRecordBytes = kVectorHeaderBytes + 3 * sizeof(double);
    // The numbers and counts stay in registers: the checks are kept per lane and looked at once.
    __m128i countsOk = _mm_set1_epi32(-1);
    __m128i fallOk = _mm_set1_epi32(-1);
    // Lane 3: the number before the next four (biased, so that a signed compare orders as unsigned).
    __m128i before = _mm_xor_si128(_mm_set1_epi32(int(*previous)), sign);
    size_t done = 0;
    size_t position = last;
    for (; done + 4 <= records && position >= 3; done += 4, p += 4 * kRecordBytes, position -= 4) {
        // r0 goes to position, r3 to position - 3.
        const __m256i r0 =
            _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)), swap);
        const __m256i r1 =
            _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32)), swap);
        const __m256i r2 =
            _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 64)), swap);
        const __m256i r3 =
            _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 96)), swap);
        // [r3.v0 r3.v1 r3.v2 r2.v0], [r2.v1 r2.v2 r1.v0 r1.v1], [r1.v2 r0.v0 r0.v1 r0.v2].
        const __m256i out0 =
            _mm256_blend_epi32(_mm256_permute4x64_epi64(r3, 0x39), _mm256_permute4x64_epi64(r2, 0x40), 0xC0);
        const __m256i out1 =
            _mm256_blend_epi32(_mm256_permute4x64_epi64(r2, 0x0E), _mm256_permute4x64_epi64(r1, 0x90), 0xF0);
        const __m256i out2 = _mm256_blend_epi32(r0, _mm256_permute4x64_epi64(r1, 0x03), 0x03);
        char *out = reinterpret_cast<char *>(values + (position - 3) * 3);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), out0);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 32), out1);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 64), out2);
        // [n0 n1 c0 c1] and [n2 n3 c2 c3] from the low halves, then [n0 n1 n2 n3] and [c0 c1 c2 c3].
        const __m128i pair01 = _mm_unpacklo_epi32(_mm256_castsi256_si128(r0), _mm256_castsi256_si128(r1));
        const __m128i pair23 = _mm_unpacklo_epi32(_mm256_castsi256_si128(r2), _mm256_castsi256_si128(r3));
        const __m128i n = _mm_unpacklo_epi64(pair01, pair23);
        countsOk = _mm_and_si128(countsOk, _mm_cmpeq_epi32(_mm_unpackhi_epi64(pair01, pair23), expected));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(numbers + position - 3), _mm_shuffle_epi32(n, 0x1B));
        // Each number below the one before it: [before n0 n1 n2] above [n0 n1 n2 n3].
        const __m128i biased = _mm_xor_si128(n, sign);
        fallOk = _mm_and_si128(fallOk, _mm_cmpgt_epi32(_mm_alignr_epi8(biased, before, 12), biased));
        before = biased;
    }
    *previous = quint32(_mm_extract_epi32(before, 3)) ^ 0x80000000u;
    const bool ok = _mm_movemask_epi8(_mm_and_si128(countsOk, fallOk)) == 0xFFFF;
    if (done < records &&
        !decodeVectorRecordsOf<3>(p, records - done, 3, position, numbers, values, previous))
        return false;
    return ok;
}
#endif

// offsets[i] = i * columns for i below count: where each sample's values start when all have the
// same length, four per store.
void fillOffsets(quint32 *offsets, size_t count, quint32 columns)
{
    size_t i = 0;
#ifdef KORVAN_HAVE_SSSE3_DECODE
    // SSE2, which every x86-64 has.
    __m128i next = _mm_setr_epi32(0, int(columns), int(2 * columns), int(3 * columns));
    const __m128i step = _mm_set1_epi32(int(4 * columns));
    for (; i + 4 <= count; i += 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(offsets + i), next);
        next = _mm_add_epi32(next, step);
    }
#endif
    for (; i < count; ++i)
        offsets[i] = quint32(i * columns);
}

bool decodeVectorRecords(const char *p, size_t records, quint32 columns, size_t last, quint32 *numbers,
                         double *values, quint32 *previous)
{
#ifdef KORVAN_HAVE_SSSE3_DECODE
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && columns == 3)
        return decodeVectorRecords3Avx2(p, records, last, numbers, values, previous);
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3 && columns > 0)
        return decodeVectorRecordsSsse3(p, records, columns, last, numbers, values, previous);
#endif
    // The widths tracks have, unrolled.
    switch (columns) {
    case 1:
        return decodeVectorRecordsOf<1>(p, records, columns, last, numbers, values, previous);
    case 2:
        return decodeVectorRecordsOf<2>(p, records, columns, last, numbers, values, previous);
    case 4:
        return decodeVectorRecordsOf<4>(p, records, columns, last, numbers, values, previous);
    default:
        return decodeVectorRecordsOf<0>(p, records, columns, last, numbers, values, previous);
    }
}

} // namespace

// ---------------------------------------------------------------- SampleSeries

quint32 SampleSeries::lowerBound(quint32 n) const
{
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
    return (index < size() && numberAt(index) == n) ? qint64(index) : -1;
}

void SampleSeries::appendNumbers(quint32 from, quint32 to, QList<quint32> &numbers) const
{
    quint32 begin, end;
    rangeIndices(from, to, &begin, &end);
    numbers.reserve(numbers.size() + int(end - begin));
    for (quint32 i = begin; i < end; ++i)
        numbers.append(numberAt(i));
}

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
    const quint32 count = quint32(m_numbers.size());
    if (count == 0 || n > m_numbers.back()) {
        *exists = false;
        return count;
    }
    const quint32 index = lowerBound(n);
    *exists = index < count && m_numbers[index] == n;
    return index;
}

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
    const size_t capacity = grownCapacity(m_numbers.capacity(), needed, limit);
    m_numbers.reserve(capacity);
    m_values.reserve(capacity);
}

void ScalarSeries::appendRun(const quint32 *numbers, const double *values, size_t count, size_t capacityLimit)
{
    Q_ASSERT(count == 0 || m_numbers.isEmpty() || numbers[0] > m_numbers.back());
    const size_t needed = m_numbers.size() + count;
    if (needed > m_numbers.capacity())
        grow(needed, capacityLimit);
    m_numbers.append(numbers, count);
    m_values.append(values, count);
}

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

void ScalarSeries::appendRange(quint32 from, quint32 to, std::vector<quint32> &numbers,
                               std::vector<double> &values) const
{
    quint32 begin, end;
    rangeIndices(from, to, &begin, &end);
    if (begin >= end)
        return;
    const size_t at = numbers.size();
    numbers.resize(at + (end - begin));
    values.resize(at + (end - begin));
    std::copy(&m_numbers[begin], &m_numbers[begin] + (end - begin), numbers.begin() + at);
    std::copy(&m_values[begin], &m_values[begin] + (end - begin), values.begin() + at);
}

bool ScalarSeries::extremes(quint32 from, quint32 to, double *minimum, double *maximum) const
{
    quint32 begin, end;
    rangeIndices(from, to, &begin, &end);
    if (begin == end)
        return false;
    double low = valueAt(begin);
    double high = low;
    for (quint32 i = begin + 1; i < end; ++i) {
        const double value = valueAt(i);
        low = std::min(low, value);
        high = std::max(high, value);
    }
    *minimum = low;
    *maximum = high;
    return true;
}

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

size_t ScalarSeries::bytesHeld() const
{
    return m_numbers.capacity() * sizeof(quint32) + m_values.capacity() * sizeof(double);
}

size_t ScalarSeries::recordBytes() const
{
    return sizeof(quint32) + size_t(size()) * kScalarRecordBytes;
}

void ScalarSeries::write(QDataStream &stream) const
{
    const quint32 count = size();
    stream << count;
    constexpr size_t kRecords = kBlockBytes / kScalarRecordBytes;
    char *buffer = scratch(kRecords * kScalarRecordBytes);
    size_t i = count;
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
    if (count == 0)
        return true;
    // Decoded straight into the arrays, block by block through a buffer that stays in the
    // cache: the arrays are written once, and they have the sizes a writer's arrays have, so the
    // mappings of released chunks are taken again instead of faulting in fresh pages.
    m_numbers.resizeForWrite(count);
    m_values.resizeForWrite(count);
    constexpr size_t kRecords = kBlockBytes / kScalarRecordBytes;
    char *buffer = scratch(kRecords * kScalarRecordBytes);
    bool unordered = false;
    quint32 previous = 0xFFFFFFFFu;
    for (size_t done = 0; done < count;) {
        const size_t records = std::min(kRecords, size_t(count) - done);
        if (!readExactly(stream, buffer, qint64(records * kScalarRecordBytes))) {
            release();
            return false;
        }
        if (done == 0 && qFromBigEndian<quint32>(buffer) != 0xFFFFFFFFu)
            previous = qFromBigEndian<quint32>(buffer) + 1; // nothing above the first record to compare with
        unordered |= decodeScalarRecords(buffer, records, count - 1 - done, m_numbers.data(), m_values.data(),
                                         &previous);
        done += records;
    }
    if (!unordered)
        return true;
    // Another writer's order (the numbers lie in file order from the end of the arrays): sorted
    // into the arrays (of equal numbers the one read last wins).
    std::vector<quint32> fileNumbers(count);
    std::vector<double> fileValues(count);
    for (quint32 g = 0; g < count; ++g) {
        fileNumbers[g] = m_numbers[count - 1 - g];
        fileValues[g] = m_values[count - 1 - g];
    }
    const std::vector<quint32> order = ascendingOrder(fileNumbers.data(), count);
    m_numbers.clear();
    m_values.clear();
    for (quint32 g : order) {
        m_numbers.appendReserved(fileNumbers[g]);
        m_values.appendReserved(fileValues[g]);
    }
    return true;
}

bool ScalarSeries::readRangeInto(QDataStream &stream, qint64 cap, quint32 from, quint32 to,
                                 std::vector<quint32> &numbers, std::vector<double> &values, bool *ordered)
{
    *ordered = true;
    quint32 count = 0;
    if (!Storable::readCount(stream, count, qint64(kScalarRecordBytes), cap))
        return false;
    const size_t start = numbers.size();
    if (count == 0)
        return true;
    QIODevice *device = stream.device();
    const qint64 base = device && !device->isSequential() ? device->pos() : -1;
    if (base < 0)
        return readRangeForward(stream, count, from, to, numbers, values, ordered);
    // The file lists the highest number first. Its blocks are read from the last one on, each decoded
    // into cache-sized arrays in ascending order and appended: the output is written once, with no
    // zero-filling of arrays that are overwritten right after.
    constexpr size_t kRecords = kBlockBytes / kScalarRecordBytes;
    static thread_local std::vector<quint32> blockNumbers(kRecords);
    static thread_local std::vector<double> blockValues(kRecords);
    char *buffer = scratch(kRecords * kScalarRecordBytes);
    numbers.reserve(start + count);
    values.reserve(start + count);
    auto dropRead = [&]() {
        numbers.resize(start);
        values.resize(start);
    };
    auto readFailed = [&]() {
        dropRead();
        stream.setStatus(QDataStream::ReadPastEnd);
        return false;
    };
    // Not in order: the stream is fine, but the file needs the full reader.
    auto unordered = [&]() {
        dropRead();
        *ordered = false;
        return true;
    };
    bool haveLower = false;
    quint32 highestBelow = 0; // the highest number of the block decoded before (the one after in the file)
    const size_t blocks = (size_t(count) + kRecords - 1) / kRecords;
    for (size_t block = blocks; block-- > 0;) {
        const size_t first = block * kRecords;
        const size_t records = std::min(kRecords, size_t(count) - first);
        if (!device->seek(base + qint64(first * kScalarRecordBytes)) ||
            !readExactly(stream, buffer, qint64(records * kScalarRecordBytes)))
            return readFailed();
        const quint32 top = qFromBigEndian<quint32>(buffer);
        if (top == 0xFFFFFFFFu)
            return unordered(); // no number above it to chain from: checked by the full reader instead
        quint32 previous = top + 1;
        if (decodeScalarRecords(buffer, records, records - 1, blockNumbers.data(), blockValues.data(),
                                &previous, false) ||
            (haveLower && blockNumbers[0] <= highestBelow))
            return unordered();
        haveLower = true;
        highestBelow = blockNumbers[records - 1];
        // Only the part in [from, to] is kept.
        const quint32 *begin = blockNumbers.data();
        const quint32 *end = begin + records;
        const quint32 *keepBegin = std::lower_bound(begin, end, from);
        const quint32 *keepEnd = std::upper_bound(keepBegin, end, to);
        numbers.insert(numbers.end(), keepBegin, keepEnd);
        values.insert(values.end(), blockValues.data() + (keepBegin - begin),
                      blockValues.data() + (keepEnd - begin));
    }
    // The stream is left after the records, as a reader of the whole file leaves it.
    if (!device->seek(base + qint64(count) * qint64(kScalarRecordBytes)))
        return readFailed();
    return true;
}

bool ScalarSeries::decodeStoredRecords(const char *records, size_t count, quint32 *numbers, double *values)
{
    static_assert(kStoredRecordBytes == kScalarRecordBytes, "one record layout");
    if (count == 0)
        return true;
    // The first record has nothing above it to compare with (and may hold the highest number there is).
    quint32 previous = qFromBigEndian<quint32>(records);
    numbers[count - 1] = previous;
    values[count - 1] = getDouble(records + 4);
    if (count == 1)
        return true;
    return !decodeScalarRecordsForCache(records + kScalarRecordBytes, count - 1, count - 2, numbers, values,
                                        &previous);
}

bool ScalarSeries::readRangeForward(QDataStream &stream, quint32 count, quint32 from, quint32 to,
                                    std::vector<quint32> &numbers, std::vector<double> &values, bool *ordered)
{
    const size_t start = numbers.size();
    // The file lists the highest number first: each block is decoded into its place from the end.
    numbers.resize(start + count);
    values.resize(start + count);
    constexpr size_t kRecords = kBlockBytes / kScalarRecordBytes;
    char *buffer = scratch(kRecords * kScalarRecordBytes);
    quint32 previous = 0;
    bool unordered = false;
    size_t last = start + count - 1;
    for (size_t done = 0; done < count;) {
        const size_t records = std::min(kRecords, size_t(count) - done);
        if (!readExactly(stream, buffer, qint64(records * kScalarRecordBytes))) {
            numbers.resize(start);
            values.resize(start);
            return false;
        }
        if (done == 0)
            previous = qFromBigEndian<quint32>(buffer) + 1; // the first record has none above it
        unordered |= decodeScalarRecords(buffer, records, last, numbers.data(), values.data(), &previous);
        if (done == 0 && qFromBigEndian<quint32>(buffer) == 0xFFFFFFFFu)
            unordered = true; // the +1 above wrapped: checked by the full reader instead
        done += records;
        last -= records;
    }
    if (unordered) {
        numbers.resize(start);
        values.resize(start);
        *ordered = false;
        return true;
    }
    // Only the part in [from, to] stays.
    const auto first = std::lower_bound(numbers.begin() + qsizetype(start), numbers.end(), from);
    const auto end = std::upper_bound(first, numbers.end(), to);
    const size_t keepBegin = size_t(first - numbers.begin());
    const size_t keepEnd = size_t(end - numbers.begin());
    if (keepBegin > start) {
        std::move(numbers.begin() + qsizetype(keepBegin), numbers.begin() + qsizetype(keepEnd),
                  numbers.begin() + qsizetype(start));
        std::move(values.begin() + qsizetype(keepBegin), values.begin() + qsizetype(keepEnd),
                  values.begin() + qsizetype(start));
    }
    numbers.resize(start + (keepEnd - keepBegin));
    values.resize(start + (keepEnd - keepBegin));
    return true;
}

// ---------------------------------------------------------------- VectorSeries

void VectorSeries::grow(size_t needed, size_t limit, quint32 columns)
{
    const size_t capacity = grownCapacity(m_numbers.capacity(), needed, limit);
    m_numbers.reserve(capacity);
    m_offsets.reserve(capacity + 1);
    m_values.reserve(std::max(m_values.capacity(), capacity * std::max<quint32>(columns, 1)));
}

void VectorSeries::appendRun(const quint32 *numbers, const double *values, quint32 columns, size_t count,
                             size_t capacityLimit)
{
    if (m_offsets.isEmpty())
        m_offsets.append(0);
    Q_ASSERT(count == 0 || m_numbers.size() == 0 || numbers[0] > m_numbers.back());
    const size_t samples = m_numbers.size();
    if (samples + count > m_numbers.capacity())
        grow(samples + count, capacityLimit, columns);
    const size_t valueCount = count * columns;
    if (m_values.size() + valueCount > m_values.capacity())
        m_values.reserve(std::max(m_values.size() + valueCount, m_values.capacity() * 2));
    m_numbers.append(numbers, count);
    m_offsets.reserve(samples + count + 1);
    quint32 end = m_offsets.back();
    for (size_t i = 0; i < count; ++i) {
        end += columns;
        m_offsets.appendReserved(end);
    }
    m_values.append(values, valueCount);
}

bool VectorSeries::insert(quint32 n, const QList<double> &values, size_t capacityLimit)
{
    // QList<double> keeps its doubles in one array only from index 0 on; copy to be safe.
    const quint32 count = quint32(values.size());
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
    if (m_offsets.isEmpty())
        m_offsets.append(0);
    bool exists = false;
    const quint32 position = insertPosition(n, &exists);
    const size_t samples = m_numbers.size();
    if (exists) {
        const quint32 start = m_offsets[position];
        const quint32 oldCount = m_offsets[position + 1] - start;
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
    if (m_values.size() + count > m_values.capacity())
        m_values.reserve(std::max(m_values.size() + count, m_values.capacity() * 2));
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
    m_offsets.erase(index + 1);
    for (size_t i = index + 1; i < m_offsets.size(); ++i)
        m_offsets[i] -= count;
    return true;
}

QList<double> VectorSeries::valueAt(quint32 index) const
{
    QList<double> values;
    const quint32 start = m_offsets[index];
    const quint32 end = m_offsets[index + 1];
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
        numbers.append(numberAt(i));
        values.append(valueAt(i));
    }
}

void VectorSeries::appendRange(quint32 from, quint32 to, std::vector<quint32> &numbers,
                               std::vector<quint32> &starts, std::vector<double> &values) const
{
    quint32 begin, end;
    rangeIndices(from, to, &begin, &end);
    if (begin == end)
        return;
    numbers.insert(numbers.end(), m_numbers.data() + begin, m_numbers.data() + end);
    const quint32 first = m_offsets[begin];
    const size_t base = values.size();
    for (quint32 i = begin; i < end; ++i)
        starts.push_back(quint32(base + (m_offsets[i] - first)));
    values.insert(values.end(), m_values.data() + first, m_values.data() + m_offsets[end]);
}

void VectorSeries::moveAbove(quint32 pivot, VectorSeries &dest)
{
    const quint32 first = upperBound(pivot);
    const size_t count = size() - first;
    if (count == 0)
        return;
    if (dest.m_offsets.isEmpty())
        dest.m_offsets.append(0);
    const quint32 start = m_offsets[first];
    const quint32 base = quint32(dest.m_values.size());
    dest.grow(dest.m_numbers.size() + count, 0, columnsAt(first));
    dest.m_numbers.append(m_numbers.data() + first, count);
    dest.m_values.append(m_values.data() + start, m_values.size() - start);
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
    return m_numbers.capacity() * sizeof(quint32) + m_offsets.capacity() * sizeof(quint32) +
           m_values.capacity() * sizeof(double);
}

size_t VectorSeries::recordBytes() const
{
    return sizeof(quint32) + size_t(size()) * kVectorHeaderBytes + m_values.size() * sizeof(double);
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
        if (size_t(p - buffer) + recordBytes > kBlockBytes)
            flush();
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
    if (!Storable::readCount(stream, count, qint64(kVectorHeaderBytes), cap))
        return false;
    if (count == 0)
        return true;
    QIODevice *device = stream.device();
    char header[kVectorHeaderBytes];
    if (device->peek(header, qint64(kVectorHeaderBytes)) != qint64(kVectorHeaderBytes)) {
        stream.setStatus(QDataStream::ReadPastEnd);
        return false;
    }
    const quint32 columns = qFromBigEndian<quint32>(header + 4);
    const quint64 recordBytes = kVectorHeaderBytes + quint64(columns) * sizeof(double);
    const quint64 left = quint64(Storable::bytesLeft(stream));
    // The usual file: every sample has the first one's column count, and the file lists the highest
    // number first. The arrays are sized from counts that fit in the bytes left.
    if (!device->isSequential() && recordBytes <= kBlockBytes && count <= left / recordBytes) {
        const qint64 start = device->pos();
        if (readUniform(stream, count, columns))
            return true;
        // Samples of different lengths, or another writer's order: read them again record by
        // record, which also finds a stream that is really too short.
        clear();
        stream.resetStatus();
        if (!device->seek(start)) {
            stream.setStatus(QDataStream::ReadCorruptData);
            return false;
        }
    }
    return readGeneral(stream, count);
}

bool VectorSeries::readUniform(QDataStream &stream, quint32 count, quint32 columns)
{
    // Decoded straight into the arrays, block by block through a buffer that stays in the
    // cache: the arrays are written once, and they have the sizes a writer's arrays have, so the
    // mappings of released chunks are taken again instead of faulting in fresh pages.
    const size_t recordBytes = kVectorHeaderBytes + size_t(columns) * sizeof(double);
    const size_t blockRecords = kBlockBytes / recordBytes;
    char *buffer = scratch(blockRecords * recordBytes);
    m_numbers.resizeForWrite(count);
    m_offsets.resizeForWrite(size_t(count) + 1);
    m_values.resizeForWrite(size_t(count) * columns);
    fillOffsets(m_offsets.data(), size_t(count) + 1, columns);
    quint32 previous = 0xFFFFFFFFu;
    for (size_t done = 0; done < count;) {
        const size_t records = std::min(blockRecords, size_t(count) - done);
        if (!readExactly(stream, buffer, qint64(records * recordBytes)))
            return false;
        if (done == 0 && qFromBigEndian<quint32>(buffer) != 0xFFFFFFFFu)
            previous = qFromBigEndian<quint32>(buffer) + 1; // nothing above the first record to compare with
        if (!decodeVectorRecords(buffer, records, columns, count - 1 - done, m_numbers.data(),
                                 m_values.data(), &previous))
            return false;
        done += records;
    }
    return true;
}

bool VectorSeries::decodeStoredRecords(const char *records, size_t count, quint32 columns, quint32 *numbers,
                                       double *values)
{
    static_assert(kStoredHeaderBytes == kVectorHeaderBytes, "one record layout");
    if (count == 0)
        return true;
    // Nothing lies above the first record to compare it with; the highest number there is cannot
    // be followed by a lower one in this check, so such a file goes to the full reader.
    const quint32 first = qFromBigEndian<quint32>(records);
    quint32 previous = first == 0xFFFFFFFFu ? first : first + 1;
    return decodeVectorRecords(records, count, columns, count - 1, numbers, values, &previous);
}

bool VectorSeries::readGeneral(QDataStream &stream, quint32 count)
{
    // Records in file order first, then arranged by number.
    std::vector<quint32> numbers;
    std::vector<quint32> starts;
    PodArray<double> values;
    numbers.reserve(count);
    starts.reserve(size_t(count) + 1);
    starts.push_back(0);
    for (quint32 g = 0; g < count; ++g) {
        quint32 number = 0;
        quint32 columns = 0;
        if (!Storable::readFields(stream, number, columns) ||
            !Storable::checkCount(stream, qint64(columns), qint64(sizeof(double)), Storable::kDefaultCap))
            return false;
        const size_t at = values.size();
        // Doubling only when full: growing on every record would double the
        // request per record and soon ask for more than any machine has.
        if (at + columns > values.capacity())
            values.reserve(std::max(at + columns, values.capacity() * 2));
        values.resize(at + columns);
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

void MapSeries::appendRange(quint32 from, quint32 to, QList<quint32> &numbers,
                            QList<QVariantMap> &values) const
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
    std::vector<QVariantMap>().swap(m_values);
}

size_t MapSeries::bytesHeld() const
{
    return m_numbers.capacity() * sizeof(quint32) + m_values.capacity() * sizeof(QVariantMap);
}

void MapSeries::write(QDataStream &stream) const
{
    stream << size();
    for (size_t i = size(); i > 0;) {
        --i;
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
        m_values.push_back(std::move(maps[g]));
    }
    return true;
}
