#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Small helpers shared by every layer.

// CRC-16/ARC (poly 0x8005 reflected, init 0, no final xor) over length bytes at data + offset.
quint16 crc16(const void *data, quint16 offset, quint16 length);
// Same CRC over an arbitrary length, for callers that are not limited to 64 KiB.
quint16 crc16(const char *data, qsizetype length);

// Index of needle in haystack at or after from, or -1; as QByteArray::indexOf, but without the
// per-call set-up that costs more than the search itself for the short markers of device frames.
int findBytes(const QByteArray &haystack, const QByteArray &needle, int from = 0);

// Whitespace to "_", then everything outside [A-Za-z0-9_-] dropped.
QString sanitizeFileName(const QString &text);

// Lower-case hexadecimal id text back to the number; 0 for text that is not hexadecimal.
quint64 idFromHexString(const QString &text, bool *ok = nullptr);
// The inverse: lower-case hexadecimal without prefix or padding.
QString idToHexString(quint64 id);

// Version number written first into every stored object's data stream.
qint64 dataStreamVersion();

// A fresh 64-bit id from the system's random source.
quint64 random64();

QString padRight(const QString &text, quint16 width);

// Session base path + "ApplicationLog/".
QString getLogPath();
