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
    // The device's track of that id in the measurement, while the measurement holds it.
    Track *track(quint16 id)
    {
        TrackList *list = measurement->findTrackList(serial);
        return list ? list->getTrack(id, false) : nullptr;
    }
};
