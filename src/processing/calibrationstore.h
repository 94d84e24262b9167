#pragma once

#include "deviceservices.h"

#include <QDateTime>
#include <QString>

class CalibrationDataMatrix;

// The stored magnetometer calibrations of the session, looked up per device:
// the newest file of the calibration folder named "<measurement>_<serial>"
// with the matrix extension. The serial part must equal the device's serial
// exactly, so a serial that ends another one's digits never matches.
class CalibrationStore : public DeviceCalibrationSource
{
public:
    // The newest matching file and its modification time; empty when none.
    static QString newestFile(quint64 deviceSerial, QDateTime *lastModified = nullptr);
    // A new matrix owned by the caller: loaded from the newest matching file
    // (lastModified set to its time), or empty when there is none or the file
    // is unreadable or holds another device's serial (lastModified untouched).
    static CalibrationDataMatrix *getLastCalibration(quint64 deviceSerial, QDateTime *lastModified = nullptr);

    QDateTime lastCalibrationTime(quint64 serial) override;
};
