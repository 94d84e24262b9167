#pragma once

#include "appcontroller.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QTimer>
#include <QUrl>

class DeviceManager;
class MeasurementController;
class USBcommunication;

// Brings the connected sensor devices to the newest firmware the firmware
// server publishes for the edition, or flashes one image the user picked:
// restarts the devices into their USB bootloader one after another, hands
// every bootloader port to one transfer, publishes the progress through the
// notification hub and waits for the devices to come back. Lives in the GUI
// thread; QML reaches it as "fwUpdater".
class FirmwareUpdater : public AppController
{
    Q_OBJECT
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

    FirmwareUpdater(DeviceManager *deviceManager, MeasurementController *measurementController,
                    QObject *parent = nullptr);
    ~FirmwareUpdater() override;

    int pollingState() const { return m_pollingState; }
    quint64 updateRevision() const { return m_updateRevision; }
    QList<quint64> updatableDeviceSerials() const { return m_updatableDevices; }
    QString firmwareFolderAddress() const { return m_firmwareFolder.toString(); }

    Q_INVOKABLE bool downloadLatestFirmware();
    Q_INVOKABLE bool setManualUpdateFile(QString file);
    Q_INVOKABLE QString getUpdateRevision() const;
    Q_INVOKABLE bool downloadFile(QUrl url, QUrl saveAs);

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

private:
    QStringList bootloaderPorts() const;
    void checkRebootedDevices();
    void finishUpdate(const QString &text, double progress);
    void dropTransfer(const QString &portName);

    DeviceManager *m_devices;
    QMap<QString, USBcommunication *> m_transfers;
    QMap<QString, double> m_portProgress;
    QHash<QString, int> m_failedAttempts;
    QTimer m_pollingTimer;
    QTimer m_progressTimer;
    QTimer m_rebootTimer;
    int m_rebootIndex = 0;
    QList<quint64> m_updatableDevices;
    QList<quint64> m_rebootList;
    QSet<QString> m_bootloadersAtStart;
    QString m_manualUpdateFile;
    bool m_automatic = true;
    int m_expectedDevices = 0;
    quint64 m_updateRevision = 0;
    QString m_variant;
    QUrl m_firmwareFolder;
    QString m_localFolder;
    int m_pollingState = 0;
};
