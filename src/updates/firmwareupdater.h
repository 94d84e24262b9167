#pragma once

#include "appcontroller.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QTimer>
#include <QUrl>

class DeviceManager;
class FileDownloader;
class MeasurementController;
class USBcommunication;

// Brings the connected sensor devices to the newest firmware the firmware
// server publishes for the edition, or flashes one image the user picked:
// restarts the devices into their USB bootloader one after another, hands
// every bootloader port to one transfer, publishes the progress through the
// notification hub and waits for the devices to come back, each wait bounded:
// an update that stalls or whose devices do not return ends as failed, with
// the reason. Downloads run in the background (the GUI thread never waits
// for them). Lives in the GUI thread; QML reaches it as "fwUpdater".
class FirmwareUpdater : public AppController
{
    Q_OBJECT
    // Why the last look for new firmware found none: the server not configured or not reachable,
    // its index or image not usable; in words for the user, with what to check. Empty while a
    // look runs and after one that succeeded.
    Q_PROPERTY(QString checkError READ checkError NOTIFY checkErrorChanged)
public:
    static constexpr int PollingIntervalMs = 1000;
    static constexpr int ProgressIntervalMs = 50;
    static constexpr int RebootIntervalMs = 3000;
    static constexpr quint16 BootloaderVendorId = 0x10C4;
    static constexpr quint16 BootloaderProductId = 0x8B43;
    static constexpr qint64 MaxIndexBytes = 64 * 1024;
    static constexpr int IndexTimeoutMs = 30 * 1000;
    static constexpr int ImageTimeoutMs = 120 * 1000;
    // Transfers of one port that may fail before the update gives up on it.
    static constexpr int MaxTransferAttempts = 3;
    // The longest an update may go without progress while devices enter their bootloader and are
    // flashed, and the longest the flashed devices may take to come back.
    static constexpr int StallTimeoutMs = 2 * 60 * 1000;
    static constexpr int ReturnTimeoutMs = 3 * 60 * 1000;
    // The progress value of an update that ended without success.
    static constexpr double FailedProgress = -1.0;

    FirmwareUpdater(DeviceManager *deviceManager, MeasurementController *measurementController,
                    QObject *parent = nullptr);
    ~FirmwareUpdater() override;

    int pollingState() const { return m_pollingState; }
    quint64 updateRevision() const { return m_updateRevision; }
    QList<quint64> updatableDeviceSerials() const { return m_updatableDevices; }
    QString firmwareFolderAddress() const { return m_firmwareFolder.toString(); }
    // The revision the manual image's name tells; 0 when it tells none.
    quint64 manualRevision() const { return m_manualRevision; }
    // Bounds the current wait of a running update (inactive while none runs).
    const QTimer *waitTimer() const { return &m_waitTimer; }

    // Starts fetching the index and the newest image in the background; latestFirmwareFetched
    // tells how it ended. False when it cannot start (no server, no folder). A call while a fetch
    // runs joins that fetch.
    Q_INVOKABLE bool downloadLatestFirmware();
    bool isFetching() const;
    QString checkError() const { return m_checkError; }
    Q_INVOKABLE bool setManualUpdateFile(QString file);
    Q_INVOKABLE QString getUpdateRevision() const;
    // Starts downloading url into the local file saveAs; fileDownloaded tells how it ended.
    Q_INVOKABLE bool downloadFile(QUrl url, QUrl saveAs);

signals:
    void latestFirmwareFetched(bool ok, QString error);
    void checkErrorChanged();
    void fileDownloaded(QUrl saveAs, bool ok);

public slots:
    void setEnabled(bool enable);
    void setAutomatic(bool automatic);
    void start();
    void checkUpdatableDevices();
    void pollingTasks();
    void listAndFlashDevicesInBootloader();
    void startUpdate(QString portName);
    void startTransfer(QString portName, quint64 serial);
    void rebootNextDeviceToBootloader();
    void reportProgress(QString port, double progress);
    void reportProgressToGUI();
    void UpdateDone(QString portName);
    void transferFailed(QString portName);
    // The current wait of the update ran out: it ends as failed, saying why.
    void waitTimedOut();

private:
    QStringList bootloaderPorts() const;
    bool checkRebootedDevices();
    void finishUpdate(const QString &text, double progress);
    void failUpdate(const QString &reason);
    void dropTransfer(const QString &portName);
    void indexFetched();
    void imageFetched();
    void fetchFailed(const QString &why);
    void setCheckError(const QString &text);
    void enterReturnWait();

    DeviceManager *m_devices;
    QMap<QString, USBcommunication *> m_transfers;
    QMap<QString, double> m_portProgress;
    QHash<QString, int> m_failedAttempts;
    // Armed again when a poll is done, so that a poll slower than its
    // interval still leaves the thread that interval free (bootloader answers).
    QTimer m_pollingTimer;
    bool m_polling = false;
    QTimer m_progressTimer;
    QTimer m_rebootTimer;
    int m_rebootIndex = 0;
    QList<quint64> m_updatableDevices;
    QList<quint64> m_rebootList;
    QSet<QString> m_bootloadersAtStart;
    QString m_manualUpdateFile;
    quint64 m_manualRevision = 0; // 0: the manual file's name does not tell
    bool m_automatic = true;
    int m_expectedDevices = 0;
    quint64 m_updateRevision = 0;
    QString m_variant;
    QUrl m_firmwareFolder;
    QString m_localFolder;
    int m_pollingState = 0;
    FileDownloader *m_downloader;
    enum class Fetch
    {
        None,
        Index,
        Image
    } m_fetch = Fetch::None;
    quint64 m_fetchedRevision = 0;
    // Bounds the current wait of an update: progress while flashing, the devices' return after.
    QTimer m_waitTimer;
    QString m_checkError;
};
