#pragma once

#include "standardmodel.h"
#include "storable.h"
#include "tracklease.h"

#include <QDateTime>
#include <QList>
#include <QMap>

#include <QPair>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <mutex>

#include <atomic>
#include <functional>

class Kit;
class KitUse;
class Track;
class TrackList;
class VideoMapping;

// One recording: the devices that took part, when it ran, at which sampling
// rate, for which edition, which kits it holds, where each device's recording
// lies in the device's flash and how far the recording has come. Stored as
// "kqm" in the data folder; beside the file lies the measurement's folder
// (named by its id) with the per-device track lists, tracks, chunks and the
// measurement's own copies of its kits.
class Measurement : public Storable
{
    Q_OBJECT
    Q_PROPERTY(QString LabelText READ getLabelText WRITE setLabelText NOTIFY labelChanged)
    Q_PROPERTY(QDateTime StartTime READ getStartTime WRITE setStartTime NOTIFY startTimeChanged)
    Q_PROPERTY(QDateTime StopTime READ getStopTime WRITE setStopTime NOTIFY stopTimeChanged)
    Q_PROPERTY(quint16 SamplingRate READ getSamplingRate NOTIFY samplingRateChanged)
    Q_PROPERTY(uint MinSample READ minSampleProperty NOTIFY trackIDsChanged)
    Q_PROPERTY(uint MaxSample READ maxSampleProperty NOTIFY trackIDsChanged)
    Q_PROPERTY(uint SampleNumberLive READ getSampleNumberLive)
    Q_PROPERTY(quint64 id READ getId CONSTANT)
    Q_PROPERTY(QString MeasurementIdString READ getMeasurementIdString CONSTANT)
    Q_PROPERTY(int MeasurementType READ getMeasurementType WRITE setMeasurementType)
    Q_PROPERTY(int NumberOfKits READ getNumberOfKits NOTIFY numberOfKitsChanged)
    Q_PROPERTY(QVariant videoMappings READ getVideoMappings NOTIFY videoMappingsChanged)
    Q_PROPERTY(QStringList MeasurementTrackIDs READ getTrackIDsForMeasurement NOTIFY trackIDsChanged)
    Q_PROPERTY(uchar MeasurementStatus READ getMeasurementStatus NOTIFY measurementStatusChanged)
public:
    enum MeasurementState
    {
        STATE_WAITING_FOR_START = 0,
        STATE_RUNNING = 1,
        STATE_STOPPED = 2,
        STATE_UPLOADED = 3,
        STATE_PROCESSED = 4,
        STATE_EXPORTED = 5
    };
    Q_ENUM(MeasurementState)
    enum StateStatus
    {
        STATUS_COMPLETELY = 0,
        STATUS_PARTLY = 1,
        STATUS_NONE = 2
    };
    Q_ENUM(StateStatus)
    enum MeasurementStatus
    {
        MEASUREMENT_PENDING = 0,
        MEASUREMENT_ACTIVE = 1,
        MEASUREMENT_FINISHED = 2
    };
    Q_ENUM(MeasurementStatus)
    enum RILKA_MeasurementAttributes
    {
        ATTR_RILKA_SHIN_ANGLE_ZERO = 0,
        ATTR_RILKA_FOOT_ANGLE_ZERO = 1
    };
    Q_ENUM(RILKA_MeasurementAttributes)

    // The parent is ignored: a measurement never has a QObject parent.
    explicit Measurement(QObject *parent = nullptr, quint64 measurementId = 0);
    // For the meta-type registration: copies the record, not kits, videos or data.
    Measurement(const Measurement &other);
    ~Measurement() override;

    // ---- Storable ----
    QString label() override;
    Q_INVOKABLE QString generateFileName() override;
    quint8 state() override;
    QString storagePath() override;
    QString typeName() override;
    QString extension() override;
    QString cloudSubfolder() override;
    bool readFromStream(QDataStream &stream, bool inPlace, Storable *&out) override;
    void writeToStream(QDataStream &stream) override;

public slots:
    bool eraseFromDisk() override;

public:
    // ---- Record ----
    void setLabelText(const QString &label);
    QString getLabelText() const;
    void setStartTime(const QDateTime &time);
    void setStopTime(const QDateTime &time);
    QDateTime getStartTime() const { return m_startTime; }
    QDateTime getStopTime() const { return m_stopTime; }
    void setSamplingRate(quint16 rate);
    // The rate the edition that made it fixes, else the stored rate, else 1; never 0.
    quint16 getSamplingRate() const;
    quint16 getStoredSamplingRate() const { return m_samplingRate; }
    QString getMeasurementIdString() const;
    void addDevice(quint64 deviceSerial);
    QList<quint64> getDeviceSerials() const;
    void addDeviceLabel(const QString &label);
    QStringList getDeviceLabels() const { return m_deviceLabels; }
    QString getDeviceLabelsJoined() const;
    void setDeviceUploaded(quint64 deviceSerial);
    // A new upload replaced the data of a device uploaded before: what was derived from the old
    // data (the kits' processed results) is gone. Emits deviceUploaded as a first upload does.
    void announceDeviceDataReplaced(quint64 deviceSerial);
    bool isDeviceUploaded(quint64 deviceSerial) const;
    QList<quint64> getUploadedDevices() const;
    void setDeviceStartAddress(quint64 deviceSerial, quint32 address);
    void setDeviceStopAddress(quint64 deviceSerial, quint32 address);
    quint32 getDeviceStartAddress(quint64 deviceSerial) const;
    quint32 getDeviceStopAddress(quint64 deviceSerial) const;
    void setLastUploadedPage(quint64 deviceSerial, quint32 address);
    quint32 getLastUploadedPage(quint64 deviceSerial) const;
    QString getAppName() const { return m_appName; }
    QString getSetupName() const { return m_setupName; }
    QString getUserName() const;
    quint64 getFileVersion() const { return m_fileVersion; }
    uchar getMeasurementStatus() const { return m_status; }
    bool updateMeasurementStatus();
    Q_INVOKABLE int isInKitStateQML(int state);
    void notifyTrackListComplete();
    void notifySignalProcessingComplete();

public slots:
    void setAttribute(QString Key, QVariant Value);
    int getMeasurementType() const { return m_measurementType; }
    void setMeasurementType(int MeasurementType);

public:
    // ---- Video mappings ----
    Q_INVOKABLE VideoMapping *getVideoMapping(int index) const;
    Q_INVOKABLE QVariant getVideoMappings() const;
    QList<VideoMapping *> videoMappingList() const { return m_videoMappings; }

public slots:
    void addVideoMapping(QUrl videoFile);
    void deleteVideoMapping(int index);

public:
    // ---- Track lists ----
    TrackList *getTrackList(quint64 deviceSerial);
    TrackList *findTrackList(quint64 deviceSerial);
    // How a thread other than the track thread reads the tracks of one device (or of all, serial 0):
    // see TrackLease. onWithdrawn: the device's data is being released; stop reading.
    TrackLease leaseTracks(quint64 deviceSerial, std::function<void()> onWithdrawn = {});
    // The leases themselves (tests force a read across a release with them).
    std::shared_ptr<TrackLeases> trackLeases() const { return m_leases; }
    Track *addTrackForDevice(quint64 deviceSerial, quint16 trackId, quint8 configIndex);
    Track *getTrack(quint64 deviceSerial, quint16 trackId);
    // Serials that have a track list in memory.
    QList<quint64> getTrackListSerials() const;
    bool hasTrackList(quint64 deviceSerial) const;
    bool isMeasurementDataLoaded() const { return m_measurementDataLoaded.load(); }

    // Withdraws the leases on the device's data and waits for their reads, then lets go of it.
    // toReplace: new data of the device (an upload) takes its place next; announced as a replacement.
    // False when a read did not end within the release's wait: the data is out of the measurement,
    // but it is freed (and what it holds unsaved written into the device's folder) only when that
    // read ends, so nothing may take the folder's place meanwhile.
    bool unloadDeviceData(quint64 deviceSerial, bool toReplace = false);
    // The device's list, locked (the caller unlocks it), or null when there is none or another
    // thread holds it. Looked up and locked in one step: a list on its way out is never returned,
    // and one returned stays until it is unlocked.
    TrackList *tryLockTrackList(quint64 deviceSerial);
    void releaseDataForDevice(quint64 deviceSerial);
    // Saves the device's list and its tracks; false when any save failed.
    bool saveTrackListOfDevice(quint64 deviceSerial);
    bool saveAllDeviceData();
    void clearDataForDevice(quint64 deviceSerial);
    void removeUploadedDevicesWithoutData();
    // The measurement's own folder: data folder + hexadecimal id (no trailing "/").
    QString measurementFolder() const;
    // The folder of a device's tracks and chunks, and the file of its track list, inside that folder.
    QString deviceFolder(quint64 deviceSerial) const;
    QString trackListFile(quint64 deviceSerial) const;

public slots:
    void setDeviceTrackList(TrackList *tracklist);
    void loadMeasurementDataFromDisk();
    void parallelLoadMeasurementDataFromDisk();
    void unloadAllData();
    void parallelUnloadAllData();
    void parallelSaveMeasurementData();

public:
    // ---- Kits ----
    Kit *addKitCopy(Kit *kit);
    Kit *getKit(quint64 kitId);
    // The list itself; the kits-of-measurement model shows it. Changed on the measurement's thread only.
    QList<Storable *> *getKits() { return m_kits; }
    // Kits as they are now, each kept alive while the returned uses exist (for work outside the
    // measurement's thread, such as processing).
    QList<KitUse> useKits();
    QList<quint64> getKitIds() const;
    // The model that shows the kit list (under the kit lock); it is refreshed whenever the list changes.
    void setKitsModel(StandardModel *model);
    // A model that shows another measurement now: this one stops refreshing it.
    void releaseKitsModel(StandardModel *model);
    int getNumberOfKits() const;
    Q_INVOKABLE QString getFirstKitIdInMeasurementString() const;

public slots:
    void addKit(Kit *kitToAdd);
    bool loadKitsForMeasurement();
    void removeKit(QString kitIDString);

public:
    // ---- Samples for QML and consumers ----
    Q_INVOKABLE double getScalarSampleQML(QString dev, quint16 trackID, quint32 sampleNumber = 0xFFFFFFFF);
    Q_INVOKABLE QList<double> getVectorSampleQML(QString dev, quint16 trackID,
                                                 quint32 sampleNumber = 0xFFFFFFFF);
    Q_INVOKABLE quint32 getNumberOfSamplesQML(QString deviceSerial, quint32 trackID);
    Q_INVOKABLE QVariantMap getMinSampleValue(QString dev, int trackID, quint32 from, quint32 to);
    Q_INVOKABLE QVariantMap getMaxSampleValue(QString dev, int trackID, quint32 from, quint32 to);
    Q_INVOKABLE bool hasDeviceTrack(QString dev, quint16 trackID);
    Q_INVOKABLE bool hasDeviceTracks(QString dev, QList<quint16> trackIDs);
    Q_INVOKABLE QStringList getTrackIDsForDevice(QString device);
    // The ids of the tracks held now; before the data is loaded, those kept with the record.
    Q_INVOKABLE QStringList getTrackIDsForMeasurement();
    // Whether tracks of the measurement are held now (read from disk, uploaded or streamed); after
    // a restart none are until its data is loaded, though the record names them.
    Q_INVOKABLE bool holdsTrackData() { return !loadedTrackIDs().isEmpty(); }
    // The attribute that keeps the track ids with the record.
    static constexpr const char *kTrackIdsAttribute = "TrackIDs";
    Q_INVOKABLE QStringList getDeviceSerialsStringInMeasurement() const;
    Q_INVOKABLE quint32 getMinSample(quint16 trackID = 0);
    Q_INVOKABLE quint32 getMaxSample(quint16 trackID = 0);
    Q_INVOKABLE QDateTime getSampleDateTime(int sampleNumber, bool relative = false) const;
    Q_INVOKABLE quint32 getSampleNumberFromTime(QDateTime time) const;
    // The sample a live stream stores about now: counted from the start time, or, once a stream that
    // continues after what is stored set its origin, from that origin (the pause between two streams
    // holds no samples).
    quint32 getSampleNumberLive() const;
    void setLiveOrigin(quint32 sampleNumber, const QDateTime &at);
    Q_INVOKABLE QList<quint32> getSampleRangeOfDay(QDateTime day) const;
    Q_INVOKABLE QString getStartTimeForFileName() const;

    Q_INVOKABLE void insertUserAnnotationQml(QString deviceSerial, quint16 trackId, quint32 sampleNumber,
                                             QVariantMap annotation);
    Q_INVOKABLE QVariantList getAnnotationsQml(QString deviceSerialString, quint16 trackId, quint32 from = 0,
                                               quint32 to = 0);
    Q_INVOKABLE void deleteUserAnnotationQml(QString deviceSerialString, quint16 trackId,
                                             quint32 sampleNumber);
    Q_INVOKABLE QVariantMap getActivePlottersQml(QString deviceSerial);
    Q_INVOKABLE void setActivePlottersQml(QString deviceSerial, QVariantMap plotters);

public slots:
    QStringList getDeviceLabelsStringInMeasurement();
    void deleteAllUserAnnotations(QString deviceSerialString, quint16 trackId);

public:
    // ---- Export ----
    // Runs the export of the given devices (or kits, by edition), tracks and sample range; empty sets and
    // the range (0, 0) mean everything. The export run itself is installed by the exporters.
    using ExportRunner = std::function<void(Measurement *, const QSet<quint64> &, const QSet<quint16> &,
                                            QPair<quint32, quint32>)>;
    static void setExportRunner(ExportRunner runner);
    void Export(const QSet<quint64> &devices, const QSet<quint16> &tracks, QPair<quint32, quint32> range);
    int getPendingExports() const { return m_pendingExports; }
    int getFinishedExports() const { return m_finishedExports; }
    void setPendingExports(int pending);
    void exportFinished();

signals:
    void deviceUploaded(quint64 deviceSerial, Measurement *measurement);
    // The measurement lets go of a device's tracks: they are unloaded, or replaced by another list
    // (an upload, a read from disk), or the measurement goes. Emitted in the releasing thread before
    // the tracks are emptied and deleted: a receiver that writes into them connects directly and
    // has stopped writing when it returns.
    void deviceTracksReleasing(quint64 deviceSerial, bool replaced);
    void loadedMeasurementFromDisk(Measurement *loadedMeasurement);
    void unloadedMeasurementDataFromDisk(Measurement *measurement);
    void loadedMeasurementDataFromDisk(Measurement *loadedMeasurement);
    void allExportsDone(Measurement *measurement);
    void measurementTrackListComplete(Measurement *measurement);
    void signalProcessingComplete(Measurement *measurement);
    void labelChanged(QString Label);
    void startTimeChanged(QDateTime);
    void stopTimeChanged(QDateTime);
    void videoMappingsChanged();
    void trackIDsChanged();
    void samplingRateChanged();
    void measurementStatusChanged();
    void numberOfKitsChanged();
    void kitInMeasurementDeleted();

private:
    void announceLoaded(Storable *loaded) override;
    // The ids of the tracks of the lists held now, without making lists for devices that have none.
    QStringList loadedTrackIDs();
    bool readRecord(QDataStream &stream, Measurement *target);
    uint minSampleProperty() { return getMinSample(0); }
    uint maxSampleProperty() { return getMaxSample(0); }
    // The serial of a device named by hexadecimal text; 0 when it is not hexadecimal.
    Track *annotationTrack(const QString &deviceSerialText, quint16 trackId);
    Track *trackOfDevice(const QString &dev, quint16 trackId);
    // {"value", "found"} of the lowest or highest scalar of a range.
    QVariantMap extremeSampleValue(const QString &dev, int trackID, quint32 from, quint32 to, bool highest);
    void adoptKit(Kit *kit);
    // Takes the device's list out of the measurement through the leases (detach takes it out of
    // the map, or returns null when there is none), announces it (see deviceTracksReleasing), and
    // once no lease reads it empties it and deletes it in its own thread.
    // False when a read outlasted the release's wait (see TrackLeases::release).
    bool releaseTrackList(quint64 deviceSerial, bool replaced, const std::function<TrackList *()> &detach);
    // Follows a list of this measurement: its changes, and its tracks going (as a replacement).
    void followTrackList(TrackList *list);
    void trackListReleasing(quint64 deviceSerial);
    void refreshKitsModel();
    void makeLeases();

    QSet<quint64> m_devices;
    QSet<quint64> m_uploadedDevices;
    QSet<quint64> m_kitIds;
    QStringList m_deviceLabels;
    QList<Storable *> *m_kits;
    quint64 m_fileVersion = 0;
    QMap<quint64, quint32> m_startAddresses;
    QMap<quint64, quint32> m_stopAddresses;
    QMap<quint64, quint32> m_lastUploadedPages;
    QList<VideoMapping *> m_videoMappings;
    QString m_userName;
    QString m_appName;
    QString m_setupName;
    QString m_label;
    QDateTime m_startTime;
    QDateTime m_stopTime;
    // Where the live stream's sample numbers went on after what was stored; invalid time: none.
    quint32 m_liveOriginSample = 0;
    QDateTime m_liveOriginTime;
    quint16 m_samplingRate = 0;
    quint8 m_status = MEASUREMENT_PENDING;
    int m_measurementType = 0;
    QMap<quint64, TrackList *> m_trackLists;
    int m_pendingExports = 0;
    int m_finishedExports = 0;
    std::atomic<bool> m_measurementDataLoaded{false};

    QPointer<StandardModel> m_kitsModel;
    // Standard mutexes, so the race checker sees them (a contended QMutex waits inside Qt, where
    // the checker cannot see the hand-over).
    mutable std::mutex m_trackListMutex; // the track-list map, read by background saves
    // The leases of other threads on the track lists; shared with them, so it outlives this.
    std::shared_ptr<TrackLeases> m_leases;
    // The kit list and kit-id set, read by processing threads.
    mutable std::mutex m_kitMutex;
    // The device sets and address maps, written by the file writer, and the live origin.
    mutable std::mutex m_recordMutex;
};

Q_DECLARE_METATYPE(Measurement)
