#pragma once

#include <QFuture>
#include <QtGlobal>

class Measurement;

// What the guided magnetometer calibration needs of the processing layer above: run the calibration
// stage over one device's tracks of a measurement and tell when it has ended.
class CalibrationProcessing
{
public:
    virtual ~CalibrationProcessing() = default;
    virtual QFuture<void> processMagnetometerCalibration(Measurement *measurement, quint64 deviceSerial) = 0;
};
