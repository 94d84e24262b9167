#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace devsim {

// The ground contacts a foot sensor of the running edition finds while its wearer runs, as pure
// functions of the recording's seed and a sample number: one contact per stride, 200 to 240 ms
// long, strides of StrideMs; a seed with the lowest bit set lands half a stride after one without,
// so the two feet of a kit whose serials differ in parity take turns. The sensor writes a contact
// once, in the record of the sample number at which the contact ends: its length in ms (track
// 0x8014, and the same in the second version 0x8025) and that sample number (0x8016, 0x8027).
class SimRunner
{
public:
    static constexpr quint16 ContactTimeTrack = 0x8014;
    static constexpr quint16 ContactAtTrack = 0x8016;
    static constexpr quint16 ContactTimeTrackV2 = 0x8025;
    static constexpr quint16 ContactAtTrackV2 = 0x8027;
    static constexpr int StrideMs = 700;
    static constexpr int ShortestContactMs = 200;
    static constexpr int LongestContactMs = 240;
    // A contact's sample number needs more than 16 bits after a minute at 1000 Hz.
    static constexpr int ContactAtWidth = 4;

    static bool plays(quint16 trackId)
    {
        return trackId == ContactTimeTrack || trackId == ContactAtTrack || trackId == ContactTimeTrackV2 ||
               trackId == ContactAtTrackV2;
    }

    // The length in ms of the contact that ends at sampleNumber, 0 when none ends there.
    static int contactEndingAt(quint64 seed, quint32 sampleNumber, quint16 baseFrequency);
    // The record bytes of a played track at a contact's end (big-endian, width bytes).
    static QByteArray bytes(quint64 seed, quint16 trackId, quint32 sampleNumber, quint16 baseFrequency,
                            int width);
};

} // namespace devsim
