/*
 * Pairs an ellipsoid fit with the measurement and device it came from. The ids and the fit are set
 * together, by the constructor or by a read from a stream, and have no setters. The overrides
 * supply the folder, name, extension and byte layout for the stored form.
 */
#pragma once

#include "numericroutines.h"
#include "storable.h"

#include <array>

// One stored result of a device's magnetometer ellipsoid fit: Calibration/<measurement>_<device>.kqcdm
// below the session, 216 bytes (format version, ids, centre, radii, axes, coefficients).
class CalibrationDataMatrix : public Storable
{
    Q_OBJECT
public:
    // Both ids start at 0; CalibrationStore hands out such an object to mean that no calibration
    // was found.
    CalibrationDataMatrix();
    CalibrationDataMatrix(quint64 measurementId, quint64 deviceSerial, const numeric::EllipsoidFit &fit);

    QString label() override { return m_label; }
    QString generateFileName() override;
    QString storagePath() override;
    QString typeName() override { return QStringLiteral("CalibrationDataMatrix"); }
    QString extension() override { return QStringLiteral("kqcdm"); }
    bool readFromStream(QDataStream &stream, bool inPlace, Storable *&out) override;
    void writeToStream(QDataStream &stream) override;

    void logMatrix() const;

    quint64 measurementId() const { return m_measurementId; }
    quint64 deviceSerial() const { return m_deviceSerial; }
    // A reference into this object, so it must not outlive the matrix.
    const numeric::EllipsoidFit &fit() const { return m_fit; }

signals:
    void loadedCalibrationDataMatrixFromDisk(CalibrationDataMatrix *matrix);

private:
    QString m_label;
    quint64 m_measurementId = 0;
    quint64 m_deviceSerial = 0;
    numeric::EllipsoidFit m_fit;
};
