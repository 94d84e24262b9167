#include "csvformat.h"

#include "csvfixedrowsimd.h"

#include <QtEndian>

#include <charconv>
#include <cmath>
#include <cstring>

namespace csv {
namespace {

constexpr quint64 kPowersOfTen[] = {1ull,
                                    10ull,
                                    100ull,
                                    1000ull,
                                    10000ull,
                                    100000ull,
                                    1000000ull,
                                    10000000ull,
                                    100000000ull,
                                    1000000000ull,
                                    10000000000ull,
                                    100000000000ull,
                                    1000000000000ull,
                                    10000000000000ull,
                                    100000000000000ull,
                                    1000000000000000ull,
                                    10000000000000000ull,
                                    100000000000000000ull,
                                    1000000000000000000ull,
                                    10000000000000000000ull};

constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                          "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                          "8081828384858687888990919293949596979899";

int digitCount(quint64 n)
{
    int count = 1;
    while (count < 20 && n >= kPowersOfTen[count])
        ++count;
    return count;
}

// The decimal digits of n written backward so that they end at `end`.
inline void digitsBackward(char *end, quint64 n)
{
    while (n >= 100) {
        const unsigned pair = unsigned(n % 100);
        n /= 100;
        end -= 2;
        std::memcpy(end, kPairs + 2 * pair, 2);
    }
    if (n >= 10) {
        std::memcpy(end - 2, kPairs + 2 * n, 2);
    } else {
        end[-1] = char('0' + n);
    }
}

Q_ALWAYS_INLINE char *signAndPadding(char *out, bool negative, int length, int width)
{
    // Signs come and go at random in sensor data: no branch on them.
    *out = '-';
    out += int(negative);
    const int used = length + int(negative);
    if (width > used) {
        std::memset(out, '0', size_t(width - used));
        out += width - used;
    }
    return out;
}

// The four decimal digits of every n < 10^4, zeros in front, as the bytes of a number whose lowest
// byte holds the first digit; each byte is the digit's value (add '0' for the text).
struct FourDigitTable
{
    quint32 values[10000];
    constexpr FourDigitTable() : values()
    {
        for (quint32 n = 0; n < 10000; ++n)
            values[n] = n / 1000 | (n / 100 % 10) << 8 | (n / 10 % 10) << 16 | (n % 10) << 24;
    }
};
constexpr FourDigitTable kFourDigits;

// Eight decimal digits of n < 10^8 in the same form, from two table entries: cheaper than
// computing the digits, and the table stays in the cache over a file of numbers.
Q_ALWAYS_INLINE quint64 eightDigitValues(quint32 n)
{
    return quint64(kFourDigits.values[n / 10000]) | (quint64(kFourDigits.values[n % 10000]) << 32);
}

// Zero digits in front of the first other one among the 16 digit values, 16 when all are zero.
Q_ALWAYS_INLINE int leadingZeroDigits(quint64 high, quint64 low)
{
    if (high)
        return qCountTrailingZeroBits(high) / 8;
    return low ? 8 + int(qCountTrailingZeroBits(low)) / 8 : 16;
}

// The 16 decimal digits of n < 10^16 as text at digits[0..15]; returns the zeros in front.
Q_ALWAYS_INLINE int sixteenDigits(char *digits, quint64 n)
{
    // Most values need no more than the low eight digits.
    const quint64 high = n < 100000000 ? 0 : eightDigitValues(quint32(n / 100000000));
    const quint64 low = eightDigitValues(quint32(n % 100000000));
    qToLittleEndian<quint64>(high + 0x3030303030303030ull, digits);
    qToLittleEndian<quint64>(low + 0x3030303030303030ull, digits + 8);
    return leadingZeroDigits(high, low);
}

// The fixed-notation text of |x| through an integer when the scaled value is small enough that
// the rounding direction is certain; nullptr when the exact conversion has to decide. `out` has
// kFixedRoom bytes of room: whole groups of digits are copied and the end is set after them.
template <int Precision>
Q_ALWAYS_INLINE char *quickFixed(char *out, double magnitude, bool negative, int width)
{
    constexpr quint64 scale = kPowersOfTen[Precision];
    const double scaled = magnitude * double(scale);
    // Below 1e12 one unit in the last place is under 2e-4, so the rounding direction is certain
    // unless the fraction lies that close to a half.
    if (!(scaled < 1.0e12))
        return nullptr;
    // Through the signed conversion, which is one instruction where the unsigned one is not.
    quint64 units = quint64(qint64(scaled));
    const double fraction = scaled - double(units);
    // One comparison: the fraction is random in sensor data, and a branch on each of two bounds
    // would be mispredicted every other value.
    if (std::fabs(fraction - 0.5) < 0.00025)
        return nullptr;
    units += quint64(fraction > 0.5);
    if (Precision >= 1 && Precision <= 7 && units < 100000000) {
        // The common case, from registers: the integral digits without the zeros in front (one
        // stays), the point, the decimals.
        constexpr int kIntegral = 8 - (Precision >= 1 && Precision <= 7 ? Precision : 1);
        const quint64 values = eightDigitValues(quint32(units));
        const int zeros = qMin(int(qCountTrailingZeroBits(values)) / 8, kIntegral - 1);
        const quint64 text = values + 0x3030303030303030ull;
        constexpr quint64 integralMask = (1ull << (8 * kIntegral)) - 1;
        out = signAndPadding(out, negative, 9 - zeros, width);
        qToLittleEndian<quint64>((text & integralMask) >> (8 * zeros), out);
        char *point = out + (kIntegral - zeros);
        *point = '.';
        qToLittleEndian<quint64>(text >> (8 * kIntegral), point + 1);
        return point + 1 + Precision;
    }
    char digits[32] = {};
    // At least one digit before the point.
    const int first = qMin(sixteenDigits(digits, units), 16 - Precision - 1);
    const int integralDigits = 16 - Precision - first;
    const int length = integralDigits + (Precision > 0 ? Precision + 1 : 0);
    out = signAndPadding(out, negative, length, width);
    std::memcpy(out, digits + first, 16);
    if (Precision > 0) {
        out[integralDigits] = '.';
        std::memcpy(out + integralDigits + 1, digits + 16 - Precision, 16);
    }
    return out + length;
}

char *nonFiniteCell(char *out, double x, int width)
{
    const char *text = std::isnan(x) ? "nan" : (x < 0 ? "-inf" : "inf");
    const int length = int(std::strlen(text));
    if (width > length) {
        std::memset(out, ' ', size_t(width - length));
        out += width - length;
    }
    std::memcpy(out, text, size_t(length));
    return out + length;
}

// The exact conversion, for values the integer route cannot decide.
char *exactFixed(char *out, double magnitude, bool negative, int precision, int width)
{
    char digits[kFixedRoom];
    const int length = int(
        std::to_chars(digits, digits + sizeof digits, magnitude, std::chars_format::fixed, precision).ptr -
        digits);
    out = signAndPadding(out, negative, length, width);
    std::memcpy(out, digits, size_t(length));
    return out + length;
}

template <int Precision> Q_ALWAYS_INLINE char *fixedCellInline(char *out, double x, int width)
{
    if (Q_UNLIKELY(!std::isfinite(x)))
        return nonFiniteCell(out, x, width);
    // -0.00001 printed with four decimals is "-0.0000", as printf writes it.
    const bool negative = std::signbit(x);
    const double magnitude = std::fabs(x);
    if (char *end = quickFixed<Precision>(out, magnitude, negative, width))
        return end;
    return exactFixed(out, magnitude, negative, Precision, width);
}

template <int Precision> char *fixedCell(char *out, double x, int width)
{
    return fixedCellInline<Precision>(out, x, width);
}

template <int Precision>
char *fixedRow(char *out, const double *const *columns, size_t count, size_t index, int width, char separator)
{
    for (size_t column = 0; column < count; ++column) {
        out = fixedCellInline<Precision>(out, columns[column][index], width);
        *out++ = separator;
    }
    return out;
}

constexpr FixedWriter kFixedCells[] = {fixedCell<0>, fixedCell<1>, fixedCell<2>, fixedCell<3>, fixedCell<4>,
                                       fixedCell<5>, fixedCell<6>, fixedCell<7>, fixedCell<8>, fixedCell<9>};

constexpr FixedRowWriter kFixedRows[] = {fixedRow<0>, fixedRow<1>, fixedRow<2>, fixedRow<3>, fixedRow<4>,
                                         fixedRow<5>, fixedRow<6>, fixedRow<7>, fixedRow<8>, fixedRow<9>};

} // namespace

FixedWriter fixedWriter(int precision)
{
    return kFixedCells[qBound(0, precision, 9)];
}

bool cellPathSupported(CellPath path)
{
    return simd::processorHas(path);
}

FixedRowWriter fixedRowWriter(int precision, CellPath path)
{
    FixedRowWriter vector = nullptr;
    if (path == CellPath::Avx2)
        vector = simd::avx2Row(precision);
    else if (path == CellPath::Avx512)
        vector = simd::avx512Row(precision);
    return vector ? vector : kFixedRows[qBound(0, precision, 9)];
}

FixedRowWriter fixedRowWriter(int precision)
{
    // Asked once: the answer does not change while the program runs.
    static const CellPath fastest = cellPathSupported(CellPath::Avx512) ? CellPath::Avx512
                                    : cellPathSupported(CellPath::Avx2) ? CellPath::Avx2
                                                                        : CellPath::Scalar;
    return fixedRowWriter(precision, fastest);
}

char *writeFixed(char *out, double x, int precision, int width)
{
    return fixedWriter(precision)(out, x, width);
}

char *writeUInt(char *out, quint64 n, int width)
{
    if (n < 100000000) {
        const quint64 values = eightDigitValues(quint32(n));
        const int zeros = qMin(int(qCountTrailingZeroBits(values)) / 8, 7);
        const int length = 8 - zeros;
        out = signAndPadding(out, false, length, width);
        qToLittleEndian<quint64>((values + 0x3030303030303030ull) >> (8 * zeros), out);
        return out + length;
    }
    if (n < 10000000000000000ull) {
        char digits[32] = {};
        const int first = qMin(sixteenDigits(digits, n), 15);
        const int length = 16 - first;
        out = signAndPadding(out, false, length, width);
        std::memcpy(out, digits + first, 16);
        return out + length;
    }
    const int length = digitCount(n);
    out = signAndPadding(out, false, length, width);
    digitsBackward(out + length, n);
    return out + length;
}

namespace {

QByteArray neutralised(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    if (!utf8.isEmpty() && (utf8[0] == '=' || utf8[0] == '+' || utf8[0] == '-' || utf8[0] == '@'))
        utf8.prepend('\'');
    return utf8;
}

QByteArray enclosed(const QByteArray &utf8)
{
    QByteArray cell;
    cell.reserve(utf8.size() + 2);
    cell.append('"');
    for (char c : utf8) {
        if (c == '"')
            cell.append('"');
        cell.append(c);
    }
    cell.append('"');
    return cell;
}

} // namespace

QByteArray textCell(const QString &text, char separator)
{
    const QByteArray utf8 = neutralised(text);
    for (char c : utf8) {
        if (c == separator || c == '"' || c == '\n' || c == '\r')
            return enclosed(utf8);
    }
    return utf8;
}

QByteArray quotedTextCell(const QString &text)
{
    return enclosed(neutralised(text));
}

} // namespace csv
