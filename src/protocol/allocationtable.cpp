/*
 * Decodes allocation table pages into a map of recordings and checks an address range before it is
 * read. parsePage adds to the caller's table without clearing it, so several pages can be gathered
 * into one, while its counts cover a single page. It does not check the addresses it stores;
 * checkRange does that separately.
 */
#include "allocationtable.h"

#include "flashaddress.h"
#include "flashlayout.h"
#include "logcategories.h"
#include "utils.h"

#include <QtEndian>

namespace AllocationTable {

PageResult parsePage(const QByteArray &page, Table &table, quint64 deviceSerial, int pageNumber)
{
    PageResult result;
    const auto *base = reinterpret_cast<const uchar *>(page.constData());
    const int size = page.size();
    // Bytes at the end that do not fill an entry are ignored: 2048 bytes hold 102 entries in 2040,
    // leaving 8.
    for (int pos = 0; pos + FlashLayout::kAllocationEntrySize <= size;
         pos += FlashLayout::kAllocationEntrySize) {
        const uchar *e = base + pos;
        const quint64 id = qFromBigEndian<quint64>(e);
        const quint32 start = qFromBigEndian<quint32>(e + 8);
        const bool firstOk = crc16(reinterpret_cast<const char *>(e), 12) == qFromBigEndian<quint16>(e + 12);
        // Offset 14 is not a multiple of four; qFromBigEndian reads from a byte pointer, so
        // alignment does not matter.
        const quint32 stop = qFromBigEndian<quint32>(e + 14);
        const bool secondOk =
            crc16(reinterpret_cast<const char *>(e) + 14, 4) == qFromBigEndian<quint16>(e + 18);
        // The offset just past the entry, used only in the log: 20 for the first entry, 40 for the
        // second.
        const int index = pos + FlashLayout::kAllocationEntrySize;
        if (!firstOk || start == 0 || id == 0)
            continue;
        if (!secondOk) {
            table.insert(id, qMakePair(start, FlashLayout::kFlashEnd));
            ++result.started;
            // A stop part with a matching checksum but a zero address falls through both branches,
            // neither stored nor counted.
            qCDebug(lcUpload()).noquote()
                << "Found started Measurement for device " + idToHexString(deviceSerial) + " : " +
                       idToHexString(id) + " at: " + QString::number(start) + " index " +
                       QString::number(index) + " on page " + QString::number(pageNumber);
        } else if (stop != 0) {
            table.insert(id, qMakePair(start, stop));
            ++result.complete;
            qCDebug(lcUpload()).noquote()
                << "Found complete Measurement for device " + idToHexString(deviceSerial) + " : " +
                       idToHexString(id) + " from : " + idToHexString(start) + " to " + idToHexString(stop) +
                       " index " + QString::number(index) + " on page " + QString::number(pageNumber);
        }
    }
    return result;
}

// Reports the first problem found, testing start before stop. Equal addresses pass.
bool checkRange(quint32 start, quint32 stop, QString *why)
{
    QString reason;
    if (!FlashAddress::fromPacked(start).isValid())
        reason =
            QStringLiteral("start address 0x%1 lies outside the flash").arg(start, 8, 16, QLatin1Char('0'));
    else if (!FlashAddress::fromPacked(stop).isValid())
        reason =
            QStringLiteral("stop address 0x%1 lies outside the flash").arg(stop, 8, 16, QLatin1Char('0'));
    else if (stop < start)
        reason = QStringLiteral("stop address 0x%1 lies before start address 0x%2")
                     .arg(stop, 8, 16, QLatin1Char('0'))
                     .arg(start, 8, 16, QLatin1Char('0'));
    // Also written on success, when it clears any earlier text.
    if (why)
        *why = reason;
    return reason.isEmpty();
}

} // namespace AllocationTable
