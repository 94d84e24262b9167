#include "utils.h"

#include "helper.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <array>

namespace {

// Slicing-by-8 tables: table[0] is the classic byte table, table[k][i] is the
// CRC of byte i followed by k zero bytes. Eight bytes then cost eight lookups
// without a loop-carried dependency per byte.
using Crc16Tables = std::array<std::array<quint16, 256>, 8>;

constexpr Crc16Tables makeCrc16Tables()
{
    Crc16Tables tables{};
    for (int i = 0; i < 256; ++i) {
        quint16 crc = quint16(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
        tables[0][size_t(i)] = crc;
    }
    for (size_t k = 1; k < 8; ++k)
        for (size_t i = 0; i < 256; ++i) {
            const quint16 previous = tables[k - 1][i];
            tables[k][i] = quint16((previous >> 8) ^ tables[0][previous & 0xFF]);
        }
    return tables;
}

constexpr Crc16Tables kCrc16 = makeCrc16Tables();

} // namespace

quint16 crc16(const char *data, qsizetype length)
{
    if (!data)
        return 0;
    quint16 crc = 0;
    const auto *p = reinterpret_cast<const quint8 *>(data);
    qsizetype i = 0;
    for (; i + 8 <= length; i += 8) {
        const quint16 head = quint16(crc ^ (p[i] | (p[i + 1] << 8)));
        crc = quint16(kCrc16[7][head & 0xFF] ^ kCrc16[6][head >> 8] ^ kCrc16[5][p[i + 2]] ^ kCrc16[4][p[i + 3]] ^
                      kCrc16[3][p[i + 4]] ^ kCrc16[2][p[i + 5]] ^ kCrc16[1][p[i + 6]] ^ kCrc16[0][p[i + 7]]);
    }
    for (; i < length; ++i)
        crc = quint16((crc >> 8) ^ kCrc16[0][(crc ^ p[i]) & 0xFF]);
    return crc;
}

quint16 crc16(const void *data, quint16 offset, quint16 length)
{
    if (!data)
        return 0;
    return crc16(static_cast<const char *>(data) + offset, qsizetype(length));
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
