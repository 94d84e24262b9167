#pragma once

#include "threadproxy.h"

#include <QJsonArray>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>

class FileDownloader;
class UpdaterHandover;

// Keeps the application itself up to date: reads the index of published
// builds, downloads the newest build's archive (used only when its SHA-256
// matches the published one), unpacks it in-process with entry checks,
// starts the updater program that ships in the archive's "bin" folder and
// hands over to it through the shared-memory segments "HostToUpdater" and
// "UpdaterToHost" until it lets the application quit.
//
// Made twice (ThreadProxy): the proxy (proxy true) lives in the GUI thread,
// is what QML sees as "hostUpdater" and forwards to its worker (proxy
// false), which runs every step in "UpdaterThread". The values QML reads
// are shared between the two threads under one lock.
class HostSoftwareUpdater : public ThreadProxy
{
    Q_OBJECT
    Q_PROPERTY(int updaterState READ updaterState NOTIFY updaterStateChanged)
    Q_PROPERTY(bool isOutdated READ isOutdated NOTIFY isOutdatedChanged)
    Q_PROPERTY(QString newestBuild READ newestBuild NOTIFY softwareVersionsChanged)
    Q_PROPERTY(QString remoteVersionsString READ getSoftwareVersionsString NOTIFY softwareVersionsChanged)
    Q_PROPERTY(QJsonArray remoteVersionsJSON READ getSoftwareVersions NOTIFY softwareVersionsChanged)
    Q_PROPERTY(QString errorString READ errorString NOTIFY updaterStateChanged)
public:
    enum UpdaterStates
    {
        Idle = 0,
        CheckingForUpdate = 1,
        WaitingToDownload = 2,
        Downloading = 3,
        Extracting = 4,
        WaitingStartUpdate = 5,
        StartingUpdater = 6,
        WaitingToConnect = 7,
        UpdaterConnected = 8
    };
    Q_ENUM(UpdaterStates)

    static constexpr int StepIntervalMs = 1000;
    static constexpr int LaunchDelayMs = 100;
    static constexpr qint64 MaxIndexBytes = 1024 * 1024;
    static constexpr int IndexTimeoutMs = 30 * 1000;
    static constexpr qint64 MaxArchiveBytes = 512LL * 1024 * 1024;
    static constexpr int ArchiveTimeoutMs = 15 * 60 * 1000;
    // A download that moves nothing for this long has stalled and ends with that reason.
    static constexpr int ArchiveStallMs = 30 * 1000;
    static constexpr qint64 MaxUnpackedBytes = 2LL * 1024 * 1024 * 1024;
    static inline const QString UpdaterProgram = QStringLiteral("KorvanHostSoftwareUpdater");

    HostSoftwareUpdater(QObject *parent, bool proxy);
    ~HostSoftwareUpdater() override;

    void registerWorkerThread(QThread *thread, QString name) override;

    int updaterState() const;
    bool isOutdated() const;
    QString newestBuild() const;
    QString errorString() const;
    // Where the index and the archives are published for this edition and platform.
    QString remoteBase() const { return worker()->m_remoteBase; }
    // The platform folder: the system and processor this program was built for.
    static QString platformName();

    // How the application is asked to quit; a queued quit of the application by default.
    void setQuitHandler(std::function<void()> handler);

public slots:
    void Init() override;
    void checkForUpdate();
    void startDownloadUpdate();
    void downloadUpdate();
    void launchUpdate();
    void indexDownloaded();
    void zipFileDownloaded();
    void stepStateMachine();
    QJsonArray getSoftwareVersions() const;
    QString getSoftwareVersionsString() const;

signals:
    void updaterStateChanged();
    void softwareVersionsChanged();
    void isOutdatedChanged();

private:
    const HostSoftwareUpdater *worker() const;
    HostSoftwareUpdater *worker();
    void setState(UpdaterStates state, const QString &error = QString());
    UpdaterStates state() const;
    // Reads the downloaded index; returns why no update can be taken from it (empty when it is
    // readable and names a usable archive or no newer build).
    QString readIndex();
    void startExtracting();
    void extractionEnded(bool ok, const QString &error);
    void startUpdaterProgram();
    void writeHostRecord();
    void readUpdaterRecord();

    FileDownloader *m_indexDownloader = nullptr;
    FileDownloader *m_zipDownloader = nullptr;
    mutable std::mutex m_lock; // guards the values below that QML reads
    UpdaterStates m_state = Idle;
    QJsonArray m_remoteIndex;
    QString m_newestBuild;
    bool m_isOutdated = false;
    QString m_error;
    QString m_newestFile;
    QString m_localIndexFile;
    QString m_localArchiveFile;
    QString m_tempFolder;
    bool m_autoUpdate = false;
    QString m_downloadingFile;
    std::unique_ptr<UpdaterHandover> m_handover;
    bool m_updaterConnected = false;
    bool m_hostMayQuit = false;
    QString m_remoteBase;
    QTimer *m_stepTimer = nullptr;
    bool m_stepTimerConnected = false;
    std::function<void()> m_quit;
};
