#include "csvfixedrowsimd.h"

#include <cstring>
#include <limits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KORVAN_CSV_SIMD 1
// GCC 12 takes the deliberately undefined upper lanes in its own AVX-512 headers for uninitialised
// variables.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#else
#define KORVAN_CSV_SIMD 0
#endif

namespace csv {
namespace simd {

#if KORVAN_CSV_SIMD

// Four or eight cells of a row at a time: the values scaled and rounded to whole units in vector
// lanes exactly as the scalar route does it, their eight digits computed in the lanes, and each
// cell laid out (sign, integral digits without the zeros in front, point, decimals, separator) in
// a 16-byte lane by one byte shuffle, then stored at the end of the cell before it. A value the
// lanes cannot finish (not finite, eight digits or more, a fraction near a half) gets the scalar
// cell, so every row reads as the scalar writer has it.
namespace {

#define KORVAN_TARGET_AVX2 __attribute__((target("avx2")))
#define KORVAN_TARGET_AVX512 __attribute__((target("avx2,avx512f,avx512bw")))

constexpr double kCellScales[] = {1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0, 1000000.0, 10000000.0};
constexpr qint64 kCellPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// Scaled values below this round to at most eight digits.
constexpr double kLaneLimit = 99999999.0;
// Closer to a half than this, the scalar route leaves the rounding to the exact conversion.
constexpr double kHalfMargin = 0.00025;

// A cell's lane holds its eight digits in bytes 0..7 and these after them.
constexpr char kPointByte = 8, kMinusByte = 9, kSeparatorByte = 10;

qint64 laneTail(char separator)
{
    return qint64('.' | '-' << 8 | quint32(quint8(separator)) << 16);
}

// The unused lanes of a short batch hold zeros, which every path formats; only `n` are written.
double laneValue(const double *const *columns, size_t column, size_t count, size_t index)
{
    return column < count ? columns[column][index] : 0.0;
}

template <int Precision>
char *scalarCells(char *out, const double *values, int n, unsigned laneCells, const char *lanes,
                  const quint64 *lengths, char separator)
{
    const FixedWriter scalar = fixedWriter(Precision);
    for (int i = 0; i < n; ++i) {
        if (laneCells >> i & 1) {
            std::memcpy(out, lanes + 16 * i, 16);
            out += lengths[i];
        } else {
            out = scalar(out, values[i], 0);
            *out++ = separator;
        }
    }
    return out;
}

// ---- AVX2: four cells ----

template <int Precision>
KORVAN_TARGET_AVX2 Q_ALWAYS_INLINE __m256i avx2Layout(__m256i text, __m256i point, __m256i minus)
{
    const __m256i iota = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4,
                                          5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    // Output byte k takes digit k + 8 - Precision - point before the point and one further on
    // after it (the point itself is not a digit); then the point, the sign and the separator.
    __m256i source = _mm256_sub_epi8(_mm256_add_epi8(iota, _mm256_set1_epi8(8 - Precision)), point);
    source = _mm256_add_epi8(source, _mm256_cmpgt_epi8(iota, point));
    source = _mm256_blendv_epi8(source, _mm256_set1_epi8(kPointByte), _mm256_cmpeq_epi8(iota, point));
    source = _mm256_blendv_epi8(source, _mm256_set1_epi8(kMinusByte), _mm256_cmpgt_epi8(minus, iota));
    const __m256i separatorAt = _mm256_add_epi8(point, _mm256_set1_epi8(Precision + 1));
    source =
        _mm256_blendv_epi8(source, _mm256_set1_epi8(kSeparatorByte), _mm256_cmpeq_epi8(iota, separatorAt));
    return _mm256_shuffle_epi8(text, source);
}

template <int Precision>
KORVAN_TARGET_AVX2 Q_ALWAYS_INLINE char *avx2Cells(char *out, __m256d x, int n, char separator)
{
    const __m256i signBit = _mm256_set1_epi64x(std::numeric_limits<qint64>::min());
    const __m256i bits = _mm256_castpd_si256(x);
    const __m256i minus = _mm256_srli_epi64(bits, 63);
    __m256d scaled = _mm256_mul_pd(_mm256_castsi256_pd(_mm256_andnot_si256(signBit, bits)),
                                   _mm256_set1_pd(kCellScales[Precision]));
    // The product rounded once, as the scalar route has it: never fused into the subtraction.
    asm("" : "+x"(scaled));
    const __m128i truncated = _mm256_cvttpd_epi32(scaled);
    const __m256d fraction = _mm256_sub_pd(scaled, _mm256_cvtepi32_pd(truncated));
    const __m256d offHalf = _mm256_castsi256_pd(
        _mm256_andnot_si256(signBit, _mm256_castpd_si256(_mm256_sub_pd(fraction, _mm256_set1_pd(0.5)))));
    const __m256d usable = _mm256_and_pd(_mm256_cmp_pd(scaled, _mm256_set1_pd(kLaneLimit), _CMP_LT_OQ),
                                         _mm256_cmp_pd(offHalf, _mm256_set1_pd(kHalfMargin), _CMP_NLT_UQ));
    const __m256i up = _mm256_castpd_si256(_mm256_cmp_pd(fraction, _mm256_set1_pd(0.5), _CMP_GT_OQ));
    const __m256i units = _mm256_sub_epi64(_mm256_cvtepu32_epi64(truncated), up);

    // Two groups of four digits (n / 10^4 by a multiplication), two pairs in each, two digits in
    // each pair; the bytes end up in reading order.
    const __m256i high = _mm256_srli_epi64(_mm256_mul_epu32(units, _mm256_set1_epi64x(109951163)), 40);
    const __m256i low = _mm256_sub_epi64(units, _mm256_mul_epu32(high, _mm256_set1_epi64x(10000)));
    const __m256i groups = _mm256_or_si256(high, _mm256_slli_epi64(low, 32));
    const __m256i hundreds = _mm256_srli_epi16(_mm256_mulhi_epu16(groups, _mm256_set1_epi16(5243)), 3);
    const __m256i rest = _mm256_sub_epi16(groups, _mm256_mullo_epi16(hundreds, _mm256_set1_epi16(100)));
    const __m256i pairs = _mm256_or_si256(hundreds, _mm256_slli_epi32(rest, 16));
    const __m256i tens = _mm256_mulhi_epu16(pairs, _mm256_set1_epi16(6554));
    const __m256i ones = _mm256_sub_epi16(pairs, _mm256_mullo_epi16(tens, _mm256_set1_epi16(10)));
    const __m256i digits =
        _mm256_or_si256(_mm256_or_si256(tens, _mm256_slli_epi16(ones, 8)), _mm256_set1_epi8('0'));

    // Integral digits shown: one, and one more for each power of ten above the decimals reached.
    __m256i integral = _mm256_set1_epi64x(1);
    for (int k = Precision + 1; k <= 7; ++k)
        integral =
            _mm256_sub_epi64(integral, _mm256_cmpgt_epi64(units, _mm256_set1_epi64x(kCellPowers[k] - 1)));
    const __m256i point = _mm256_add_epi64(minus, integral);
    alignas(32) quint64 lengths[4];
    _mm256_store_si256(reinterpret_cast<__m256i *>(lengths),
                       _mm256_add_epi64(point, _mm256_set1_epi64x(Precision + 2)));

    // Cells 0 and 2 in the even lanes, 1 and 3 in the odd ones.
    const __m256i tail = _mm256_set1_epi64x(laneTail(separator));
    const __m256i first = _mm256_setzero_si256(), second = _mm256_set1_epi8(8);
    const __m256i even =
        avx2Layout<Precision>(_mm256_unpacklo_epi64(digits, tail), _mm256_shuffle_epi8(point, first),
                              _mm256_shuffle_epi8(minus, first));
    const __m256i odd =
        avx2Layout<Precision>(_mm256_unpackhi_epi64(digits, tail), _mm256_shuffle_epi8(point, second),
                              _mm256_shuffle_epi8(minus, second));

    const unsigned wanted = (1u << n) - 1;
    const unsigned laneCells = unsigned(_mm256_movemask_pd(usable)) & wanted;
    if (Q_LIKELY(laneCells == wanted)) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(even));
        out += lengths[0];
        if (n > 1) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(odd));
            out += lengths[1];
        }
        if (n > 2) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_extracti128_si256(even, 1));
            out += lengths[2];
        }
        if (n > 3) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_extracti128_si256(odd, 1));
            out += lengths[3];
        }
        return out;
    }
    alignas(32) char lanes[4 * 16];
    _mm256_store_si256(reinterpret_cast<__m256i *>(lanes), _mm256_permute2x128_si256(even, odd, 0x20));
    _mm256_store_si256(reinterpret_cast<__m256i *>(lanes + 32), _mm256_permute2x128_si256(even, odd, 0x31));
    alignas(32) double values[4];
    _mm256_store_pd(values, x);
    return scalarCells<Precision>(out, values, n, laneCells, lanes, lengths, separator);
}

template <int Precision>
KORVAN_TARGET_AVX2 char *avx2Row(char *out, const double *const *columns, size_t count, size_t index,
                                 int width, char separator)
{
    // Padded cells are longer than a lane.
    if (width > 0)
        return fixedRowWriter(Precision, CellPath::Scalar)(out, columns, count, index, width, separator);
    size_t c = 0;
    for (; c + 4 <= count; c += 4) {
        const __m256d x = _mm256_setr_pd(columns[c][index], columns[c + 1][index], columns[c + 2][index],
                                         columns[c + 3][index]);
        out = avx2Cells<Precision>(out, x, 4, separator);
    }
    if (c < count) {
        const __m256d x =
            _mm256_setr_pd(columns[c][index], laneValue(columns, c + 1, count, index),
                           laneValue(columns, c + 2, count, index), laneValue(columns, c + 3, count, index));
        out = avx2Cells<Precision>(out, x, int(count - c), separator);
    }
    return out;
}

// ---- AVX-512: eight cells ----

template <int Precision>
KORVAN_TARGET_AVX512 Q_ALWAYS_INLINE __m512i avx512Layout(__m512i text, __m512i point, __m512i minus)
{
    const __m512i iota =
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    // As avx2Layout.
    __m512i source = _mm512_sub_epi8(_mm512_add_epi8(iota, _mm512_set1_epi8(8 - Precision)), point);
    source = _mm512_mask_sub_epi8(source, _mm512_cmpgt_epi8_mask(iota, point), source, _mm512_set1_epi8(1));
    source = _mm512_mask_mov_epi8(source, _mm512_cmpeq_epi8_mask(iota, point), _mm512_set1_epi8(kPointByte));
    source = _mm512_mask_mov_epi8(source, _mm512_cmplt_epi8_mask(iota, minus), _mm512_set1_epi8(kMinusByte));
    const __m512i separatorAt = _mm512_add_epi8(point, _mm512_set1_epi8(Precision + 1));
    source = _mm512_mask_mov_epi8(source, _mm512_cmpeq_epi8_mask(iota, separatorAt),
                                  _mm512_set1_epi8(kSeparatorByte));
    return _mm512_shuffle_epi8(text, source);
}

template <int Precision>
KORVAN_TARGET_AVX512 Q_ALWAYS_INLINE char *avx512Cells(char *out, __m512d x, int n, char separator)
{
    const __m512i bits = _mm512_castpd_si512(x);
    const __m512i minus = _mm512_srli_epi64(bits, 63);
    __m512d scaled = _mm512_mul_pd(_mm512_abs_pd(x), _mm512_set1_pd(kCellScales[Precision]));
    // The product rounded once, as the scalar route has it: never fused into the subtraction.
    asm("" : "+v"(scaled));
    const __m256i truncated = _mm512_cvttpd_epi32(scaled);
    const __m512d fraction = _mm512_sub_pd(scaled, _mm512_cvtepi32_pd(truncated));
    const __mmask8 usable = _mm512_cmp_pd_mask(scaled, _mm512_set1_pd(kLaneLimit), _CMP_LT_OQ) &
                            _mm512_cmp_pd_mask(_mm512_abs_pd(_mm512_sub_pd(fraction, _mm512_set1_pd(0.5))),
                                               _mm512_set1_pd(kHalfMargin), _CMP_NLT_UQ);
    const __mmask8 up = _mm512_cmp_pd_mask(fraction, _mm512_set1_pd(0.5), _CMP_GT_OQ);
    const __m512i one = _mm512_set1_epi64(1);
    __m512i units = _mm512_cvtepu32_epi64(truncated);
    units = _mm512_mask_add_epi64(units, up, units, one);

    // As avx2Cells.
    const __m512i high = _mm512_srli_epi64(_mm512_mul_epu32(units, _mm512_set1_epi64(109951163)), 40);
    const __m512i low = _mm512_sub_epi64(units, _mm512_mul_epu32(high, _mm512_set1_epi64(10000)));
    const __m512i groups = _mm512_or_si512(high, _mm512_slli_epi64(low, 32));
    const __m512i hundreds = _mm512_srli_epi16(_mm512_mulhi_epu16(groups, _mm512_set1_epi16(5243)), 3);
    const __m512i rest = _mm512_sub_epi16(groups, _mm512_mullo_epi16(hundreds, _mm512_set1_epi16(100)));
    const __m512i pairs = _mm512_or_si512(hundreds, _mm512_slli_epi32(rest, 16));
    const __m512i tens = _mm512_mulhi_epu16(pairs, _mm512_set1_epi16(6554));
    const __m512i ones = _mm512_sub_epi16(pairs, _mm512_mullo_epi16(tens, _mm512_set1_epi16(10)));
    const __m512i digits =
        _mm512_or_si512(_mm512_or_si512(tens, _mm512_slli_epi16(ones, 8)), _mm512_set1_epi8('0'));

    __m512i integral = one;
    for (int k = Precision + 1; k <= 7; ++k)
        integral = _mm512_mask_add_epi64(
            integral, _mm512_cmpge_epu64_mask(units, _mm512_set1_epi64(kCellPowers[k])), integral, one);
    const __m512i point = _mm512_add_epi64(minus, integral);
    alignas(64) quint64 lengths[8];
    _mm512_store_si512(lengths, _mm512_add_epi64(point, _mm512_set1_epi64(Precision + 2)));

    // Cells 0, 2, 4, 6 in the even lanes, 1, 3, 5, 7 in the odd ones.
    const __m512i tail = _mm512_set1_epi64(laneTail(separator));
    const __m512i first = _mm512_setzero_si512(), second = _mm512_set1_epi8(8);
    const __m512i even =
        avx512Layout<Precision>(_mm512_unpacklo_epi64(digits, tail), _mm512_shuffle_epi8(point, first),
                                _mm512_shuffle_epi8(minus, first));
    const __m512i odd =
        avx512Layout<Precision>(_mm512_unpackhi_epi64(digits, tail), _mm512_shuffle_epi8(point, second),
                                _mm512_shuffle_epi8(minus, second));

    const unsigned wanted = (1u << n) - 1;
    const unsigned laneCells = unsigned(usable) & wanted;
    if (Q_LIKELY(laneCells == wanted)) {
        const auto put = [&out, &lengths](__m128i cell, int i) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), cell);
            out += lengths[i];
        };
        put(_mm512_castsi512_si128(even), 0);
        if (n > 1)
            put(_mm512_castsi512_si128(odd), 1);
        if (n > 2)
            put(_mm512_extracti32x4_epi32(even, 1), 2);
        if (n > 3)
            put(_mm512_extracti32x4_epi32(odd, 1), 3);
        if (n > 4)
            put(_mm512_extracti32x4_epi32(even, 2), 4);
        if (n > 5)
            put(_mm512_extracti32x4_epi32(odd, 2), 5);
        if (n > 6)
            put(_mm512_extracti32x4_epi32(even, 3), 6);
        if (n > 7)
            put(_mm512_extracti32x4_epi32(odd, 3), 7);
        return out;
    }
    // Lane i of the stored text is cell i.
    alignas(64) char lanes[8 * 16];
    const __m512i order = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
    _mm512_store_si512(lanes, _mm512_permutex2var_epi64(even, order, odd));
    _mm512_store_si512(lanes + 64,
                       _mm512_permutex2var_epi64(even, _mm512_add_epi64(order, _mm512_set1_epi64(4)), odd));
    alignas(64) double values[8];
    _mm512_store_pd(values, x);
    return scalarCells<Precision>(out, values, n, laneCells, lanes, lengths, separator);
}

template <int Precision>
KORVAN_TARGET_AVX512 char *avx512Row(char *out, const double *const *columns, size_t count, size_t index,
                                     int width, char separator)
{
    if (width > 0)
        return fixedRowWriter(Precision, CellPath::Scalar)(out, columns, count, index, width, separator);
    size_t c = 0;
    for (; c + 8 <= count; c += 8) {
        const __m512d x = _mm512_setr_pd(columns[c][index], columns[c + 1][index], columns[c + 2][index],
                                         columns[c + 3][index], columns[c + 4][index], columns[c + 5][index],
                                         columns[c + 6][index], columns[c + 7][index]);
        out = avx512Cells<Precision>(out, x, 8, separator);
    }
    const size_t left = count - c;
    if (left > 4) {
        const __m512d x = _mm512_setr_pd(
            columns[c][index], columns[c + 1][index], columns[c + 2][index], columns[c + 3][index],
            columns[c + 4][index], laneValue(columns, c + 5, count, index),
            laneValue(columns, c + 6, count, index), laneValue(columns, c + 7, count, index));
        out = avx512Cells<Precision>(out, x, int(left), separator);
    } else if (left > 0) {
        const __m256d x =
            _mm256_setr_pd(columns[c][index], laneValue(columns, c + 1, count, index),
                           laneValue(columns, c + 2, count, index), laneValue(columns, c + 3, count, index));
        out = avx2Cells<Precision>(out, x, int(left), separator);
    }
    return out;
}

constexpr FixedRowWriter kAvx2Rows[] = {avx2Row<1>, avx2Row<2>, avx2Row<3>, avx2Row<4>,
                                        avx2Row<5>, avx2Row<6>, avx2Row<7>};
constexpr FixedRowWriter kAvx512Rows[] = {avx512Row<1>, avx512Row<2>, avx512Row<3>, avx512Row<4>,
                                          avx512Row<5>, avx512Row<6>, avx512Row<7>};

#undef KORVAN_TARGET_AVX2
#undef KORVAN_TARGET_AVX512

} // namespace

bool processorHas(CellPath path)
{
    __builtin_cpu_init();
    switch (path) {
    case CellPath::Avx2:
        return __builtin_cpu_supports("avx2");
    case CellPath::Avx512:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512bw");
    default:
        return true;
    }
}

FixedRowWriter avx2Row(int precision)
{
    return precision >= 1 && precision <= 7 ? kAvx2Rows[precision - 1] : nullptr;
}

FixedRowWriter avx512Row(int precision)
{
    return precision >= 1 && precision <= 7 ? kAvx512Rows[precision - 1] : nullptr;
}

#else

bool processorHas(CellPath path)
{
    return path == CellPath::Scalar;
}

FixedRowWriter avx2Row(int)
{
    return nullptr;
}

FixedRowWriter avx512Row(int)
{
    return nullptr;
}

#endif

} // namespace simd
} // namespace csv
