#pragma once

#include "devicechannel.h"

#include <QString>

class RemoteInterface;

// What the link manager needs of the device registry: records made and found
// by serial or Bluetooth address, the online state and the link flags of a
// record. The registry of the devices layer implements it; the link manager
// emits the registry's receive signals (DeviceChannel) on it.
class LinkDeviceRegistry : public DeviceChannel
{
    Q_OBJECT
public:
    explicit LinkDeviceRegistry(QObject *parent = nullptr)
        : DeviceChannel(parent)
    {
    }

    // Creates a record (serial 0) for an address no record carries; false
    // when one already does.
    virtual bool addDeviceByBluetoothAddress(const QString &btAddress) = 0;
    // Updates every record that matches the serial or the address; creates
    // one when none matched (then false).
    virtual bool addDeviceBySerial(quint64 serial, const QString &btAddress) = 0;
    virtual void setDeviceOnline(quint64 serial, bool online) = 0;

    // The link flag of that kind (RemoteInterface::InterfaceType) on the
    // device's record; nothing when there is no record.
    virtual void setDeviceLinkConnected(quint64 serial, int interfaceType, bool connected) = 0;
    virtual void setDeviceBtAddress(quint64 serial, const QString &btAddress) = 0;
    // Feeds a WiFi-bridge link's quality and ping reports into the record.
    virtual void connectLinkReports(quint64 serial, RemoteInterface *link) = 0;
};
