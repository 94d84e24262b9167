/*
 * Decodes big-endian numbers and fixed-length text from device bytes, either one value at a time
 * or one field across many samples. The single-value readers check bounds and move the caller's
 * offset only on success, so consecutive reads can share one offset. The column reader makes no
 * bounds checks and relies on the caller's offsets. Both number paths must treat each width and
 * sign alike, or the same field would decode differently.
 */
#include "fieldreaders.h"

#include "utils.h"

#include <QtEndian>

namespace {

// Reads n bytes big-endian into the low bits of the result.
quint64 readBigEndian(const QByteArray &data, quint64 &offset, int n, bool *ok)
{
    const quint64 size = quint64(data.size());
    // Testing the offset first keeps the unsigned subtraction from wrapping, and comparing the
    // remainder avoids an overflowing offset + n.
    if (offset > size || size - offset < quint64(n)) {
        if (ok)
            *ok = false;
        return 0;
    }
    const auto *p = reinterpret_cast<const uchar *>(data.constData()) + offset;
    quint64 value = 0;
    // Bytes 0x01 0x02 give 1, then (1 << 8) | 2 = 258.
    for (int i = 0; i < n; ++i)
        value = (value << 8) | p[i];
    offset += quint64(n);
    if (ok)
        *ok = true;
    return value;
}

// The 24-bit two's complement value in the low bits of v.
qint32 signed24(quint32 v)
{
    // Bit 23 is the sign: 0xFFFFFF becomes 16777215 - 16777216 = -1, while 0x7FFFFF stays 8388607.
    return (v & 0x800000u) ? qint32(v) - 0x1000000 : qint32(v);
}

} // namespace

bool isReadableWidth(int width)
{
    // Must list the same widths as the switches in readScaledValue and readScaledColumn.
    return width == 1 || width == 2 || width == 3 || width == 4 || width == 5 || width == 8;
}

quint8 readUInt8(const QByteArray &data, quint64 &offset, bool *ok)
{
    return quint8(readBigEndian(data, offset, 1, ok));
}

quint16 readUInt16BE(const QByteArray &data, quint64 &offset, bool *ok)
{
    return quint16(readBigEndian(data, offset, 2, ok));
}

quint32 readUInt32BE(const QByteArray &data, quint64 &offset, bool *ok)
{
    return quint32(readBigEndian(data, offset, 4, ok));
}

quint64 readUInt40BE(const QByteArray &data, quint64 &offset, bool *ok)
{
    return readBigEndian(data, offset, 5, ok);
}

quint64 readUInt64BE(const QByteArray &data, quint64 &offset, bool *ok)
{
    return readBigEndian(data, offset, 8, ok);
}

QString readFixedString16(const QByteArray &data, quint64 &offset, bool *ok)
{
    const quint64 size = quint64(data.size());
    if (offset > size || size - offset < 16) {
        if (ok)
            *ok = false;
        return QStringLiteral("-");
    }
    // The explicit length keeps zero bytes too, so a successful read gives 16 characters.
    const QString text = QString::fromLatin1(data.constData() + offset, 16);
    offset += 16;
    if (ok)
        *ok = true;
    return text;
}

double readScaledValue(quint8 width, bool isSigned, double scale, const QByteArray &data, quint64 &offset,
                       bool *ok)
{
    switch (width) {
    case 1: {
        const quint8 v = readUInt8(data, offset, ok);
        // The cast to the signed type of equal width must come before the conversion to double:
        // 0xFF is -1 signed but 255 unsigned.
        return (isSigned ? double(qint8(v)) : double(v)) * scale;
    }
    case 2: {
        const quint16 v = readUInt16BE(data, offset, ok);
        return (isSigned ? double(qint16(v)) : double(v)) * scale;
    }
    case 3: {
        const quint32 v = quint32(readBigEndian(data, offset, 3, ok));
        return (isSigned ? double(signed24(v)) : double(v)) * scale;
    }
    case 4: {
        const quint32 v = readUInt32BE(data, offset, ok);
        return (isSigned ? double(qint32(v)) : double(v)) * scale;
    }
    case 5:
        // The 40-bit fields are counters; the devices never send them signed.
        return double(readUInt40BE(data, offset, ok)) * scale;
    case 8: {
        const quint64 v = readUInt64BE(data, offset, ok);
        // A double holds integers exactly only up to 2^53, so larger 8-byte values may be rounded.
        return (isSigned ? double(qint64(v)) : double(v)) * scale;
    }
    default:
        // Multiplying keeps the result equal to that of a failed read, even for a negative or NaN
        // scale.
        return 0.0 * scale;
    }
}

namespace {

// Width and sign are fixed at compile time, so the loop over samples does not choose them again.
// The final branch takes every width not named before it and reads 8 bytes, so it suits only width
// 8.
template <int Width, bool Signed>
double rawField(const uchar *p)
{
    if constexpr (Width == 1) {
        return Signed ? double(qint8(p[0])) : double(p[0]);
    } else if constexpr (Width == 2) {
        const quint16 v = qFromBigEndian<quint16>(p);
        return Signed ? double(qint16(v)) : double(v);
    } else if constexpr (Width == 3) {
        const quint32 v = (quint32(p[0]) << 16) | (quint32(p[1]) << 8) | p[2];
        return Signed ? double(signed24(v)) : double(v);
    } else if constexpr (Width == 4) {
        const quint32 v = qFromBigEndian<quint32>(p);
        return Signed ? double(qint32(v)) : double(v);
    } else if constexpr (Width == 5) {
        // The first byte supplies bits 32 to 39: 01 00 00 00 02 gives 4294967296 + 2.
        return double((quint64(p[0]) << 32) | qFromBigEndian<quint32>(p + 1));
    } else {
        const quint64 v = qFromBigEndian<quint64>(p);
        return Signed ? double(qint64(v)) : double(v);
    }
}

template <int Width, bool Signed>
void scaledColumn(double scale, const uchar *data, const int *offsets, int count, int at, double *out, int stride)
{
    // With stride 3 the values land in out[0], out[3] and out[6]. Widening i first keeps the index
    // from overflowing int.
    for (int i = 0; i < count; ++i)
        out[qsizetype(i) * stride] = rawField<Width, Signed>(data + offsets[i] + at) * scale;
}

} // namespace

bool readScaledColumn(quint8 width, bool isSigned, double scale, const uchar *data, const int *offsets, int count,
                      int at, double *out, int stride)
{
    using Reader = void (*)(double, const uchar *, const int *, int, int, double *, int);
    Reader reader = nullptr;
    switch (width) {
    case 1:
        reader = isSigned ? scaledColumn<1, true> : scaledColumn<1, false>;
        break;
    case 2:
        reader = isSigned ? scaledColumn<2, true> : scaledColumn<2, false>;
        break;
    case 3:
        reader = isSigned ? scaledColumn<3, true> : scaledColumn<3, false>;
        break;
    case 4:
        reader = isSigned ? scaledColumn<4, true> : scaledColumn<4, false>;
        break;
    case 5:
        reader = scaledColumn<5, false>; // never signed, as in readScaledValue
        break;
    case 8:
        reader = isSigned ? scaledColumn<8, true> : scaledColumn<8, false>;
        break;
    default:
        return false;
    }
    reader(scale, data, offsets, count, at, out, stride);
    return true;
}

bool checkCrc16(const QByteArray &data, quint64 start, quint16 length)
{
    const quint64 size = quint64(data.size());
    // The extra 2 covers the stored CRC: length 8 at start 0 needs 10 bytes.
    if (start > size || size - start < quint64(length) + 2)
        return false;
    const quint16 computed = crc16(data.constData() + start, qsizetype(length));
    // The reader advances its offset argument, so it gets a local copy; the check above already
    // ensures this read succeeds.
    quint64 crcOffset = start + length;
    return computed == readUInt16BE(data, crcOffset);
}
