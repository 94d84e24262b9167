#pragma once

#include "devicestate.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class AppController;

// What the message schedulers need of the device registry. The registry of
// the devices layer implements it; tests use the simulator's in-process
// bridge. The link manager emits the receive signals on this object.
class DeviceChannel : public QObject
{
    Q_OBJECT
public:
    explicit DeviceChannel(QObject *parent = nullptr) : QObject(parent) {}
    ~DeviceChannel() override = default;

    // A record with this serial exists.
    virtual bool hasDevice(quint64 serial) const = 0;
    // A record with this serial exists and is online.
    virtual bool isDeviceOnline(quint64 serial) const = 0;
    // The serials of the online records, in the registry's order.
    virtual QList<quint64> getConnectedDeviceSerials() const = 0;
    // The firmware text last stored for the device (12 revision digits, then
    // the 4-letter variant code); empty when the device is unknown.
    virtual QString deviceFirmware(quint64 serial) const = 0;
    // The charging flag last stored for the device.
    virtual bool deviceIsCharging(quint64 serial) const = 0;

    // Writes the frame on the device's preferred connected link; nothing is
    // reported back (an unanswered frame times out and is resent).
    virtual void writeToDevice(quint64 serial, const QByteArray &frame) = 0;
    // Drops the bytes of that device still buffered by the links.
    virtual void clearReceiveBuffersOfDevice(quint64 serial) = 0;

public slots:
    // Store a query's value in the device's record; an unknown serial changes nothing.
    virtual void updateDeviceMemoryLevel(quint64 serial, uint lastAddress) = 0;
    virtual void updateIsCharging(quint64 serial, bool isCharging) = 0;
    virtual void updateDeviceState(quint64 serial, DeviceStates::DeviceState state) = 0;
    virtual void updateDeviceBatVoltage(quint64 serial, quint16 batVoltage) = 0;
    virtual void updateChargingCurrent(quint64 serial, quint8 chargingCurrent) = 0;
    virtual void updateDeviceFeatures(quint64 serial, quint64 features) = 0;
    virtual void updateDeviceFirmware(quint64 serial, QString firmware) = 0;
    virtual void updateDeviceBtAddress(quint64 serial, quint64 btAddress) = 0;
    virtual void updateDecaEUI(quint64 serial, quint64 eui) = 0;
    virtual void updateDecaNID(quint64 serial, quint64 nid) = 0;

signals:
    // A piece cut from a link's receive buffer through one "</msg>\r\n"
    // (serial 0 while the link is not bound to a device).
    void receivedMessageFromDevice(quint64 currentDeviceSerial, QByteArray dataReceived);
    // Every raw chunk a link delivered, before frames are cut from it.
    void receivedDataFromDevice(quint64 currentDeviceSerial, QByteArray dataReceived);
    void deviceConnected(quint64 deviceSerial);
    void deviceDisconnected(quint64 deviceSerial);

private:
    friend class AppController;
    // The scheduler that dispatches this registry's frames for all schedulers.
    QPointer<AppController> m_dispatcher;
};

// What the schedulers need of the measurement controller: a new measurement
// created on the host before its id is sent to the devices.
class MeasurementHost
{
public:
    virtual ~MeasurementHost() = default;
    virtual void addMeasurementOnHost(quint64 measurementId) = 0;
};
