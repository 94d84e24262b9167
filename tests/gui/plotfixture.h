/*
 * Prepares everything in the constructor: it sets the edition, makes the measurement with its one
 * device and lists it in the controller, so a test only has to add tracks. addRun() evaluates a
 * function into two parallel arrays and hands them to addTrack(), which attaches them to the
 * measurement. The text helpers give the same ids in hexadecimal.
 */
#pragma once

// A measurement held by a measurement controller, with tracks of one device
// filled from plain arrays: what the plotting back end reads in the tests
// and in bench_plot.

#include "../tracks/trackfixtures.h"
#include "edition.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "track.h"
#include "tracklist.h"

#include <QDateTime>

#include <vector>

class PlotFixture
{
public:
    static constexpr quint64 kSerial = 0xa1b2;
    static constexpr int kRate = 64;

    explicit PlotFixture(quint64 measurementId = fixtures::nextMeasurementId())
    {
        fixtures::trackThread();
        Edition::setCurrent(Edition::fromIndex(int(KorvanApp::VELOR)));
        measurement = new Measurement(nullptr, measurementId);
        measurement->setMeasurementType(KorvanApp::VELOR);
        measurement->setStartTime(startTime());
        measurement->addDevice(kSerial);
        controller.addMeasurementOnHostToList(measurement);
    }

    // Fixed and in UTC, so results depend on neither the clock nor the machine's time zone.
    static QDateTime startTime() { return QDateTime::fromMSecsSinceEpoch(1600000000000LL, Qt::UTC); }

    QString idText() const { return QString::number(measurement->getId(), 16); }
    // Hexadecimal without a prefix: 0xa1b2 becomes "a1b2".
    static QString serialText() { return QString::number(kSerial, 16); }

    // `values` needs at least as many entries as `numbers`, whose size alone is passed on as the
    // count. With empty `numbers` the track is still made, without samples.
    Track *addTrack(quint16 trackId, const std::vector<quint32> &numbers, const std::vector<double> &values)
    {
        Track *track = measurement->addTrackForDevice(kSerial, trackId, 0);
        track->setMeasurementId(measurement->getId());
        track->setDeviceSerial(kSerial);
        if (!numbers.empty())
            track->addScalarSamples(numbers.data(), values.data(), int(numbers.size()));
        return track;
    }

    // Samples first..last (inclusive), value = f(n).
    template <typename F> Track *addRun(quint16 trackId, quint32 first, quint32 last, F f)
    {
        std::vector<quint32> numbers;
        std::vector<double> values;
        // For first 10 and last 12 the numbers are 10, 11 and 12; a first above last gives an
        // empty track.
        for (quint32 n = first; n <= last; ++n) {
            numbers.push_back(n);
            values.push_back(f(n));
        }
        return addTrack(trackId, numbers, values);
    }

    MeasurementController controller;
    Measurement *measurement = nullptr;
};
