#pragma once

// Where the guided magnetometer calibration leaves its files, for the tests that follow it.

#include "korvanhelper.h"
#include "storable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace calibrationfiles {

inline QString fileOf(Storable *object)
{
    return object->storagePath() + QLatin1Char('/') + object->generateFileName() + QLatin1Char('.') +
           object->extension();
}

// The calibration the stage stores for a device from a measurement.
inline QString calibrationFile(quint64 measurementId, quint64 serial)
{
    return KorvanHelper::instance()->getCalibrationPath() + QLatin1Char('/') +
           QString::number(measurementId, 16) + QLatin1Char('_') + QString::number(serial, 16) +
           QStringLiteral(".kqcdm");
}

// The measurement's file and its data folder are gone.
inline bool measurementErased(const QString &measurementFile, quint64 measurementId)
{
    return !QFile::exists(measurementFile) &&
           !QDir(QFileInfo(measurementFile).path() + QLatin1Char('/') + QString::number(measurementId, 16))
                .exists();
}

} // namespace calibrationfiles
