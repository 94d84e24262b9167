/*
 * Turns plain sample lists into stored tracks and back, so a stage test can state its input and
 * check its output in one format. A test makes a measurement, adds tracks under a device serial,
 * runs the stage, then reads an output with scalarsOf. The measurement has to be let go last,
 * because the tracks are reached through it.
 */
#pragma once

// A measurement in the test's temporary session with tracks written from sample lists, stored and
// released, so routines read them back from their chunk files.

#include "korvanfactory.h"
#include "measurement.h"
#include "track.h"
#include "tracklist.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QPair>
#include <QVector>

#include <memory>
#include <vector>

namespace session {

using Samples = QVector<QPair<quint32, double>>;

inline quint64 nextMeasurementId()
{
    // The increment comes before the return, so ids start at 0x7101 and no two measurements of a
    // test run share one.
    static quint64 next = 0x7100;
    return ++next;
}

struct MeasurementDeleter
{
    // The null receiver flushes the deferred deletes of the whole calling thread, not just this
    // measurement's objects.
    void operator()(Measurement *m) const
    {
        delete m;
        // Track lists and replaced tracks are deleted late; let them go now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};
using MeasurementPtr = std::unique_ptr<Measurement, MeasurementDeleter>;

inline MeasurementPtr makeMeasurement()
{
    MeasurementPtr m(new Measurement(nullptr, nextMeasurementId()));
    m->setSamplingRate(64);
    return m;
}

inline Track *addScalarTrack(Measurement *m, quint64 serial, int trackId, const Samples &samples)
{
    Track *track = m->getTrackList(serial)->AddTrack(KorvanFactory::createTrack(trackId), true);
    std::vector<quint32> numbers;
    std::vector<double> values;
    numbers.reserve(size_t(samples.size()));
    values.reserve(size_t(samples.size()));
    for (const auto &s : samples) {
        numbers.push_back(s.first);
        values.push_back(s.second);
    }
    track->addScalarSamples(numbers.data(), values.data(), int(numbers.size()));
    track->saveAndReleaseAll();
    return track;
}

inline Track *addVectorTrack(Measurement *m, quint64 serial, int trackId,
                             const QVector<QPair<quint32, QList<double>>> &samples)
{
    Track *track = m->getTrackList(serial)->AddTrack(KorvanFactory::createTrack(trackId), true);
    for (const auto &s : samples)
        track->addVectorSample(s.first, s.second);
    track->saveAndReleaseAll();
    return track;
}

inline Samples scalarsOf(Track *track)
{
    Samples samples;
    // A missing track reads as an empty list, so a test can fail on the size instead of
    // dereferencing null.
    if (!track)
        return samples;
    // The bounds span every quint32 sample number.
    const auto pairs = track->getScalarSamplePairs(0, 0xFFFFFFFFu);
    for (int i = 0; i < pairs.first.size(); ++i)
        samples.append(qMakePair(pairs.first.at(i), pairs.second.at(i)));
    return samples;
}

} // namespace session
