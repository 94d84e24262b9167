#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace devsim {

// The hip sensor's barometer as it samples: the air pressure at an altitude that drifts slowly
// between LowestMetres and HighestMetres (a march over hills), under a sea-level pressure that
// drifts a few mbar over hours, with a few hundredths of a mbar of the sensor's noise; and the
// temperature of a sensor worn on the body, between LowestCelsius and HighestCelsius. The sensor
// records pressure, temperature and altitude in hundredths of their units (mbar, degrees, metres).
class SimBarometer
{
public:
    static constexpr quint16 PressureTrack = 0x210;
    static constexpr quint16 TemperatureTrack = 0x211;
    static constexpr quint16 AltitudeTrack = 0x212;
    static constexpr double LowestMetres = 200.0;
    static constexpr double HighestMetres = 300.0;
    static constexpr double AltitudeSeconds = 900.0; // the altitude's drift changes over this
    static constexpr double SeaLevelMbar = 1013.25;
    static constexpr double WeatherMbar = 4.0; // the sea-level pressure's span
    static constexpr double WeatherSeconds = 10800.0;
    static constexpr double LowestCelsius = 29.0;
    static constexpr double HighestCelsius = 34.0;
    static constexpr double TemperatureSeconds = 1200.0;
    static constexpr int NoiseHundredths = 3; // uniform, either way

    static bool plays(quint16 trackId)
    {
        return trackId == PressureTrack || trackId == TemperatureTrack || trackId == AltitudeTrack;
    }

    static double altitudeAt(quint64 seed, double seconds);
    static double seaLevelAt(quint64 seed, double seconds);
    // The pressure in mbar at that altitude (the international barometric formula), without noise.
    static double pressureAt(quint64 seed, double seconds);
    static double temperatureAt(quint64 seed, double seconds);
    // What the sensor records for a played track at a sample number, in hundredths, noise included.
    static qint64 recorded(quint64 seed, quint16 trackId, quint32 sampleNumber, quint16 baseFrequency);
    // Its record bytes: big-endian two's complement, width bytes.
    static QByteArray bytes(quint64 seed, quint16 trackId, quint32 sampleNumber, quint16 baseFrequency,
                            int width);
};

} // namespace devsim
