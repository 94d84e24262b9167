#include "samplerecordparser.h"

#include "logcategories.h"
#include "utils.h"

#include <QtEndian>

void SampleRecordParser::setSlotWidths(const QVector<quint8> &widths)
{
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

void SampleRecordParser::forgetHeads()
{
    for (KnownHead &known : m_known)
        known.head = 0;
}

const SampleRecordParser::KnownHead *SampleRecordParser::checkHead(quint32 head, quint32 definedMask, Result &result)
{
    const quint16 flags = quint16(head >> 16);
    KnownHead &known = m_known[((head >> 16) ^ (head >> 20) ^ (head >> 24) ^ (head >> 28)) & (kKnownHeads - 1)];
    if (flags != 0 && known.head == head)
        return &known;
    char bytes[2];
    qToBigEndian(flags, bytes);
    if (flags == 0 || crc16(bytes, 2) != quint16(head)) {
        qCDebug(lcUpload()) << " invalid sampleTrackFlags";
        return nullptr;
    }
    if (flags & ~definedMask) {
        // Without the slot's width the record's length is unknown, so nothing after it can be found.
        result.undecodable = true;
        qCWarning(lcUpload()).noquote()
            << QStringLiteral("sample record names track slot(s) 0x%1 that the header does not have")
                   .arg(flags & ~definedMask, 4, 16, QLatin1Char('0'));
        return nullptr;
    }
    known.head = head;
    known.unassigned = 0;
    known.stored = 0;
    // 16 slots of at most 255 bytes: the offsets fit 16 bits.
    int at = 8;
    for (quint32 bits = flags; bits; bits &= bits - 1) {
        const int j = qCountTrailingZeroBits(bits);
        if (m_sink[size_t(j)]) {
            known.slot[size_t(known.stored)] = quint8(j);
            known.at[size_t(known.stored)] = quint16(at);
            ++known.stored;
        } else {
            ++known.unassigned;
        }
        at += m_width[size_t(j)];
    }
    known.sampleBytes = at - 8;
    return &known;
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

    int p = start;
    while (p + 8 <= end) {
        const KnownHead *known = checkHead(qFromBigEndian<quint32>(u + p), definedMask, result);
        if (!known)
            break;
        const int sum = known->sampleBytes;
        const quint32 sampleNumber = qFromBigEndian<quint32>(u + p + 4);
        const int recordLength = 8 + sum + trailer;
        if (p + recordLength > end)
            break; // cut off by the end of the range; its samples are not read from outside it
        if (m_withCrc) {
            if (crc16(base + p + 4, 4 + sum) != qFromBigEndian<quint16>(u + p + 8 + sum)) {
                qCCritical(lcData()) << "sample dropped due to crc16 mismatch!";
                ++result.dropped;
                p += recordLength;
                continue;
            }
        } else {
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
            pending.numbers[size_t(pending.count)] = sampleNumber;
            pending.offsets[size_t(pending.count)] = p + known->at[size_t(k)];
            ++pending.count;
        }
        result.samples += known->stored;
        result.unassigned += known->unassigned;
        ++result.records;
        p += recordLength;
    }

    if (result.unassigned)
        qCDebug(lcUpload()) << "track is null!!!" << result.unassigned << "samples without a track skipped";
    for (int j = 0; j < m_slotCount; ++j) {
        Pending &pending = m_pending[size_t(j)];
        if (pending.count == 0)
            continue;
        m_sink[size_t(j)]->storeSamples(data, m_width[size_t(j)], pending.numbers.data(), pending.offsets.data(),
                                        pending.count);
        pending.count = 0;
    }
    return result;
}
