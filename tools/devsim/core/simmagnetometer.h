#pragma once

#include <QString>
#include <QtGlobal>

namespace devsim {

// A magnetometer turned through every direction while it records: its raw axes (track ids 0x130,
// 0x131, 0x132) lie on an axis-aligned ellipsoid with the given centre and radii, in sensor counts,
// plus uniform noise. The direction sweeps from one pole to the other and back once per
// 2 * sweepSeconds while it spins around the vertical, so any 20 s of the recording cover the sphere.
// Values are a pure function of the fields, the seed and the sample number.
struct SimMagnetometer
{
    static constexpr quint16 FirstTrack = 0x130;
    static constexpr quint16 LastTrack = 0x132;

    bool active = false;
    double centre[3] = {0.0, 0.0, 0.0};
    double radii[3] = {0.0, 0.0, 0.0};
    double noise = 0.0; // counts; each sample gets a value drawn uniformly from [-noise, noise]
    double sweepSeconds = 20.0;
    double turnsPerSweep = 17.0;

    static bool plays(quint16 trackId) { return trackId >= FirstTrack && trackId <= LastTrack; }

    // The axis of a track id at a sample number of a recording at baseFrequency, in counts before
    // rounding; the noise is drawn from seed.
    double value(quint64 seed, quint16 trackId, quint32 sampleNumber, quint16 baseFrequency) const;
    // The same as the device stores it: rounded, clamped and written big-endian in width bytes.
    QByteArray bytes(quint64 seed, quint16 trackId, quint32 sampleNumber, quint16 baseFrequency,
                     int width) const;

    // The field of the earth (about 48 uT) seen by a sensor with a small hard-iron offset, in the
    // counts of a magnetometer of 0.15 uT per count: what a device records unless told otherwise.
    static SimMagnetometer earthField();

    // "cx,cy,cz,rx,ry,rz[,noise]" in counts, radii above 0, noise 0 or more; false with a message.
    static bool parse(const QString &text, SimMagnetometer *out, QString *error);
};

} // namespace devsim
