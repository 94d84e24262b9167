/*
 * Each public step here builds messages for one device or for every connected one and hands them
 * to queue(), which passes them to the base class's scheduler. A full set-up calls
 * prepareForSetup(), then the track and frequency steps, then finishSetup(), which has to come
 * last because it takes the count the progress is measured against. From then on
 * updateMessageCount() compares the messages this controller still owns with that total and emits
 * setupDone when none is left, while messageFailed() clears the same two members and emits
 * setupFailed instead. Independently of set-ups, one timer drives the periodic state requests.
 */
#include "setupcontroller.h"

#include "commands.h"
#include "devicemanager.h"
#include "edition.h"
#include "helper.h"
#include "kit.h"
#include "kitmodel.h"
#include "korvanhelper.h"
#include "logcategories.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "messageliststore.h"
#include "notificationhub.h"
#include "pebblodevice.h"
#include "savebatch.h"
#include "utils.h"

#include <QDateTime>
#include <QDebug>

namespace {

// Translated when sent: the catalogue is installed after this is made.
const char *const SetupInProgress = QT_TRANSLATE_NOOP("SetupController", "Setup in progress");

} // namespace

SetupController::SetupController(DeviceManager *deviceManager, MeasurementController *measurementController,
                                 QObject *parent)
    : AppController(deviceManager, nullptr, parent), m_devices(deviceManager),
      m_measurements(measurementController), m_hub(NotificationHub::instance())
{
    // Connected before the state request, and Qt calls slots in connection order, so each tick
    // corrects the timer's period first and then asks the devices.
    connect(&m_refreshTimer, &QTimer::timeout, this, &SetupController::checkRefreshInterval,
            Qt::UniqueConnection);
    bool ok = false;
    const int interval =
        Helper::instance()->getSetting(QStringLiteral("Interfaces/DeviceStateRefreshInterval")).toInt(&ok);
    // Only a value that does not convert to an int falls back to 10000 ms. A converted 0 or
    // negative number is kept and leaves the timer stopped and the refresh unconnected.
    m_refreshInterval = ok ? interval : 10000;
    if (m_refreshInterval > 0) {
        connectRefresh();
        m_refreshTimer.start(m_refreshInterval);
    }
}

SetupController::~SetupController() = default;

void SetupController::eventLogReceived(quint64 deviceSerial, const QStringList &lines)
{
    const QString serial = idToHexString(deviceSerial);
    // One file per reading, named by device and time, where the user finds the other exports.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    const QString path =
        KorvanHelper::instance()->exportFilePath(QStringLiteral("EventLog_%1_%2").arg(serial, stamp), "txt");
    // Every line ends in a newline, the last one included; an empty log gives an empty text that
    // is still written.
    QByteArray text;
    for (const QString &line : lines)
        text += line.toUtf8() + '\n';
    bool saved = false;
    // An empty path counts as a failed save, and commit() is not tried when add() has refused the
    // file.
    if (!path.isEmpty()) {
        SaveBatch batch;
        saved = batch.add(path, text) && batch.commit();
    }
    if (!saved)
        qWarning() << "Couldn't write the event log of" << serial << "to" << path;
    // Emitted on failure too, so a listener hears about every log that was read and must look at
    // the flag before using the path.
    emit eventLogSaved(serial, path, saved);
}

// ---- Refresh ----

void SetupController::connectRefresh()
{
    if (m_refreshConnection)
        return;
    // The timeout signal carries no argument, so qOverload<> has to pick the overload without a
    // parameter.
    connect(&m_refreshTimer, &QTimer::timeout, this, qOverload<>(&SetupController::requestAllDeviceState),
            Qt::UniqueConnection);
    m_refreshConnection = true;
}

// Stops only the state requests. The timer keeps running and still calls checkRefreshInterval(),
// so connectRefresh() resumes the refresh without restarting it.
void SetupController::disconnectRefresh()
{
    disconnect(&m_refreshTimer, &QTimer::timeout, this, qOverload<>(&SetupController::requestAllDeviceState));
    m_refreshConnection = false;
}

void SetupController::checkRefreshInterval()
{
    // A period of 0 or less means no periodic refresh: a zero-interval timer would refresh without pause.
    if (m_refreshInterval <= 0) {
        m_refreshTimer.stop();
        return;
    }
    // Undoes the one-off period set by requestAllDeviceState(int). With a configured 10000, a
    // delay of 500 makes the next tick come after 500 ms; that tick finds 500 != 10000 and puts
    // the normal period back.
    if (m_refreshTimer.interval() != m_refreshInterval)
        m_refreshTimer.setInterval(m_refreshInterval);
}

// A positive value requests nothing now: it restarts the shared timer with that delay in ms, and
// the tick does the asking. This works only while the refresh is connected. Zero or a negative
// value asks at once.
void SetupController::requestAllDeviceState(int delayedValue)
{
    if (delayedValue > 0) {
        m_refreshTimer.setInterval(delayedValue);
        m_refreshTimer.start();
        return;
    }
    if (!m_devices)
        return;
    const bool positioning = Edition::current().followsPositioningRole();
    for (PebbloDevice *device : m_devices->getConnectedEditionDevices()) {
        const quint64 serial = device->getSerial();
        requestDeviceState(serial);
        if (positioning)
            requestDecaConfig(serial);
    }
}

void SetupController::requestAllDeviceState()
{
    requestAllDeviceState(0);
}

void SetupController::requestDevicesState(Measurement *measurement)
{
    if (!measurement)
        return;
    for (quint64 serial : measurement->getDeviceSerials())
        requestDeviceState(serial);
}

void SetupController::setStateRefreshEnabled(bool enable)
{
    if (enable)
        connectRefresh();
    else
        disconnectRefresh();
}

void SetupController::queryInitialState(quint64 DeviceSerial)
{
    requestDeviceState(DeviceSerial);
    requestDeviceFirmware(DeviceSerial);
}

// ---- Helpers ----

bool SetupController::queue(Message *message)
{
    // Takes ownership in either case: a refused message is deleted here. Callers therefore pass a
    // freshly allocated message and must not touch the pointer afterwards.
    if (scheduleMessage(message))
        return true;
    delete message;
    return false;
}

// Same ownership rule as queue(): the message is gone after a false result.
bool SetupController::sendNow(Message *message)
{
    if (sendMessage(message, false))
        return true;
    delete message;
    return false;
}

void SetupController::queueFeature(quint64 serial, int index, int value)
{
    queue(new SetFeature(serial, index, value));
}

// Queues one AddTrack per device and track id, device by device: three ids on two connected
// devices make six messages.
void SetupController::queueTracks(std::initializer_list<int> trackIds, quint16 dsf, quint8 configId)
{
    if (!m_devices)
        return;
    for (quint64 serial : m_devices->getConnectedDeviceSerials()) {
        for (int id : trackIds)
            queue(new AddTrack(serial, id, dsf, 1, configId));
    }
}

// Gives nullptr for serial 0, an unregistered serial and an offline device alike, so callers need
// a single null check before using the device.
PebbloDevice *SetupController::onlineDevice(quint64 serial) const
{
    if (serial == 0 || !m_devices || !m_devices->hasDevice(serial))
        return nullptr;
    PebbloDevice *device = m_devices->getDevice(serial);
    return device && device->isOnline() ? device : nullptr;
}

int SetupController::ownMessageCount(int kind)
{
    MessageListStore &store = MessageListStore::instance();
    // The plain int must hold a ListKind value; nothing checks it here.
    const auto listKind = MessageListStore::ListKind(kind);
    int count = 0;
    for (quint64 serial : store.serials(listKind)) {
        // The store's lists also hold other controllers' messages, so each one is counted by its
        // owner.
        for (Message *m : store.list(listKind, serial))
            count += m->owner() == this ? 1 : 0;
    }
    return count;
}

void SetupController::beginProgress()
{
    // A snapshot of what is still scheduled, so it must be taken after the last step was queued.
    // Messages already active are not part of the total, yet they still hold back setupDone.
    m_setupTotal = ownMessageCount(MessageListStore::Scheduled);
    m_setupRunning = true;
    m_hub->sendProgressConfig(tr(SetupInProgress), 0);
    updateMessageCount(); // a set-up that queued nothing ends here
}

void SetupController::updateMessageCount()
{
    AppController::updateMessageCount();
    if (!m_setupRunning)
        return;
    // Only this controller's messages measure the set-up: an upload running beside it does not.
    const int scheduled = ownMessageCount(MessageListStore::Scheduled);
    // With a total of 8 and 6 still scheduled this reports (8 - 6) * 1/8 = 0.25. A total of 0
    // would divide by zero, and is also the normal case after prepareForSetup(), which shows no
    // progress.
    if (m_setupTotal > 0)
        m_hub->sendProgressConfig(tr(SetupInProgress),
                                  double(m_setupTotal - scheduled) * (1.0 / m_setupTotal));
    // Active messages count as well: the progress reaches 1.0 when the last message leaves the
    // schedule, but the set-up ends only once that message has been handled.
    if (scheduled + ownMessageCount(MessageListStore::Active) == 0) {
        // Every message of the set-up was handled: its total no longer measures anything.
        m_setupRunning = false;
        m_setupTotal = 0;
        // Emitted after both members are reset, so a slot may start the next set-up straight from
        // this signal without its new state being overwritten.
        emit setupDone();
    }
}

void SetupController::onIdle()
{
    qDebug() << "SetupController is idle";
}

// ---- Generic set-up steps ----

void SetupController::prepareForSetup()
{
    if (!m_devices)
        return;
    // Recording, sampling and both live streams are switched off ahead of the track reset, so the
    // steps that follow add their tracks to a stopped device.
    for (quint64 serial : m_devices->getConnectedDeviceSerials()) {
        for (auto f : {std::make_pair(FEATURE_LED_RECORDING, 1), std::make_pair(FEATURE_LED_SAMPLING, 1),
                       std::make_pair(FEATURE_LED_ALIVE_BLINK, 1), std::make_pair(FEATURE_RECORD, 0),
                       std::make_pair(FEATURE_SAMPLE, 0), std::make_pair(FEATURE_LIVE_BT, 0),
                       std::make_pair(FEATURE_LIVE_USB, 0)})
            queueFeature(serial, f.first, f.second);
        queue(new ResetTracks(serial));
        queueFeature(serial, FEATURE_SENSOR_TEST, 0);
        queueFeature(serial, FEATURE_POWER_MANAGER, 0);
        queueFeature(serial, FEATURE_LOW_POWER_MODE, 0);
        requestDeviceState(serial);
    }
    // The test runner continues on setupDone once these are handled.
    m_setupRunning = true;
    // No total is taken here, only the end is watched for. If no device is connected and nothing
    // of this controller is pending, setupDone is emitted within this call.
    updateMessageCount();
}

void SetupController::addRawAccelTracks(quint16 dsf)
{
    queueTracks({0x110, 0x111, 0x112}, dsf, 4);
}

void SetupController::addRawGyroTracks(quint16 dsf)
{
    queueTracks({0x120, 0x121, 0x122}, dsf, 4);
}

void SetupController::addRawGyroTrack(quint16 dsf, uint axis)
{
    // The axis is an offset from the first gyro track, 0 to 2: axis 1 gives 0x121. Larger values
    // would address an id outside the three gyro tracks and are ignored.
    if (axis > 2)
        return;
    queueTracks({int(0x120 + axis)}, dsf, 4);
}

void SetupController::addRawMagnetoTracks(quint16 dsf)
{
    queueTracks({0x130, 0x131, 0x132}, dsf, 4);
}

void SetupController::addPressureTracks(quint16 dsf)
{
    queueTracks({0x210, 0x211, 0x212}, dsf, 0);
}

void SetupController::addFrequencyTracks(quint16 dsf)
{
    if (!m_devices)
        return;
    // Does not use queueTracks(), because each device's frequency feature has to be queued ahead
    // of its tracks.
    for (quint64 serial : m_devices->getConnectedDeviceSerials()) {
        queueFeature(serial, FEATURE_FREQ_MEAS, 1);
        for (int id : {0x350, 0x360, 0x370})
            queue(new AddTrack(serial, id, dsf, 1, 0));
    }
}

void SetupController::setBaseFrequency(quint16 bf)
{
    if (!m_devices)
        return;
    for (quint64 serial : m_devices->getConnectedDeviceSerials())
        queue(new SetBaseFreq(serial, bf));
}

// The store message is queued behind the earlier steps of each device, and beginProgress() runs
// after it so that the stores are part of the total.
void SetupController::finishSetup()
{
    qDebug() << "Finishing Setup";
    if (m_devices) {
        for (quint64 serial : m_devices->getConnectedDeviceSerials())
            queue(new StoreSettings(serial));
    }
    beginProgress();
}

void SetupController::scheduleTrack(Measurement *measurement, AddTrack *message)
{
    // The host track must be created before queue(), which may delete the message. If the message
    // is then refused, the host track remains.
    if (message->isVisible() && measurement)
        measurement->addTrackForDevice(message->getDeviceSerial(), quint16(message->trackId()),
                                       message->configId());
    queue(message);
}

// ---- Device operations ----

void SetupController::setTimedIdentifyDevice(QString serialString)
{
    qDebug() << "starting timed identify of device " << serialString;
    queueFeature(idFromHexString(serialString), FEATURE_TIMED_IDENTIFY, 1);
}

void SetupController::setIdentifyDevice(QString serialString, bool enabled)
{
    qDebug() << "set identify of device " << serialString << " to " << int(enabled);
    queueFeature(idFromHexString(serialString), FEATURE_LED_IDENTIFY, int(enabled));
}

void SetupController::setDeviceColor(QString serialString, uint color)
{
    const quint64 serial = idFromHexString(serialString);
    if (serial == 0) {
        qDebug() << "setDeviceColor called with invalid device serial";
        return;
    }
    if (!m_devices || !m_devices->hasDevice(serial)) {
        qDebug() << "setDeviceColor called with invalid device";
        return;
    }
    // The cast keeps the bit pattern, so the 0xFFFFFFFF used for unassigned devices travels as -1.
    queue(new SetDeviceColor(serial, int(color)));
}

void SetupController::identifyAllUnassignedDevices(KitModel *kitModel)
{
    if (!m_devices || !kitModel)
        return;
    for (quint64 serial : m_devices->getConnectedDeviceSerials()) {
        const QString text = idToHexString(serial);
        if (kitModel->isDeviceInAnyKit(text))
            continue;
        setDeviceColor(text, 0xFFFFFFFF);
        setTimedIdentifyDevice(text);
    }
}

void SetupController::identifyKit(Kit *kit, bool enabled)
{
    if (!kit)
        return;
    // Goes past the queue, so the LEDs do not wait behind a set-up's messages. Devices that cannot
    // be reached are skipped, since sendNow() drops their message.
    for (quint64 serial : kit->deviceSerials())
        sendNow(new SetFeature(serial, FEATURE_LED_IDENTIFY, int(enabled)));
}

void SetupController::connectKit(Kit *kit)
{
    if (!kit || !m_devices)
        return;
    for (quint64 serial : kit->deviceSerials())
        m_devices->tryConnectToDevice(serial);
}

void SetupController::disconnectKit(Kit *kit)
{
    if (!kit || !m_devices)
        return;
    for (quint64 serial : kit->deviceSerials())
        m_devices->disconnectDevice(serial);
}

void SetupController::setBluetoothEnabled(QString serialString, bool enabled)
{
    qDebug() << "setting bluetooth enable for device " << serialString << " to: " << int(enabled);
    const quint64 serial = idFromHexString(serialString);
    queueFeature(serial, FEATURE_BT_ENABLED, int(enabled));
    // Stored after the feature change so that the stored settings include it; the state request
    // then reads the result back.
    queue(new StoreSettings(serial));
    requestDeviceState(serial);
}

void SetupController::deleteMeasurementsOnDevice(QString deviceSerial)
{
    const quint64 serial = idFromHexString(deviceSerial);
    if (!m_devices || !m_devices->isDeviceOnline(serial))
        return;
    queue(new DeleteMeasurements(serial));
    requestDeviceState(serial);
}

void SetupController::deleteAllMeasurements()
{
    if (!m_devices)
        return;
    // Goes through the per-device slot, hence the conversion to text and back, to reuse its online
    // check and the state request that follows the deletion.
    for (quint64 serial : m_devices->getConnectedDeviceSerials())
        deleteMeasurementsOnDevice(idToHexString(serial));
}

// ---- Stopping ----

bool SetupController::stopDeviceRecording(quint64 serial)
{
    PebbloDevice *device = onlineDevice(serial);
    if (!device || device->getState() == DeviceStates::STATE_IDLE)
        return false;
    queueFeature(serial, FEATURE_REC_ON_TIME, 0);
    queueFeature(serial, FEATURE_RECORD, 0);
    requestDeviceState(serial);
    // True means that the stop was queued, not that the device has stopped; the state request
    // queued with it brings the outcome.
    return true;
}

void SetupController::stopRecording(Measurement *measurement)
{
    if (!measurement)
        return;
    for (quint64 serial : measurement->getDeviceSerials()) {
        // The device's state is not looked at here, so an idle device gets the messages too.
        if (onlineDevice(serial)) {
            queueFeature(serial, FEATURE_RECORD, 0);
            queueFeature(serial, FEATURE_LIVE_USB, 0);
        } else {
            qCInfo(lcData) << "Device " + idToHexString(serial) +
                                  "is not online, can not stop recording of it";
        }
    }
}

void SetupController::stopAllRecordingDevices()
{
    if (!m_devices)
        return;
    for (quint64 serial : m_devices->getConnectedDeviceSerials()) {
        PebbloDevice *device = onlineDevice(serial);
        // Devices in the low-battery state are passed over as well, which stopDeviceRecording()
        // does not do.
        if (!device || device->getState() == DeviceStates::STATE_IDLE ||
            device->getState() == DeviceStates::STATE_LOW_BATTERY)
            continue;
        queueFeature(serial, FEATURE_REC_ON_TIME, 0);
        queueFeature(serial, FEATURE_RECORD, 0);
        queueFeature(serial, FEATURE_LIVE_USB, 0);
    }
}

// ---- Failures ----

void SetupController::messageFailed(quint64 DeviceSerial)
{
    AppController::messageFailed(DeviceSerial);
    qDebug() << " SetupController, message " << sender() << " failed.";
    // Only this device's set-up is given up: other devices' set-ups and other controllers' transfers
    // (a running upload) go on.
    // The failed message and the withdrawn ones report no abort of their own: one failure, one signal.
    if (sender())
        disconnect(sender(), nullptr, this, nullptr);
    // Collected first and withdrawn afterwards, leaving out the failed message itself, which is
    // the sender of this call.
    QList<Message *> own;
    for (Message *m : scheduledList(DeviceSerial) + activeList(DeviceSerial)) {
        if (m->owner() == this && m != sender())
            own.append(m);
    }
    // Cleared before the withdrawals, so that a message count update cannot take the emptied lists
    // for a finished set-up and emit setupDone.
    m_setupRunning = false;
    m_setupTotal = 0;
    for (Message *m : qAsConst(own)) {
        disconnect(m, nullptr, this, nullptr);
        withdrawMessage(m);
    }
    const QString name = idToHexString(DeviceSerial);
    qCWarning(lcSetup).noquote() << "Set-up of device" << name << "failed";
    emit m_hub->error(
        tr("The set-up of device %1 failed. Check that it is connected and start the set-up again.")
            .arg(name));
    // The hook runs before the signal, so a derived class has dealt with the failure by the time
    // listeners of setupFailed react.
    deviceSetupFailed(DeviceSerial);
    emit setupFailed();
}

// Unlike messageFailed(), this withdraws none of the device's other messages and shows the user no
// error; it only reports the set-up as failed.
void SetupController::messageAborted(quint64 DeviceSerial)
{
    AppController::messageAborted(DeviceSerial);
    qDebug() << " SetupController, message " << sender() << " aborted.";
    emit setupFailed();
}
