#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace devsim {

// What the positioning devices of the team-sport edition record and stream, as pure functions of a
// seed and a sample number, so a test can recompute every value:
//  - a tag (a player's shin sensor) reports the player's position on a 105 m x 68 m pitch: a smooth
//    run around a home spot, up to about 7 m/s, never off the pitch, at shin height;
//  - an anchor reports what it received: power of the message and of its first path, noise level
//    and the tag it came from.
// A tag's seed is what its recording uses (device serial ^ measurement id), so every tag runs its
// own path.
class PitchWalk
{
public:
    static constexpr quint16 PositionTrack = 1301; // x, y, z: signed 16-bit, whole metres
    static constexpr quint16 StatsTrack = 1297;    // rx, first path: signed 16-bit, 0.01 dBm; noise, tag
    static constexpr int PositionWidth = 6;
    static constexpr int StatsWidth = 8;
    static constexpr double PitchWidth = 105.0;
    static constexpr double PitchHeight = 68.0;
    static constexpr double ShinHeight = 0.3;
    static constexpr int TagsHeard = 4;

    struct Position
    {
        double x = 0.0;
        double y = 0.0;
        double z = 0.0;
    };
    struct AnchorStats
    {
        double rxPower = 0.0;        // dBm
        double firstPathPower = 0.0; // dBm
        quint16 noise = 0;
        quint16 tagId = 0;
    };

    static bool plays(quint16 trackId) { return trackId == PositionTrack || trackId == StatsTrack; }

    // The player's position `seconds` after the recording started, in metres from the pitch's
    // top-left corner.
    static Position position(quint64 seed, double seconds);
    // The same at a sample number of a recording at baseFrequency.
    static Position position(quint64 seed, quint32 sampleNumber, quint16 baseFrequency);
    // As a tag stores it: rounded to whole metres, x, y, z big-endian.
    static QByteArray positionBytes(quint64 seed, quint32 sampleNumber, quint16 baseFrequency);

    static AnchorStats anchorStats(quint64 seed, quint32 sampleNumber);
    // As an anchor stores it: powers in 0.01 dBm, then noise and tag id, big-endian.
    static QByteArray statsBytes(quint64 seed, quint32 sampleNumber);

    // The record bytes of either track; empty for another track or a width the device does not use.
    static QByteArray bytes(quint64 seed, quint16 trackId, quint32 sampleNumber, quint16 baseFrequency,
                            int width);
};

} // namespace devsim
