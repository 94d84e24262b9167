/*
 * Writes an ellipsoid fit to a stream and reads it back, with the measurement and device it
 * belongs to. Nothing in the stream names its fields, so reading must follow the exact order of
 * writing: version, two ids, then centre, radii, axes and coefficients. The file name carries the
 * same two ids, and CalibrationStore searches by that name before it opens anything.
 */
#include "calibrationdatamatrix.h"

#include "korvanhelper.h"
#include "utils.h"

#include <QDebug>

namespace {

template <size_t N> void writeValues(QDataStream &stream, const std::array<double, N> &values)
{
    for (double v : values)
        stream << v;
}

// The array length comes from the type and is not stored, so a changed array size shifts
// everything that follows it in the stream.
template <size_t N> void readValues(QDataStream &stream, std::array<double, N> &values)
{
    for (double &v : values)
        stream >> v;
}

QString joined(const std::array<double, 3> &values)
{
    return QStringLiteral("%1,%2,%3").arg(values[0]).arg(values[1]).arg(values[2]);
}

} // namespace

CalibrationDataMatrix::CalibrationDataMatrix() : Storable(nullptr) {}

CalibrationDataMatrix::CalibrationDataMatrix(quint64 measurementId, quint64 deviceSerial,
                                             const numeric::EllipsoidFit &fit)
    : Storable(nullptr), m_measurementId(measurementId), m_deviceSerial(deviceSerial), m_fit(fit)
{
}

QString CalibrationDataMatrix::generateFileName()
{
    // Both ids are in hexadecimal: measurement 255 and device 4096 give "ff_1000".
    // CalibrationStore builds its search suffix in the same base.
    return sanitizeFileName(QString::number(m_measurementId, 16) + QLatin1Char('_') +
                            QString::number(m_deviceSerial, 16));
}

QString CalibrationDataMatrix::storagePath()
{
    return KorvanHelper::instance()->getCalibrationPath();
}

void CalibrationDataMatrix::writeToStream(QDataStream &stream)
{
    writeFormatVersion(stream);
    stream << m_measurementId << m_deviceSerial;
    writeValues(stream, m_fit.centre);
    writeValues(stream, m_fit.radii);
    writeValues(stream, m_fit.axes);
    writeValues(stream, m_fit.coefficients);
}

bool CalibrationDataMatrix::readFromStream(QDataStream &stream, bool inPlace, Storable *&out)
{
    // Reading in place fills this object; otherwise a new one takes the data and this one keeps
    // its own.
    CalibrationDataMatrix *target = this;
    if (!inPlace) {
        target = new CalibrationDataMatrix();
        target->setLoadMode(loadMode());
    }
    // The version has to be taken off the stream first, or the ids would be read from its bytes.
    qint64 version = 0;
    stream >> version >> target->m_measurementId >> target->m_deviceSerial;
    readValues(stream, target->m_fit.centre);
    readValues(stream, target->m_fit.radii);
    readValues(stream, target->m_fit.axes);
    readValues(stream, target->m_fit.coefficients);
    // Checked once after the last field, because a short stream keeps its error state. An in-place
    // target may by then be partly overwritten, and out is not assigned.
    if (!streamOk(stream)) {
        if (!inPlace)
            delete target;
        return false;
    }
    moveToHomeThread(target);
    emit loadedCalibrationDataMatrixFromDisk(target);
    out = target;
    return true;
}

void CalibrationDataMatrix::logMatrix() const
{
    qDebug().noquote() << " calibrationDataMatrix Center: " + joined(m_fit.centre);
    qDebug().noquote() << " calibrationDataMatrix Radii: " + joined(m_fit.radii);
    qDebug() << " calibrationDataMatrix eigenvecs: ";
    for (double v : m_fit.axes)
        qDebug() << v;
}
