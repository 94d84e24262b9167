/*
 * Passes the base rig a factory, so the base builds the controller from its own device and
 * measurement managers.
 */
#pragma once

// The set-up rig with the soldier edition's set-up controller.

#include "ptysetuprig.h"
#include "setupcontrollervelor.h"

struct VelorSetupRig : PtySetupRig
{
    explicit VelorSetupRig(const QList<QByteArray> &firmwares)
        : PtySetupRig(configsOf(firmwares),
                      [](DeviceManager *devices, MeasurementController *measurements) -> SetupController * {
                          return new SetupControllerVelor(devices, measurements);
                      })
    {
    }

    // The unchecked cast relies on setup holding what the constructor's lambda created; another
    // SetupController type there would be undefined behaviour.
    SetupControllerVelor *velor() const { return static_cast<SetupControllerVelor *>(setup.get()); }
};
