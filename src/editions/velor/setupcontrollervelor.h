#pragma once

#include "setupcontroller.h"

#include <QHash>
#include <QPointer>
#include <QSet>

class Kit;
class KitModel;
class Measurement;
class VelorKit;

// The set-up of the soldier edition's kits: each kit's hip and backpack sensors get one queued
// configuration (the hip one with the heart-rate belt), and a kit counts as initialised once all its
// sensors acknowledged StoreSettings. Also stops kits, wipes the selected kits' memory and runs the
// belt test of the testing screens.
class SetupControllerVelor : public SetupController
{
    Q_OBJECT
public:
    static constexpr int VelorRefreshDelayMs = 3000;
    static constexpr quint32 HipColour = 0x1F8FFF;
    static constexpr quint32 BackpackColour = 0xFFA600;
    static constexpr quint64 FeaturesWithLeds = 0xFFFFFFFFC0807C02ULL;
    static constexpr quint64 FeaturesWithoutLeds = 0xFFFFFFFFC0802402ULL;
    // Firmware after this revision records the R-R intervals of the belt.
    static constexpr quint64 RrIntervalAfterRevision = 180926000000ULL;

    SetupControllerVelor(DeviceManager *deviceManager, MeasurementController *measurementController,
                         QObject *parent = nullptr);

    // The per-sensor sequence; position 0 hip, 1 backpack. False when nothing was queued.
    bool setupKitDevice(Measurement *measurement, Kit *kit, int position, bool wipeDevices, bool btleLongRun,
                        bool useStatusLEDs, bool recordRawData, bool recordPressure);

    // The belt address value of a kit: address text + "000" + the type's last character, read as
    // hexadecimal. False when the address is not 12 hexadecimal digits or the type is not t2/t3.
    static bool beltAddressValue(const QString &address, const QString &type, quint64 *value);

signals:
    // What the start of a measurement did, in words for the user: only the kits whose set-up was
    // sent are named as started. Each kit refused has had its own error.
    void velorStartReported(QString message);

public slots:
    void setupVELOR(Measurement *measurement, bool wipeDevices, bool btleLongRun, bool useStatusLEDs,
                    bool recordRawData, bool recordPressure);
    void stopVELORRecording(Measurement *measurement);
    void stopVELORKit(Kit *kit);
    void stopRunningVelorKitsOtherMeasurement(Measurement *measurement, KitModel *kitInMeasurementModel);
    void deleteSelectedVelorKitsMemory(KitModel *model);
    void startHrTest(QString hrAddress);
    void stopHrTest();

protected:
    void deviceSetupFailed(quint64 serial) override;

private:
    // A kit becomes initialised once all its devices acknowledged StoreSettings.
    void kitStoreAcknowledged(quint64 serial);
    void kitSetupFailed(quint64 serial);
    static QString startReport(const QString &measurement, const QStringList &started,
                               const QStringList &refused);
    // The kit's belt address value (0 without a belt); false, reported, when the address is invalid.
    bool kitBeltValue(VelorKit *kit, quint64 *value);

    quint8 m_burstWait = 60;
    quint8 m_burstTries = 2;
    quint8 m_burstGap = 120;
    quint8 m_timeoutAfter = 20;

    // Set-ups in flight: the kit of each device being set up, and the devices whose StoreSettings is
    // still unanswered.
    QHash<quint64, QPointer<Kit>> m_kitOfDevice;
    QSet<quint64> m_storePending;
};
