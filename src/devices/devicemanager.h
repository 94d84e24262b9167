#pragma once

#include "interfacemanager.h"
#include "linkdeviceregistry.h"

#include <QList>
#include <QPointer>
#include <QString>

class DeviceKitLookup;
class DeviceMeasurementLookup;
class DevicesModel;
class FilteredDevicesModel;
class HrBeltModel;
class QSortFilterProxyModel;

class PebbloDevice;

// The registry of sensor devices. Makes the records when the link manager
// meets a device, writes the devices' answers into them, keeps their online
// state and passes link requests on to the link manager. The records live in
// the devices model; every lookup walks its rows. One record per serial.
class DeviceManager : public LinkDeviceRegistry
{
    Q_OBJECT
public:
    // Builds the nine views: online, unassigned, offline, anchors, tags, then
    // (through the kit model, which the kit and belt views read) unassigned
    // belts and the online, available and chosen kits. Without a kit model
    // those four stay null.
    DeviceManager(DeviceMeasurementLookup *measurementController, DevicesModel *devicesModel,
                  DeviceKitLookup *kitModel, HrBeltModel *beltModel = nullptr, QObject *parent = nullptr);
    ~DeviceManager() override;

    void setInterfaceManager(InterfaceManager *interfaceManager);
    InterfaceManager *getInterfaceManager() const { return m_interfaceManager; }

    DevicesModel *getDevicesModel() const { return m_devicesModel; }
    FilteredDevicesModel *getOnlineDevicesModel() const { return m_onlineDevices; }
    FilteredDevicesModel *getOfflineDevicesModel() const { return m_offlineDevices; }
    FilteredDevicesModel *getUnassignedDevicesModel() const { return m_unassignedDevices; }
    FilteredDevicesModel *getDecaUnassignedAnchorsModel() const { return m_unassignedAnchors; }
    FilteredDevicesModel *getDecaTagsModel() const { return m_decaTags; }
    HrBeltModel *getHrBeltModel() const { return m_beltModel; }
    QSortFilterProxyModel *getHrUnassignedModel() const { return m_unassignedBelts; }
    QSortFilterProxyModel *getKitsOnlineModel() const { return m_kitsOnline; }
    QSortFilterProxyModel *getKitsAvailableModel() const { return m_kitsAvailable; }
    QSortFilterProxyModel *getKitsFilteredModel() const { return m_kitsFiltered; }

    // ---- For the schedulers (DeviceChannel) ----
    bool hasDevice(quint64 serial) const override;
    bool isDeviceOnline(quint64 serial) const override;
    QList<quint64> getConnectedDeviceSerials() const override;
    QString deviceFirmware(quint64 serial) const override;
    bool deviceIsCharging(quint64 serial) const override;
    void writeToDevice(quint64 serial, const QByteArray &frame) override;
    void clearReceiveBuffersOfDevice(quint64 serial) override;

    // ---- For the link manager (LinkDeviceRegistry) ----
    bool addDeviceByBluetoothAddress(const QString &btAddress) override;
    bool addDeviceBySerial(quint64 serial, const QString &btAddress) override;
    void setDeviceOnline(quint64 serial, bool online) override;
    void setDeviceLinkConnected(quint64 serial, int interfaceType, bool connected) override;
    void setDeviceBtAddress(quint64 serial, const QString &btAddress) override;
    void connectLinkReports(quint64 serial, RemoteInterface *link) override;

    // The record with that serial; null (logged) when none.
    PebbloDevice *getDevice(quint64 serial) const;
    PebbloDevice *getDeviceAt(int row) const;
    QList<PebbloDevice *> getAllDevices() const;
    // Online records of this edition's device type (all types with "ShowAllDeviceTypes").
    QList<PebbloDevice *> getConnectedEditionDevices() const;
    void tryConnectToDevice(quint64 serial);

signals:
    void deviceAdded(quint64 deviceSerial);
    void deviceAdded(QString BluetoothAddress);

public slots:
    bool addDevice(PebbloDevice *device);
    void updateDeviceState(quint64 devserial, DeviceStates::DeviceState state) override;
    void updateDeviceFirmware(quint64 devserial, QString firmware) override;
    void updateDeviceBatVoltage(quint64 devserial, quint16 BatteryVoltage) override;
    void updateDeviceMemoryLevel(quint64 devserial, uint lastAddress) override;
    void updateIsCharging(quint64 devserial, bool isCharging) override;
    void updateDeviceLabel(quint64 devserial, QString DeviceLabel);
    void updateDecaEUI(quint64 devserial, quint64 decaEUI) override;
    void updateDecaNID(quint64 devserial, quint64 decaNID) override;
    void updateDeviceBTLEaddress(quint64 devserial, quint64 address);
    void updateDeviceFeatures(quint64 devserial, quint64 features) override;
    void updateDeviceBtAddress(quint64 devserial, quint64 address) override;
    void updateChargingCurrent(quint64 devserial, quint8 chargingCurrent) override;
    void tryConnectToDevice(QString DeviceSerialString, QString BluetoothAddress = QString(),
                            QString UsbPort = QString());
    void tryConnectAllDevices();
    void disconnectDeviceQml(QString deviceSerial);
    void disconnectDevice(quint64 serial);
    void reloadStorables();
    void reloadStorablesFinished();

private:
    PebbloDevice *findDevice(quint64 serial) const;
    // Takes a record out of the model without erasing its file (the file
    // may be the one a record with the same serial is kept in).
    void dropDuplicate(PebbloDevice *device);
    // Leaves one row of the records found for a device and saves it.
    void mergeRecords(const QList<PebbloDevice *> &records, quint64 serial, const QString &btAddress);

    DevicesModel *m_devicesModel;
    DeviceMeasurementLookup *m_measurements;
    DeviceKitLookup *m_kits;
    FilteredDevicesModel *m_onlineDevices = nullptr;
    FilteredDevicesModel *m_unassignedDevices = nullptr;
    FilteredDevicesModel *m_offlineDevices = nullptr;
    FilteredDevicesModel *m_unassignedAnchors = nullptr;
    FilteredDevicesModel *m_decaTags = nullptr;
    HrBeltModel *m_beltModel = nullptr;
    QSortFilterProxyModel *m_unassignedBelts = nullptr;
    QSortFilterProxyModel *m_kitsOnline = nullptr;
    QSortFilterProxyModel *m_kitsAvailable = nullptr;
    QSortFilterProxyModel *m_kitsFiltered = nullptr;
    QPointer<InterfaceManager> m_interfaceManager;
    quint64 m_reloadGeneration = 0; // this object's thread only
};
