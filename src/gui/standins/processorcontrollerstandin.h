#pragma once

#include <QObject>

class Kit;
class MeasurementController;

// Holds the place of the processor controller (QML: "processorController")
// until the signal-processing layer provides it: same constructor, no work.
class ProcessorControllerStandIn : public QObject
{
    Q_OBJECT
public:
    explicit ProcessorControllerStandIn(MeasurementController *measurementController);

public slots:
    void processKit(quint64 measurementId, Kit *kit, int processor) {}
};
