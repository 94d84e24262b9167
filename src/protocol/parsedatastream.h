#pragma once

#include "message.h"
#include "samplerecordparser.h"

#include <QMutex>

#include <atomic>

// Decodes sample records into the sinks of their track slots; the base of the data-page reader and
// of the live-stream reader. Slots and sinks may be changed from another thread than the one that
// parses: both are guarded by one lock.
class ParseDataStream : public Message
{
    Q_OBJECT
public:
    ParseDataStream(quint64 deviceSerial, quint64 measurementId);

    void setMeasurementId(quint64 measurementId) { m_measurementId = measurementId; }
    quint64 measurementId() const { return m_measurementId; }

    // The slot layout: the widths of the header's tracks that have a non-zero width, in order.
    void setSlotWidths(const QVector<quint8> &widths);
    // Where slot's samples go; nullptr: the slot's samples are skipped.
    void setSlotSink(int slot, SampleSink *sink);
    void setRecordsCarryCrc(bool withCrc);
    bool recordsCarryCrc();

    // Decodes the records in [start, start + length) of data; true when a sample reached a sink.
    // erased (when given) tells whether the range held nothing but erased flash.
    bool parseRecords(const QByteArray &data, int start, int length, bool *erased = nullptr);

    // Totals over every range parsed so far.
    qint64 recordsParsed() const { return m_records; }
    qint64 recordsDropped() const { return m_dropped; }
    qint64 samplesStored() const { return m_samples; }
    // Bytes that held no decodable record: damaged record heads and what followed them up to the
    // next valid record, records cut off; erased flash does not count.
    qint64 bytesUndecoded() const { return m_undecoded; }

protected:
    quint64 m_measurementId;

private:
    QMutex m_slotLock;
    std::atomic<int> m_withCrc{
        -1}; // the record layout last set (-1: the parser's own), applied at each parse
    SampleRecordParser m_parser;
    qint64 m_records = 0;
    qint64 m_dropped = 0;
    qint64 m_samples = 0;
    qint64 m_undecoded = 0;
};
