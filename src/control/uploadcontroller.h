#pragma once

#include "appcontroller.h"
#include "deviceupload.h"
#include "readerthreads.h"

#include <QElapsedTimer>
#include <QMap>
#include <QMultiMap>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>

class Kit;
class Measurement;
class MeasurementController;
class NotificationHub;
class ProcessingService;
class RecordController;
class SetupController;

// Copies recordings from the devices' flash into the host's measurements. Per device it reads the
// allocation table, then runs at most one upload at a time: the recording's header page, then its
// data pages, whose samples fill a fresh track list that replaces the device's stored data only when
// the upload is complete. Progress and speed go to the notification hub every 100 ms; once every
// upload asked for has ended, the hub learns how they ended: all done, incomplete (which devices and
// why), nothing to upload, or cancelled.
class UploadController : public AppController
{
    Q_OBJECT
public:
    enum Outcome
    {
        UploadComplete = 0,
        UploadIncomplete = 1,
        NothingToUpload = 2,
        UploadCancelled = 3
    };
    Q_ENUM(Outcome)

    static constexpr int ProgressIntervalMs = 100;
    static constexpr int FeatureComTest = 22;

    // Any device registry will do (the application passes its DeviceManager).
    UploadController(DeviceChannel *deviceManager, MeasurementController *measurementController,
                     RecordController *recordController = nullptr,
                     ProcessingService *processorController = nullptr);
    ~UploadController() override;

    void setSetupController(SetupController *setupController) { m_setupController = setupController; }
    // The folder in which uploads are assembled before they replace a device's data; by default the
    // session's data folder. It must lie on the same file system as the data folder.
    void setStagingFolder(const QString &folder) { m_stagingFolder = folder; }
    QString stagingFolder() const;

    // The pending measurement ids of a device, the one scheduled last first.
    QList<quint64> pendingUploads(quint64 deviceSerial) const { return m_pending.values(deviceSerial); }
    bool hasActiveUpload(quint64 deviceSerial) const { return m_active.contains(deviceSerial); }
    // The upload of a device while it runs or finishes (null otherwise).
    DeviceUpload *deviceUpload(quint64 deviceSerial) const { return m_sessions.value(deviceSerial); }

signals:
    void uploadDone(quint64 deviceSerial, quint64 measurementID);
    void uploadAborted(quint64 deviceSerial, quint64 measurementID);
    void abortAllUploadMessages();
    // Every upload asked for has ended: how (Outcome), and for an incomplete one which devices and why.
    void uploadsFinished(int outcome, QString report);

public slots:
    void uploadMATfromAllDevices();
    void deleteAllDataBlocks();
    bool uploadMeasurementFromDevice(quint64 deviceSerial, quint64 measurementID);
    void uploadMeasurementNoData(quint64 deviceSerial, quint64 measurementID);
    void uploadMatFromDevice(quint64 deviceSerial);
    void scheduleUpload(quint64 deviceId, quint64 measurementId);
    void removeFromActiveUploads(quint64 deviceSerial, quint64 measurementID);
    void uploadPageDone(quint64 deviceSerial, quint64 measurementID, quint32 address, float progress);
    void refreshDeviceState(quint64 deviceSerial, quint64 measurementID);
    void deviceMATcomplete(quint64 deviceSerial, QMap<quint64, QPair<quint32, quint32>> measurementsOnDevice);
    bool CheckPendingUploads(quint64 deviceSerial);
    void getLastAddress();
    void cancelAllUploads(Measurement *measurement);
    void uploadMeasurement(Measurement *measurement);
    // Uploads the sensors every kit of the measurement names (Kit::uploadSensors) and reports the
    // offline ones by kit; unless forced, kits whose data is being uploaded or processed are left
    // alone. The kit screens' upload button calls it.
    void uploadKitMeasurement(Measurement *measurement, bool forceUpload);
    void uploadKit(quint64 measurementID, Kit *kit);
    void reportProgressToGUI();
    void cleanupAbortedUpload(quint64 deviceSerial, quint64 measurementID);

private:
    void headerAccepted(DeviceUpload *session);
    void headerAborted(DeviceUpload *session);
    void dataDone(DeviceUpload *session);
    void dataAborted(DeviceUpload *session);
    // A device gone or a measurement closed while its pages are read: the upload ends at once, so
    // its fresh list is dropped now rather than after the pages still queued for storing.
    void deviceGone(quint64 deviceSerial);
    void measurementGone(DeviceUpload *session);
    void sessionFinished(quint64 deviceSerial, quint64 measurementId, bool ok);
    void tableFailed(quint64 deviceSerial);
    // Ends a device's active upload as failed, with the reason for the final report.
    void failUpload(DeviceUpload *session, const QString &reason);
    void noteFailure(quint64 deviceSerial, const QString &reason);
    QString deviceName(quint64 deviceSerial) const;
    bool isBusy(quint64 deviceSerial) const;
    void startProgressTimer();
    void finishRound();
    void reportSoonWhenIdle();
    // Schedules a message this controller listens to; false (message deleted) when refused.
    bool scheduleOwn(Message *message);
    // Keeps the scheduled message among those cut off before this controller goes, until disposed.
    void listenTo(Message *message);
    // Aborts a scheduled reader and takes it off its device's queue; null is ignored.
    void stopReader(Message *reader);

    DeviceChannel *m_devices;
    MeasurementController *m_measurements;
    RecordController *m_recordController;
    ProcessingService *m_processorController;
    SetupController *m_setupController = nullptr;
    NotificationHub *m_hub;
    QString m_stagingFolder;

    QMultiMap<quint64, quint64> m_pending;
    QMap<quint64, QPair<quint64, float>> m_active;
    QMap<quint64, QPair<quint64, float>> m_completed;
    QMap<quint64, QPointer<DeviceUpload>> m_sessions;
    QSet<quint64> m_tablesOutstanding;
    QList<QPointer<Message>> m_listenedTo; // cut off and disposed of before this controller goes
    ReaderThreads m_readerThreads;
    QTimer m_progressTimer;
    quint64 m_pageCount = 0;
    double m_rateSum = 0;
    double m_speed = 0;
    QElapsedTimer m_stopwatch;

    // Tells each measurement whose device data the round replaced, so that its kits go on to be
    // processed again.
    void announceReplacedData(const QList<QPair<quint64, quint64>> &replaced);
    // What happened since the last final report.
    struct Round
    {
        QStringList failures; // "device: reason"
        int succeeded = 0;
        // Devices whose earlier upload this round replaced, or whose kits gave up their results
        // for it, with their measurement: announced at the round's end.
        QList<QPair<quint64, quint64>> replaced;
        // The kits whose results went with data this round replaced.
        QStringList replacedKits;
        bool cancelled = false;
        bool running = false;
    } m_round;
};
