#pragma once

#include "kitmodel.h"

// The kits of the data-logger edition. Besides the rows, it keeps each kit's
// device copies up to date with the live devices, runs the edition's kit
// state machine, and gives the screens the number of devices over all kits.
class NembaKitModel : public KitModel
{
    Q_OBJECT
    // Computed when read; announced whenever kits are added or removed.
    Q_PROPERTY(int DevicesCount READ getDevicesCount NOTIFY deviceCountChanged)
public:
    enum NembaKitRole
    {
        KitIDRole = 257,
        SelectedRole = 258,
        // The kit's high-sensitivity choice, as a boolean.
        RangeConfig = 259
    };
    Q_ENUM(NembaKitRole)

    NembaKitModel(DevicesModel *devicesModel, MeasurementController *measurementController,
                  int kitsOfMeasurement);

    // ---- KitModel hooks ----
    void updateKitState(Kit *kit) override;
    void kitUploaded(Kit *kit) override;

    // ---- QML ----
    // The copy's id in hexadecimal; empty when the kit is not listed, the measurement does not exist or
    // already holds the kit. The listed kit's state is not touched.
    Q_INVOKABLE QString addKitToMeasurement(QString kitID, QString measurementID);
    // The id of row 0 in hexadecimal; "0" when the model is empty.
    Q_INVOKABLE QString getFirstKitID();

    int getDevicesCount();
    // Copies the live device's values into every listed kit's record of it.
    void updateKitDevice(quint64 serial);

signals:
    void deviceCountChanged();

public slots:
    void reorder() override;
    // Replaces the base's recount: a changed device updates its copies and the state of its kits.
    void update(QModelIndex indexStart, QModelIndex indexEnd, QVector<int> foo) override;
    void updateAllDevices();
};
