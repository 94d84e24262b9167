#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QtGlobal>

#include <memory>

namespace devsim {

// CRC-16/ARC as the device firmware computes it (bit by bit), kept apart from the host's routine
// so a fault there is not mirrored here.
quint16 deviceCrc16(const char *data, int length);
inline quint16 deviceCrc16(const QByteArray &bytes)
{
    return deviceCrc16(bytes.constData(), bytes.size());
}
// Appends value big-endian in width bytes.
void appendBigEndian(QByteArray &out, quint64 value, int width);
// `value` as `width` big-endian bytes.
QByteArray bigEndianBytes(quint64 value, int width);
// The width bytes at offset read big-endian (the caller makes sure they are there).
quint64 readBigEndian(const QByteArray &bytes, int offset, int width);

// Pages whose content is made when they are read. A recording's data pages are: the firmware writes
// them while it records, so a device answers at once when a recording stops, however long it ran;
// the simulator makes each page when the host asks for it instead of all of them at the stop.
class PageSource
{
public:
    virtual ~PageSource() = default;
    // Page `index` of the source: 2048 bytes.
    virtual QByteArray page(int index) const = 0;
};

// The NAND flash of one simulated device: 2 LUNs x 4096 blocks x 64 pages of 2048 bytes, kept
// sparse. Unwritten pages read as erased (0xFF). Programming can only clear bits, as on the chip;
// erasing works on whole blocks. Addresses are packed: LUN << 24 | block << 8 | page.
class FlashImage
{
public:
    static constexpr int kPageSize = 2048;
    static constexpr int kLuns = 2;
    static constexpr int kBlocksPerLun = 4096;
    static constexpr int kPagesPerBlock = 64;
    static constexpr quint32 kLastPage = 0x010FFF3F;

    static bool isValid(quint32 packed);
    static quint32 linear(quint32 packed);
    static quint32 packed(quint32 linearPage);
    // The following page in flash order (the last page wraps to the first).
    static quint32 nextPage(quint32 packed);

    // The page's 2048 bytes; empty for an address outside the flash.
    QByteArray readPage(quint32 packed) const;
    // Programs bytes at offset of the page (bits can only go from 1 to 0). False outside the flash.
    bool program(quint32 packed, int offset, const QByteArray &bytes);
    // Erases the block that holds the address. False outside the flash.
    bool eraseBlock(quint32 packed);
    void eraseAll()
    {
        m_pages.clear();
        m_runs.clear();
    }
    // Overwrites one byte regardless of flash rules: a fault that a test injects.
    bool corruptByte(quint32 packed, int offset, quint8 value);
    // Programs the count pages from first (in flash order) with the source's pages 0 .. count - 1,
    // made when they are read; as with program(), a page that held data keeps only the bits both
    // have. The source must not change. False when first lies outside the flash.
    bool provide(quint32 first, int count, std::shared_ptr<const PageSource> source);

    int writtenPages() const;

private:
    // Consecutive linear pages that are pages offset .. offset + count - 1 of a source.
    struct Run
    {
        std::shared_ptr<const PageSource> source;
        int offset = 0;
        int count = 0;
    };
    // The run holding a linear page and the page's index in its source; nullptr when none does.
    const Run *runAt(quint32 linearPage, int *index) const;
    // Takes the linear pages [from, to) out of the runs.
    void cut(quint32 from, quint32 to);
    // The stored content of a linear page, made from its run (or erased) when it has none yet.
    QByteArray &stored(quint32 linearPage);

    QHash<quint32, QByteArray> m_pages; // linear page -> content
    QMap<quint32, Run> m_runs;          // first linear page -> pages made when read
};

} // namespace devsim
