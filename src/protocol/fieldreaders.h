#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Big-endian readers of device data. Each reads n bytes at offset: when the
// data holds them, *ok is set true, the offset advances by n and the value is
// returned; otherwise *ok is set false, the offset stays and 0 is returned.
// ok may be null.
quint8 readUInt8(const QByteArray &data, quint64 &offset, bool *ok = nullptr);
quint16 readUInt16BE(const QByteArray &data, quint64 &offset, bool *ok = nullptr);
quint32 readUInt32BE(const QByteArray &data, quint64 &offset, bool *ok = nullptr);
quint64 readUInt40BE(const QByteArray &data, quint64 &offset, bool *ok = nullptr);
quint64 readUInt64BE(const QByteArray &data, quint64 &offset, bool *ok = nullptr);
// 16 bytes as Latin-1 text; "-" when they are not there.
QString readFixedString16(const QByteArray &data, quint64 &offset, bool *ok = nullptr);

// True for the field widths the readers below decode: 1, 2, 3, 4, 5 and 8 bytes.
bool isReadableWidth(int width);

// One number of the given width (1, 2, 3, 4, 5 or 8 bytes) times scale.
// Widths 1, 2, 3, 4 and 8 are two's complement when isSigned; width 5 is always
// unsigned. Any other width gives 0 * scale and touches neither offset nor ok.
// A failed read gives 0 * scale with ok false.
double readScaledValue(quint8 width, bool isSigned, double scale, const QByteArray &data, quint64 &offset,
                       bool *ok = nullptr);

// readScaledValue for one field of many samples: sample i's field is the width bytes at
// data + offsets[i] + at, its value goes to out[i * stride]. The caller makes sure every field
// lies inside data. Returns false, writing nothing, for a width readScaledValue does not read.
bool readScaledColumn(quint8 width, bool isSigned, double scale, const uchar *data, const int *offsets, int count,
                      int at, double *out, int stride);

// True when data holds length bytes from start followed by their big-endian
// CRC-16/ARC, and the CRC matches.
bool checkCrc16(const QByteArray &data, quint64 start, quint16 length);
