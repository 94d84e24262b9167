/*
 * Loads the central directory of an archive after finding its end records by a backward search
 * from the end of the file. A Zip64 end record, announced by a locator right in front of the
 * classic one, replaces the classic count, size and offset. The directory is then read whole and
 * walked record by record, and the output is filled only after the last check has passed. The
 * device's position moves along the way, so a caller that goes on using it has to seek first.
 */
#include "zipdirectory.h"

#include "zipformat.h"

using namespace zipformat;

namespace {

// The directory is held in memory; 65535 entries take a few MB.
constexpr qint64 kMaxDirectory = 256 * 1024 * 1024;

} // namespace

bool readZipDirectory(QIODevice &file, ZipDirectory *directory)
{
    const qint64 size = file.size();
    if (size < kEndSize)
        return false;
    // The end record closes the file except for a comment of at most 65535 bytes, so the last 22 +
    // 65535 = 65557 bytes hold it wherever it starts.
    const qint64 tailSize = qMin<qint64>(size, kEndSize + kMax16);
    if (!file.seek(size - tailSize))
        return false;
    const QByteArray tail = file.read(tailSize);
    if (tail.size() != tailSize)
        return false;
    qint64 end = -1;
    for (qint64 i = tailSize - kEndSize; i >= 0; --i) {
        const char *p = tail.constData() + i;
        // The signature bytes can also occur inside the comment, so the comment length must reach
        // exactly to the end of the file: in a tail of 100 bytes a record at 70 needs a length of
        // 8.
        if (readLe<quint32>(p) == kEndSig && i + kEndSize + readLe<quint16>(p + 20) == tailSize) {
            end = i;
            break;
        }
    }
    if (end < 0)
        return false;
    const char *e = tail.constData() + end;
    if (readLe<quint16>(e + 4) != 0 || readLe<quint16>(e + 6) != 0 ||
        readLe<quint16>(e + 8) != readLe<quint16>(e + 10))
        return false;
    quint64 count = readLe<quint16>(e + 10);
    quint64 dirSize = readLe<quint32>(e + 12);
    quint64 dirOffset = readLe<quint32>(e + 16);
    const QByteArray comment = tail.mid(int(end + kEndSize));
    qint64 dirEnd = size - tailSize + end;

    if (end >= kZip64LocatorSize && readLe<quint32>(e - kZip64LocatorSize) == kZip64LocatorSig) {
        const quint64 zip64End = readLe<quint64>(e - kZip64LocatorSize + 8);
        // The record (56 bytes) and its locator (20) must fit in front of the classic end record:
        // with that one at 1000, the Zip64 record starts at 924 at the latest.
        const qint64 lastZip64End = dirEnd - kZip64LocatorSize - kZip64EndSize;
        if (lastZip64End < 0 || zip64End > quint64(lastZip64End) || !file.seek(qint64(zip64End)))
            return false;
        const QByteArray record = file.read(kZip64EndSize);
        const char *r = record.constData();
        if (record.size() != kZip64EndSize || readLe<quint32>(r) != kZip64EndSig ||
            readLe<quint32>(r + 16) != 0 || readLe<quint32>(r + 20) != 0 ||
            readLe<quint64>(r + 24) != readLe<quint64>(r + 32))
            return false;
        count = readLe<quint64>(r + 32);
        dirSize = readLe<quint64>(r + 40);
        dirOffset = readLe<quint64>(r + 48);
        dirEnd = qint64(zip64End);
    }
    // Only archives whose directory ends where its end records begin (nothing in front of the
    // first entry): offsets in the directory then count from the start of the file.
    if (dirSize > quint64(kMaxDirectory) || dirOffset > quint64(dirEnd) ||
        dirOffset + dirSize != quint64(dirEnd) || count > dirSize / kCentralHeaderSize)
        return false;
    if (!file.seek(qint64(dirOffset)))
        return false;
    QByteArray records = file.read(qint64(dirSize));
    if (records.size() != qint64(dirSize))
        return false;
    // Every record whole and of the right kind, and as many as the end record says.
    qint64 at = 0;
    quint64 seen = 0;
    while (at < records.size()) {
        const char *c = records.constData() + at;
        if (records.size() - at < kCentralHeaderSize || readLe<quint32>(c) != kCentralHeaderSig)
            return false;
        // Name, extra field and comment follow the fixed part. A length that runs past the end
        // stops the loop and fails the comparison after it.
        at +=
            kCentralHeaderSize + readLe<quint16>(c + 28) + readLe<quint16>(c + 30) + readLe<quint16>(c + 32);
        ++seen;
    }
    if (at != records.size() || seen != count)
        return false;
    *directory = {records, count, qint64(dirOffset), comment};
    return true;
}
