#include "parsedatastream.h"

ParseDataStream::ParseDataStream(quint64 deviceSerial, quint64 measurementId)
    : Message(deviceSerial), m_measurementId(measurementId)
{
}

void ParseDataStream::setSlotWidths(const QVector<quint8> &widths)
{
    QMutexLocker locker(&m_slotLock);
    m_parser.setSlotWidths(widths);
}

void ParseDataStream::setSlotSink(int slot, SampleSink *sink)
{
    QMutexLocker locker(&m_slotLock);
    m_parser.setSink(slot, sink);
}

void ParseDataStream::setRecordsCarryCrc(bool withCrc)
{
    // Set before every request, while another thread may be storing pages under the lock (a chunk
    // save included): it takes effect at the next parse, without waiting.
    m_withCrc.store(withCrc ? 1 : 0);
}

bool ParseDataStream::recordsCarryCrc()
{
    const int withCrc = m_withCrc.load();
    if (withCrc >= 0)
        return withCrc == 1;
    QMutexLocker locker(&m_slotLock);
    return m_parser.recordsCarryCrc();
}

bool ParseDataStream::parseRecords(const QByteArray &data, int start, int length, bool *erased)
{
    QMutexLocker locker(&m_slotLock);
    const int withCrc = m_withCrc.load();
    if (withCrc >= 0)
        m_parser.setRecordsCarryCrc(withCrc == 1);
    const SampleRecordParser::Result result = m_parser.parse(data, start, length);
    m_records += result.records;
    m_dropped += result.dropped;
    m_samples += result.samples;
    m_undecoded += result.undecodedBytes;
    if (erased)
        *erased = result.erased;
    return result.storedAny();
}
