#pragma once

#include <QObject>

class MeasurementController;

// Holds the place of the plotting back end (QML: "plotterBackend").
class PlotterBackendStandIn : public QObject
{
    Q_OBJECT
public:
    explicit PlotterBackendStandIn(MeasurementController *measurementController);
};
