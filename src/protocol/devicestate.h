#pragma once

#include <QObject>

// The states a device reports in its state answer. The device record of the
// registry keeps the same values.
namespace DeviceStates {
Q_NAMESPACE

enum DeviceState
{
    STATE_INIT = 0,
    STATE_HW_ERROR = 1,
    STATE_IDLE = 2,
    STATE_WAIT_RECORD = 3,
    STATE_RUNNING = 4,
    STATE_PAUSED = 5,
    STATE_LOW_BATTERY = 6,
    STATE_NOT_CONNECTED = 7
};
Q_ENUM_NS(DeviceState)

} // namespace DeviceStates
