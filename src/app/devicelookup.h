#pragma once

#include <QString>
#include <QtGlobal>

// What the helper needs to know about registered devices. The devices model
// (a higher layer) implements it and the root object installs it with
// KorvanHelper::setDeviceLookup. Called from any thread.
class DeviceLookup
{
public:
    virtual ~DeviceLookup() = default;
    // Label of the device; false when no device of that serial is known.
    virtual bool deviceLabel(quint64 serial, QString *label) const = 0;
    // Firmware text of the device; false when no device of that serial is known.
    virtual bool deviceFirmware(quint64 serial, QString *firmware) const = 0;
};
