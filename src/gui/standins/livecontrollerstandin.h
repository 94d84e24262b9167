#pragma once

#include <QObject>

class DeviceManager;
class MeasurementController;
class ProcessorControllerStandIn;

// Holds the place of the live controller (QML: "liveController").
class LiveControllerStandIn : public QObject
{
    Q_OBJECT
public:
    LiveControllerStandIn(DeviceManager *deviceManager, MeasurementController *measurementController,
                          ProcessorControllerStandIn *processorController);
};
