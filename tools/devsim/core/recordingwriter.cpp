/*
 * Turns a RecordingSpec into the bytes a simulated device would hold in flash: a header page and
 * data pages of sample records. layout() walks the sample numbers once, sizing records without
 * making them, and notes where each page starts; dataPage() later makes the records of a page from
 * those starts, and write() programs both into a FlashImage. RecordMaker is the shared core:
 * flags() decides which tracks have a sample, size() measures the record and append() produces it.
 * Contents depend only on the spec, the device serial and the sample number, so a page can be made
 * in isolation and repeated exactly. That holds only while size() and append() agree on every
 * record's length.
 */
#include "recordingwriter.h"

#include "pitchwalk.h"
#include "seedmix.h"
#include "simbarometer.h"
#include "simcardioshirt.h"
#include "simheartbelt.h"
#include "simrunner.h"

namespace devsim {

namespace {

// Recorded tracks: those with a non-zero width, in header order (their slot order).
QVector<int> recordedTracks(const QVector<RecordedTrack> &tracks)
{
    // A slot is a position in this list, and the record flags have 16 bits, so recording stops at
    // the sixteenth track with a width. Widths 6, 0, 4 give the indexes 0 and 2: the third track
    // gets slot 1.
    QVector<int> indexes;
    for (int i = 0; i < tracks.size() && indexes.size() < 16; ++i) {
        if (tracks[i].width > 0)
            indexes.append(i);
    }
    return indexes;
}

// The sample number fills bits 0 to 31 and the track id bits 40 to 55, so the two never overlap
// and, for one seed, each pair has a key of its own.
quint64 sampleKey(quint64 seed, quint16 trackId, quint32 sampleNumber)
{
    return seed ^ (quint64(trackId) << 40) ^ sampleNumber;
}

// Writes the count big-endian and keeps only its low width bytes: 300 in two bytes is 0x01 0x2C.
// Beyond eight bytes the leading ones are zero, because shifting a 64-bit value by 64 or more is
// undefined.
void appendCount(QByteArray &out, quint64 count, int width)
{
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        out.append(char(shift < 64 ? (count >> shift) & 0xFF : 0));
}

// Picks the first source that knows the track and falls back to seeded noise. The step track has
// to be tested before isEpochTrack(), which accepts it too and would write activity counts in its
// place.
void appendSample(QByteArray &out, quint64 seed, quint16 trackId, quint32 sampleNumber, int width,
                  quint16 baseFrequency)
{
    const quint64 key = sampleKey(seed, trackId, sampleNumber);
    if (SimHeartBelt::plays(trackId)) {
        // The belt's values of the last beat so far (0 before the first).
        SimHeartBelt::Beats beats(seed, baseFrequency);
        // latest() keeps a value available between beats, whereas RecordMaker::append() asks for
        // the beat at exactly this sample number.
        const SimHeartBelt::Beat *beat = beats.latest(sampleNumber);
        out += SimHeartBelt::bytes(trackId, beat ? *beat : SimHeartBelt::Beat(), width);
        return;
    }
    if (SimBarometer::plays(trackId)) {
        out += SimBarometer::bytes(seed, trackId, sampleNumber, baseFrequency, width);
        return;
    }
    // A shirt's ECG channels carry a heartbeat, not noise.
    if (SimCardioShirt::isEcgTrack(trackId) && width == SimCardioShirt::SampleWidth) {
        out += SimCardioShirt::ecgBytes(seed, trackId, sampleNumber);
        return;
    }
    if (trackId == RecordingWriter::StepsPerEpochTrack) {
        // The firmware's own step count of a 2-s epoch: a wearer who walks takes a few steps, so
        // the value stays within what legs do instead of spanning the whole field.
        appendCount(out, RecordingWriter::stepsAt(seed, sampleNumber), width);
        return;
    }
    // The steps come from stepsAt(), not from this track's own key, so the count tracks agree with
    // the step track of the same epoch. Three steps give 105 plus 0 to 30 of noise; the highest
    // count is 8 * 35 + 30 = 310, which takes two bytes.
    if (RecordingWriter::isEpochTrack(trackId)) {
        // The firmware's counts of the epoch follow its steps: a walk moves the hip, a pause hardly.
        const quint64 counts = RecordingWriter::stepsAt(seed, sampleNumber) * RecordingWriter::CountsPerStep +
                               splitMix64(key) % (RecordingWriter::CountsNoise + 1);
        appendCount(out, counts, width);
        return;
    }
    // Each mixed value yields eight bytes, lowest first, and the next chunk gets a new key. A
    // width of 12 takes eight bytes from chunk 0 and four from chunk 1.
    for (quint64 chunk = 0; width > 0; ++chunk) {
        const quint64 bits = splitMix64(key + chunk * 0x632BE59BD9B4E019ULL);
        for (int b = 0; b < 8 && width > 0; ++b, --width)
            out.append(char((bits >> (8 * b)) & 0xFF));
    }
}

// Makes the records of one recording: its recorded tracks are looked up once, and records are
// appended in place (a long recording holds millions of them).
class RecordMaker
{
public:
    // Keeps a reference to the spec, not a copy, so the spec must outlive the maker.
    explicit RecordMaker(const RecordingSpec &spec)
        : m_spec(spec), m_recorded(recordedTracks(spec.tracks)),
          m_epoch(RecordingWriter::epochLength(spec.baseFrequency)), m_beats(spec.seed, spec.baseFrequency)
    {
    }

    bool recordsAnything() const { return !m_recorded.isEmpty(); }
    // The largest record: every recorded track's sample.
    int largestRecord() const
    {
        // 10 is the flags, their CRC, the sample number and the record CRC (2 + 2 + 4 + 2). The
        // record CRC is counted even when the spec leaves it out, so this is an upper bound.
        int size = 10;
        for (int index : m_recorded)
            size += m_spec.tracks[index].width;
        return size;
    }
    // Sets bit j for the j-th recorded track that has a sample here. Tracks with a rhythm of their
    // own (contacts, beats, epochs) are settled first; the rest go by down-sampling. Three plain
    // tracks with down-sampling 1, 4 and 2 give bits 0 and 2 at sample number 6, so the flags are
    // 5. A result of 0 means that no record is written.
    quint16 flags(quint32 sampleNumber) const
    {
        quint16 flags = 0;
        int contact = -1; // asked once per record, only when a played track is recorded
        for (int slot = 0; slot < m_recorded.size(); ++slot) {
            const RecordedTrack &t = m_spec.tracks[m_recorded[slot]];
            // A ground contact is written once, where it ends.
            if (SimRunner::plays(t.trackId)) {
                // contactEndingAt() does not depend on the track, so one answer serves all contact
                // tracks of the record. A contact track that passes still has to meet its
                // down-sampling below.
                if (contact < 0)
                    contact = SimRunner::contactEndingAt(m_spec.seed, sampleNumber, m_spec.baseFrequency);
                if (contact == 0)
                    continue;
            }
            if (SimHeartBelt::plays(t.trackId)) {
                // The belt's values arrive with its beats, not at the base frequency.
                if (m_beats.at(sampleNumber))
                    flags |= quint16(1u << slot);
                continue;
            }
            if (RecordingWriter::isEpochTrack(t.trackId)) {
                // Computed per epoch: written once the epoch is complete.
                if (sampleNumber > 0 && sampleNumber % m_epoch == 0)
                    flags |= quint16(1u << slot);
                continue;
            }
            // A down-sampling of 0 counts as 1, which also keeps the modulo from dividing by zero.
            if (t.downSampling <= 1 || sampleNumber % t.downSampling == 0)
                flags |= quint16(1u << slot);
        }
        return flags;
    }
    // Flags and their CRC, the sample number, the samples, the record CRC when the firmware writes it.
    int size(quint16 flags) const
    {
        // Must match what append() writes, byte for byte: layout() places page boundaries by this
        // size without making the record.
        int size = 8 + (m_spec.recordCrc ? 2 : 0);
        for (int slot = 0; slot < m_recorded.size(); ++slot) {
            if (flags & (1u << slot))
                size += m_spec.tracks[m_recorded[slot]].width;
        }
        return size;
    }
    // Appends one record to out, which may already hold others, hence the remembered offsets. The
    // flags have a CRC of their own; the record CRC starts at the sample number and does not cover
    // the flags.
    void append(QByteArray &out, quint32 sampleNumber, quint16 flags) const
    {
        const int start = out.size();
        appendBigEndian(out, flags, 2);
        quint16 flagsCrc = deviceCrc16(out.constData() + start, 2);
        // The complement differs from the right CRC in every bit, so the check is certain to fail.
        // The record keeps its length and the records after it stay in place.
        if (!m_spec.badHeadSamples.isEmpty() && m_spec.badHeadSamples.contains(sampleNumber))
            flagsCrc = quint16(~flagsCrc);
        appendBigEndian(out, flagsCrc, 2);
        const int body = out.size();
        appendBigEndian(out, sampleNumber, 4);
        for (int slot = 0; slot < m_recorded.size(); ++slot) {
            if (!(flags & (1u << slot)))
                continue;
            const RecordedTrack &t = m_spec.tracks[m_recorded[slot]];
            // An active magnetometer takes precedence over the other sources. When it is inactive,
            // its tracks go through the remaining checks like any other track.
            if (m_spec.magnetometer.active && SimMagnetometer::plays(t.trackId)) {
                out += m_spec.magnetometer.bytes(m_spec.seed, t.trackId, sampleNumber, m_spec.baseFrequency,
                                                 t.width);
                continue;
            }
            if (SimRunner::plays(t.trackId)) {
                out += SimRunner::bytes(m_spec.seed, t.trackId, sampleNumber, m_spec.baseFrequency, t.width);
                continue;
            }
            if (SimHeartBelt::plays(t.trackId)) {
                const SimHeartBelt::Beat *beat = m_beats.at(sampleNumber);
                out += SimHeartBelt::bytes(t.trackId, beat ? *beat : SimHeartBelt::Beat(), t.width);
                continue;
            }
            // Positions and anchor statistics follow a player on the pitch; other widths stay noise.
            const QByteArray walk =
                PitchWalk::plays(t.trackId)
                    ? PitchWalk::bytes(m_spec.seed, t.trackId, sampleNumber, m_spec.baseFrequency, t.width)
                    : QByteArray();
            if (!walk.isEmpty())
                out += walk;
            else
                appendSample(out, m_spec.seed, t.trackId, sampleNumber, t.width, m_spec.baseFrequency);
        }
        if (m_spec.recordCrc) {
            quint16 crc = deviceCrc16(out.constData() + body, out.size() - body);
            if (!m_spec.badCrcSamples.isEmpty() && m_spec.badCrcSamples.contains(sampleNumber))
                crc = quint16(~crc);
            appendBigEndian(out, crc, 2);
        }
    }
    // Counts a record's samples per spec track.
    void count(quint16 flags, QVector<int> &samplesPerTrack) const
    {
        // Slots are mapped back to indexes in the spec, so samplesPerTrack needs one entry per
        // spec track, including those of width 0.
        for (int slot = 0; slot < m_recorded.size(); ++slot) {
            if (flags & (1u << slot))
                ++samplesPerTrack[m_recorded[slot]];
        }
    }

private:
    const RecordingSpec &m_spec;
    const QVector<int> m_recorded;
    const quint32 m_epoch;
    // Mutable because looking up a beat in the const methods may replace the cached block.
    mutable SimHeartBelt::Beats m_beats; // keeps the block of beats last looked at
};

} // namespace

bool RecordingWriter::isEpochTrack(quint16 trackId)
{
    return trackId >= CountsXPerEpochTrack && trackId <= StepsPerEpochTrack;
}

// Keyed by the step track's id whoever asks, and reduced modulo 9 to 0 to 8.
quint64 RecordingWriter::stepsAt(quint64 seed, quint32 sampleNumber)
{
    return splitMix64(sampleKey(seed, StepsPerEpochTrack, sampleNumber)) % (MaxStepsPerEpoch + 1);
}

// Serves only the sources in appendSample(); magnetometer, ground contact and pitch samples are
// drawn in RecordMaker::append().
QByteArray RecordingWriter::sampleBytes(quint64 seed, quint16 trackId, quint32 sampleNumber, int width,
                                        quint16 baseFrequency)
{
    QByteArray out;
    out.reserve(width);
    appendSample(out, seed, trackId, sampleNumber, width, baseFrequency);
    return out;
}

quint16 RecordingWriter::flagsAt(const QVector<RecordedTrack> &tracks, quint32 sampleNumber)
{
    // Seed and base frequency are the spec's defaults, so beats and contacts are those of seed 1
    // and an epoch is 200 sample numbers.
    RecordingSpec spec;
    spec.tracks = tracks;
    return RecordMaker(spec).flags(sampleNumber);
}

quint16 RecordingWriter::flagsAt(const RecordingSpec &spec, quint32 sampleNumber)
{
    return RecordMaker(spec).flags(sampleNumber);
}

QByteArray RecordingWriter::headerBytes(const RecordingSpec &spec, quint64 deviceSerial)
{
    if (spec.garbageHeader) {
        QByteArray junk;
        // Each turn adds eight seeded bytes, so the same seed gives the same junk, 256 values for
        // a page of 2048 bytes.
        for (int i = 0; junk.size() < FlashImage::kPageSize; ++i)
            appendBigEndian(junk, splitMix64(spec.seed * 31 + quint64(i)), 8);
        return junk;
    }
    QByteArray fixed;
    appendBigEndian(fixed, 0xDD88, 2);
    appendBigEndian(fixed, 1, 2); // one device header: this device
    appendBigEndian(fixed, spec.baseFrequency, 2);
    appendBigEndian(fixed, spec.measurementId, 8);
    // Only the low 32 bits of the seed go into the header; samples are drawn from all 64.
    appendBigEndian(fixed, quint32(spec.seed), 4);
    appendBigEndian(fixed, deviceCrc16(fixed), 2);

    // This part grows by 6 bytes per track and has a CRC of its own. All spec tracks are listed,
    // even those of width 0. Three tracks make 8 + 2 + 18 + 2 = 30 bytes after the 20 fixed ones.
    QByteArray dynamic;
    appendBigEndian(dynamic, deviceSerial, 8);
    appendBigEndian(dynamic, quint64(spec.tracks.size()), 2);
    for (const RecordedTrack &t : spec.tracks) {
        appendBigEndian(dynamic, t.trackId, 2);
        appendBigEndian(dynamic, t.width, 1);
        appendBigEndian(dynamic, t.downSampling, 2);
        appendBigEndian(dynamic, t.configIndex, 1);
    }
    appendBigEndian(dynamic, deviceCrc16(dynamic), 2);
    return fixed + dynamic;
}

// Gives a record even where no track has a sample: just the flags, CRCs and sample number.
// layout() and dataPage() skip such sample numbers.
QByteArray RecordingWriter::recordBytes(const RecordingSpec &spec, quint32 sampleNumber)
{
    const RecordMaker maker(spec);
    QByteArray out;
    maker.append(out, sampleNumber, maker.flags(sampleNumber));
    return out;
}

RecordingLayout RecordingWriter::layout(quint32 headerPage, const RecordingSpec &spec)
{
    RecordingLayout layout;
    RecordingInfo &info = layout.info;
    info.measurementId = spec.measurementId;
    info.headerPage = headerPage;
    info.stopPage = headerPage;
    info.firstSample = spec.firstSampleNumber;
    info.lastSample = spec.firstSampleNumber;
    info.samplesPerTrack.fill(0, spec.tracks.size());
    if (!FlashImage::isValid(headerPage)) {
        info.error = QStringLiteral("header page outside the flash");
        return layout;
    }
    const RecordMaker maker(spec);
    if (maker.largestRecord() > FlashImage::kPageSize) {
        info.error = QStringLiteral("a record of %1 bytes does not fit in a page").arg(maker.largestRecord());
        return layout;
    }
    // Set before the early return below: a recording without data pages is valid and consists of
    // its header page, which is then also the stop page.
    info.ok = true;
    const bool bySamples = spec.sampleCount > 0;
    if ((!bySamples && spec.dataPages <= 0) || !maker.recordsAnything())
        return layout;

    quint32 page = headerPage;
    int filled = 0; // bytes of the page being filled
    quint32 pageStart = spec.firstSampleNumber;
    quint32 sampleNumber = spec.firstSampleNumber;
    bool any = false;
    const quint64 endSample = quint64(spec.firstSampleNumber) + spec.sampleCount;
    // By sample count, the loop runs on after the last sample while a page is partly filled, so
    // that the page gets closed. By page count, it ends once enough pages are closed.
    while (bySamples ? (sampleNumber < endSample || filled > 0) : info.dataPages < spec.dataPages) {
        if (bySamples && sampleNumber >= endSample) {
            // The recording stopped: its last page is written partly filled.
            page = FlashImage::nextPage(page);
            layout.pageStarts.append(pageStart);
            ++info.dataPages;
            break;
        }
        const quint16 flags = maker.flags(sampleNumber);
        if (flags == 0) {
            ++sampleNumber;
            continue;
        }
        const int size = maker.size(flags);
        // A record never spans two pages. With 22-byte records at every sample number from 0, 93
        // of them fill 2046 bytes, so number 93 opens the next page.
        if (filled + size > FlashImage::kPageSize) {
            page = FlashImage::nextPage(page);
            layout.pageStarts.append(pageStart);
            if (spec.damagedPages.contains(info.dataPages))
                layout.damagedPages.insert(info.dataPages);
            ++info.dataPages;
            filled = 0;
            pageStart = sampleNumber;
            // The record is counted only after it has found room. One that would start a page
            // beyond the requested number thus never reaches the totals.
            continue; // the record goes to the next page, if there is one
        }
        if (!spec.badHeadSamples.isEmpty() && spec.badHeadSamples.contains(sampleNumber)) {
            info.lostSamples.insert(sampleNumber);
            info.damagedBytes += size;
        }
        filled += size;
        maker.count(flags, info.samplesPerTrack);
        if (!any)
            info.firstSample = sampleNumber;
        any = true;
        info.lastSample = sampleNumber;
        ++info.records;
        ++sampleNumber;
    }
    // The closing entry is the end of the last page, which lets dataPage() read pageStarts[index +
    // 1] for every page. It has to be in place before the damaged pages are made below.
    if (info.dataPages > 0)
        layout.pageStarts.append(sampleNumber);
    info.stopPage = page;
    // A page gone bad reads back inverted, its padding included: its records are lost, and its
    // bytes up to where it reads as erased hold nothing readable.
    for (int damaged : qAsConst(layout.damagedPages)) {
        const QByteArray bad = dataPage(spec, layout, damaged);
        int readable = bad.size();
        // Inverted padding reads 0x00, so a padded page counts in full. Bytes come off the end
        // only where a full page ended in 0x00.
        while (readable > 0 && quint8(bad.at(readable - 1)) == 0xFF)
            --readable;
        info.damagedBytes += readable;
        for (quint32 n = layout.pageStarts[damaged]; n < layout.pageStarts[damaged + 1]; ++n) {
            if (maker.flags(n) != 0)
                info.lostSamples.insert(n);
        }
    }
    return layout;
}

QByteArray RecordingWriter::dataPage(const RecordingSpec &spec, const RecordingLayout &layout, int index)
{
    // Also covers an empty pageStarts; a page outside the recording reads as erased flash.
    if (index < 0 || index + 1 >= layout.pageStarts.size())
        return QByteArray(FlashImage::kPageSize, char(0xFF));
    const RecordMaker maker(spec);
    QByteArray page;
    page.reserve(FlashImage::kPageSize);
    for (quint32 n = layout.pageStarts[index]; n < layout.pageStarts[index + 1]; ++n) {
        const quint16 flags = maker.flags(n);
        if (flags != 0)
            maker.append(page, n, flags);
    }
    page.append(QByteArray(FlashImage::kPageSize - page.size(), char(0xFF)));
    // Inverted after padding, so the padding turns too, as layout() expects when it counts the
    // damaged bytes.
    if (layout.damagedPages.contains(index)) {
        for (char &c : page)
            c = char(~c);
    }
    return page;
}

RecordingInfo RecordingWriter::write(FlashImage &flash, quint32 headerPage, quint64 deviceSerial,
                                     const RecordingSpec &spec)
{
    // The layout comes first, so a spec that cannot be placed leaves the flash untouched.
    const RecordingLayout layout = RecordingWriter::layout(headerPage, spec);
    if (!layout.info.ok)
        return layout.info;
    flash.program(headerPage, 0, headerBytes(spec, deviceSerial).left(FlashImage::kPageSize));
    quint32 page = headerPage;
    for (int i = 0; i < layout.info.dataPages; ++i) {
        // Takes the same nextPage() steps as layout(), so the last page programmed is
        // info.stopPage.
        page = FlashImage::nextPage(page);
        flash.program(page, 0, dataPage(spec, layout, i));
    }
    return layout.info;
}

} // namespace devsim
