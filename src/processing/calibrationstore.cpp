/*
 * Finds a device's latest calibration by file name and modification time, then loads it if asked
 * to. The name search comes first, and the serial inside the loaded data must then agree with it.
 * The time lookup stops after the name search and opens no file.
 */
#include "calibrationstore.h"

#include "calibrationdatamatrix.h"
#include "korvanhelper.h"

#include <QDir>
#include <QFileInfo>

QString CalibrationStore::newestFile(quint64 deviceSerial, QDateTime *lastModified)
{
    // A default object, needed just for its folder and extension, so that both are defined in one
    // place.
    CalibrationDataMatrix probe;
    // Serial 26 gives "_1a", which matches "5_1a" but not "5_21a".
    const QString suffix = QLatin1Char('_') + QString::number(deviceSerial, 16);
    const QDir folder(probe.storagePath());
    // QDir::Time sorts the latest modification first, so the first name that matches is the
    // newest.
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("*_*.") + probe.extension()},
                                                     QDir::Files | QDir::Readable, QDir::Time);
    for (const QFileInfo &file : files) {
        // Exactly "<measurement>_<serial>": the last "_" part is the whole serial.
        if (!file.completeBaseName().endsWith(suffix) ||
            file.completeBaseName().lastIndexOf(QLatin1Char('_')) !=
                file.completeBaseName().size() - suffix.size())
            continue;
        if (lastModified)
            *lastModified = file.lastModified();
        return file.absoluteFilePath();
    }
    return {};
}

CalibrationDataMatrix *CalibrationStore::getLastCalibration(quint64 deviceSerial, QDateTime *lastModified)
{
    auto *matrix = new CalibrationDataMatrix;
    QDateTime modified;
    const QString path = newestFile(deviceSerial, &modified);
    if (path.isEmpty())
        return matrix;
    // A file copied in under another device's name is not this device's calibration.
    if (!matrix->loadFromPath(path) || matrix->deviceSerial() != deviceSerial) {
        // The rejected object may already hold foreign ids or values, so the caller gets a fresh
        // one.
        delete matrix;
        return new CalibrationDataMatrix;
    }
    if (lastModified)
        *lastModified = modified;
    return matrix;
}

QDateTime CalibrationStore::lastCalibrationTime(quint64 serial)
{
    QDateTime modified;
    return newestFile(serial, &modified).isEmpty() ? QDateTime() : modified;
}
