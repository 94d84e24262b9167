#pragma once

// Byte builders for the device flash formats, written from the format description alone (with
// their own bit-by-bit CRC) so the parsers under test are checked against an independent encoder.

#include <QByteArray>
#include <QVector>

namespace FlashFixture {

// CRC-16/ARC, one bit at a time.
inline quint16 crc(const QByteArray &bytes)
{
    quint16 c = 0;
    for (char ch : bytes) {
        c ^= quint8(ch);
        for (int i = 0; i < 8; ++i)
            c = (c & 1) ? quint16((c >> 1) ^ 0xA001) : quint16(c >> 1);
    }
    return c;
}

inline QByteArray be(quint64 value, int width)
{
    QByteArray out;
    for (int i = width - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
    return out;
}

inline QByteArray withCrc(const QByteArray &bytes)
{
    return bytes + be(crc(bytes), 2);
}

// One allocation-table entry; stopPart may be replaced (erased, damaged) by the caller.
inline QByteArray matEntry(quint64 id, quint32 start, quint32 stop)
{
    return withCrc(be(id, 8) + be(start, 4)) + withCrc(be(stop, 4));
}

inline QByteArray erasedStop(quint64 id, quint32 start)
{
    return withCrc(be(id, 8) + be(start, 4)) + QByteArray(6, char(0xFF));
}

struct Track
{
    quint16 id;
    quint8 width;
    quint16 downSampling;
    quint8 config;
};

inline QByteArray deviceHeader(quint64 deviceId, const QVector<Track> &tracks)
{
    QByteArray out = be(deviceId, 8) + be(quint64(tracks.size()), 2);
    for (const Track &t : tracks)
        out += be(t.id, 2) + be(t.width, 1) + be(t.downSampling, 2) + be(t.config, 1);
    return out;
}

inline QByteArray header(quint64 measurementId, quint16 baseFrequency,
                         const QVector<QByteArray> &deviceHeaders, int deviceCount = -1,
                         quint32 reserved = 0x01020304)
{
    const int count = deviceCount < 0 ? deviceHeaders.size() : deviceCount;
    QByteArray staticPart = withCrc(be(0xDD88, 2) + be(quint64(count), 2) + be(baseFrequency, 2) +
                                    be(measurementId, 8) + be(reserved, 4));
    QByteArray dynamic;
    for (const QByteArray &d : deviceHeaders)
        dynamic += d;
    return staticPart + withCrc(dynamic);
}

// One sample record: flags, flags CRC, sample number, the samples, and (with crc) the record CRC.
inline QByteArray record(quint16 flags, quint32 sampleNumber, const QByteArray &samples, bool crc = true)
{
    QByteArray body = be(sampleNumber, 4) + samples;
    QByteArray out = withCrc(be(flags, 2)) + body;
    if (crc)
        out += be(FlashFixture::crc(body), 2);
    return out;
}

inline QByteArray erasedPage(int size = 2048)
{
    return QByteArray(size, char(0xFF));
}

inline QByteArray padPage(QByteArray bytes, int size = 2048)
{
    bytes.append(QByteArray(size - bytes.size(), char(0xFF)));
    return bytes;
}

} // namespace FlashFixture
