/*
 * Holds the flash as two sparse maps keyed by linear page number: pages with stored bytes, and
 * runs of pages that a source makes on reading. A page in neither map reads as erased. The first
 * write to a page in a run moves it over: stored() makes its bytes, cuts it out of the run and
 * keeps it in m_pages. Page operations take packed addresses and check them before converting,
 * since linear() itself checks nothing.
 */
#include "flashimage.h"

#include <QVector>

namespace devsim {

// Starts at 0 and has no final inversion, so empty input gives 0. The text "123456789" gives
// 0xBB3D.
quint16 deviceCrc16(const char *data, int length)
{
    quint16 crc = 0;
    for (int i = 0; i < length; ++i) {
        crc ^= quint8(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

// Bytes above width are dropped: 0x12345 in 2 bytes becomes 23 45.
void appendBigEndian(QByteArray &out, quint64 value, int width)
{
    for (int i = width - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

QByteArray bigEndianBytes(quint64 value, int width)
{
    QByteArray out;
    appendBigEndian(out, value, width);
    return out;
}

quint64 readBigEndian(const QByteArray &bytes, int offset, int width)
{
    quint64 value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | quint8(bytes.at(offset + i));
    return value;
}

// Packed addresses have gaps: 0x0000013F is block 1 page 63, but 0x00000140 would be page 64 and
// is refused.
bool FlashImage::isValid(quint32 packed)
{
    return (packed >> 24) < quint32(kLuns) && ((packed >> 8) & 0xFFFF) < quint32(kBlocksPerLun) &&
           (packed & 0xFF) < quint32(kPagesPerBlock);
}

// Closes the gaps between blocks, so neighbours in flash order differ by 1: 0x0000013F gives 127
// and 0x00000200 gives 128. LUN 1 starts at 262144.
quint32 FlashImage::linear(quint32 packed)
{
    return ((packed >> 24) * kBlocksPerLun + ((packed >> 8) & 0xFFFF)) * kPagesPerBlock + (packed & 0xFF);
}

quint32 FlashImage::packed(quint32 linearPage)
{
    const quint32 page = linearPage % kPagesPerBlock;
    const quint32 blocks = linearPage / kPagesPerBlock;
    return ((blocks / kBlocksPerLun) << 24) | ((blocks % kBlocksPerLun) << 8) | page;
}

quint32 FlashImage::nextPage(quint32 address)
{
    const quint32 next = linear(address) + 1;
    return next >= quint32(kLuns * kBlocksPerLun * kPagesPerBlock) ? 0 : packed(next);
}

const FlashImage::Run *FlashImage::runAt(quint32 linearPage, int *index) const
{
    // Runs do not overlap, so only the last one starting at or before the page can hold it.
    auto it = m_runs.upperBound(linearPage);
    if (it == m_runs.constBegin())
        return nullptr;
    --it;
    if (linearPage >= it.key() + quint32(it->count))
        return nullptr;
    *index = it->offset + int(linearPage - it.key());
    return &*it;
}

void FlashImage::cut(quint32 from, quint32 to)
{
    // Keys are gathered first because the second loop removes and inserts runs, which must not
    // happen while iterating.
    QVector<quint32> touched;
    // Steps back one run, since one that starts before the range may reach into it.
    auto it = m_runs.upperBound(from);
    if (it != m_runs.begin())
        --it;
    for (; it != m_runs.end() && it.key() < to; ++it) {
        if (it.key() + quint32(it->count) > from)
            touched.append(it.key());
    }
    for (quint32 first : qAsConst(touched)) {
        const Run run = m_runs.take(first);
        const quint32 end = first + quint32(run.count);
        if (first < from)
            m_runs.insert(first, Run{run.source, run.offset, int(from - first)});
        // The tail keeps its place in the source: cutting page 120 from a run at 100 with offset 0
        // and count 50 leaves 100 to 119 at offset 0 and 121 to 149 at offset 21.
        if (end > to)
            m_runs.insert(to, Run{run.source, run.offset + int(to - first), int(end - to)});
    }
}

QByteArray &FlashImage::stored(quint32 linearPage)
{
    auto it = m_pages.find(linearPage);
    if (it != m_pages.end())
        return *it;
    int index = 0;
    const Run *run = runAt(linearPage, &index);
    // Must come before cut(), which removes the run this pointer refers to.
    QByteArray content = run ? run->source->page(index) : QByteArray(kPageSize, char(0xFF));
    if (run)
        cut(linearPage, linearPage + 1);
    return *m_pages.insert(linearPage, content);
}

QByteArray FlashImage::readPage(quint32 address) const
{
    if (!isValid(address))
        return QByteArray();
    const quint32 page = linear(address);
    const auto it = m_pages.constFind(page);
    if (it != m_pages.constEnd())
        return *it;
    int index = 0;
    if (const Run *run = runAt(page, &index))
        return run->source->page(index);
    return QByteArray(kPageSize, char(0xFF));
}

bool FlashImage::program(quint32 address, int offset, const QByteArray &bytes)
{
    if (!isValid(address) || offset < 0 || offset + bytes.size() > kPageSize)
        return false;
    // Even an empty write stores the page, and writtenPages() then counts it.
    char *page = stored(linear(address)).data();
    for (int i = 0; i < bytes.size(); ++i)
        page[offset + i] = char(page[offset + i] & bytes[i]);
    return true;
}

// Gathers unwritten neighbours into runs and programs the rest at once. With 5 pages from linear
// page 256 and page 258 already written, the runs are 256 to 257 at offset 0 and 259 to 260 at
// offset 3.
bool FlashImage::provide(quint32 first, int count, std::shared_ptr<const PageSource> source)
{
    if (!isValid(first) || count < 0 || !source)
        return false;
    quint32 address = first;
    quint32 runFirst = 0;
    int runOffset = 0;
    int runCount = 0;
    const auto closeRun = [&] {
        if (runCount > 0)
            m_runs.insert(runFirst, Run{source, runOffset, runCount});
        runCount = 0;
    };
    for (int i = 0; i < count; ++i, address = nextPage(address)) {
        const quint32 page = linear(address);
        int index = 0;
        if (m_pages.contains(page) || runAt(page, &index)) {
            // Written before: only programming can follow it.
            closeRun();
            program(address, 0, source->page(i));
            continue;
        }
        if (runCount > 0 && page != runFirst + quint32(runCount))
            closeRun(); // wrapped round to the first page
        if (runCount == 0) {
            runFirst = page;
            runOffset = i;
        }
        ++runCount;
    }
    closeRun();
    return true;
}

int FlashImage::writtenPages() const
{
    int pages = m_pages.size();
    for (const Run &run : m_runs)
        pages += run.count;
    return pages;
}

bool FlashImage::eraseBlock(quint32 address)
{
    if (!isValid(address))
        return false;
    // Clearing the page byte gives the block's first page.
    const quint32 first = linear(address & 0xFFFFFF00u);
    for (quint32 p = first; p < first + kPagesPerBlock; ++p)
        m_pages.remove(p);
    // A run that crosses the block's edges keeps its pages outside the block.
    cut(first, first + kPagesPerBlock);
    return true;
}

bool FlashImage::corruptByte(quint32 address, int offset, quint8 value)
{
    if (!isValid(address) || offset < 0 || offset >= kPageSize)
        return false;
    stored(linear(address))[offset] = char(value);
    return true;
}

} // namespace devsim
