#pragma once

#include "kitmodel.h"

#include <QJsonObject>

class TempaKit;

// The athletes of the running edition: the kit rows the screens show and
// edit, athlete creation, the copy of an athlete's kit into a new run, the
// running kit's state machine and the split report of a processed run.
class TempaKitModel : public KitModel
{
    Q_OBJECT
public:
    enum TempaKitRole
    {
        KitIDRole = 257,
        KitNameRole,
        KitStateRole,
        KitLeftDeviceRole,
        KitRightDeviceRole,
        KitLeftOnlineRole,
        KitRightOnlineRole,
        KitLeftBatteryRole,
        KitRightBatteryRole,
        KitLeftMemoryRole,
        KitRightMemoryRole,
        KitSelectedRole
    };
    Q_ENUM(TempaKitRole)

    TempaKitModel(DevicesModel *devicesModel, MeasurementController *measurementController,
                  int kitsOfMeasurement);

    // ---- KitModel hooks ----
    void updateKitState(Kit *kit) override;
    void kitUploaded(Kit *kit) override;

    // ---- QML ----
    // A new athlete kit in the kits folder; its id in hexadecimal.
    Q_INVOKABLE QString createKitQML(QString kitName, QString sensorLeft, QString sensorRight);
    // Copies the listed kit (reset to STATE_CONFIGURED) into the run; the copy's id, or empty when the kit
    // is not listed, the run is null or already holds the kit.
    Q_INVOKABLE QString addKitToMeasurement(Measurement *measurement, QString kitID);
    // {"gct": ..., "steps": ...}: the processed run's split averages as indented JSON arrays; an empty
    // object when the kit id, the run or the split track is missing.
    Q_INVOKABLE QJsonObject getSplitBasedModels(Measurement *measurement, QString kitIDString);
    // Gives the splits of an old run the names of today's (see TempaSplits::renamedOldSplits) and
    // stores those that changed; the number of splits rewritten.
    Q_INVOKABLE int renameOldSplits(Measurement *measurement, QString kitIDString, qint64 runMilliseconds);

public slots:
    void reorder() override;
    void checkIfStateRevert(Measurement *measurement) override;

private:
    QString splitLabel(int entry, int entries) const;
};
