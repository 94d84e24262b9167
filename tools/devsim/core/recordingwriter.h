#pragma once

#include "flashimage.h"
#include "simmagnetometer.h"

#include <QSet>
#include <QString>
#include <QVector>

namespace devsim {

// One track (sensor channel) a simulated device records.
struct RecordedTrack
{
    quint16 trackId = 0;
    quint8 width = 2;         // bytes per sample; 0: announced in the header, never recorded
    quint16 downSampling = 1; // a sample at every sample number divisible by this
    quint8 configIndex = 0;
};

// What a simulated device records: the content is a pure function of these fields.
struct RecordingSpec
{
    quint64 measurementId = 0;
    quint16 baseFrequency = 100;
    QVector<RecordedTrack> tracks;
    quint64 seed = 1;
    int dataPages = 1;       // data pages the samples fill
    quint32 sampleCount = 0; // > 0: exactly this many sample numbers from the first (dataPages is ignored)
    quint32 firstSampleNumber = 0;
    bool recordCrc = true;        // firmware above 170704000000 closes records with a CRC
    bool finished = true;         // false: the stop part of the table entry stays erased
    bool garbageHeader = false;   // fault: the header page holds no valid header
    QSet<quint32> badCrcSamples;  // fault: these records are written with a wrong record CRC
    QSet<quint32> badHeadSamples; // fault: these records are written with a wrong flags CRC
    QSet<int> damagedPages;       // fault: these data pages (0 = the first) read back with every bit inverted
    SimMagnetometer magnetometer; // when active, the magnetometer tracks play it instead of seeded noise
};

// Where a recording landed and what it holds.
struct RecordingInfo
{
    bool ok = false;
    QString error;
    quint64 measurementId = 0;
    quint32 headerPage = 0; // packed
    quint32 stopPage = 0;   // packed; the last data page (the header page when there are none)
    int dataPages = 0;
    quint32 firstSample = 0;
    quint32 lastSample = 0; // the last sample number written (meaningless without records)
    int records = 0;
    QVector<int> samplesPerTrack; // per spec track
    // What the damage faults destroyed: the sample numbers of the records lost, and the bytes that
    // hold no readable record (a damaged page's bytes up to where it reads as erased, 0xFF).
    QSet<quint32> lostSamples;
    int damagedBytes = 0;
};

// Where a recording's records fall, found without making them: data page i holds the records of
// the sample numbers from pageStarts[i] up to pageStarts[i + 1] (those whose flags are not 0).
struct RecordingLayout
{
    RecordingInfo info;
    QVector<quint32> pageStarts; // info.dataPages + 1 entries; empty without data pages
    QSet<int> damagedPages;      // the data pages a damage fault turned (written inverted)
};

// Writes a recording into flash the way the firmware does: the header page, then the data pages
// filled with sample records, each page padded with 0xFF where the next record does not fit.
class RecordingWriter
{
public:
    // What the firmware computes itself per 2-s epoch: the activity counts of the three axes
    // (CountsXPerEpochTrack and the two ids after it) and the steps. It records each once per
    // epoch, when the epoch is complete: at the sample numbers that are whole multiples of the
    // epoch (two seconds at the base frequency), none at 0, whatever down-sampling the set-up gave.
    static constexpr quint16 CountsXPerEpochTrack = 0x80CA;
    static constexpr quint16 StepsPerEpochTrack = 0x80CD;
    static constexpr quint64 MaxStepsPerEpoch = 8;
    // Counts of an epoch: CountsPerStep for each of its steps, plus up to CountsNoise of movement
    // that is not walking.
    static constexpr quint64 CountsPerStep = 35;
    static constexpr quint64 CountsNoise = 30;

    static bool isEpochTrack(quint16 trackId);
    // Sample numbers per epoch at a base frequency.
    static quint32 epochLength(quint16 baseFrequency) { return 2u * qMax<quint32>(1, baseFrequency); }

    // The deterministic sample of a track at a sample number of a recording at that base frequency:
    // width bytes from the seed (for the steps per epoch, a count from 0 to MaxStepsPerEpoch; for the
    // counts, those of the epoch's steps with some noise; for the belt, its values of the last beat
    // (SimHeartBelt); for the barometer, SimBarometer's; all big-endian).
    static QByteArray sampleBytes(quint64 seed, quint16 trackId, quint32 sampleNumber, int width,
                                  quint16 baseFrequency);
    // The steps of the epoch that ends at a sample number.
    static quint64 stepsAt(quint64 seed, quint32 sampleNumber);
    // The record flags at a sample number: bit j for the j-th recorded (non-zero width) track
    // whose down-sampling divides the sample number (the belt's tracks where a beat arrives).
    static quint16 flagsAt(const QVector<RecordedTrack> &tracks, quint32 sampleNumber);
    // The same for a whole recording: a ground contact's tracks (SimRunner) only where one ends.
    static quint16 flagsAt(const RecordingSpec &spec, quint32 sampleNumber);
    // The header page content for a device serial.
    static QByteArray headerBytes(const RecordingSpec &spec, quint64 deviceSerial);
    // One sample record as the device stores it.
    static QByteArray recordBytes(const RecordingSpec &spec, quint32 sampleNumber);

    // Where the recording's pages fall when its header is at headerPage, and what they hold (the
    // info write() returns), at the cost of sizing its records only.
    static RecordingLayout layout(quint32 headerPage, const RecordingSpec &spec);
    // Data page `index` of a recording with that layout: 2048 bytes, padded with 0xFF.
    static QByteArray dataPage(const RecordingSpec &spec, const RecordingLayout &layout, int index);

    static RecordingInfo write(FlashImage &flash, quint32 headerPage, quint64 deviceSerial,
                               const RecordingSpec &spec);
};

// The data pages of one recording, made when they are read.
class RecordingPages : public PageSource
{
public:
    RecordingPages(RecordingSpec spec, RecordingLayout layout)
        : m_spec(std::move(spec)), m_layout(std::move(layout))
    {
    }
    QByteArray page(int index) const override { return RecordingWriter::dataPage(m_spec, m_layout, index); }

private:
    const RecordingSpec m_spec;
    const RecordingLayout m_layout;
};

} // namespace devsim
