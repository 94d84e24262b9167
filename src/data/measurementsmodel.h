#pragma once

#include "standardmodel.h"

class Measurement;

// The list of measurements the screens show, latest start first. Removing a
// row erases the measurement's files.
class MeasurementsModel : public StandardModel
{
    Q_OBJECT
public:
    enum MeasurementRoles
    {
        MeasurementIDRole = Qt::UserRole + 1,
        UserNameRole,
        LabelTextRole,
        AppNameRole,
        SetupNameRole,
        StartTimeRole,
        StopTimeRole,
        BtIdentificationsRole,
        MeasurementTypeRole,
        NumberOfKitsRole,
        NumberOfDevicesRole,
        DurationRole,
        TrackIDsRole,
        MeasurementStatusRole,
        RunDescriptionRole,
        RunStartTimeRole,
        RunStopTimeRole
    };
    Q_ENUM(MeasurementRoles)

    MeasurementsModel();
    ~MeasurementsModel() override;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void reorder() override;

    Measurement *getMeasurementAt(int row) const;
    // The first measurement with that id, or null (no log line).
    Measurement *findMeasurement(quint64 measurementId) const;
    QList<Measurement *> getMeasurements() const;

    Q_INVOKABLE QStringList getMeasurementNames();
    Q_INVOKABLE Measurement *getByIdString(QString Id);

signals:
    void measurementDeleted();

public slots:
    void deleteMeasurement(QString measurementID);
    void updateMeasurementsStatus();
};
