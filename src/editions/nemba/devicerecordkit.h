#pragma once

#include <QtGlobal>

class PebbloDevice;

// A kit that keeps its own copies of device records (the data-logger kit): the set-up adds every
// device it configures, at a body position.
class DeviceRecordKit
{
public:
    virtual ~DeviceRecordKit() = default;
    // Adds a copy of the record at the given position, unless that record is already in the kit.
    virtual void addDevice(PebbloDevice *device, quint8 position) = 0;
};
