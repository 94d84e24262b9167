#pragma once

#include "devicechannel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <mutex>

class Message;
class QThread;

// Base of every controller that talks to devices. Queues messages per
// device in the process-wide lists (MessageListStore), writes at most one
// message per device at a time in queue order whichever controller queued
// it, resends due messages, and dispatches answers and raw link data. Only
// the first controller constructed for a registry receives the registry's
// frames and dispatches them for all controllers.
class AppController : public QObject
{
    Q_OBJECT
public:
    static constexpr int SendInterval = 3; // ms

    AppController(DeviceChannel *deviceManager, MeasurementHost *measurementController = nullptr,
                  QObject *parent = nullptr);
    ~AppController() override;

    DeviceChannel *deviceChannel() const { return m_deviceManager; }
    QThread *liveParsingThread() const { return m_liveParsingThread; }
    // Whether this controller dispatches the registry's frames.
    bool isDispatcher() const;

    // Queues the message at the end of its device's queue. False (and the
    // message in no list, still the caller's) when the device is unknown or
    // offline. clearQueuesFirst disposes of everything queued or active for
    // the device first and drops the links' buffered bytes of it.
    bool scheduleMessage(Message *message, bool clearQueuesFirst = false);
    // Writes the message now; false when it could not be written.
    bool sendMessage(Message *message, bool isResend);
    // Takes a queued or active message of this controller out of its device's lists and disposes
    // of it at once, without waiting for an answer; false when it is in neither list.
    bool withdrawMessage(Message *message);
    // Makes the message a stream listener of this controller.
    void addListeningMessage(Message *message);
    // For a message that stayed active after an answer while it settled its next step elsewhere
    // (neither done nor successful then): finishes it, or queues its next step, as an answer
    // would have. Nothing happens when the message is no longer active.
    void resumeActive(quint64 serial, Message *message);
    // The same, asked for from any thread: the message resumes in this controller's thread.
    void requestResume(quint64 serial, Message *message);

    QList<Message *> activeList(quint64 serial);
    QList<Message *> scheduledList(quint64 serial);
    QList<Message *> listeningList(quint64 serial);
    int numberOfScheduledMessages();
    int numberOfActiveMessages();
    void checkIdle();

    Q_INVOKABLE void requestDeviceStateQml(const QString &device);
    // A fresh measurement id: created on the host, then sent to every connected device.
    quint64 startNewMeasurement();

    virtual void updateMessageCount();
    virtual void onIdle();

    // What this controller's messages did since it was made (never reset): those answered, with
    // the sums of their round trips and answer rates, and those that ended without their answer
    // (failed, or dropped unanswered). A run's figures are the difference of two of them.
    struct MessageFigures
    {
        quint64 done = 0;
        quint64 unanswered = 0;
        quint64 roundTripMs = 0;
        double kBytesPerSecond = 0.0;

        MessageFigures &operator+=(const MessageFigures &other);
        MessageFigures operator-(const MessageFigures &other) const;
    };
    MessageFigures messageFigures() const { return m_figures; }

    // Results of this controller's messages since it was made (never reset).
    quint64 doneCount() const { return m_doneTotal; }
    quint64 failedCount() const { return m_failedTotal; }
    quint64 timedOutCount() const { return m_timedOutTotal; }
    quint64 abortedCount() const { return m_abortedTotal; }

signals:
    void HeartBeltFound(QString BtAddress, QString ConnType, qint8 Rssi, QString Name);
    void numberOfMessagesChanged(int numberOfMessaages);
    void isIdle();

public slots:
    void rebootAllDevicesToFirmware();
    virtual void receivedMessageFromDevice(quint64 DeviceSerial, QByteArray dataReceived);
    virtual void receivedDataFromDevice(quint64 DeviceSerial, QByteArray dataReceived);
    void sendScheduledMessages();
    void clearMessageLists(quint64 deviceSerial);
    void clearMessageList(QList<Message *> *listToDelete);
    void FlushAllMessages();
    void requestDeviceState(quint64 dev);
    void requestDeviceFirmware(quint64 dev);
    void requestBluetoothAddress(quint64 dev);
    virtual void messageDone(quint64 deviceSerial);
    virtual void messageFailed(quint64 deviceSerial);
    virtual void messageAborted(quint64 deviceSerial);
    virtual void messageTimeout(quint64 deviceSerial);
    void setPowerManager(int powerManagerToSet);
    void setFeature(int featureIndex, bool value);
    void setDecaRole(const QString &device, bool isAnchor);
    void requestDecaConfig(quint64 dev);
    void requestEventLog();
    void deleteEventLog();
    void deleteMeasurementsOnAllDevices();
    void powerOffAllDevices();
    void storeSettings();
    void storeSettings(const QString &device);
    void setDeviceFeature(const QString &device, int featureIndex, bool value);
    void removeListeningMessage(Message *messageToRemove);
    // The same for a listener of the given device that may already be gone: it is looked up by
    // address and touched only while it is still listed.
    void removeListeningMessage(Message *messageToRemove, quint64 serial);
    void scheduleFwRevDependentInitialQueries(quint64 DeviceSerial, const QString &firmware);
    // Every connected device scans for heart-rate belts; the belts come as HeartBeltFound.
    void startBtleScanning();
    void getBtleScan(quint64 dev);

protected:
    // A device's event log was read to its end; its entries as the application log shows them.
    virtual void eventLogReceived(quint64 deviceSerial, const QStringList &lines)
    {
        Q_UNUSED(deviceSerial)
        Q_UNUSED(lines)
    }

    DeviceChannel *m_deviceManager;
    MeasurementHost *m_measurementController;
    int m_maxActive = 1;

private slots:
    void resumeRequested();

private:
    void dispatchAnswer(quint64 serial, const QByteArray &frame);
    // Takes the message out of the active list and disposes of it, once.
    void finishActive(quint64 serial, Message *message);
    // Queues the message's next step (disposing of it when its device is gone).
    void requeueActive(quint64 serial, Message *message);
    // After answers were handled: counts, idle state, the next writes.
    void moveOn();
    void disposeOwnMessages();
    template <typename M> M *queueFor(quint64 serial);
    template <typename M, typename... Args> void queueForAll(Args... args);

    QTimer m_sendTimer;
    QThread *m_liveParsingThread = nullptr;
    // Resumes asked for by other threads; the wake-up call carries no data.
    std::mutex m_resumeMutex;
    QList<QPair<quint64, Message *>> m_resumes;
    bool m_resumeQueued = false;
    quint64 m_doneTotal = 0;
    quint64 m_failedTotal = 0;
    quint64 m_timedOutTotal = 0;
    quint64 m_abortedTotal = 0;
    MessageFigures m_figures;
};
