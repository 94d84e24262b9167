/*
 * Lays out a simulated device's flash: a test page, an allocation table, an event log and
 * recordings that each start on a new block. addRecording programs the header, registers the data
 * pages and adds the table entry; events go to their own log. m_nextBlock, m_tableEntries and
 * m_eventEntries are the write positions and must always agree with what has been erased.
 */
#include "deviceflash.h"

namespace devsim {

namespace {
constexpr int kTableEntrySize = 20;
// The division rounds down, so an entry never runs over a page end; leftover bytes stay unused.
constexpr int kTableEntriesPerPage = FlashImage::kPageSize / kTableEntrySize;
constexpr int kEventEntrySize = 10;
constexpr int kEventEntriesPerPage = FlashImage::kPageSize / kEventEntrySize;

// Gives the address of a block's first page, with the LUN from bit 24 and the block within it from
// bit 8. Block 5 of the second LUN becomes 0x01000500.
quint32 blockAddress(quint32 linearBlock)
{
    return ((linearBlock / FlashImage::kBlocksPerLun) << 24) |
           ((linearBlock % FlashImage::kBlocksPerLun) << 8);
}
} // namespace

QByteArray DeviceFlash::testPattern()
{
    QByteArray page(FlashImage::kPageSize, '\0');
    for (int i = 0; i < page.size(); ++i)
        page[i] = char(i % 256);
    return page;
}

// The counters go back together with the erase, or new entries would land behind a gap. The test
// page is programmed last because eraseAll would wipe it.
void DeviceFlash::format()
{
    m_image.eraseAll();
    m_recordings.clear();
    m_nextBlock = kFirstRecordingBlock;
    m_tableEntries = 0;
    m_eventEntries = 0;
    m_image.program(kTestPage, 0, testPattern());
    m_lastWritten = kTestPage;
}

void DeviceFlash::deleteRecordings()
{
    // Goes only as far as recordings have reached, and leaves blocks 0, 2 and 3 alone.
    // m_eventEntries is not reset either, so later events follow the earlier ones.
    for (quint32 block = 1; block < m_nextBlock; ++block) {
        if (block != 2 && block != 3)
            m_image.eraseBlock(blockAddress(block));
    }
    m_recordings.clear();
    m_nextBlock = kFirstRecordingBlock;
    m_tableEntries = 0;
}

bool DeviceFlash::appendTableEntry(quint64 id, quint32 start, quint32 stop, bool finished)
{
    // The table has one block; when its pages are full no entry is written.
    if (m_tableEntries >= kTableEntriesPerPage * FlashImage::kPagesPerBlock)
        return false;
    const quint32 page = kTablePage + quint32(m_tableEntries / kTableEntriesPerPage);
    const int offset = (m_tableEntries % kTableEntriesPerPage) * kTableEntrySize;
    QByteArray first;
    // Id, start and their CRC take 8 + 4 + 2 = 14 bytes, which is why the stop part begins at
    // offset 14; its 4 + 2 bytes fill the 20.
    appendBigEndian(first, id, 8);
    appendBigEndian(first, start, 4);
    appendBigEndian(first, deviceCrc16(first), 2);
    m_image.program(page, offset, first);
    // An unfinished recording leaves the last six bytes of its entry unprogrammed.
    if (finished) {
        QByteArray second;
        appendBigEndian(second, stop, 4);
        appendBigEndian(second, deviceCrc16(second), 2);
        m_image.program(page, offset + 14, second);
    }
    ++m_tableEntries;
    return true;
}

RecordingInfo DeviceFlash::addRecording(const RecordingSpec &spec)
{
    const quint32 header = blockAddress(m_nextBlock);
    RecordingLayout layout = RecordingWriter::layout(header, spec);
    // Copied because the layout itself is moved into the page provider below.
    RecordingInfo info = layout.info;
    if (!info.ok)
        return info;
    // The data pages are made when they are read, as if written while the device recorded.
    m_image.program(header, 0, RecordingWriter::headerBytes(spec, m_serial).left(FlashImage::kPageSize));
    if (info.dataPages > 0)
        m_image.provide(FlashImage::nextPage(header), info.dataPages,
                        std::make_shared<RecordingPages>(spec, std::move(layout)));
    if (!appendTableEntry(spec.measurementId, info.headerPage, info.stopPage, spec.finished)) {
        info.ok = false;
        info.error = QStringLiteral("allocation table full");
        return info;
    }
    // Page addresses have gaps between blocks, so the count is taken on linear numbers; + 1
    // includes the stop page.
    const quint32 usedPages = FlashImage::linear(info.stopPage) - FlashImage::linear(info.headerPage) + 1;
    // Rounds up to whole blocks: one page more than a block holds takes two.
    m_nextBlock += (usedPages + FlashImage::kPagesPerBlock - 1) / FlashImage::kPagesPerBlock;
    m_lastWritten = info.stopPage;
    m_recordings.append(info);
    return info;
}

bool DeviceFlash::appendRawEvent(const QByteArray &tenBytes)
{
    // Only size and room are checked, not the CRC, so an entry with a wrong checksum can be stored
    // on purpose.
    if (tenBytes.size() != kEventEntrySize ||
        m_eventEntries >= kEventEntriesPerPage * FlashImage::kPagesPerBlock)
        return false;
    const quint32 page = kEventLogPage + quint32(m_eventEntries / kEventEntriesPerPage);
    m_image.program(page, (m_eventEntries % kEventEntriesPerPage) * kEventEntrySize, tenBytes);
    ++m_eventEntries;
    return true;
}

bool DeviceFlash::appendEvent(quint32 timestamp, quint16 eventId, quint16 argument)
{
    QByteArray entry;
    appendBigEndian(entry, timestamp, 4);
    appendBigEndian(entry, eventId, 2);
    appendBigEndian(entry, argument, 2);
    // The CRC covers the eight bytes before it and brings the entry to the ten that appendRawEvent
    // demands.
    appendBigEndian(entry, deviceCrc16(entry), 2);
    return appendRawEvent(entry);
}

} // namespace devsim
