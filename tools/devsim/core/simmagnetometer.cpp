/*
 * Computes magnetometer samples directly from the sample number, with no state carried between
 * calls, so samples can be asked for in any order and repeat exactly. value() places a moving
 * direction on the ellipsoid and adds seeded noise, and bytes() turns that into the stored
 * integer. The ellipsoid comes from earthField() or from text through parse().
 */
#include "simmagnetometer.h"

#include "seedmix.h"

#include <QByteArray>
#include <QStringList>

#include <cmath>

namespace devsim {

double SimMagnetometer::value(quint64 seed, quint16 trackId, quint32 sampleNumber,
                              quint16 baseFrequency) const
{
    // A track id outside the three axes is clamped to the nearest one, which keeps the array
    // indexes below in range.
    const int axis = qBound(0, int(trackId) - int(FirstTrack), 2);
    const double seconds = double(sampleNumber) / double(baseFrequency ? baseFrequency : 100);
    // Pole to pole and back: u runs 0 -> 1 -> 0, so the motion has no jump.
    const double phase = std::fmod(seconds / sweepSeconds, 2.0);
    // With a sweep of 20 s, second 30 has phase 1.5, so u is 0.5 and the direction is on the
    // equator on its way back.
    const double u = phase <= 1.0 ? phase : 2.0 - phase;
    const double cosTheta = 1.0 - 2.0 * u; // uniform in cos: even cover of the sphere
    // Rounding could push the difference slightly below zero, and the square root would then be
    // NaN.
    const double sinTheta = std::sqrt(qMax(0.0, 1.0 - cosTheta * cosTheta));
    const double phi = 2.0 * M_PI * turnsPerSweep * u;
    const double direction[3] = {sinTheta * std::cos(phi), sinTheta * std::sin(phi), cosTheta};
    // The track id is mixed in so that the three axes get different noise at the same sample
    // number.
    const quint64 bits = splitMix64(seed ^ (quint64(trackId) << 40) ^ sampleNumber ^ 0x4D41474E45544FULL);
    const double uniform = double(bits >> 11) / double(quint64(1) << 53); // [0, 1)
    return centre[axis] + radii[axis] * direction[axis] + noise * (2.0 * uniform - 1.0);
}

QByteArray SimMagnetometer::bytes(quint64 seed, quint16 trackId, quint32 sampleNumber, quint16 baseFrequency,
                                  int width) const
{
    const int bits = 8 * qBound(1, width, 8);
    // For width 2 the limit is 32768, so values are clamped to -32768 to 32767 instead of
    // wrapping.
    const double limit = std::ldexp(1.0, bits - 1);
    const double rounded =
        qBound(-limit, std::round(value(seed, trackId, sampleNumber, baseFrequency)), limit - 1);
    // Going through qint64 keeps the two's complement form: -2 in two bytes is FF FE.
    const quint64 raw = quint64(qint64(rounded));
    QByteArray out;
    for (int shift = bits - 8; shift >= 0; shift -= 8)
        out.append(char((raw >> shift) & 0xFF));
    return out;
}

SimMagnetometer SimMagnetometer::earthField()
{
    SimMagnetometer field;
    // Divided by 0.15 uT per count, 20 uT gives 133, -15 gives -100, 10 gives 67, and the 48 uT
    // radius gives 320.
    field.active = true;
    // Offsets of 20, -15 and 10 uT, radius 48 uT, noise 0.3 uT (0.15 uT per count).
    const double centre[3] = {133.0, -100.0, 67.0};
    for (int axis = 0; axis < 3; ++axis) {
        field.centre[axis] = centre[axis];
        field.radii[axis] = 320.0;
    }
    field.noise = 2.0;
    return field;
}

// Fills a local object and copies it to out at the very end, so a failure leaves out untouched.
// error is written on failure only and must then not be null.
bool SimMagnetometer::parse(const QString &text, SimMagnetometer *out, QString *error)
{
    const QStringList parts = text.split(QLatin1Char(','));
    SimMagnetometer m;
    bool ok = parts.size() == 6 || parts.size() == 7;
    double numbers[7] = {0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; ok && i < parts.size(); ++i) {
        numbers[i] = parts.at(i).trimmed().toDouble(&ok);
        ok = ok && std::isfinite(numbers[i]);
    }
    for (int k = 0; ok && k < 3; ++k) {
        m.centre[k] = numbers[k];
        m.radii[k] = numbers[3 + k];
        ok = m.radii[k] > 0.0;
    }
    m.noise = numbers[6];
    if (!ok || m.noise < 0.0) {
        *error = QStringLiteral("malformed magnetometer ellipsoid \"%1\" (cx,cy,cz,rx,ry,rz[,noise], radii "
                                "above 0, noise 0 or more)")
                     .arg(text);
        return false;
    }
    m.active = true;
    *out = m;
    return true;
}

} // namespace devsim
