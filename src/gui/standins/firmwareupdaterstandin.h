#pragma once

#include <QObject>
#include <QUrl>

class DeviceManager;
class MeasurementController;

// Holds the place of the firmware updater (QML: "fwUpdater"). It finds no
// updatable device and refuses manual files.
class FirmwareUpdaterStandIn : public QObject
{
    Q_OBJECT
public:
    FirmwareUpdaterStandIn(DeviceManager *deviceManager, MeasurementController *measurementController);

    Q_INVOKABLE void setEnabled(bool enabled) { m_enabled = enabled; }
    Q_INVOKABLE void downloadLatestFirmware() {}
    Q_INVOKABLE bool setManualUpdateFile(const QUrl &file) { return false; }
    Q_INVOKABLE void setAutomatic(bool automatic) {}
    Q_INVOKABLE void start() {}
    bool isEnabled() const { return m_enabled; }

private:
    bool m_enabled = false;
};
