#pragma once

#include "helper.h"

#include <QAtomicInteger>
#include <QAtomicPointer>
#include <QObject>
#include <QQuaternion>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QVector3D>

#include <type_traits>

class DeviceLookup;

// The application's helper object: the settings and path operations of Helper
// plus the storage folders, the edition's names, the build identity, the
// logging filter and the name tables of device and activity codes. One
// instance per process (KorvanHelper::instance); QML sees it as "helper".
class KorvanHelper : public Helper
{
    Q_OBJECT
public:
    static KorvanHelper *instance();

    // Storage folders: session base path + fixed folder text. None creates its folder.
    QString getDataPath() const;
    QString getDevicesPath() const;
    QString getKitsPath() const;
    QString getInterfacesPath() const;
    QString getCalibrationPath() const;
    QString getHeartRateBeltsPath() const;
    QString getExportsPath() const;
    // A file in the exports folder named by the user's text: the name goes
    // through the file-name sanitiser, so it stays inside the folder. The
    // folder is made when missing; empty when it cannot be made or nothing
    // of the name is left.
    Q_INVOKABLE QString exportFilePath(const QString &baseName, const QString &extension);
    Q_INVOKABLE QString getFirmwarePath() const;
    QString getHostSoftwarePath() const;
    Q_INVOKABLE QString getCloudSyncOutDir() const;
    Q_INVOKABLE QString getCloudSyncInDir() const;
    QString getTestLogPath() const;
    QString getTestSettingsPath() const;
    QString getJsObjectPath() const;
    QString getJsonStoragePath() const;
    QString getTempPath() const; // no trailing "/"

    Q_INVOKABLE bool assureDirectoryExists(const QString &Path);
    // Creates the folders every session needs; true only when all exist afterwards.
    Q_INVOKABLE bool assureAllDirectoriesExist();

    // The edition of this process (Edition::current, decoded once at start-up).
    // getSelectedApp is its index (Edition::Id), -1 when "selectedApp" names none.
    int getSelectedApp() const;
    Q_INVOKABLE QString getAppCodeName() const;
    // Whether the edition's plotter pages show one chosen device with the plots chosen for it.
    Q_INVOKABLE bool choosesPlotsPerDevice() const;
    Q_INVOKABLE QString nameHostSoftware() const;
    // A waiting time of the screens under the process-wide time scale (tests shorten it).
    Q_INVOKABLE int scaledInterval(int intervalMs) const;
    // The edition's welcome dialog: its title and first paragraph.
    Q_INVOKABLE QString welcomeTitle() const;
    Q_INVOKABLE QString welcomeText() const;
    QString getFirmwareVariant() const;
    static QString firmwareVariantForApp(int app);

    // User's date and time formats ("dateFormat", "timeFormat").
    Q_INVOKABLE QString getDateFormat() const;
    Q_INVOKABLE QString getTimeFormat() const;
    Q_INVOKABLE QString getDateTimeFormat() const;
    // The same format with ".", "/", ":" turned into "-" and blanks into "_", for file names.
    Q_INVOKABLE QString getDateTimeFilenameFormat() const;

    // Device look-ups through the installed DeviceLookup; a serial it does not
    // know gives the serial in hexadecimal, "DEVICE_OFFLINE" and 0.
    void setDeviceLookup(DeviceLookup *lookup);
    QString getDeviceLabelBySerial(quint64 serial) const;
    Q_INVOKABLE QString getDeviceLabelBySerialString(const QString &devSerial) const;
    QString getDeviceFirmwareString(quint64 serial) const;
    // The first 12 characters of the firmware text as a decimal number, else 0.
    quint64 getDeviceFirmwareVersion(quint64 serial) const;

    // The track catalogue's long name of a track id. The catalogue lives in a higher layer, which
    // installs its look-up; without one, or for an id it does not name, the id as decimal text.
    using TrackLabelLookup = QString (*)(int trackId);
    void setTrackLabelLookup(TrackLabelLookup lookup);
    Q_INVOKABLE QString trackLabelFromID(int trackID) const;

    // Object counters for the memory checks of the device tests (any thread).
    void resetCounters();
    void countTrackCreated() { m_tracksCreated.fetchAndAddRelaxed(1); }
    void countTrackDestroyed() { m_tracksDestroyed.fetchAndAddRelaxed(1); }
    void countTrackListCreated() { m_trackListsCreated.fetchAndAddRelaxed(1); }
    void countTrackListDestroyed() { m_trackListsDestroyed.fetchAndAddRelaxed(1); }
    void countMeasurementCreated() { m_measurementsCreated.fetchAndAddRelaxed(1); }
    void countMeasurementDestroyed() { m_measurementsDestroyed.fetchAndAddRelaxed(1); }
    quint64 tracksCreated() const { return m_tracksCreated.loadRelaxed(); }
    quint64 tracksDestroyed() const { return m_tracksDestroyed.loadRelaxed(); }
    quint64 trackListsCreated() const { return m_trackListsCreated.loadRelaxed(); }
    quint64 trackListsDestroyed() const { return m_trackListsDestroyed.loadRelaxed(); }
    quint64 measurementsCreated() const { return m_measurementsCreated.loadRelaxed(); }
    quint64 measurementsDestroyed() const { return m_measurementsDestroyed.loadRelaxed(); }

    // yyyy.MM.dd.hh.mm.ss, fixed when the build was configured.
    Q_INVOKABLE QString buildDateHostSoftware() const;

    // Installs "Logging/LoggingFilter" as the category filter rules (an empty value changes nothing).
    void applyLoggingFilter();

    // The resource that holds the translation of the given language ("ge").
    static QString translationFilePath(const QString &language);

    // Bluetooth scan status text ("Scanning" / "Scan"), translated.
    static QString scanStatusText(bool scanning);

    // Name tables of device and activity codes.
    static QString deviceStateToString(qint32 state);
    static QString featureToString(quint32 feature);
    Q_INVOKABLE QString featureIndexToString(qint32 index) const;
    static QString commandResultToString(qint32 result);
    static QString deviceEventToString(qint32 event);
    static QString activityStateToString(qint32 state);
    static QString mpuModeToString(qint32 mode);
    Q_INVOKABLE QString getActivityClassName(qint32 activityClass) const;
    Q_INVOKABLE QString hrZoneString(quint8 zone) const;

    // ---- Memory log (every 5 s once started) ----
    void startRamLog();
    static void waitSeconds(qint32 seconds);

    // ---- Program, sessions and screen files ----
    Q_INVOKABLE QString getBinPath() const;
    QString getApplicationFilePath() const;
    QString binFolderPath() const;
    // Probes with a temporary file of its own; a user's files are never touched.
    Q_INVOKABLE bool isBasePathWritable() const;
    // Removes a session folder: only one listed in "sessions" that holds a
    // session's folders, never an empty, relative, root or home path.
    Q_INVOKABLE bool deleteSession(const QString &storagePath);
    Q_INVOKABLE void setSessionSetting(const QStringList &l);
    Q_INVOKABLE QString localFileFromUrl(const QString &urlString) const;
    Q_INVOKABLE QString getLastManualFirmwarePath() const;
    // Screen settings as JSON objects in "JsObject/"; a name with a path
    // separator or ".." is refused.
    Q_INVOKABLE void saveJsObject(const QString &FileName, const QVariantMap &objectToSave);
    Q_INVOKABLE QVariantMap loadJsObject(const QString &FileName);

    // ---- Build and platform ----
    Q_INVOKABLE QString revisionHostSoftware() const;
    Q_INVOKABLE QString getMobileDeviceSerialString() const;
    Q_INVOKABLE QVariantMap returnObject() const;
    // hh:mm:ss:zzz, hours not limited to two digits.
    Q_INVOKABLE static QString msToTimeString(quint32 ms);

    // ---- Vectors and quaternions for the 3D views (angles in degrees) ----
    Q_INVOKABLE QVector3D addVectors(const QVector3D &vec0, const QVector3D &vec1) const;
    Q_INVOKABLE QVector3D normVectorLength(const QVector3D &vec, float length) const;
    // Radians; 0 when either vector is zero; the cosine is clamped to [-1, 1].
    Q_INVOKABLE double angleBetweenVectors(const QVector3D &vec0, const QVector3D &vec1) const;
    Q_INVOKABLE double angleBetweenVectorsBeta(const QVector3D &vec0, const QVector3D &vec1) const;
    Q_INVOKABLE double rad2Deg(double radians) const;
    Q_INVOKABLE QVector3D getEulerFromQuaternion(const QQuaternion &quat) const;
    Q_INVOKABLE QVector3D rotateVectorByQuaternion(const QVector3D &vec, const QQuaternion &quat) const;
    Q_INVOKABLE QQuaternion normalQuat(float angle, const QVector3D &axis) const;
    Q_INVOKABLE QQuaternion quaternionNoRoll(const QQuaternion &quat, double angle) const;
    Q_INVOKABLE QVector3D getQuaternionAxis(const QQuaternion &quat, uchar axis, float length = 1.0f) const;

public slots:
    void updateRamLog();
    // Copies a folder's files, then its subfolders, into destFolder (made when missing, one
    // level). An existing file is never overwritten: it fails the copy. Hidden entries are left
    // out. Stops at the first failure and returns false, keeping what was copied; false also
    // when the source does not exist.
    bool copyRecursively(const QString &sourceFolder, const QString &destFolder);
    QString getPlatform() const { return QStringLiteral("RaspberryPi3"); }

private:
    KorvanHelper();
    QString folder(const QString &name) const;

    QAtomicPointer<DeviceLookup> m_deviceLookup;
    QAtomicPointer<std::remove_pointer_t<TrackLabelLookup>> m_trackLabelLookup;
    QTimer m_ramLogTimer;
    qint32 m_maxRamMb = 0;
    QAtomicInteger<quint64> m_tracksCreated{0};
    QAtomicInteger<quint64> m_tracksDestroyed{0};
    QAtomicInteger<quint64> m_trackListsCreated{0};
    QAtomicInteger<quint64> m_trackListsDestroyed{0};
    QAtomicInteger<quint64> m_measurementsCreated{0};
    QAtomicInteger<quint64> m_measurementsDestroyed{0};
};
