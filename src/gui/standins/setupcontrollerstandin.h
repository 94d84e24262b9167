#pragma once

#include <QObject>
#include <QString>

class DeviceManager;
class Kit;
class MeasurementController;
class UploadController;
class ProcessorControllerStandIn;

// Holds the place of the edition's set-up controller (QML: "setupController"),
// which the factory makes once the control layer provides it. It offers the
// slots and the signal the root object connects.
class SetupControllerStandIn : public QObject
{
    Q_OBJECT
public:
    SetupControllerStandIn(DeviceManager *deviceManager, MeasurementController *measurementController);

    void setUploadController(UploadController *uploadController) { m_uploadController = uploadController; }
    void setProcessorController(ProcessorControllerStandIn *controller)
    {
        m_processorController = controller;
    }

signals:
    void HeartBeltFound(QString BtAddress, QString ConnType, qint8 Rssi, QString Name);

public slots:
    void queryInitialState(quint64 deviceSerial) {}
    void stopVELORKit(Kit *kit) {}

private:
    UploadController *m_uploadController = nullptr;
    ProcessorControllerStandIn *m_processorController = nullptr;
};
