#pragma once

// Soldier kits in a measurement of the test's session, with synthetic 64 Hz sensor data whose
// expected results follow from the signal: walking at 2 steps per second with a swinging backpack,
// then standing still.

#include "edition.h"
#include "korvanfactory.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "track.h"
#include "tracklist.h"
#include "velorkit.h"
#include "velortracks.h"

#include <QDateTime>

#include <cmath>
#include <vector>

namespace velorfixture {

constexpr double kPi = 3.14159265358979323846;

inline void addScalars(Measurement *m, quint64 serial, int trackId, const std::vector<quint32> &numbers,
                       const std::vector<double> &values)
{
    Track *track = m->getTrackList(serial)->AddTrack(KorvanFactory::createTrack(trackId), true);
    track->addScalarSamples(numbers.data(), values.data(), int(numbers.size()));
    track->saveAndReleaseAll();
}

// Every scalar sample of a track of the measurement (none when it has no such track).
inline QList<QPair<quint32, double>> samplesOf(Measurement *m, quint64 serial, int trackId)
{
    QList<QPair<quint32, double>> out;
    Track *track = m->getTrack(serial, quint16(trackId));
    if (!track)
        return out;
    track->requestData(0, 0xFFFFFFFFu);
    const auto pairs = track->getScalarSamplePairs(0, 0xFFFFFFFFu);
    track->releaseData(0, 0xFFFFFFFFu);
    for (int i = 0; i < pairs.first.size(); ++i)
        out.append({pairs.first.at(i), pairs.second.at(i)});
    return out;
}

// A measurement of the soldier edition from 08:00 local time, lasting `seconds`.
inline Measurement *makeMeasurement(quint64 id, qint64 seconds)
{
    auto *m = new Measurement(nullptr, id);
    m->setMeasurementType(KorvanApp::VELOR);
    m->setSamplingRate(64);
    m->setLabelText(QStringLiteral("Week 3"));
    const QDateTime start(QDate(2026, 3, 2), QTime(8, 0));
    m->setStartTime(start);
    m->setStopTime(start.addSecs(seconds));
    return m;
}

// A kit copy in the measurement, UPLOADED, with the given sensors (0: none).
inline VelorKit *addKit(Measurement *m, quint64 kitId, const QString &name, quint64 hip, quint64 backpack)
{
    VelorKit kit(kitId);
    kit.setKitAttribute(VelorKit::ATTR_KIT_NAME, name);
    kit.setKitAttribute(VelorKit::ATTR_HIP_SERIAL, QString::number(hip, 16));
    if (backpack)
        kit.setKitAttribute(VelorKit::ATTR_BACKPACK_SERIAL, QString::number(backpack, 16));
    kit.setKitAttribute(VelorKit::ATTR_KIT_STATE, int(VelorKit::STATE_UPLOADED));
    kit.setKitAttribute(VelorKit::ATTR_AGE, QStringLiteral("30"));
    kit.setKitAttribute(VelorKit::ATTR_WEIGHT, QStringLiteral("80"));
    kit.setKitAttribute(VelorKit::ATTR_HEIGHT, QStringLiteral("180"));
    return qobject_cast<VelorKit *>(m->addKitCopy(&kit));
}

// Raw acceleration of one sensor over `seconds`: 1 g on z plus, during the first `walkSeconds`, a
// 2 Hz swing of `amplitude` g on every axis (one step per swing).
inline void addRawAcceleration(Measurement *m, quint64 serial, qint64 seconds, qint64 walkSeconds,
                               double amplitude)
{
    const size_t n = size_t(seconds * 64);
    std::vector<quint32> numbers(n);
    std::vector<double> swing(n), z(n);
    for (size_t i = 0; i < n; ++i) {
        numbers[i] = quint32(i);
        const bool walking = qint64(i) < walkSeconds * 64;
        swing[i] = walking ? amplitude * std::sin(2 * kPi * 2.0 * double(i) / 64.0) : 0.0;
        z[i] = 1.0 + swing[i];
    }
    addScalars(m, serial, Track::MPU9250_ACC_X_RAW, numbers, swing);
    addScalars(m, serial, Track::MPU9250_ACC_Y_RAW, numbers, swing);
    addScalars(m, serial, Track::MPU9250_ACC_Z_RAW, numbers, z);
}

// Belt values once a second: `walkingRate` bpm while walking, `restRate` after; RR intervals to
// match; pressure every 2 s falling by `climbMbar` over the walk, then level.
inline void addBeltAndPressure(Measurement *m, quint64 hip, qint64 seconds, qint64 walkSeconds,
                               double walkingRate, double restRate, double climbMbar)
{
    std::vector<quint32> numbers, pressureNumbers;
    std::vector<double> rate, rr, pressure;
    for (qint64 s = 0; s < seconds; ++s) {
        const bool walking = s < walkSeconds;
        numbers.push_back(quint32(s * 64));
        rate.push_back(walking ? walkingRate : restRate);
        // Alternating intervals, so the variability is not zero.
        rr.push_back(60000.0 / rate.back() + (s % 2 ? 10.0 : -10.0));
        if (s % 2 == 0) {
            pressureNumbers.push_back(quint32(s * 64));
            pressure.push_back(1000.0 - climbMbar * double(std::min(s, walkSeconds)) / double(walkSeconds));
        }
    }
    addScalars(m, hip, Track::BLE_HEARTRATE, numbers, rate);
    addScalars(m, hip, Track::BLE_RR_INTERVAL, numbers, rr);
    addScalars(m, hip, Track::MS5637_PRESS, pressureNumbers, pressure);
}

// The sensor's own counts and steps per 2-s epoch (target tracks) over `seconds`.
inline void addTargetTracks(Measurement *m, quint64 hip, qint64 seconds, double counts, double steps)
{
    std::vector<quint32> numbers;
    std::vector<double> countValues, stepValues;
    for (qint64 s = 128; s < seconds * 64; s += 128) {
        numbers.push_back(quint32(s));
        countValues.push_back(counts);
        stepValues.push_back(steps);
    }
    addScalars(m, hip, VelorTracks::DSP_VELOR_COUNTS_X_TARGET, numbers, countValues);
    addScalars(m, hip, VelorTracks::DSP_VELOR_STEPS_TARGET, numbers, stepValues);
}

} // namespace velorfixture
