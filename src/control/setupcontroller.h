#pragma once

#include "appcontroller.h"
#include "calibrationprocessing.h"
#include "measurement.h"
#include "uploadcontroller.h"

#include <QFutureWatcher>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>

class AddTrack;
class DeviceManager;
class Kit;
class KitModel;
class Measurement;
class MeasurementController;
class NotificationHub;
class UploadController;
class PebbloDevice;

// Prepares sensor devices for a recording and keeps the registry's view of them fresh: queries every
// device that connects, refreshes the state of all online devices on a timer, offers the generic
// set-up steps and the per-device operations of the screens, stops recordings, and turns the
// messages of a set-up into the "Setup in progress" progress. An edition with a set-up of its own
// derives from it. Everything runs on the GUI thread.
class SetupController : public AppController
{
    Q_OBJECT
public:
    enum MagnetoCalibration
    {
        MagCalIdle = 0,
        MagCalWaitUnplug = 1,
        MagCalSample = 2,
        MagCalStop = 3,
        MagCalUpload = 4,
        MagCalProcess = 5,
        MagCalFinished = 6
    };
    Q_ENUM(MagnetoCalibration)

    // Device feature indices used by the set-ups.
    enum Feature
    {
        FEATURE_TIMED_IDENTIFY = 0,
        FEATURE_IDLE_SHUTDOWN = 1,
        FEATURE_SENSOR_TEST = 2,
        FEATURE_LIVE_USB = 4,
        FEATURE_LIVE_BT = 5,
        FEATURE_RECORD = 6,
        FEATURE_FREQ_MEAS = 8,
        FEATURE_LED_ALIVE_DEVCOLOR = 10,
        FEATURE_LED_RECORDING = 11,
        FEATURE_LED_SAMPLING = 12,
        FEATURE_LED_ALIVE_BLINK = 13,
        FEATURE_LED_BT_ACTIVITY = 14,
        FEATURE_LED_IDENTIFY = 15,
        FEATURE_REC_ON_TIME = 16,
        FEATURE_BT_ENABLED = 19,
        FEATURE_POWER_MANAGER = 23,
        FEATURE_SAMPLE = 24,
        FEATURE_SYNC_ON_START = 29,
        FEATURE_CHARGE_ANIMATION = 30,
        FEATURE_LOW_POWER_MODE = 31
    };

    SetupController(DeviceManager *deviceManager, MeasurementController *measurementController,
                    QObject *parent = nullptr);
    ~SetupController() override;

    void setUploadController(UploadController *controller) { m_uploadController = controller; }
    void setProcessorController(QObject *controller) { m_processorController = controller; }
    void setCalibrationProcessing(CalibrationProcessing *processing) { m_calibrationProcessing = processing; }

    // A calibration step waits at most this long (time-scaled) for its event before the sequence
    // gives up.
    static constexpr int MagCalStepTimeoutMs = 600000;
    MagnetoCalibration calibrationStepNow() const { return m_calibrationStep; }
    Measurement *calibrationMeasurement() const { return m_calibrationMeasurement.data(); }

    // Creates the host track of a visible AddTrack, then schedules the message (deleted when refused).
    void scheduleTrack(Measurement *measurement, AddTrack *message);
    // Switches a recording device's recording off; false (nothing sent) for an unknown, offline or
    // idle device.
    bool stopDeviceRecording(quint64 serial);

    QTimer *refreshTimer() { return &m_refreshTimer; }
    int configuredRefreshInterval() const { return m_refreshInterval; }
    bool isRefreshConnected() const { return m_refreshConnection; }
    int setupTotal() const { return m_setupTotal; }
    Measurement *pendingSetupMeasurement() const { return m_pendingMeasurement.data(); }

    void updateMessageCount() override;
    void onIdle() override;

signals:
    // A device's event log was read and saved for the user (saved false: it could not be written).
    void eventLogSaved(QString serial, QString path, bool saved);
    void setupDone();
    void setupFailed();
    void calibrationStep(MagnetoCalibration step);
    // The sequence is over: finished with a calibration, or cancelled, timed out or failed.
    void calibrationEnded(bool success);

public slots:
    // The guided magnetometer calibration (setupcontrollermagcal.cpp). False when the serial has no
    // device record; a sequence still running is cancelled first.
    bool startMagCalibration(QString deviceToCalibrate);
    void stepMagCalibrationFSM();
    void cancelMagCalibration();

    void prepareForSetup();
    void finishSetup();
    void setTimedIdentifyDevice(QString serialString);
    void setIdentifyDevice(QString serialString, bool enabled);
    void setDeviceColor(QString serialString, uint color);
    void addRawMagnetoTracks(quint16 dsf);
    void addRawAccelTracks(quint16 dsf);
    void addFrequencyTracks(quint16 dsf);
    void addRawGyroTracks(quint16 dsf);
    void addRawGyroTrack(quint16 dsf, uint axis);
    void setBaseFrequency(quint16 bf);
    void addPressureTracks(quint16 dsf);
    void deleteAllMeasurements();
    void deleteMeasurementsOnDevice(QString deviceSerial);
    virtual void queryInitialState(quint64 DeviceSerial);
    void messageFailed(quint64 DeviceSerial) override;
    void messageAborted(quint64 DeviceSerial) override;
    void identifyAllUnassignedDevices(KitModel *kitModel);
    void setStateRefreshEnabled(bool enable);
    void setBluetoothEnabled(QString serialString, bool enabled);
    void stopAllRecordingDevices();
    void requestDevicesState(Measurement *measurement);
    void requestAllDeviceState(int delayedValue);
    void requestAllDeviceState();
    void connectKit(Kit *kit);
    void disconnectKit(Kit *kit);
    void identifyKit(Kit *kit, bool enabled);
    void stopRecording(Measurement *measurement);
    void checkRefreshInterval();

protected:
    // Writes the read event log to a text file under the session's exports.
    void eventLogReceived(quint64 deviceSerial, const QStringList &lines) override;
    DeviceManager *deviceManager() const { return m_devices; }
    MeasurementController *measurementController() const { return m_measurements; }
    NotificationHub *hub() const { return m_hub; }
    void setPendingSetupMeasurement(Measurement *measurement) { m_pendingMeasurement = measurement; }
    // Queues a message of this controller; false (message deleted) when the base refused it.
    bool queue(Message *message);
    void queueFeature(quint64 serial, int index, int value);
    // Writes a message at once, past the queue; false (message deleted) when the device is unknown or
    // offline.
    bool sendNow(Message *message);

    // The start phase of the edition set-ups (setupcontrollerstart.cpp): `start` runs once at the next
    // isIdle(), with `measurement` as the pending set-up measurement. A set-up message that fails or is
    // aborted before then cancels it, so no recording starts after a failed set-up. Arming again
    // replaces the earlier start.
    void armStart(Measurement *measurement, std::function<void()> start);
    // Drops the armed start's connections and clears the pending set-up measurement.
    void disarmStart();

    // Marks the end of a set-up's scheduling: total and first progress.
    void beginProgress();
    void connectRefresh();
    void disconnectRefresh();
    // The set-up of this device failed and was given up; called before setupFailed is emitted.
    virtual void deviceSetupFailed(quint64 /*serial*/) {}

private:
    void queueTracks(std::initializer_list<int> trackIds, quint16 dsf, quint8 configId);
    // This controller's messages in all lists of that kind (MessageListStore::ListKind).
    int ownMessageCount(int kind);
    PebbloDevice *onlineDevice(quint64 serial) const;

    DeviceManager *m_devices;
    MeasurementController *m_measurements;
    NotificationHub *m_hub;
    QTimer m_refreshTimer;
    bool m_refreshConnection = false;
    int m_refreshInterval = 10000;
    int m_setupTotal = 0;
    bool m_setupRunning = false;
    QPointer<UploadController> m_uploadController;
    QObject *m_processorController = nullptr; // kept for the screens; set-up never calls it
    QPointer<Measurement> m_pendingMeasurement;
    MagnetoCalibration m_calibrationStep = MagCalIdle;
    QPointer<PebbloDevice> m_calibrationDevice;
    QPointer<Measurement> m_calibrationMeasurement;
    CalibrationProcessing *m_calibrationProcessing = nullptr;
    QMetaObject::Connection m_calibrationWait;
    QTimer m_calibrationTimer;
    QFutureWatcher<void> m_calibrationRun;
    void waitForCalibrationEvent(QMetaObject::Connection connection);
    void endMagCalibration(bool success);

    QMetaObject::Connection m_startOnIdle;
    QMetaObject::Connection m_startCancel;
};
