#include "utils.h"

#include "helper.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <array>

namespace {

constexpr std::array<quint16, 256> makeCrc16Table()
{
    std::array<quint16, 256> table{};
    for (int i = 0; i < 256; ++i) {
        quint16 crc = quint16(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
        table[size_t(i)] = crc;
    }
    return table;
}

constexpr auto kCrc16Table = makeCrc16Table();

} // namespace

quint16 crc16(const char *data, qsizetype length)
{
    if (!data)
        return 0;
    quint16 crc = 0;
    const auto *p = reinterpret_cast<const quint8 *>(data);
    for (qsizetype i = 0; i < length; ++i)
        crc = quint16((crc >> 8) ^ kCrc16Table[(crc ^ p[i]) & 0xFF]);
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
