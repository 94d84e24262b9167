#pragma once

#include <QByteArray>
#include <QVector>

#include <array>
#include <vector>

// Receives the samples of one track slot. The track store implements it for its tracks, so this
// layer can hand over samples without knowing how they are stored.
class SampleSink
{
public:
    virtual ~SampleSink() = default;
    // The samples of one slot found in one parsed range, in record order: sample i is the `width`
    // bytes at data[offsets[i]], to be stored under sampleNumbers[i]. Every sample lies inside its
    // record, which lies inside the parsed range.
    virtual void storeSamples(const QByteArray &data, int width, const quint32 *sampleNumbers,
                              const int *offsets, int count) = 0;
};

// Decoder of the sample records that fill a recording's data pages and the live-stream packets.
// A record (big-endian) is: track flags (2), CRC-16 of the flags (2), sample number (4), one
// sample per set flag bit j in ascending order (each as wide as slot j's track says), and, on
// firmware that writes it, a CRC-16 over the sample number and the samples (2).
//
// Slot j is the j-th track of the measurement header that has a non-zero data width; its width
// comes from the header, so a slot whose track the host did not create still has its bytes
// skipped correctly. Not thread-safe: the owner serialises slot changes and parsing.
class SampleRecordParser
{
public:
    static constexpr int kSlotCount = 16;

    struct Result
    {
        int records = 0;          // records whose samples were taken (stored or skipped for lack of a sink)
        int dropped = 0;          // records dropped for a bad record CRC
        int samples = 0;          // samples handed to sinks
        int unassigned = 0;       // samples skipped because their slot has no sink
        bool undecodable = false; // a record named a slot the header does not have
        int undecodedBytes = 0;   // bytes skipped to find the next valid record, other than erased flash
        bool erased = false;      // the range holds nothing but erased flash (0xFF)
        bool storedAny() const { return samples > 0; }
    };

    // Slot widths in slot order, from the header's tracks with a non-zero width (at most 16 used).
    void setSlotWidths(const QVector<quint8> &widths);
    int slotCount() const { return m_slotCount; }
    int slotWidth(int slot) const;
    // Assigns (or, with nullptr, removes) the sink of a slot. A sink for an undefined slot is ignored.
    void setSink(int slot, SampleSink *sink);
    SampleSink *sink(int slot) const;

    void setRecordsCarryCrc(bool withCrc) { m_withCrc = withCrc; }
    bool recordsCarryCrc() const { return m_withCrc; }

    // Decodes the records in [start, start + length) of data and hands their samples to the sinks.
    // Decoding ends where only erased flash (0xFF) is left, or at the end of the range. A record
    // head that does not check (a damaged flags word) is skipped byte by byte up to the next head
    // that does; the bytes skipped, and a record cut off by the end of the range, are counted as
    // undecoded.
    Result parse(const QByteArray &data, int start, int length);

    quint32 outOfOrderCount() const { return m_outOfOrder; }

private:
    // The samples found for one slot in the range being parsed.
    struct Pending
    {
        std::vector<quint32> numbers;
        std::vector<int> offsets;
        int count = 0;
    };
    // A record head (flags and their CRC) found valid, with what it takes: the bytes of its
    // samples, and where the samples of slots with a sink lie in the record.
    struct KnownHead
    {
        quint32 head = 0; // 0 (flags 0 are never valid) marks an empty place
        int sampleBytes = 0;
        int unassigned = 0; // samples of slots without a sink
        int stored = 0;
        std::array<quint8, kSlotCount> slot{};
        std::array<quint16, kSlotCount> at{}; // from the record's start
    };
    const KnownHead *checkHead(quint32 head, quint32 definedMask, Result *result);
    // The offset of the next record in [from, end) whose head and (with record CRCs) body check;
    // end when there is none.
    int resync(const char *base, int from, int end, quint32 definedMask);
    void forgetHeads();

    std::array<quint8, kSlotCount> m_width{};
    std::array<SampleSink *, kSlotCount> m_sink{};
    std::array<Pending, kSlotCount> m_pending;
    int m_slotCount = 0;
    // Record heads by a hash of their flags: records of one recording mostly repeat a few.
    static constexpr int kKnownHeads = 16;
    std::array<KnownHead, kKnownHeads> m_known{};
    bool m_withCrc = true;
    quint32 m_lastSampleNumber = 0;
    quint32 m_outOfOrder = 0;
};
