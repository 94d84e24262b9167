#include "csvformat.h"

#include <charconv>
#include <cmath>

namespace csv {
namespace {

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// Digits of the fixed-notation text without sign; false when the quick
// integer route cannot be trusted to round like the exact conversion.
bool quickDigits(double magnitude, int precision, char *buffer, int *length)
{
    const double scaled = magnitude * kPowersOfTen[precision];
    // Below 1e12 one unit in the last place is under 2e-4, so the rounding
    // direction is certain unless the fraction lies that close to a half.
    if (!(scaled < 1.0e12))
        return false;
    quint64 units = quint64(scaled);
    const double fraction = scaled - double(units);
    if (fraction > 0.49975 && fraction < 0.50025)
        return false;
    if (fraction > 0.5)
        ++units;
    // Digits from the right: the decimals, the point, then at least one integral digit.
    char reversed[40];
    int n = 0;
    for (int i = 0; i < precision; ++i) {
        reversed[n++] = char('0' + units % 10);
        units /= 10;
    }
    if (precision > 0)
        reversed[n++] = '.';
    do {
        reversed[n++] = char('0' + units % 10);
        units /= 10;
    } while (units != 0);
    for (int i = 0; i < n; ++i)
        buffer[i] = reversed[n - 1 - i];
    *length = n;
    return true;
}

} // namespace

void appendFixed(std::string &out, double x, int precision, int width)
{
    if (precision < 0)
        precision = 0;
    if (precision > 9)
        precision = 9;
    if (!std::isfinite(x)) {
        const char *text = std::isnan(x) ? "nan" : (x < 0 ? "-inf" : "inf");
        const int length = int(std::char_traits<char>::length(text));
        if (width > length)
            out.append(size_t(width - length), ' ');
        out.append(text);
        return;
    }
    char digits[352];
    int length = 0;
    const bool negativeSign = std::signbit(x);
    const double magnitude = std::fabs(x);
    if (!quickDigits(magnitude, precision, digits, &length))
        length =
            int(std::to_chars(digits, digits + sizeof digits, magnitude, std::chars_format::fixed, precision)
                    .ptr -
                digits);
    // -0.00001 printed with four decimals is "-0.0000", as printf writes it.
    if (negativeSign)
        out.push_back('-');
    const int used = length + (negativeSign ? 1 : 0);
    if (width > used)
        out.append(size_t(width - used), '0');
    out.append(digits, size_t(length));
}

void appendUInt(std::string &out, quint64 n, int width)
{
    char digits[24];
    const int length = int(std::to_chars(digits, digits + sizeof digits, n).ptr - digits);
    if (width > length)
        out.append(size_t(width - length), '0');
    out.append(digits, size_t(length));
}

namespace {

void appendEnclosed(std::string &out, const QByteArray &utf8)
{
    out.push_back('"');
    for (char c : utf8) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

QByteArray neutralised(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    if (!utf8.isEmpty() && (utf8[0] == '=' || utf8[0] == '+' || utf8[0] == '-' || utf8[0] == '@'))
        utf8.prepend('\'');
    return utf8;
}

} // namespace

void appendText(std::string &out, const QString &text, char separator)
{
    const QByteArray utf8 = neutralised(text);
    bool enclose = false;
    for (char c : utf8) {
        if (c == separator || c == '"' || c == '\n' || c == '\r') {
            enclose = true;
            break;
        }
    }
    if (enclose)
        appendEnclosed(out, utf8);
    else
        out.append(utf8.constData(), size_t(utf8.size()));
}

void appendQuotedText(std::string &out, const QString &text)
{
    appendEnclosed(out, neutralised(text));
}

} // namespace csv
