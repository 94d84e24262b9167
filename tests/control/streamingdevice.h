#pragma once

#include "livecontroller.h"
#include "measurement.h"
#include "ptysetuprig.h"
#include "track.h"
#include "tracklist.h"
#include "uploadrig.h"

#include <memory>

// One simulated device that streams the given tracks at 64 Hz (a packet every 5 ms), the host
// measurement it streams into and the live controller; the controller goes before the rig.
struct StreamingDevice
{
    PtySetupRig rig{QList<QByteArray>{"190611120000"}};
    quint64 serial = 0;
    Measurement *measurement = nullptr;
    std::unique_ptr<LiveController> live;

    // False when the device did not connect.
    bool setUp(quint64 measurementId, const QList<quint16> &tracks)
    {
        if (!rig.connect())
            return false;
        serial = rig.serial(0);
        devsim::SimDeviceState &state = rig.devices[0]->mutableState();
        state.baseFrequency = 64;
        state.tracks.clear();
        for (quint16 id : tracks)
            state.tracks.append({serial, id, 1, 1, 0});
        rig.recorder(0)->setStreamTickMs(5);
        measurement = UploadRig::hostMeasurement(rig.measurements, serial, measurementId);
        live = std::make_unique<LiveController>(rig.registry.get(), &rig.measurements);
        return true;
    }
    // The device's track of that id in the measurement, while the measurement holds it; to tell it
    // apart only: the test's thread reads it through sampleCount and lastSample.
    Track *track(quint16 id)
    {
        TrackList *list = measurement->findTrackList(serial);
        return list ? list->getTrack(id, false) : nullptr;
    }
    // Of the device's track of that id, 0 while there is none.
    quint32 sampleCount(quint16 id)
    {
        return readTrack(id, [](Track *track) { return track->getNumberOfSamples(); });
    }
    quint32 lastSample(quint16 id)
    {
        return readTrack(id, [](Track *track) { return track->getMaxSampleNumber(); });
    }

private:
    // Under a lease: the tracks belong to the track thread, and a release may take them meanwhile.
    template <typename Read> quint32 readTrack(quint16 id, Read read)
    {
        const TrackLease lease = measurement->leaseTracks(serial);
        const TrackLease::Read held = lease.read();
        TrackList *list = held.list(serial);
        Track *track = list ? list->getTrack(id, false) : nullptr;
        return track ? quint32(read(track)) : 0;
    }
};
