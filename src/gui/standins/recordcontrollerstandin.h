#pragma once

#include <QObject>

class DeviceManager;
class MeasurementController;

// Holds the place of the record controller (QML: "recordController").
class RecordControllerStandIn : public QObject
{
    Q_OBJECT
public:
    RecordControllerStandIn(DeviceManager *deviceManager, MeasurementController *measurementController);
};
