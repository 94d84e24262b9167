// Stored magnetometer calibrations: the matrix file read as a stream, and through the calibration
// store as the set-up looks a device's calibration up (the newest file named for the device).

#include "fuzzsupport.h"

#include "calibrationdatamatrix.h"
#include "calibrationstore.h"

#include <QDir>
#include <QFile>

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (int mode : {Storable::HeaderOnly, Storable::FullData})
        fuzz::readStored<CalibrationDataMatrix>(
            data, size, [] { return new CalibrationDataMatrix(); }, mode);

    constexpr quint64 serial = 0x1234;
    const QString folder = CalibrationDataMatrix().storagePath();
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("42_1234.kqcdm"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            __builtin_trap();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    std::unique_ptr<CalibrationDataMatrix> found(CalibrationStore::getLastCalibration(serial));
    // Either this device's calibration or none: never another device's.
    if (!found || (found->deviceSerial() != serial && found->deviceSerial() != 0))
        __builtin_trap();
    QFile::remove(path);
    return 0;
}
