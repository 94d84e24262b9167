#pragma once

#include "heartratebelt.h"
#include "hrbeltassignment.h"
#include "kitmodel.h"
#include "measurement.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

class VelorKit;

// The soldier kits the screens show and edit, and the owner of the kit
// lifecycle: the kits-of-measurement instance moves each kit from set-up to
// processed on device changes and, in automatic mode, asks for the stop, the
// upload and the processing of a kit whose measurement has ended. It also
// reads the derived tracks of a processed kit for the dashboard charts.
class VelorKitModel : public KitModel, public HrBeltAssignment
{
    Q_OBJECT
    Q_PROPERTY(quint8 KitsProcessed READ getKitsProcessed NOTIFY kitStateChanged)
public:
    enum VelorKitRole
    {
        KitIDRole = 257,
        KitNameRole,
        KitStateRole,
        HipDeviceRole,
        BackpackDeviceRole,
        HrAddressRole,
        HrNameRole,
        HrTypeRole,
        BackpackOnlineRole,
        HipOnlineRole,
        HipBatteryRole,
        BackpackBatteryRole,
        HipChargingRole,
        BackpackChargingRole,
        SelectedRole,
        RestingEnergyRole,
        KitStatsRole
    };
    Q_ENUM(VelorKitRole)

    static constexpr int VelorProcessorId = 1536;

    VelorKitModel(DevicesModel *devicesModel, MeasurementController *measurementController,
                  int kitsOfMeasurement);
    ~VelorKitModel() override;

    // ---- KitModel hooks ----
    Q_INVOKABLE QString kitStateToString(int state) override;
    Q_INVOKABLE void addSelectedKitsToMeasurement(QString measurementID) override;
    void addOnlineKitsToMeasurement(quint64 measurementId) override;
    bool isKitReady(Kit *kit) override;
    bool isKitStarted(Kit *kit) override;
    void updateKitState(Kit *kit) override;
    void kitUploaded(Kit *kit) override;

    bool isHrBeltAssigned(const QString &address) override;

    quint64 createKit(QString name, QString hip, QString backpack, QString hrAddress, QString hrName,
                      QString hrType);
    Q_INVOKABLE QString createKitQML(QString kitName, QString sensorHip, QString sensorBackpack,
                                     QString hrAddress, QString hrName, QString hrType);
    quint8 getKitsProcessed();
    bool isAutomaticMode() const { return m_automaticMode; }

    // ---- Chart statistics (they only read; a kit being processed gives the empty result) ----
    Q_INVOKABLE QJsonObject getActivitiesSummary(Measurement *measurement, QString kitID);
    Q_INVOKABLE QJsonObject getHourlyStats(Measurement *measurement, QString deviceSerialString,
                                           int dayNumber);
    Q_INVOKABLE QJsonObject getHrHistogram(Measurement *measurement, QString deviceSerialString, uint from,
                                           uint to);
    Q_INVOKABLE QStringList getHrHistogramCategories();
    Q_INVOKABLE QJsonObject getHrZonesHistogram(Measurement *measurement, QString deviceSerialString,
                                                uint from, uint to);
    Q_INVOKABLE QJsonObject getAge(QString kitID);
    Q_INVOKABLE QJsonObject getHeight(QString kitID);
    Q_INVOKABLE QJsonObject getWeight(QString kitID);
    Q_INVOKABLE QJsonObject getRestingHR(QString kitID);
    Q_INVOKABLE QJsonObject getMaxHR(QString kitID);
    Q_INVOKABLE double getREE(QString kitID);
    QStringList getKitStats(Kit *kit) const;

signals:
    void foundKitHrBelt(HrBeltDevice *belt);

public slots:
    void reorder() override;
    void addKit(Kit *kit) override;
    void checkIfStateRevert(Measurement *measurement) override;
    void resetKitProcessed(QString kitID);

private:
    void addMissingKitDevices(Measurement *measurement);
    // One step of the lifecycle; true when it moved the kit on by itself, so the step of the new state
    // may follow. A step that hands the kit to another controller (upload, processing) ends there:
    // that controller sets the next state, possibly from another thread.
    bool stepKitState(VelorKit *kit);
    bool isKitQuiet(Kit *kit);
    bool stopTimePassed() const;
    // Asks for the stop of a running kit once per kit, again only for a device that was offline then.
    void requestStop(VelorKit *kit);
    Kit *copyKitInto(Measurement *measurement, Kit *kit);
    QJsonObject personValue(const QString &kitID, QJsonObject (VelorKit::*getter)(), int fallback);

    bool m_automaticMode = true;
    // Kit id -> the device serials its pending stop request reached.
    QHash<quint64, QSet<quint64>> m_stopRequested;
};
