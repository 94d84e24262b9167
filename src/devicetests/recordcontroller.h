#pragma once

#include "appcontroller.h"
#include "devicestate.h"
#include "measurementhostlink.h"

class DeviceManager;
class MeasurementController;

// Starts and stops a recording on every connected device at once, for a
// measurement the host creates, and reports per device when it records, when
// it is idle again and when one of this controller's messages failed
// (QML: "recordController"). GUI thread only.
class RecordController : public AppController
{
    Q_OBJECT
public:
    static constexpr int StateRefreshDelayMs = 1000;

    RecordController(DeviceManager *deviceManager, MeasurementController *measurementController);
    ~RecordController() override;

    quint64 lastMeasurementId() const { return m_lastMeasurementId; }

signals:
    void generatedNewMeasurement(quint64 MeasurementId);
    void recordingStarted(quint64 devserial);
    void recordingStopped(quint64 devserial);
    void recordingActionFailed(quint64 devserial);

public slots:
    void stopRecording();
    void startRecording();
    void gotDeviceState(quint64 devserial, DeviceStates::DeviceState state);
    void messageFailed(quint64 DeviceSerial) override;
    void messageAborted(quint64 DeviceSerial) override;
    void updateDevicesState();

private:
    // A state request whose state answer also reaches gotDeviceState.
    void requestRecordingState(quint64 serial);
    bool anyConnectedDeviceRecords() const;

    DeviceManager *m_devices;
    MeasurementHostLink m_host;
    quint64 m_lastMeasurementId = 0;
};
