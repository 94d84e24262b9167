#pragma once

#include "edition.h"
#include "standardmodel.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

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
        // The first role free for an edition's own (registerAttributeRoles).
        FirstEditionRole
    };
    Q_ENUM(MeasurementRoles)

    // A role an edition adds to the list: the measurement's attribute under attributeKey, or
    // fallback when it has none. A role of the list's own may be taken over that way, name and value.
    struct AttributeRole
    {
        int role;
        QByteArray name;
        QString attributeKey;
        QVariant fallback;
    };
    // Each edition's own code registers its roles at start-up; the list shows those of the
    // current edition.
    static void registerAttributeRoles(Edition::Id edition, QList<AttributeRole> roles);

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
