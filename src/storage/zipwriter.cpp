/*
 * Writes a zip archive entry by entry into a ".part" file and moves it to its final name on
 * commit. A caller opens the writer with create() or openForAdding(), then for each entry calls
 * beginEntry(), writeData() and endEntry(), or writePackedEntry() for data compressed elsewhere,
 * and ends with commit(). Each local header goes out with blank checksum and sizes, which
 * endEntry() patches before it adds the entry's record to the directory kept in memory. Appended
 * bytes go through put(), which keeps m_offset at the logical end of the archive. The first
 * failure sticks, and a writer destroyed without a commit removes its temporary file.
 */
#include "zipwriter.h"

#include "growingfile.h"
#include "zipdirectory.h"
#include "zipformat.h"

#include <QtEndian>

#include <atomic>

#include <zlib.h>

namespace {

using namespace zipformat;

constexpr int kDeflateOutBlock = 256 * 1024;

// Shared by all writers of the process. A value equal to the limit already needs Zip64, because
// the highest value of a classic field is the marker for "see the Zip64 field".
std::atomic<quint64> g_sizeLimit{kMax32};
std::atomic<quint32> g_entryLimit{kMax16};

// Little-endian fields appended to a byte array.
class Fields
{
public:
    explicit Fields(QByteArray &out) : m_out(out) {}
    Fields &u16(quint16 v) { return raw(qToLittleEndian(v)); }
    Fields &u32(quint32 v) { return raw(qToLittleEndian(v)); }
    Fields &u64(quint64 v) { return raw(qToLittleEndian(v)); }
    Fields &bytes(const QByteArray &b)
    {
        m_out.append(b);
        return *this;
    }

private:
    template <typename T> Fields &raw(T v)
    {
        m_out.append(reinterpret_cast<const char *>(&v), sizeof(v));
        return *this;
    }
    // A reference, so clearing the array lets the same Fields start again, as patchLocalHeader()
    // does.
    QByteArray &m_out;
};

// DOS date and time in local time, two-second resolution; outside the years the format can hold
// (1980 to 2107) the nearest end is taken.
quint32 dosDateTime(const QDateTime &when)
{
    const QDateTime local = when.isValid() ? when.toLocalTime() : QDateTime();
    const QDate date = local.date();
    const QTime time = local.time();
    if (!local.isValid() || date.year() < 1980)
        return (1u << 5 | 1u) << 16; // 1980-01-01 00:00:00
    // The seconds field counts in twos, so 29 stands for 58 seconds.
    if (date.year() > 2107)
        return (quint32(127) << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
    // 2024-03-15 10:30:20 gives the date 44 << 9 | 3 << 5 | 15 = 22639 and the time 10 << 11 | 30
    // << 5 | 10 = 21450; the date goes into the upper half.
    const quint32 d = quint32(date.year() - 1980) << 9 | quint32(date.month()) << 5 | quint32(date.day());
    const quint32 t = quint32(time.hour()) << 11 | quint32(time.minute()) << 5 | quint32(time.second() / 2);
    return d << 16 | t;
}

// Builds the file type and permission bits as Unix keeps them: a plain file that its owner may
// read and write and its group may read becomes 0100640. startEntry() shifts the result into the
// upper half of the external attributes.
quint32 unixMode(QFile::Permissions permissions, bool folder)
{
    quint32 mode = folder ? 0040000 : 0100000;
    const std::pair<QFile::Permission, quint32> bits[] = {
        {QFile::ReadOwner, 0400}, {QFile::WriteOwner, 0200}, {QFile::ExeOwner, 0100},
        {QFile::ReadGroup, 040},  {QFile::WriteGroup, 020},  {QFile::ExeGroup, 010},
        {QFile::ReadOther, 04},   {QFile::WriteOther, 02},   {QFile::ExeOther, 01}};
    for (const auto &bit : bits)
        if (permissions & bit.first)
            mode |= bit.second;
    return mode;
}

// The deflate level in flag bits 1 and 2, as zip tools record it.
quint16 levelFlags(int level)
{
    if (level == 1)
        return 0x6;
    if (level == 2)
        return 0x4;
    if (level >= 8)
        return 0x2;
    return 0;
}

} // namespace

void ZipWriter::setZip64LimitsForTesting(quint64 sizeLimit, quint32 entryLimit)
{
    // Capped at the real limits, so a test can make Zip64 records appear earlier but cannot push a
    // value into a classic field too narrow for it.
    g_sizeLimit = qMin<quint64>(sizeLimit, kMax32);
    g_entryLimit = qMin<quint32>(entryLimit, kMax16);
}

void ZipWriter::resetZip64Limits()
{
    g_sizeLimit = kMax32;
    g_entryLimit = kMax16;
}

ZipWriter::ZipWriter(const QString &archive) : m_final(archive), m_file(archive + QStringLiteral(".part")) {}

ZipWriter::~ZipWriter()
{
    // Does nothing to the archive after a successful commit(), since the temporary name no longer
    // exists then.
    abandon();
    if (m_deflate)
        deflateEnd(m_deflate.get());
}

bool ZipWriter::fail(const QString &what)
{
    // Later errors are mostly consequences of the first, so the first text is kept. Once the flag
    // is set, put(), startEntry(), writeData(), endEntry() and commit() all return false.
    if (!m_failed)
        m_error = what;
    m_failed = true;
    return false;
}

bool ZipWriter::failFile(const QString &what)
{
    return fail(QStringLiteral("%1 %2: %3").arg(what, m_file.fileName(), m_file.errorString()));
}

bool ZipWriter::create()
{
    if (isOpen())
        return fail(QStringLiteral("archive %1 is open already").arg(m_final));
    QFile::remove(m_file.fileName());
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return failFile(QStringLiteral("cannot create"));
    if (m_tap && !m_tap->attach(m_file.fileName()))
        return fail(QStringLiteral("cannot share %1 while it is written").arg(m_file.fileName()));
    return true;
}

bool ZipWriter::openForAdding()
{
    if (isOpen())
        return fail(QStringLiteral("archive %1 is open already").arg(m_final));
    // QFile::rename() does not overwrite, so a leftover temporary file would keep the archive from
    // being moved aside.
    QFile::remove(m_file.fileName());
    if (!QFile::rename(m_final, m_file.fileName()))
        return fail(QStringLiteral("cannot move %1 aside to add to it").arg(m_final));
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        failFile(QStringLiteral("cannot open"));
        QFile::remove(m_file.fileName());
        return false;
    }
    ZipDirectory existing;
    // The position is left at the start of the old directory, which new entries overwrite;
    // commit() writes the joined directory behind them.
    if (!readZipDirectory(m_file, &existing) || !m_file.seek(existing.offset)) {
        fail(QStringLiteral("%1 is not a zip archive this program can add to").arg(m_final));
        abandon();
        return false;
    }
    // The old entries stay where they are; their records go first in the new directory.
    m_centralDirectory = existing.records;
    m_entries = existing.entries;
    m_offset = existing.offset;
    m_comment = existing.comment;
    return true;
}

bool ZipWriter::put(const char *data, qint64 size)
{
    if (m_failed)
        return false;
    // Asked before each block, so a cancelled upload also ends the writing of a large entry part
    // way.
    if (m_tap && m_tap->cancelled())
        return fail(QStringLiteral("writing %1 was cancelled").arg(m_final));
    // A short write is retried, so a full disk ends with the system's reason rather than none.
    for (qint64 done = 0; done < size;) {
        const qint64 n = m_file.write(data + done, size - done);
        if (n <= 0)
            return failFile(QStringLiteral("cannot write"));
        done += n;
        m_offset += n;
    }
    return true;
}

bool ZipWriter::beginEntry(const Entry &entry)
{
    return startEntry(entry, false);
}

bool ZipWriter::writePackedEntry(const Entry &entry, const QByteArray &packed, quint32 crc, quint64 size)
{
    Entry known = entry;
    // The true size is known here, so the choice of Zip64 in the local header rests on it rather
    // than on the caller's hint.
    known.sizeHint = qint64(size);
    if (!startEntry(known, true) || !put(packed))
        return false;
    // Set only after startEntry(), which replaces m_current. The data never pass through
    // writeData(), so the checksum and sizes have to come from the caller.
    m_current.crc = crc;
    m_current.compressed = quint64(packed.size());
    m_current.uncompressed = size;
    return endEntry();
}

bool ZipWriter::startEntry(const Entry &entry, bool packedElsewhere)
{
    if (m_failed)
        return false;
    if (!isOpen() || m_inEntry)
        return fail(QStringLiteral("entry %1 started out of turn").arg(entry.name));
    Current c;
    c.name = entry.name.toUtf8();
    if (c.name.isEmpty() || c.name.size() > kMax16)
        return fail(QStringLiteral("entry name of %1 bytes").arg(c.name.size()));
    c.localOffset = m_offset;
    c.dosDateTime = dosDateTime(entry.modified);
    c.externalAttr = unixMode(entry.permissions, entry.folder) << 16;
    c.deflate = entry.deflate && !entry.folder;
    c.method = c.deflate ? Z_DEFLATED : 0;
    c.flags = kUtf8Flag | (c.deflate ? levelFlags(entry.level) : 0);
    // Deflate can grow data that does not compress by a little; the bound keeps such an entry's
    // local header able to hold its compressed size.
    const quint64 hint = quint64(qMax<qint64>(entry.sizeHint, 0));
    // uLong has only 32 bits on some platforms, hence the cap before the conversion. The larger of
    // hint and bound decides below, so a hint above the cap still selects Zip64.
    const quint64 bound =
        c.deflate ? quint64(deflateBound(nullptr, uLong(qMin<quint64>(hint, kMax32)))) : hint;
    c.zip64Local = qMax(hint, bound) >= g_sizeLimit.load();
    c.packedElsewhere = packedElsewhere;

    if (c.deflate && !packedElsewhere) {
        // The stream is kept from entry to entry and only reset while the level stays the same,
        // which spares allocating zlib's working memory again.
        if (!m_deflate || m_deflateLevel != entry.level) {
            if (m_deflate)
                deflateEnd(m_deflate.get());
            m_deflate.reset(new z_stream{});
            // Negative window bits make zlib write raw deflate data without its own header and
            // trailer, as zip entries require.
            if (deflateInit2(m_deflate.get(), entry.level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
                Z_OK) {
                m_deflate.reset();
                return fail(QStringLiteral("cannot start compressing %1").arg(entry.name));
            }
            m_deflateLevel = entry.level;
            m_deflateOut.resize(kDeflateOutBlock);
        } else if (deflateReset(m_deflate.get()) != Z_OK) {
            return fail(QStringLiteral("cannot start compressing %1").arg(entry.name));
        }
    }

    QByteArray header;
    header.reserve(kLocalHeaderSize + c.name.size() + 20);
    Fields f(header);
    f.u32(kLocalHeaderSig)
        .u16(c.zip64Local ? kVersionZip64
             : c.deflate  ? kVersionDeflated
                          : kVersionStored)
        .u16(c.flags)
        .u16(c.method)
        .u32(c.dosDateTime)
        .u32(0) // checksum and sizes: patched once the data is written
        .u32(c.zip64Local ? kMax32 : 0)
        .u32(c.zip64Local ? kMax32 : 0)
        .u16(quint16(c.name.size()))
        .u16(c.zip64Local ? 20 : 0)
        .bytes(c.name);
    // Reserves the two 64-bit sizes as zeros: tag, length 16 and 2 * 8 bytes make the 20 announced
    // above. The entry's data follow directly, so this room cannot be added later.
    if (c.zip64Local)
        f.u16(kZip64ExtraTag).u16(16).u64(0).u64(0);
    m_current = c;
    m_inEntry = true;
    return put(header);
}

bool ZipWriter::deflateInto(const char *data, qint64 size, bool finish)
{
    z_stream *z = m_deflate.get();
    qint64 left = size;
    for (;;) {
        // avail_in is 32 bits wide: feed at most 1 GiB at a time.
        const uInt take = uInt(qMin<qint64>(left, 1 << 30));
        z->next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data + (size - left)));
        z->avail_in = take;
        // Only the final slice may finish the stream. When endEntry() calls with no data, the
        // first pass is already that slice.
        const bool last = finish && take == left;
        int rc = Z_OK;
        do {
            z->next_out = reinterpret_cast<Bytef *>(m_deflateOut.data());
            z->avail_out = uInt(m_deflateOut.size());
            rc = deflate(z, last ? Z_FINISH : Z_NO_FLUSH);
            if (rc == Z_STREAM_ERROR)
                return fail(QStringLiteral("cannot compress %1").arg(QString::fromUtf8(m_current.name)));
            const qint64 produced = m_deflateOut.size() - qint64(z->avail_out);
            m_current.compressed += quint64(produced);
            if (!put(m_deflateOut.constData(), produced))
                return false;
        } while (z->avail_out == 0 || (last && rc != Z_STREAM_END));
        left -= take - z->avail_in;
        if (left == 0)
            return true;
    }
}

bool ZipWriter::writeData(const char *data, qint64 size)
{
    if (m_failed)
        return false;
    if (!m_inEntry)
        return fail(QStringLiteral("data outside an entry"));
    if (size <= 0)
        return true;
    // The checksum covers the data before compression, and it runs on from one call to the next
    // within the entry.
    m_current.crc = quint32(crc32_z(m_current.crc, reinterpret_cast<const Bytef *>(data), z_size_t(size)));
    m_current.uncompressed += quint64(size);
    if (m_current.deflate)
        return deflateInto(data, size, false);
    // Stored data count the same on both sides; for deflated data deflateInto() counts what zlib
    // hands out.
    m_current.compressed += quint64(size);
    return put(data, size);
}

bool ZipWriter::patchLocalHeader()
{
    const Current &c = m_current;
    QByteArray fields;
    Fields f(fields);
    f.u32(c.crc);
    if (c.zip64Local)
        f.u32(kMax32).u32(kMax32);
    else
        f.u32(quint32(c.compressed)).u32(quint32(c.uncompressed));
    // Checksum and sizes start at byte 14, after signature (4), version, flags, method (2 each)
    // and time (4). Writing directly instead of through put() leaves m_offset at the end of the
    // data.
    if (!m_file.seek(c.localOffset + 14) || m_file.write(fields) != fields.size())
        return failFile(QStringLiteral("cannot write"));
    if (c.zip64Local) {
        fields.clear();
        f.u64(c.uncompressed).u64(c.compressed);
        // Skips the name and the tag and length of the extra field (4 bytes). Here the
        // uncompressed size comes first, the reverse of the classic fields.
        if (!m_file.seek(c.localOffset + kLocalHeaderSize + c.name.size() + 4) ||
            m_file.write(fields) != fields.size())
            return failFile(QStringLiteral("cannot write"));
    }
    // The next put() writes at the file position, so it must return to the end or it would
    // overwrite this entry.
    if (!m_file.seek(m_offset))
        return failFile(QStringLiteral("cannot write"));
    return true;
}

void ZipWriter::appendCentralRecord()
{
    const Current &c = m_current;
    const quint64 limit = g_sizeLimit.load();
    const bool bigUncompressed = c.uncompressed >= limit;
    const bool bigCompressed = c.compressed >= limit;
    const bool bigOffset = quint64(c.localOffset) >= limit;
    QByteArray extra;
    Fields x(extra);
    // Holds just the values that do not fit, in this fixed order. If only the offset is too big,
    // the extra field has one 8-byte value, and both sizes keep their true numbers in the record.
    if (bigUncompressed || bigCompressed || bigOffset) {
        x.u16(kZip64ExtraTag).u16(quint16(8 * (int(bigUncompressed) + int(bigCompressed) + int(bigOffset))));
        if (bigUncompressed)
            x.u64(c.uncompressed);
        if (bigCompressed)
            x.u64(c.compressed);
        if (bigOffset)
            x.u64(quint64(c.localOffset));
    }
    const quint16 needed = !extra.isEmpty() || c.zip64Local ? kVersionZip64
                           : c.deflate                      ? kVersionDeflated
                                                            : kVersionStored;
    Fields f(m_centralDirectory);
    f.u32(kCentralHeaderSig)
        .u16(kMadeByUnix | qMax<quint16>(30, needed))
        .u16(needed)
        .u16(c.flags)
        .u16(c.method)
        .u32(c.dosDateTime)
        .u32(c.crc)
        .u32(bigCompressed ? kMax32 : quint32(c.compressed))
        .u32(bigUncompressed ? kMax32 : quint32(c.uncompressed))
        .u16(quint16(c.name.size()))
        .u16(quint16(extra.size()))
        .u16(0) // comment
        .u16(0) // disk
        .u16(0) // internal attributes
        .u32(c.externalAttr)
        .u32(bigOffset ? kMax32 : quint32(c.localOffset))
        .bytes(c.name)
        .bytes(extra);
}

bool ZipWriter::endEntry()
{
    if (m_failed)
        return false;
    if (!m_inEntry)
        return fail(QStringLiteral("no entry to end"));
    // Drains what zlib still holds and closes the stream, which an entry without data needs too.
    // For data packed elsewhere the writer's own stream was never prepared.
    if (m_current.deflate && !m_current.packedElsewhere && !deflateInto(nullptr, 0, true))
        return false;
    const quint64 limit = g_sizeLimit.load();
    // The local header was laid out from the size hint without room for 64-bit sizes, so an entry
    // that outgrew the hint this far can only fail.
    if (!m_current.zip64Local && (m_current.uncompressed >= limit || m_current.compressed >= limit))
        return fail(
            QStringLiteral("%1 grew past 4 GiB while it was packed").arg(QString::fromUtf8(m_current.name)));
    if (!patchLocalHeader())
        return false;
    appendCentralRecord();
    ++m_entries;
    m_inEntry = false;
    // Announced only now, after the header has been patched, so that the tap is not told of bytes
    // that still change.
    if (m_tap)
        m_tap->advance(m_offset);
    return true;
}

bool ZipWriter::commit()
{
    if (m_failed)
        return false;
    if (!isOpen() || m_inEntry)
        return fail(QStringLiteral("archive %1 committed out of turn").arg(m_final));
    // Taken before the directory is written, because put() moves m_offset.
    const quint64 dirOffset = quint64(m_offset);
    const quint64 dirSize = quint64(m_centralDirectory.size());
    if (!put(m_centralDirectory))
        return false;

    const quint64 sizeLimit = g_sizeLimit.load();
    // 65535 entries already need the Zip64 record, since 0xffff in the classic field is the
    // marker.
    const bool bigCount = m_entries >= g_entryLimit.load();
    const bool bigSize = dirSize >= sizeLimit;
    const bool bigOffset = dirOffset >= sizeLimit;
    QByteArray end;
    Fields f(end);
    if (bigCount || bigSize || bigOffset) {
        const quint64 zip64End = quint64(m_offset);
        f.u32(kZip64EndSig)
            .u64(kZip64EndSize - 12)
            .u16(kMadeByUnix | kVersionZip64)
            .u16(kVersionZip64)
            .u32(0)
            .u32(0)
            .u64(m_entries)
            .u64(m_entries)
            .u64(dirSize)
            .u64(dirOffset);
        f.u32(kZip64LocatorSig).u32(0).u64(zip64End).u32(1);
    }
    const quint16 count = bigCount ? kMax16 : quint16(m_entries);
    f.u32(kEndSig)
        .u16(0)
        .u16(0)
        .u16(count)
        .u16(count)
        .u32(bigSize ? kMax32 : quint32(dirSize))
        .u32(bigOffset ? kMax32 : quint32(dirOffset))
        .u16(quint16(m_comment.size()))
        .bytes(m_comment);
    if (!put(end))
        return false;
    // Adding can leave the file longer than what it now holds (Zip64 records no longer needed).
    if (!m_file.resize(m_offset))
        return failFile(QStringLiteral("cannot write"));
    m_file.close();
    // Closing can fail as well, so the state is checked after it and before an existing archive is
    // removed.
    if (m_file.error() != QFileDevice::NoError)
        return failFile(QStringLiteral("cannot write"));
    // QFile::rename() fails when the target exists, so the old file has to go first. After
    // openForAdding() the old archive was already moved aside.
    if (QFile::exists(m_final) && !QFile::remove(m_final))
        return fail(QStringLiteral("cannot replace %1").arg(m_final));
    if (!QFile::rename(m_file.fileName(), m_final))
        return fail(QStringLiteral("cannot move the archive to %1").arg(m_final));
    return true;
}

void ZipWriter::abandon()
{
    // Closed first, because some platforms refuse to remove a file that is open.
    if (m_file.isOpen())
        m_file.close();
    if (QFile::exists(m_file.fileName()))
        QFile::remove(m_file.fileName());
    m_inEntry = false;
}
