#pragma once

#include "deviceservices.h"

#include <QFuture>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QVariantList>

class FilteredMeasurementsModel;
class Measurement;
class MeasurementsModel;
class NotificationHub;
class ProcessingService;
class TrackList;

// Owns the host's measurements of the selected edition (with four filtered
// views), the measurements found on each device, and the slots through which
// upload and live streaming announce what they find on a device.
class MeasurementController : public QObject, public DeviceMeasurementLookup
{
    Q_OBJECT
    // Whether there is a sample-data archive to import: the welcome offers it only then.
    Q_PROPERTY(bool sampleDataAvailable READ hasSampleData NOTIFY sampleDataFolderChanged)
public:
    MeasurementController();
    ~MeasurementController() override;

    Measurement *getMeasurement(quint64 measurementId);
    QList<Measurement *> getMeasurements();
    QList<quint64> getDeviceSerialsOfMeasurement(quint64 measurementId);
    TrackList *getTrackList(quint64 measurementId, quint64 deviceSerial);
    MeasurementsModel *getMeasurementsModelForDevice(quint64 deviceSerial);
    Measurement *getMeasurementOnDeviceByIndex(quint64 deviceSerial, int index);
    Measurement *getMeasurementOnDevice(quint64 deviceSerial, quint64 measurementId);
    void setProcessorController(ProcessingService *controller) { m_processorController = controller; }

    MeasurementsModel *getMeasurementsModel() const { return m_hostModel; }
    FilteredMeasurementsModel *getFilteredMeasurementsModel() const { return m_allView; }
    FilteredMeasurementsModel *getFilteredMeasurementsPendingModel() const { return m_pendingView; }
    FilteredMeasurementsModel *getFilteredMeasurementsActiveModel() const { return m_activeView; }
    FilteredMeasurementsModel *getFilteredMeasurementsFinishedModel() const { return m_finishedView; }

    // DeviceMeasurementLookup
    QObject *measurementsModelOfDevice(quint64 serial) override;
    QList<quint64> deviceSerialsOfMeasurement(quint64 measurementId) override;
    QObject *createEmptyMeasurementsModel() override;

    // The folder whose "sampledata.zip" loadSampleData imports (the application's folder unless set).
    void setSampleDataFolder(const QString &folder);
    Q_INVOKABLE bool hasSampleData() const;

    // The export range of a range picker's handles, whose slider runs from 0 to the measurement's
    // MaxSample (its stop time): none while they span the whole slider, so the export shows what
    // the tracks store (across a clock change, or past a stop time, that is not what the stop time
    // says); else [from, to], a handle at the slider's end leaving the range open to the last sample
    // stored.
    Q_INVOKABLE static QVariantList exportRangeOf(Measurement *measurement, double from, double to);

signals:
    void newMeasurementFound(quint64 DeviceSerial, quint64 MeasurementId);
    void DeviceTrackListChanged(quint64 DeviceSerial, quint64 MeasurementId, TrackList *trackList);
    void measurementsChanged();
    void extractedSampleData();
    // The sample-data archive could not be imported (refused or unreadable).
    void sampleDataFailed(QString reason);
    void sampleDataFolderChanged();

public slots:
    Measurement *generateMeasurementOnHost();
    void addMeasurementOnHost(quint64 measurementID);
    void addMeasurementOnHostToList(Measurement *measurement);
    void foundCompleteMeasurement(quint64 DeviceSerial, quint64 MeasurementId, quint32 StartAddress,
                                  quint32 StopAddress);
    void DeviceTrackFound(quint64 DeviceSerial, quint64 MeasurementId, quint16 trackID, quint8 dataWidth,
                          quint16 downSampling, quint8 configIndex);
    void trackListComplete(quint64 DeviceSerial, quint64 MeasurementId);
    void BaseFrequencyFound(quint64 DeviceSerial, quint64 MeasurementId, quint16 baseFrequency);
    void saveMeasurementStateToDisk(quint64 DeviceSerial, quint64 MeasurementId);
    void uploadPageDone(quint64 DeviceSerial, quint64 MeasurementId, quint32 Address, float progress);
    void exportMeasurement(Measurement *measurement);
    // Without a range (not exactly two entries) the selection is exported over the whole
    // measurement, as its tracks store it.
    void exportMeasurement(Measurement *measurement, QVariantList devsToExport, QVariantList tracksToExport,
                           QVariantList exportRange = QVariantList());
    void releaseMeasurementData(quint64 DeviceSerial, quint64 MeasurementId);
    void reloadStorables();
    void scanMeasurement(quint64 MeasurementId);
    void loadSampleData();
    void reloadStorablesFinished();

private:
    void adopt(Measurement *measurement);
    bool belongsToEdition(Measurement *measurement) const;
    static void adoptSampleKits(const QString &dataFolder, const QStringList &files);
    void sampleDataImportEnded(bool ok, const QString &error);

    MeasurementsModel *m_hostModel = nullptr;
    FilteredMeasurementsModel *m_allView = nullptr;
    FilteredMeasurementsModel *m_pendingView = nullptr;
    FilteredMeasurementsModel *m_activeView = nullptr;
    FilteredMeasurementsModel *m_finishedView = nullptr;
    QMap<quint64, MeasurementsModel *> m_deviceModels;
    ProcessingService *m_processorController = nullptr;
    QMutex m_exportMutex;
    NotificationHub *m_hub = nullptr;
    QString m_sampleDataFolder;
    QFuture<void> m_sampleDataTask;
    bool m_importingSampleData = false; // this object's thread only
    quint64 m_reloadGeneration = 0;     // this object's thread only
};
