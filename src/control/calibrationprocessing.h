#pragma once

#include <QFuture>
#include <QtGlobal>

class Measurement;

// What the guided magnetometer calibration needs of the processing layer above: run the calibration
// stage over one device's tracks of a measurement, tell when it has ended and whether it stored a
// calibration.
class CalibrationProcessing
{
public:
    virtual ~CalibrationProcessing() = default;
    virtual QFuture<void> processMagnetometerCalibration(Measurement *measurement, quint64 deviceSerial) = 0;
    // Whether that run stored a calibration of the device from the measurement.
    virtual bool hasCalibration(quint64 measurementId, quint64 deviceSerial) = 0;
};
