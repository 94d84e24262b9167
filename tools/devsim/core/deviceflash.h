#pragma once

#include "flashimage.h"
#include "recordingwriter.h"

#include <QVector>

namespace devsim {

// The flash contents of one simulated device, laid out as its firmware lays them out:
//   LUN 0 block 1: measurement allocation table, 20-byte entries packed from byte 0 of each page
//                  (id, start, CRC over both, stop, CRC over the stop); the stop part is written
//                  when the recording stops, so an unfinished one leaves it erased;
//   LUN 0 block 2: event log, 10-byte entries (time, event id, argument, CRC);
//   LUN 0 block 3 page 0: the test page, byte i = i mod 256;
//   from LUN 0 block 4: recordings, each starting on a fresh block with its header page.
class DeviceFlash
{
public:
    static constexpr quint32 kTablePage = 0x00000100;
    static constexpr quint32 kEventLogPage = 0x00000200;
    static constexpr quint32 kTestPage = 0x00000300;
    static constexpr quint32 kFirstRecordingBlock = 4;

    explicit DeviceFlash(quint64 serial = 0) : m_serial(serial) { format(); }

    void setSerial(quint64 serial) { m_serial = serial; }
    quint64 serial() const { return m_serial; }

    FlashImage &image() { return m_image; }
    const FlashImage &image() const { return m_image; }

    // Erases everything and writes the test page.
    void format();
    // Erases the recordings and their table, as the device's delete-measurements command does.
    void deleteRecordings();

    // Records spec into the next free blocks and enters it in the allocation table.
    RecordingInfo addRecording(const RecordingSpec &spec);
    const QVector<RecordingInfo> &recordings() const { return m_recordings; }

    // Appends one entry to the event log; false when the log block is full.
    bool appendEvent(quint32 timestamp, quint16 eventId, quint16 argument);
    // Appends raw bytes as one log entry (a damaged entry, for example); false when full.
    bool appendRawEvent(const QByteArray &tenBytes);

    // The last page written to, as the device reports it (packed).
    quint32 lastWrittenPage() const { return m_lastWritten; }

    static QByteArray testPattern();

private:
    bool appendTableEntry(quint64 id, quint32 start, quint32 stop, bool finished);

    quint64 m_serial = 0;
    FlashImage m_image;
    QVector<RecordingInfo> m_recordings;
    quint32 m_nextBlock = kFirstRecordingBlock; // linear block number (LUN * 4096 + block)
    int m_tableEntries = 0;
    int m_eventEntries = 0;
    quint32 m_lastWritten = 0;
};

} // namespace devsim
