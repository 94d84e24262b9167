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
    QMutexLocker locker(&m_slotLock);
    m_parser.setRecordsCarryCrc(withCrc);
}

bool ParseDataStream::recordsCarryCrc()
{
    QMutexLocker locker(&m_slotLock);
    return m_parser.recordsCarryCrc();
}

bool ParseDataStream::parseRecords(const QByteArray &data, int start, int length, bool *erased)
{
    QMutexLocker locker(&m_slotLock);
    const SampleRecordParser::Result result = m_parser.parse(data, start, length);
    m_records += result.records;
    m_dropped += result.dropped;
    m_samples += result.samples;
    m_undecoded += result.undecodedBytes;
    if (erased)
        *erased = result.erased;
    return result.storedAny();
}
