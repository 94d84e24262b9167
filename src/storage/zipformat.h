#pragma once

#include <QtEndian>

// Record layouts of the zip format shared by the archive writer and the reader of an archive's
// central directory.
namespace zipformat {

constexpr quint32 kLocalHeaderSig = 0x04034b50;
constexpr quint32 kCentralHeaderSig = 0x02014b50;
constexpr quint32 kEndSig = 0x06054b50;
constexpr quint32 kZip64EndSig = 0x06064b50;
constexpr quint32 kZip64LocatorSig = 0x07064b50;
constexpr int kLocalHeaderSize = 30;
constexpr int kCentralHeaderSize = 46;
constexpr int kEndSize = 22;
constexpr int kZip64EndSize = 56;
constexpr int kZip64LocatorSize = 20;
constexpr quint16 kZip64ExtraTag = 0x0001;
constexpr quint16 kUtf8Flag = 0x0800;
// Made on Unix (so readers take the upper half of the external attributes as the mode), spec 3.0.
constexpr quint16 kMadeByUnix = 3 << 8;
constexpr quint16 kVersionStored = 10;
constexpr quint16 kVersionDeflated = 20;
constexpr quint16 kVersionZip64 = 45;
constexpr quint32 kMax32 = 0xffffffffu;
constexpr quint16 kMax16 = 0xffff;

template <typename T> inline T readLe(const char *p)
{
    return qFromLittleEndian<T>(reinterpret_cast<const uchar *>(p));
}

} // namespace zipformat
