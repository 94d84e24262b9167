/*
 * Switches recording on or off on the connected devices and reports the outcome from their state
 * answers. startRecording creates a measurement, enters the devices in it and queues for each a
 * switch message followed by a state query; stopRecording queues the switch and asks for the
 * states after a delay. requestRecordingState links each query to gotDeviceState, which emits the
 * started or stopped signal.
 */
#include "recordcontroller.h"

#include "commands.h"
#include "devicefeatures.h"
#include "devicemanager.h"
#include "devicesmodel.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "notificationhub.h"
#include "pebblodevice.h"
#include "queries.h"
#include "timescale.h"
#include "utils.h"

#include <QDebug>
#include <QTimer>

// The base class receives the address of m_host before that member is constructed, so its
// constructor may keep the pointer but not use it.
RecordController::RecordController(DeviceManager *deviceManager, MeasurementController *measurementController)
    : AppController(deviceManager, &m_host), m_devices(deviceManager), m_host(measurementController)
{
}

RecordController::~RecordController() = default;

bool RecordController::anyConnectedDeviceRecords() const
{
    DevicesModel *model = m_devices ? m_devices->getDevicesModel() : nullptr;
    if (!model)
        return false;
    for (quint64 serial : m_devices->getConnectedDeviceSerials()) {
        const PebbloDevice *device = model->getDeviceBySerial(serial);
        if (device && device->getState() == PebbloDevice::STATE_RUNNING)
            return true;
    }
    return false;
}

void RecordController::startRecording()
{
    NotificationHub *hub = NotificationHub::instance();
    // Checked before a measurement is created, so a refused start leaves no empty one behind. A
    // single recording device blocks the start for all.
    if (anyConnectedDeviceRecords()) {
        hub->sendProgressRecord(tr("A connected sensor is already recording, please stop it first."), -1);
        return;
    }
    m_lastMeasurementId = startNewMeasurement();
    // May be null; the devices are then still told to record, just without being entered in a
    // measurement.
    Measurement *measurement =
        m_host.controller() ? m_host.controller()->getMeasurement(m_lastMeasurementId) : nullptr;
    // Listeners run before the loop below has added the devices.
    emit generatedNewMeasurement(m_lastMeasurementId);
    DevicesModel *model = m_devices ? m_devices->getDevicesModel() : nullptr;
    const QList<quint64> serials = m_devices ? m_devices->getConnectedDeviceSerials() : QList<quint64>();
    for (quint64 serial : serials) {
        if (measurement) {
            // Device and label are added in pairs, with an empty label for an unknown device, so
            // that both stay in step.
            measurement->addDevice(serial);
            const PebbloDevice *device = model ? model->getDeviceBySerial(serial) : nullptr;
            measurement->addDeviceLabel(device ? device->getBtIdentification() : QString());
        }
        hub->sendProgressRecord(tr("Start recording "), 0.1);
        qDebug() << "Start recording on sensor: " << idToHexString(serial);
        auto *start = new SetFeature(serial, FeatureRecord, 1);
        // A refused message still belongs to this method. The state is requested even then.
        if (!scheduleMessage(start, false))
            delete start;
        requestRecordingState(serial);
    }
    if (measurement)
        measurement->saveToDisk();
}

void RecordController::stopRecording()
{
    NotificationHub *hub = NotificationHub::instance();
    const QList<quint64> serials = m_devices ? m_devices->getConnectedDeviceSerials() : QList<quint64>();
    for (quint64 serial : serials) {
        hub->sendProgressRecord(tr("Stop recording "), 0.1);
        auto *stop = new SetFeature(serial, FeatureRecord, 0);
        if (!scheduleMessage(stop, true))
            delete stop;
    }
    // The device list is read again when the timer fires, so a device that has disconnected by
    // then is not asked.
    QTimer::singleShot(TimeScale::scaled(StateRefreshDelayMs), this, &RecordController::updateDevicesState);
}

void RecordController::updateDevicesState()
{
    if (!m_devices)
        return;
    for (quint64 serial : m_devices->getConnectedDeviceSerials())
        requestRecordingState(serial);
}

// Finds the query by searching the waiting messages from the back, skipping other owners' queries.
// If none is waiting, nothing is connected.
void RecordController::requestRecordingState(quint64 serial)
{
    requestDeviceState(serial);
    // The state query just queued is the newest of this controller's.
    const QList<Message *> queued = scheduledList(serial);
    for (auto it = queued.crbegin(); it != queued.crend(); ++it) {
        auto *query = qobject_cast<GetState *>(*it);
        if (query && query->owner() == this) {
            // Should the search meet a query that is already connected, the unique connection
            // keeps its answer from being reported twice.
            connect(query, &GetState::gotDeviceState, this, &RecordController::gotDeviceState,
                    Qt::UniqueConnection);
            break;
        }
    }
}

// Other states than running and idle are ignored without a signal.
void RecordController::gotDeviceState(quint64 devserial, DeviceStates::DeviceState state)
{
    NotificationHub *hub = NotificationHub::instance();
    if (state == DeviceStates::STATE_RUNNING) {
        hub->sendProgressRecord(tr("Device: %1 is sampling.").arg(idToHexString(devserial)), 1);
        emit recordingStarted(devserial);
    } else if (state == DeviceStates::STATE_IDLE) {
        hub->sendProgressRecord(tr("Device: %1 is stopped.").arg(idToHexString(devserial)), 1);
        emit recordingStopped(devserial);
    }
}

void RecordController::messageFailed(quint64 DeviceSerial)
{
    AppController::messageFailed(DeviceSerial);
    emit recordingActionFailed(DeviceSerial);
}

// Listeners get the same signal for an aborted message as for a failed one, whether it was a
// switch or a state query.
void RecordController::messageAborted(quint64 DeviceSerial)
{
    AppController::messageAborted(DeviceSerial);
    emit recordingActionFailed(DeviceSerial);
}
