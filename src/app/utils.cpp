#include "utils.h"

#include "helper.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <array>
#include <cstring>
#include <utility>

namespace {

// Slicing tables: table[0] is the classic byte table, table[k][i] is the CRC
// of byte i followed by k zero bytes. The CRC has no initial or final XOR, so
// it is linear in the message: n bytes cost n independent lookups (16 at a
// time), which suits the short sample records as well as whole pages.
constexpr int kCrcSlices = 16;
using Crc16Tables = std::array<std::array<quint16, 256>, kCrcSlices>;

constexpr Crc16Tables makeCrc16Tables()
{
    Crc16Tables tables{};
    for (int i = 0; i < 256; ++i) {
        quint16 crc = quint16(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
        tables[0][size_t(i)] = crc;
    }
    for (size_t k = 1; k < kCrcSlices; ++k)
        for (size_t i = 0; i < 256; ++i) {
            const quint16 previous = tables[k - 1][i];
            tables[k][i] = quint16((previous >> 8) ^ tables[0][previous & 0xFF]);
        }
    return tables;
}

constexpr Crc16Tables kCrc16 = makeCrc16Tables();

// n = sizeof...(I) + 2 bytes with the running CRC folded into the first two: n independent table
// lookups, unrolled, so that the XORs form a tree instead of a chain.
template <size_t... I>
inline quint16 crcSlice(quint16 crc, const quint8 *p, std::index_sequence<I...>)
{
    constexpr size_t n = sizeof...(I) + 2;
    return quint16(kCrc16[n - 1][(crc ^ p[0]) & 0xFF] ^ kCrc16[n - 2][(crc >> 8) ^ p[1]]
                   ^ (quint16(0) ^ ... ^ kCrc16[n - 3 - I][p[I + 2]]));
}

template <size_t N>
inline quint16 crcSlice(quint16 crc, const quint8 *p)
{
    static_assert(N >= 2 && N <= kCrcSlices, "a slice covers 2 to 16 bytes");
    return crcSlice(crc, p, std::make_index_sequence<N - 2>{});
}

} // namespace

quint16 crc16(const char *data, qsizetype length)
{
    if (!data || length <= 0)
        return 0;
    quint16 crc = 0;
    const auto *p = reinterpret_cast<const quint8 *>(data);
    qsizetype i = 0;
    for (; i + kCrcSlices <= length; i += kCrcSlices)
        crc = crcSlice<kCrcSlices>(crc, p + i);
    p += i;
    switch (length - i) {
    case 0: return crc;
    case 1: return quint16((crc >> 8) ^ kCrc16[0][(crc ^ p[0]) & 0xFF]);
    case 2: return crcSlice<2>(crc, p);
    case 3: return crcSlice<3>(crc, p);
    case 4: return crcSlice<4>(crc, p);
    case 5: return crcSlice<5>(crc, p);
    case 6: return crcSlice<6>(crc, p);
    case 7: return crcSlice<7>(crc, p);
    case 8: return crcSlice<8>(crc, p);
    case 9: return crcSlice<9>(crc, p);
    case 10: return crcSlice<10>(crc, p);
    case 11: return crcSlice<11>(crc, p);
    case 12: return crcSlice<12>(crc, p);
    case 13: return crcSlice<13>(crc, p);
    case 14: return crcSlice<14>(crc, p);
    default: return crcSlice<15>(crc, p);
    }
}

quint16 crc16(const void *data, quint16 offset, quint16 length)
{
    if (!data)
        return 0;
    return crc16(static_cast<const char *>(data) + offset, qsizetype(length));
}

int findBytes(const QByteArray &haystack, const QByteArray &needle, int from)
{
    const qsizetype size = haystack.size();
    const qsizetype length = needle.size();
    if (from < 0)
        from = int(qMax<qsizetype>(0, size + from));
    if (length == 0)
        return from <= size ? from : -1;
    if (from > size - length)
        return -1;
    const char *base = haystack.constData();
    const char *key = needle.constData();
    const char *p = base + from;
    const char *last = base + size - length; // the last place a match can start
    while (p <= last) {
        p = static_cast<const char *>(std::memchr(p, key[0], size_t(last - p + 1)));
        if (!p)
            return -1;
        if (std::memcmp(p + 1, key + 1, size_t(length - 1)) == 0)
            return int(p - base);
        ++p;
    }
    return -1;
}

QString sanitizeFileName(const QString &text)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s"));
    static const QRegularExpression disallowed(QStringLiteral("[^A-Za-z0-9_-]"));
    QString result = text;
    result.replace(whitespace, QStringLiteral("_"));
    result.remove(disallowed);
    return result;
}

quint64 idFromHexString(const QString &text, bool *ok)
{
    bool converted = false;
    const quint64 value = text.toULongLong(&converted, 16);
    if (ok)
        *ok = converted;
    return converted ? value : 0;
}

QString idToHexString(quint64 id)
{
    return QString::number(id, 16);
}

qint64 dataStreamVersion()
{
    return 20190107;
}

quint64 random64()
{
    return QRandomGenerator::system()->generate64();
}

QString padRight(const QString &text, quint16 width)
{
    return text.left(width).leftJustified(width, QLatin1Char(' '));
}

QString getLogPath()
{
    return Helper::instance()->getBasePath() + QStringLiteral("ApplicationLog/");
}
