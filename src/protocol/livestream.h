#pragma once

#include "parsedatastream.h"
#include "parseheader.h"

#include <QByteArray>

#include <functional>

// Cuts a device's live byte stream into packets: 0xAA 0x55, a payload length n (0..127), n bytes of
// sample records, 0xBB 0x66. Keeps at most Message::StreamBufferLimit bytes from one cut to the next
// (however long the chunks appended in between); an incomplete packet at the end waits for the next
// chunk, bytes before a packet go with it, a start marker whose end markers do not match is passed
// over. Not thread-safe.
class LivePacketCutter
{
public:
    static constexpr int MaxPayload = 127;

    struct Counts
    {
        int decoded = 0;
        int errors = 0;
    };

    void append(const QByteArray &chunk);
    // Hands the payload of every complete packet, in order, to decode(buffer, start, length), which
    // returns whether it decoded anything; removes what was scanned through the last packet, and of
    // the rest all but the newest Message::StreamBufferLimit bytes.
    Counts cut(const std::function<bool(const QByteArray &, int, int)> &decode);
    const QByteArray &buffer() const { return m_buffer; }

private:
    QByteArray m_buffer;
};

// The listener that finds the measurement header at the start of a live stream; done once found.
class LiveStreamParseHeader : public ParseHeader
{
    Q_OBJECT
public:
    explicit LiveStreamParseHeader(quint64 deviceSerial);

public slots:
    bool tryToParseStream(QByteArray data) override;
};

// The listener that decodes the live stream's packets into the slots' sinks. Records are decoded only
// from inside a packet. Stays until its controller removes it.
class ParseLiveStream : public ParseDataStream
{
    Q_OBJECT
public:
    ParseLiveStream(quint64 deviceSerial, quint64 measurementId);

    qint64 packetsDecoded() const { return m_decoded; }
    qint64 packetErrors() const { return m_errors; }

signals:
    void PacketComplete();

public slots:
    bool tryToParseStream(QByteArray data) override;

private:
    LivePacketCutter m_cutter;
    qint64 m_decoded = 0;
    qint64 m_errors = 0;
};

// Asks the device for the current values of its first count tracks. The answer is the sample number
// (4) and count times a track id (2) and a 32-bit value (4), big-endian; each value is read signed or
// unsigned and scaled as the track type says (setValueFormat; without one: unsigned, scale 1).
class GetCurrentValues : public Message
{
    Q_OBJECT
public:
    // Whether a track type's values are signed, and their scale; false for an unknown type.
    using ValueFormat = std::function<bool(quint16 trackId, bool *isSigned, double *scale)>;
    static void setValueFormat(ValueFormat format);

    GetCurrentValues(quint64 deviceSerial, qint16 count);
    void BeforeComposeHook() override;
    bool parseAnswerPayload(const QByteArray &data, int start, int end) override;

signals:
    void gotCurrentValue(quint64 deviceSerial, quint16 trackId, quint32 currentSampleNumber, double value);

private:
    qint16 m_count;
};
