#pragma once

// The hip sensor's tracks of a measurement's first kit, read the way the
// screens read them, for the VELOR roads that check what a screen shows
// against what the processing stored.
#include "measurement.h"
#include "measurementcontroller.h"
#include "track.h"
#include "tracklist.h"
#include "velorkit.h"

#include <QList>
#include <QPair>
#include <QString>

// The track list of the hip sensor of the first kit of the measurement labelled `label`; null when
// there is no such measurement, kit or list.
inline TrackList *kitHipTrackList(MeasurementController &measurements, const QString &label)
{
    Measurement *found = nullptr;
    for (Measurement *m : measurements.getMeasurements())
        if (m->getLabelText() == label)
            found = m;
    const QList<KitUse> kits = found ? found->useKits() : QList<KitUse>();
    auto *kit = kits.isEmpty() ? nullptr : qobject_cast<VelorKit *>(kits.first().get());
    return kit ? found->findTrackList(kit->getHipSerial()) : nullptr;
}

// Every sample of a scalar track as (sample number, value); empty when the list has no such track.
inline QList<QPair<quint32, double>> trackSamples(TrackList *list, int id)
{
    QList<QPair<quint32, double>> pairs;
    Track *track = list && list->containsTrack(id) ? list->getTrack(id, false) : nullptr;
    if (!track)
        return pairs;
    track->requestData(0, 0xFFFFFFFFu);
    for (quint32 n : track->getSampleNumbers()) {
        bool exact = false, inexact = false;
        pairs.append({n, track->getScalarSample(n, &exact, &inexact, 0)});
    }
    track->releaseData(0, 0xFFFFFFFFu);
    return pairs;
}
