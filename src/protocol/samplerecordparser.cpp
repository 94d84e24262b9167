/*
 * Decodes sample records from a byte range and tells each track slot's sink where its samples lie.
 * A record is a 4-byte head (16 slot flags and their crc16), a 4-byte sample number, one
 * fixed-width sample per flagged slot and, if m_withCrc is set, a 2-byte CRC. parse() walks the
 * range, gets each record's layout from checkHead(), recovers from bad heads through resync(), and
 * calls each sink once at the end. Layouts are cached, so widths and sinks must change through the
 * setters, which empty the cache.
 */
#include "samplerecordparser.h"

#include "logcategories.h"
#include "utils.h"

#include <QtEndian>

void SampleRecordParser::setSlotWidths(const QVector<quint8> &widths)
{
    // Widths beyond kSlotCount are ignored. Slots that remain keep their sinks, while the ones
    // past the new count lose theirs.
    m_slotCount = qMin(int(widths.size()), kSlotCount);
    forgetHeads();
    for (int j = 0; j < kSlotCount; ++j) {
        m_width[size_t(j)] = j < m_slotCount ? widths[j] : 0;
        if (j >= m_slotCount)
            m_sink[size_t(j)] = nullptr;
    }
}

int SampleRecordParser::slotWidth(int slot) const
{
    return slot >= 0 && slot < m_slotCount ? m_width[size_t(slot)] : 0;
}

void SampleRecordParser::setSink(int slot, SampleSink *sink)
{
    if (slot >= 0 && slot < m_slotCount) {
        m_sink[size_t(slot)] = sink;
        forgetHeads();
    }
}

// Needed after each change of widths or sinks, as a cached layout holds sample offsets and the
// slots that had a sink. Head 0 marks an empty entry, since checkHead() never caches a head
// without flags.
void SampleRecordParser::forgetHeads()
{
    for (KnownHead &known : m_known)
        known.head = 0;
}

namespace {

// Makes the same tests as checkHead() but without logging or touching the cache, which suits
// probing at arbitrary offsets.
bool headChecks(quint32 head, quint32 definedMask)
{
    const quint16 flags = quint16(head >> 16);
    if (flags == 0 || (flags & ~definedMask))
        return false;
    char bytes[2];
    qToBigEndian(flags, bytes);
    return crc16(bytes, 2) == quint16(head);
}

} // namespace

const SampleRecordParser::KnownHead *SampleRecordParser::checkHead(quint32 head, quint32 definedMask,
                                                                   Result *result)
{
    const quint16 flags = quint16(head >> 16);
    // Folds the four flag nibbles together to pick an entry: flags 0x0013 give 0x13 ^ 0x01 = 0x12
    // before masking. The mask needs kKnownHeads to be a power of two. Heads that share an entry
    // simply overwrite each other, so use the returned pointer before the next checkHead() call.
    KnownHead &known = m_known[((head >> 16) ^ (head >> 20) ^ (head >> 24) ^ (head >> 28)) & (kKnownHeads - 1)];
    // A hit skips the CRC and mask tests, which the head passed when it was cached. The flags test
    // keep an emptied entry from matching head 0.
    if (flags != 0 && known.head == head)
        return &known;
    char bytes[2];
    qToBigEndian(flags, bytes);
    if (flags == 0 || crc16(bytes, 2) != quint16(head)) {
        if (result)
            qCDebug(lcUpload()) << " invalid sampleTrackFlags";
        return nullptr;
    }
    if (flags & ~definedMask) {
        // Without the slot's width the record's length is unknown.
        if (result) {
            result->undecodable = true;
            qCWarning(lcUpload()).noquote()
                << QStringLiteral("sample record names track slot(s) 0x%1 that the header does not have")
                       .arg(flags & ~definedMask, 4, 16, QLatin1Char('0'));
        }
        return nullptr;
    }
    known.head = head;
    known.unassigned = 0;
    known.stored = 0;
    // 16 slots of at most 255 bytes: the offsets fit 16 bits.
    int at = 8;
    // Clears the lowest set bit each round, so slots are visited in ascending order. With widths
    // 2, 3, 2 and flags 0x0005, slot 0 lies at 8 and slot 2 at 10, and sampleBytes is 4.
    for (quint32 bits = flags; bits; bits &= bits - 1) {
        const int j = qCountTrailingZeroBits(bits);
        if (m_sink[size_t(j)]) {
            known.slot[size_t(known.stored)] = quint8(j);
            known.at[size_t(known.stored)] = quint16(at);
            ++known.stored;
        } else {
            ++known.unassigned;
        }
        // Slots without a sink advance the offset too, because their bytes are still in the
        // record.
        at += m_width[size_t(j)];
    }
    known.sampleBytes = at - 8;
    return &known;
}

int SampleRecordParser::resync(const char *base, int from, int end, quint32 definedMask)
{
    const auto *u = reinterpret_cast<const uchar *>(base);
    const int trailer = m_withCrc ? 2 : 0;
    // Moves byte by byte, as a damaged head leaves no known record boundary. Returns end when
    // nothing checks.
    for (int p = from; p + 8 <= end; ++p) {
        const quint32 head = qFromBigEndian<quint32>(u + p);
        if (!headChecks(head, definedMask))
            continue;
        // Cannot be null: headChecks() has just passed the same tests.
        const KnownHead *known = checkHead(head, definedMask, nullptr);
        const int length = 8 + known->sampleBytes + trailer;
        if (p + length > end)
            continue;
        // One head checks by chance in 2^16 or so: the record behind it must check as well. Without
        // a record CRC, the record after it (or erased flash, or the end) must follow.
        if (m_withCrc) {
            if (crc16(base + p + 4, 4 + known->sampleBytes) == qFromBigEndian<quint16>(u + p + length - 2))
                return p;
            continue;
        }
        const int next = p + length;
        // Too few bytes are left for another head, so this one is accepted on its own check.
        if (next + 4 > end)
            return p;
        const quint32 following = qFromBigEndian<quint32>(u + next);
        if (following == 0xFFFFFFFFu || headChecks(following, definedMask))
            return p;
    }
    return end;
}

SampleSink *SampleRecordParser::sink(int slot) const
{
    return slot >= 0 && slot < m_slotCount ? m_sink[size_t(slot)] : nullptr;
}

SampleRecordParser::Result SampleRecordParser::parse(const QByteArray &data, int start, int length)
{
    Result result;
    if (start < 0 || length <= 0 || start > data.size())
        return result;
    length = qMin(length, int(data.size()) - start);
    const char *base = data.constData();
    const auto *u = reinterpret_cast<const uchar *>(base);
    const int end = start + length;
    const int trailer = m_withCrc ? 2 : 0;
    // Three slots give 0x0007; a head with flag 0x0008 then names a slot of unknown width and
    // cannot be decoded.
    const quint32 definedMask = m_slotCount >= 16 ? 0xFFFFu : ((1u << m_slotCount) - 1u);

    // Room for every sample the range can hold: a record takes at least 8 bytes and holds at most
    // one sample of each slot.
    const size_t room = size_t(length / 8 + 1);
    for (int j = 0; j < m_slotCount; ++j) {
        Pending &pending = m_pending[size_t(j)];
        pending.count = 0;
        if (m_sink[size_t(j)] && pending.numbers.size() < room) {
            pending.numbers.resize(room);
            pending.offsets.resize(room);
        }
    }

    // Erased flash (0xFF) at the end of the range is where the device stopped writing, not damage.
    int tail = end;
    while (tail > start && u[tail - 1] == 0xFF)
        --tail;
    result.erased = tail == start;

    int p = start;
    // Starts records only before tail but lets them reach to end, because a valid record may
    // itself finish with 0xFF bytes that the scan above counted as erased.
    while (p < tail && p + 8 <= end) {
        const KnownHead *known = checkHead(qFromBigEndian<quint32>(u + p), definedMask, &result);
        if (!known) {
            // A damaged record head: its length is unknown, so go on at the next record that checks.
            const int next = resync(base, p + 1, end, definedMask);
            // Stops counting at tail so that erased flash is not reported as undecoded.
            result.undecodedBytes += qMin(next, tail) - p;
            p = next;
            continue;
        }
        const int sum = known->sampleBytes;
        const quint32 sampleNumber = qFromBigEndian<quint32>(u + p + 4);
        const int recordLength = 8 + sum + trailer;
        if (p + recordLength > end)
            break; // cut off by the end of the range; its samples are not read from outside it
        if (m_withCrc) {
            // Covers the sample number and the samples; the head has its own CRC. That is why a
            // mismatch still leaves the length known and only this record is skipped.
            if (crc16(base + p + 4, 4 + sum) != qFromBigEndian<quint16>(u + p + 8 + sum)) {
                qCCritical(lcData()) << "sample dropped due to crc16 mismatch!";
                ++result.dropped;
                p += recordLength;
                continue;
            }
        } else {
            // Only counted and logged: the sample is stored all the same, and the next comparison
            // uses its number. For 10, 8, 9 the count rises once. The last number carries over
            // between parse() calls.
            if (sampleNumber < m_lastSampleNumber) {
                ++m_outOfOrder;
                qCCritical(lcChunk()).noquote()
                    << " uploaded Samplenumbers out of order for the " + QString::number(m_outOfOrder) +
                           " time. maxSampleNumber: " + QString::number(m_lastSampleNumber);
            }
            m_lastSampleNumber = sampleNumber;
        }
        for (int k = 0; k < known->stored; ++k) {
            Pending &pending = m_pending[known->slot[size_t(k)]];
            // Notes only the number and the offset into data; no sample bytes are copied here.
            pending.numbers[size_t(pending.count)] = sampleNumber;
            pending.offsets[size_t(pending.count)] = p + known->at[size_t(k)];
            ++pending.count;
        }
        result.samples += known->stored;
        result.unassigned += known->unassigned;
        ++result.records;
        p += recordLength;
    }
    if (p < tail)
        result.undecodedBytes += tail - p; // a record cut off, or a few bytes too short for one

    if (result.unassigned)
        qCDebug(lcUpload()) << "track is null!!!" << result.unassigned << "samples without a track skipped";
    for (int j = 0; j < m_slotCount; ++j) {
        Pending &pending = m_pending[size_t(j)];
        if (pending.count == 0)
            continue;
        // The sink is not null here, since only slots that had one when the layout was built
        // collect samples. Each sink gets its samples in record order, with offsets counted from
        // the start of data, not of the range.
        m_sink[size_t(j)]->storeSamples(data, m_width[size_t(j)], pending.numbers.data(), pending.offsets.data(),
                                        pending.count);
        pending.count = 0;
    }
    return result;
}
