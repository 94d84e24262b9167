#pragma once

#include <QByteArray>
#include <QHash>
#include <QtGlobal>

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
    void eraseAll() { m_pages.clear(); }
    // Overwrites one byte regardless of flash rules: a fault that a test injects.
    bool corruptByte(quint32 packed, int offset, quint8 value);

    int writtenPages() const { return m_pages.size(); }

private:
    QHash<quint32, QByteArray> m_pages; // linear page -> content
};

} // namespace devsim
