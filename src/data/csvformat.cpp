#include "csvformat.h"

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

char *signAndPadding(char *out, bool negative, int length, int width)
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

// Eight decimal digits of n < 10^8, zeros in front, as the bytes of a number whose lowest byte
// holds the first digit; each byte is the digit's value (add '0' for the text). Splits the number
// in halves, quarters and digits with multiplications that work on all lanes at once.
Q_ALWAYS_INLINE quint64 eightDigitValues(quint32 n)
{
    const quint64 halves = quint64(n / 10000) | (quint64(n % 10000) << 32);
    const quint64 hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007Full; // lane / 100
    const quint64 quarters = hundreds | ((halves - hundreds * 100) << 16);
    const quint64 tens = ((quarters * 103) >> 10) & 0x000F000F000F000Full; // lane / 10
    return tens | ((quarters - tens * 10) << 8);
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
template <int Precision> char *quickFixed(char *out, double magnitude, bool negative, int width)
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
    if (fraction > 0.49975 && fraction < 0.50025)
        return nullptr;
    units += quint64(fraction > 0.5);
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

using QuickFixed = char *(*)(char *, double, bool, int);
constexpr QuickFixed kQuickFixed[] = {quickFixed<0>, quickFixed<1>, quickFixed<2>, quickFixed<3>,
                                      quickFixed<4>, quickFixed<5>, quickFixed<6>, quickFixed<7>,
                                      quickFixed<8>, quickFixed<9>};

} // namespace

char *writeFixed(char *out, double x, int precision, int width)
{
    if (precision < 0)
        precision = 0;
    if (precision > 9)
        precision = 9;
    if (!std::isfinite(x)) {
        const char *text = std::isnan(x) ? "nan" : (x < 0 ? "-inf" : "inf");
        const int length = int(std::strlen(text));
        if (width > length) {
            std::memset(out, ' ', size_t(width - length));
            out += width - length;
        }
        std::memcpy(out, text, size_t(length));
        return out + length;
    }
    // -0.00001 printed with four decimals is "-0.0000", as printf writes it.
    const bool negative = std::signbit(x);
    const double magnitude = std::fabs(x);
    if (char *end = kQuickFixed[precision](out, magnitude, negative, width))
        return end;
    char digits[kFixedRoom];
    const int length = int(
        std::to_chars(digits, digits + sizeof digits, magnitude, std::chars_format::fixed, precision).ptr -
        digits);
    out = signAndPadding(out, negative, length, width);
    std::memcpy(out, digits, size_t(length));
    return out + length;
}

char *writeUInt(char *out, quint64 n, int width)
{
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
