/*
 * Moves messages between the lists of MessageListStore. scheduleMessage queues a message for its
 * device, a timer tick writes the head of the queue and makes it active, and an incoming frame is
 * offered to the active messages, which then finish, queue their next step or stay active. The
 * controllers share these lists, so owner() tells whose message it is, and a message leaves its
 * list before it is disposed of. The remaining methods build concrete commands and queries, queue
 * them for one device or for those connected, and connect the answers to the device registry or to
 * this controller.
 */
#include "appcontroller.h"

#include "commands.h"
#include "deleteflashblock.h"
#include "edition.h"
#include "logcategories.h"
#include "message.h"
#include "messageliststore.h"
#include "parsebtlescan.h"
#include "queries.h"
#include "uploadeventlog.h"
#include "utils.h"

#include <QDebug>
#include <QPointer>
#include <QThread>

namespace {

MessageListStore &store()
{
    return MessageListStore::instance();
}

// The trace of every frame's dispatch is formatted only when debug output is on: an upload
// hands over thousands of frames, and a line that is discarded is formatted all the same.
bool tracingFrames()
{
    // Plain qDebug() calls log to the default category, so its debug switch decides whether a
    // trace line would appear.
    const QLoggingCategory *category = QLoggingCategory::defaultCategory();
    return category && category->isDebugEnabled();
}

// The revision in the first 12 characters of a firmware text (YYMMDDhhmmss).
quint64 firmwareRevision(const QString &firmware, bool *ok)
{
    *ok = false;
    // Text after the twelfth character is ignored, so "180227103500" followed by a variant suffix
    // gives 180227103500. A shorter text returns 0 with ok false; callers have to look at ok.
    if (firmware.size() < 12)
        return 0;
    const QString digits = firmware.left(12);
    // Only the ASCII digits pass. QChar::isDigit would also let digits of other scripts through.
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    return digits.toULongLong(ok);
}

// Revisions compare as plain numbers because the year comes first and each part has a fixed width:
// 170608104230 is lower, and so older, than 180227103500.
constexpr quint64 ChargingCurrentSinceRevision = 180227103500ULL;
constexpr quint64 BtAddressQuerySinceRevision = 170608104230ULL;
// Feature indexes that setDecaRole writes as a pair.
constexpr int FeatureDecaRole = 27;
constexpr int FeatureDecaTimeMaster = 28;

} // namespace

// The send timer and the parsing thread start in every controller, dispatcher or not, because each
// controller takes its own messages from the shared queues.
AppController::AppController(DeviceChannel *deviceManager, MeasurementHost *measurementController,
                             QObject *parent)
    : QObject(parent), m_deviceManager(deviceManager), m_measurementController(measurementController)
{
    // A queued signal can carry a Message * only when the type is known to the meta-object system.
    qRegisterMetaType<Message *>("Message*");

    m_sendTimer.setInterval(SendInterval);
    connect(&m_sendTimer, &QTimer::timeout, this, &AppController::sendScheduledMessages);
    m_sendTimer.start();

    // Only one controller per registry receives frames and raw data; it hands
    // every answer to the controller that owns the pending message.
    if (m_deviceManager && !m_deviceManager->m_dispatcher) {
        m_deviceManager->m_dispatcher = this;
        // If a second controller were connected as well, each frame would be offered to the active
        // messages twice.
        connect(m_deviceManager, &DeviceChannel::deviceDisconnected, this, &AppController::clearMessageLists,
                Qt::UniqueConnection);
        connect(m_deviceManager, &DeviceChannel::receivedMessageFromDevice, this,
                &AppController::receivedMessageFromDevice, Qt::UniqueConnection);
        connect(m_deviceManager, &DeviceChannel::receivedDataFromDevice, this,
                &AppController::receivedDataFromDevice, Qt::UniqueConnection);
    }

    // addListeningMessage hands this thread to the listeners. The QThread object itself stays in
    // the controller's thread.
    m_liveParsingThread = new QThread(this);
    m_liveParsingThread->setObjectName(QStringLiteral("liveParseThread_AppController"));
    m_liveParsingThread->start(QThread::InheritPriority);
    // The subclass is known only once construction is complete.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // With this as the context object, the queued call is dropped if the controller is
            // destroyed before the event loop gets to it.
            m_liveParsingThread->setObjectName(QStringLiteral("liveParseThread_") +
                                               QLatin1String(metaObject()->className()));
        },
        Qt::QueuedConnection);
}

AppController::~AppController()
{
    // The timer stops first, so no further message is written while the controller's own messages
    // are being disposed of.
    m_sendTimer.stop();
    disposeOwnMessages();
    // Listeners disposed above are deleted on the parsing thread before it ends.
    m_liveParsingThread->quit();
    // Qt does not allow a QThread to be destroyed while it runs, and this one is a child of the
    // controller, so the destructor blocks here until the thread has ended.
    m_liveParsingThread->wait();
}

// Messages of other controllers stay listed. A message is disposed of only when remove() really
// took it out, so one that has already left its list is not disposed of again.
void AppController::disposeOwnMessages()
{
    for (auto kind : {MessageListStore::Scheduled, MessageListStore::Active, MessageListStore::Listening}) {
        for (quint64 serial : store().serials(kind)) {
            for (Message *m : store().list(kind, serial)) {
                if (m->owner() == this && store().remove(kind, serial, m))
                    m->disposeMessage();
            }
        }
    }
}

bool AppController::isDispatcher() const
{
    return m_deviceManager && m_deviceManager->m_dispatcher == this;
}

bool AppController::scheduleMessage(Message *message, bool clearQueuesFirst)
{
    message->setOwner(this);
    qDebug() << " schedule message " << message->metaObject()->className() << " for controller "
             << metaObject()->className();
    const quint64 serial = message->getDeviceSerial();
    // Both device checks come before the clearing, so a request for an unknown or offline device
    // leaves the existing queues untouched even with clearQueuesFirst.
    if (!m_deviceManager || !m_deviceManager->hasDevice(serial))
        return false;
    if (!m_deviceManager->isDeviceOnline(serial)) {
        qDebug() << "Device with serial " << idToHexString(serial)
                 << " unknown or offline for message: " << message->commandTag();
        return false;
    }
    // The lists are taken whole, whoever owns the entries, so this also discards what other
    // controllers have queued or active for the device. Listeners are kept.
    if (clearQueuesFirst) {
        QList<Message *> scheduled = store().takeAll(MessageListStore::Scheduled, serial);
        QList<Message *> active = store().takeAll(MessageListStore::Active, serial);
        // The message may itself be queued or active already. It has to come out of both taken
        // lists, or clearMessageList would dispose of it just before it is queued again.
        scheduled.removeAll(message);
        active.removeAll(message);
        clearMessageList(&scheduled);
        clearMessageList(&active);
        m_deviceManager->clearReceiveBuffersOfDevice(serial);
    }
    store().append(MessageListStore::Scheduled, serial, message, true);
    updateMessageCount();
    return true;
}

bool AppController::sendMessage(Message *message, bool isResend)
{
    message->setOwner(this);
    // Must be set before composeFrame builds the frame: a resend keeps its message number, while a
    // first send or a next step does not.
    message->setKeepNumber(isResend);
    const quint64 serial = message->getDeviceSerial();
    // Serial 0 stands for no device, here as in the two receive slots. On each false return
    // nothing has been written and the message is not added to the active list, so the caller
    // decides what becomes of it.
    if (serial == 0)
        return false;
    if (!m_deviceManager || !m_deviceManager->hasDevice(serial) || !m_deviceManager->isDeviceOnline(serial)) {
        qDebug() << "Device with serial " << idToHexString(serial)
                 << " unknown or offline for message: " << message->commandTag();
        return false;
    }
    // A message comes through here again for every resend and every further step. The flag keeps
    // its signals connected once, since a second connection would count each result twice.
    if (!message->signalsConnected()) {
        connect(message, &Message::messageDone, this, &AppController::messageDone, Qt::UniqueConnection);
        connect(message, &Message::messageFailed, this, &AppController::messageFailed, Qt::UniqueConnection);
        connect(message, &Message::messageAborted, this, &AppController::messageAborted,
                Qt::UniqueConnection);
        connect(message, &Message::messageTimeout, this, &AppController::messageTimeout,
                Qt::UniqueConnection);
        message->setSignalsConnected(true);
    }
    const QByteArray frame = message->composeFrame();
    m_deviceManager->writeToDevice(serial, frame);
    qDebug() << "Message " << message << " " << message->commandTag() << " was written to device ";
    // Started after the write, so the time spent composing the frame is not taken off the wait for
    // the answer.
    message->startRetryTimer();
    store().append(MessageListStore::Active, serial, message, true);
    return true;
}

bool AppController::withdrawMessage(Message *message)
{
    if (!message || message->owner() != this)
        return false;
    const quint64 serial = message->getDeviceSerial();
    // The active list is searched only when the message was not in the queue. If it is in neither,
    // it is left as it was and the caller gets false.
    if (!store().remove(MessageListStore::Scheduled, serial, message) &&
        !store().remove(MessageListStore::Active, serial, message))
        return false;
    message->disposeMessage();
    updateMessageCount();
    return true;
}

// The removal decides who disposes: if a message is finished a second time, remove() no longer
// finds it and nothing happens.
void AppController::finishActive(quint64 serial, Message *message)
{
    if (store().remove(MessageListStore::Active, serial, message))
        message->disposeMessage();
}

// Runs on every timer tick and at the end of moveOn. For each device it first deals with the
// active messages, dropping the failed and resending the due, and then writes at most one new
// message if there is room. With three messages queued for each of two devices, one pass starts
// two at the most.
void AppController::sendScheduledMessages()
{
    QList<quint64> serials = store().serials(MessageListStore::Scheduled);
    // Devices with active messages but an empty queue must be visited too, or their due resends
    // would wait until something new was queued.
    for (quint64 serial : store().serials(MessageListStore::Active)) {
        if (!serials.contains(serial))
            serials.append(serial);
    }
    std::sort(serials.begin(), serials.end());

    for (quint64 serial : qAsConst(serials)) {
        for (Message *m : store().list(MessageListStore::Active, serial)) {
            // A message that gave up after its last time-out must not block its device's queue.
            if (m->isFailed() && !m->isRetryDue()) {
                finishActive(serial, m);
                continue;
            }
            if (m->owner() && m->isRetryDue() && !sendMessage(m, true))
                finishActive(serial, m); // the device went away under it
        }
        // With the default m_maxActive of 1, one unanswered message gives 1 >= 1 and the queue
        // waits; once it is finished, 0 >= 1 is false and the head may go out.
        if (store().size(MessageListStore::Active, serial) >= m_maxActive)
            continue;
        Message *head = store().first(MessageListStore::Scheduled, serial);
        // Only the head is considered. If it belongs to another controller, that controller has to
        // send it, and messages of this one further back wait behind it. This keeps the queue
        // order across controllers.
        if (!head || head->owner() != this)
            continue;
        // Taken out of the queue before sending, because sendMessage puts it into the active list.
        // If sending fails it is in no list, so it is disposed of directly instead of through
        // finishActive.
        store().remove(MessageListStore::Scheduled, serial, head);
        if (!sendMessage(head, false))
            head->disposeMessage(); // the device went offline while it waited
        updateMessageCount();
    }
}

void AppController::receivedMessageFromDevice(quint64 DeviceSerial, QByteArray dataReceived)
{
    if (DeviceSerial == 0)
        return;
    // The distinct owners are collected before the first dispatch, because handling an answer
    // changes the active list. Three active messages of two controllers lead to two dispatchAnswer
    // calls.
    QList<AppController *> owners;
    const bool tracing = tracingFrames();
    for (Message *m : store().list(MessageListStore::Active, DeviceSerial)) {
        if (tracing)
            qDebug() << " controller " << metaObject()->className()
                     << " check message: " << m->metaObject()->className();
        // A message without an owner falls to this controller, and dispatchAnswer accepts such
        // messages for that reason.
        AppController *owner = m->owner() ? m->owner() : this;
        if (!owners.contains(owner))
            owners.append(owner);
    }
    for (AppController *owner : qAsConst(owners))
        owner->dispatchAnswer(DeviceSerial, dataReceived);
}

// Offers the frame to this controller's active messages of the device. Outcomes are only collected
// during the walk and applied after it, so this method itself does not change the list while it is
// still parsing.
void AppController::dispatchAnswer(quint64 serial, const QByteArray &frame)
{
    QList<Message *> finished;
    QList<Message *> again;
    // Parsing one answer can lead to the deletion of another message. A QPointer turns null then,
    // so the loop skips that message instead of touching freed memory.
    QList<QPointer<Message>> candidates;
    for (Message *m : store().list(MessageListStore::Active, serial))
        candidates.append(m);
    const bool tracing = tracingFrames();
    for (const QPointer<Message> &guard : qAsConst(candidates)) {
        Message *m = guard.data();
        // Being alive is not enough: a message may have left the active list and not be deleted
        // yet, and such a message must not see the frame.
        if (!m || !store().contains(MessageListStore::Active, serial, m))
            continue;
        if (tracing)
            qDebug() << " controller " << metaObject()->className()
                     << " check message: " << m->metaObject()->className();
        const AppController *owner = m->owner();
        if ((owner && owner != this) || m->getDeviceSerial() != serial)
            continue;
        // If both flags stay false, the message remains active: the frame was not its answer, or
        // it is still settling its next step and will come back through resumeActive.
        bool finish = false;
        bool requeue = false;
        // An aborted message is finished without being offered the frame.
        if (m->isAborted()) {
            finish = true;
        } else if (m->tryToParseAnswer(frame)) {
            // Done ends the message. Successful without done means that this step was answered and
            // another one follows.
            if (m->isDone())
                finish = true;
            else if (m->isSuccessful())
                requeue = true;
        }
        // Checked after parsing, so a failure raised by the answer itself counts too. It wins over
        // a requeue, because finish is tested first below.
        if (m->isFailed())
            finish = true;
        if (finish)
            finished.append(m);
        else if (requeue)
            again.append(m);
    }
    for (Message *m : qAsConst(finished))
        finishActive(serial, m);
    for (Message *m : qAsConst(again))
        requeueActive(serial, m);
    // The finished messages have left the active list by now, so the next one can be written at
    // once instead of at the next timer tick.
    moveOn();
}

// scheduleMessage is tried only after the removal succeeded. If it refuses because the device is
// unknown or offline, the message is in no list any more and has to be disposed of here.
void AppController::requeueActive(quint64 serial, Message *message)
{
    // The next step goes to the end of the device's queue with a new number.
    if (store().remove(MessageListStore::Active, serial, message) && !scheduleMessage(message))
        message->disposeMessage();
}

// The idle check comes before the sending, so messages queued by onIdle or by a directly connected
// isIdle slot are picked up by the same call.
void AppController::moveOn()
{
    updateMessageCount();
    checkIdle();
    sendScheduledMessages();
}

void AppController::resumeActive(quint64 serial, Message *message)
{
    // This check has to stay first: the message may have been deleted since the resume was asked
    // for, and until the list confirms it, only the pointer value may be used.
    if (!store().contains(MessageListStore::Active, serial, message))
        return;
    message->settleBeforeResume();
    // The same outcomes as in dispatchAnswer: an ended message goes, a successful one queues its
    // next step, and one in neither state stays active.
    if (message->isAborted() || message->isDone() || message->isFailed())
        finishActive(serial, message);
    else if (message->isSuccessful())
        requeueActive(serial, message);
    moveOn();
}

// The lock covers the list and the flag together, and only the first request posts a wake-up.
// Three requests made before the slot runs leave three entries and one queued call.
void AppController::requestResume(quint64 serial, Message *message)
{
    std::lock_guard<std::mutex> guard(m_resumeMutex);
    m_resumes.append(qMakePair(serial, message));
    if (!m_resumeQueued) {
        m_resumeQueued = true;
        // The slot is called by name, so a rename has to be repeated in this string; a mismatch
        // shows only at run time.
        QMetaObject::invokeMethod(this, "resumeRequested", Qt::QueuedConnection);
    }
}

void AppController::resumeRequested()
{
    QList<QPair<quint64, Message *>> resumes;
    {
        std::lock_guard<std::mutex> guard(m_resumeMutex);
        // The entries are swapped out so that the lock is not held while the messages resume. A
        // requestResume made from there would otherwise block on the mutex, which is not
        // recursive.
        resumes.swap(m_resumes);
        // Reset under the same lock as the swap: a request that arrives later finds the flag false
        // and posts a new wake-up, so no entry is left waiting without one.
        m_resumeQueued = false;
    }
    // A message no longer active may be gone: resumeActive only compares the pointer then.
    for (const auto &resume : qAsConst(resumes))
        resumeActive(resume.first, resume.second);
}

// Raw data goes to the device's listeners whichever controller owns them. A listener stays listed
// until it reports done or is removed.
void AppController::receivedDataFromDevice(quint64 DeviceSerial, QByteArray dataReceived)
{
    if (DeviceSerial == 0)
        return;
    for (Message *m : store().list(MessageListStore::Listening, DeviceSerial)) {
        // A listener disposed during this walk may already be gone on its thread.
        if (!store().contains(MessageListStore::Listening, DeviceSerial, m))
            continue;
        // A listener without an owner is passed over, unlike an active message without one.
        AppController *owner = m->owner();
        if (!owner)
            continue;
        m->tryToParseStream(dataReceived);
        if (m->isDone() && store().remove(MessageListStore::Listening, DeviceSerial, m)) {
            m->disposeMessage();
            owner->updateMessageCount();
        }
    }
}

void AppController::addListeningMessage(Message *message)
{
    // Owner and thread are set before the message is listed, because receivedDataFromDevice feeds
    // listed messages and skips those without an owner.
    message->setOwner(this);
    message->moveToParsingThread(m_liveParsingThread, QStringLiteral("liveParsingThread"));
    qCDebug(lcThreading) << "liveParsingThread: " << m_liveParsingThread;
    store().append(MessageListStore::Listening, message->getDeviceSerial(), message, true);
}

void AppController::removeListeningMessage(Message *messageToRemove)
{
    // Reading the serial touches the message, so this form needs one that still exists.
    if (messageToRemove)
        removeListeningMessage(messageToRemove, messageToRemove->getDeviceSerial());
}

void AppController::removeListeningMessage(Message *messageToRemove, quint64 serial)
{
    if (store().remove(MessageListStore::Listening, serial, messageToRemove)) {
        messageToRemove->disposeMessage();
        updateMessageCount();
    }
}

QList<Message *> AppController::activeList(quint64 serial)
{
    return store().list(MessageListStore::Active, serial);
}

QList<Message *> AppController::scheduledList(quint64 serial)
{
    return store().list(MessageListStore::Scheduled, serial);
}

QList<Message *> AppController::listeningList(quint64 serial)
{
    return store().list(MessageListStore::Listening, serial);
}

int AppController::numberOfScheduledMessages()
{
    return store().totalCount(MessageListStore::Scheduled);
}

int AppController::numberOfActiveMessages()
{
    return store().totalCount(MessageListStore::Active);
}

// The number covers all devices and all controllers, since the lists are shared. Listeners are not
// counted.
void AppController::updateMessageCount()
{
    emit numberOfMessagesChanged(numberOfActiveMessages() + numberOfScheduledMessages());
}

void AppController::onIdle() {}

// Idle means that nothing is queued or active for any device or controller; listeners may still be
// running.
void AppController::checkIdle()
{
    if (numberOfScheduledMessages() != 0 || numberOfActiveMessages() != 0)
        return;
    // The hook runs before the signal, and the counts are not taken again: isIdle is emitted even
    // if onIdle has queued new messages.
    onIdle();
    qDebug() << " Appcontroller " << metaObject()->className() << " is idle ";
    emit isIdle();
}

// Applies to the messages of all controllers for this device. Each list is taken out of the store
// before its messages are disposed of, so code that runs during the disposal does not find them
// there.
void AppController::clearMessageLists(quint64 deviceSerial)
{
    qDebug() << " Clearing message lists: " << idToHexString(deviceSerial);
    QList<Message *> active = store().takeAll(MessageListStore::Active, deviceSerial);
    clearMessageList(&active);
    QList<Message *> listening = store().takeAll(MessageListStore::Listening, deviceSerial);
    clearMessageList(&listening);
    QList<Message *> scheduled = store().takeAll(MessageListStore::Scheduled, deviceSerial);
    clearMessageList(&scheduled);
    updateMessageCount();
}

// Disposes from the last entry to the first. The list passed in must already have been taken out
// of the store, because this does not touch the store itself.
void AppController::clearMessageList(QList<Message *> *listToDelete)
{
    qDebug() << " deleting all elements of list: " << static_cast<void *>(listToDelete);
    while (!listToDelete->isEmpty()) {
        Message *m = listToDelete->takeLast();
        qDebug() << " remove message: " << m << " from list ";
        m->disposeMessage();
    }
}

// Reaches every device and every controller, but leaves the listeners running.
void AppController::FlushAllMessages()
{
    QList<Message *> scheduled = store().takeEverything(MessageListStore::Scheduled);
    clearMessageList(&scheduled);
    QList<Message *> active = store().takeEverything(MessageListStore::Active);
    clearMessageList(&active);
    updateMessageCount();
}

// The fields are sums, so figures of several controllers can simply be added: 2 answers with 30 ms
// in total plus 1 with 60 ms give 3 answers and 90 ms, a mean of 30 ms.
AppController::MessageFigures &AppController::MessageFigures::operator+=(const MessageFigures &other)
{
    done += other.done;
    unanswered += other.unanswered;
    roundTripMs += other.roundTripMs;
    kBytesPerSecond += other.kBytesPerSecond;
    return *this;
}

// The counts are unsigned, so the earlier figures have to be subtracted from the later ones: 12 -
// 10 gives 2, while 10 - 12 would wrap to a huge number.
AppController::MessageFigures AppController::MessageFigures::operator-(const MessageFigures &other) const
{
    MessageFigures difference;
    difference.done = done - other.done;
    difference.unanswered = unanswered - other.unanswered;
    difference.roundTripMs = roundTripMs - other.roundTripMs;
    difference.kBytesPerSecond = kBytesPerSecond - other.kBytesPerSecond;
    return difference;
}

void AppController::messageDone(quint64)
{
    ++m_doneTotal;
    ++m_figures.done;
    // sender() is set only while a signal is calling the slot. On a direct call the answer is
    // still counted, but no round trip or rate is added.
    if (auto *message = qobject_cast<Message *>(sender())) {
        m_figures.roundTripMs += message->roundTripTime();
        m_figures.kBytesPerSecond += message->answerDataRate();
    }
    qDebug() << " Appcontroller, message " << sender() << " done.";
}

void AppController::messageFailed(quint64)
{
    ++m_failedTotal;
    ++m_figures.unanswered;
    qDebug() << " Appcontroller, message " << sender() << " failed.";
}

void AppController::messageAborted(quint64)
{
    ++m_abortedTotal;
    // A failed message is disposed of unanswered too; it was counted when it failed.
    auto *message = qobject_cast<Message *>(sender());
    // A message that fails and is then aborted adds one to the failed total and one to the aborted
    // total, but only one to unanswered.
    if (!message || !message->isFailed())
        ++m_figures.unanswered;
    qDebug() << " Appcontroller, message " << sender() << " aborted.";
}

// A time-out is not an end, since a resend may still be answered, so the figures stay as they are.
void AppController::messageTimeout(quint64)
{
    ++m_timedOutTotal;
    qDebug() << " Appcontroller, message " << sender() << " timeout.";
}

// Returns the queued message so that the caller can connect to its results, or null when the
// device is unknown or offline. Connecting afterwards is early enough, because scheduling only
// queues the message and the write comes later from sendScheduledMessages.
template <typename M> M *AppController::queueFor(quint64 serial)
{
    auto *m = new M(serial);
    if (!scheduleMessage(m)) {
        // A refused message is in no list and was never sent, so it is deleted directly.
        delete m;
        return nullptr;
    }
    return m;
}

// The arguments are taken by value and not forwarded, because the same ones are used again for
// each device's message. A device that refuses its message does not stop the others.
template <typename M, typename... Args> void AppController::queueForAll(Args... args)
{
    if (!m_deviceManager)
        return;
    for (quint64 serial : m_deviceManager->getConnectedDeviceSerials()) {
        auto *m = new M(serial, args...);
        if (!scheduleMessage(m))
            delete m;
    }
}

void AppController::requestDeviceState(quint64 dev)
{
    if (!m_deviceManager || !m_deviceManager->isDeviceOnline(dev))
        return;
    DeviceChannel *registry = m_deviceManager;
    if (auto *m = queueFor<GetLastAddress>(dev))
        connect(m, &GetLastAddress::gotLastAdress, registry, &DeviceChannel::updateDeviceMemoryLevel);
    if (auto *m = queueFor<GetIsCharging>(dev))
        connect(m, &GetIsCharging::gotIsCharging, registry, &DeviceChannel::updateIsCharging);
    if (auto *m = queueFor<GetState>(dev))
        connect(m, &GetState::gotDeviceState, registry, &DeviceChannel::updateDeviceState);
    if (auto *m = queueFor<GetBatVoltage>(dev))
        connect(m, &GetBatVoltage::gotBatVoltage, registry, &DeviceChannel::updateDeviceBatVoltage);
    bool revisionOk = false;
    // Firmware and charging state are what the registry knows now; the GetIsCharging queued above
    // is not answered yet. The comparison is strict: revision 180227103500 itself is not asked,
    // and neither is a device whose firmware text cannot be read.
    const quint64 revision = firmwareRevision(registry->deviceFirmware(dev), &revisionOk);
    // Older firmware does not know the charging-current query.
    if (registry->deviceIsCharging(dev) && revisionOk && revision > ChargingCurrentSinceRevision) {
        if (auto *m = queueFor<GetChgCurrent>(dev))
            connect(m, &GetChgCurrent::gotChargingCurrent, registry, &DeviceChannel::updateChargingCurrent);
    }
    if (auto *m = queueFor<GetFeatures>(dev))
        connect(m, &GetFeatures::gotDeviceFeatures, registry, &DeviceChannel::updateDeviceFeatures);
}

void AppController::requestDeviceStateQml(const QString &device)
{
    requestDeviceState(idFromHexString(device));
}

void AppController::requestDeviceFirmware(quint64 dev)
{
    if (auto *m = queueFor<GetFirmware>(dev)) {
        // Directly connected slots run in the order of their connection, so the registry learns
        // the firmware before the follow-up queries are chosen.
        connect(m, &GetFirmware::gotFirmwareRevision, m_deviceManager, &DeviceChannel::updateDeviceFirmware);
        connect(m, &GetFirmware::gotFirmwareRevision, this,
                &AppController::scheduleFwRevDependentInitialQueries);
    }
}

void AppController::scheduleFwRevDependentInitialQueries(quint64 DeviceSerial, const QString &firmware)
{
    bool ok = false;
    const quint64 revision = firmwareRevision(firmware, &ok);
    if (!ok) {
        qCCritical(lcData) << "Fatal: Invalid FW revision parsed";
        return;
    }
    const QString variant = firmware.right(4);
    // Both conditions must hold. Here the limit itself is included: revision 170608104230 is asked
    // for its address if the last four characters name a variant that answers.
    if (revision >= BtAddressQuerySinceRevision && Edition::firmwareAnswersBtAddress(variant))
        requestBluetoothAddress(DeviceSerial);
}

void AppController::requestBluetoothAddress(quint64 dev)
{
    if (auto *m = queueFor<GetBtAddress>(dev))
        connect(m, &GetBtAddress::gotBtAddress, m_deviceManager, &DeviceChannel::updateDeviceBtAddress);
}

void AppController::requestDecaConfig(quint64 dev)
{
    if (auto *m = queueFor<GetDecaEUI>(dev))
        connect(m, &GetDecaEUI::gotDecaEUI, m_deviceManager, &DeviceChannel::updateDecaEUI);
    if (auto *m = queueFor<GetDecaNID>(dev))
        connect(m, &GetDecaNID::gotDecaNID, m_deviceManager, &DeviceChannel::updateDecaNID);
}

void AppController::requestEventLog()
{
    if (!m_deviceManager)
        return;
    // queueForAll does not hand out its messages, so the loop is written out here to connect each
    // one before it is queued.
    for (quint64 serial : m_deviceManager->getConnectedDeviceSerials()) {
        auto *m = new UploadEventLog(serial);
        connect(m, &UploadEventLog::eventLogRead, this,
                [this](quint64 device, const QStringList &lines) { eventLogReceived(device, lines); });
        if (!scheduleMessage(m))
            delete m;
    }
}

void AppController::deleteEventLog()
{
    // The event log is LUN 0 block 2; one block, first and last the same.
    const FlashAddress eventLog(0, 2, 0);
    queueForAll<DeleteFlashBlock>(eventLog, eventLog);
}

void AppController::setPowerManager(int powerManagerToSet)
{
    queueForAll<SetPowerMan>(powerManagerToSet);
}

void AppController::setFeature(int featureIndex, bool value)
{
    queueForAll<SetFeature>(featureIndex, int(value));
}

void AppController::setDeviceFeature(const QString &device, int featureIndex, bool value)
{
    auto *m = new SetFeature(idFromHexString(device), featureIndex, int(value));
    if (!scheduleMessage(m))
        delete m;
}

void AppController::setDecaRole(const QString &device, bool isAnchor)
{
    const quint64 serial = idFromHexString(device);
    // Both features are written whatever the role, and the second is set to 0 each time: for an
    // anchor, 27 becomes 1 and 28 becomes 0.
    for (auto *m : {new SetFeature(serial, FeatureDecaRole, int(isAnchor)),
                    new SetFeature(serial, FeatureDecaTimeMaster, 0)}) {
        if (!scheduleMessage(m))
            delete m;
    }
    // Queued behind the two writes, so the features read back are those after the change.
    requestDeviceState(serial);
}

void AppController::storeSettings()
{
    queueForAll<StoreSettings>();
}

void AppController::storeSettings(const QString &device)
{
    queueFor<StoreSettings>(idFromHexString(device));
}

void AppController::deleteMeasurementsOnAllDevices()
{
    queueForAll<DeleteMeasurements>();
}

void AppController::powerOffAllDevices()
{
    queueForAll<PowerOff>();
}

void AppController::rebootAllDevicesToFirmware()
{
    queueForAll<Reboot>(0);
}

quint64 AppController::startNewMeasurement()
{
    quint64 id = 0;
    // An id of 0 is drawn again, so the caller can rely on a value other than zero.
    while (id == 0)
        id = random64();
    if (m_measurementController)
        m_measurementController->addMeasurementOnHost(id);
    // Only devices connected at this moment get the id. It is returned even if no device accepted
    // it.
    queueForAll<SetMeasurementId>(id);
    return id;
}

void AppController::getBtleScan(quint64 dev)
{
    if (!m_deviceManager || !m_deviceManager->isDeviceOnline(dev))
        return;
    auto *listener = new ParseBtleScan(dev);
    connect(listener, &ParseBtleScan::HeartBeltFound, this, &AppController::HeartBeltFound);
    // Queued: the scan may have ended and its listener gone by the time this arrives, so the
    // listener is looked up by address under its device instead of asked for its serial.
    connect(
        listener, &ParseBtleScan::answerTimePassed, this,
        [this, dev](Message *message) { removeListeningMessage(message, dev); }, Qt::QueuedConnection);
    // The listener is in place before the scan is queued, so the first results already find it.
    addListeningMessage(listener);
    auto *scan = new StartBtleScan(dev);
    // Clears whatever is queued or active for the device first, other controllers' messages
    // included. The listener just added survives, because listeners are not cleared there.
    if (!scheduleMessage(scan, true))
        delete scan;
}

void AppController::startBtleScanning()
{
    if (!m_deviceManager)
        return;
    for (quint64 serial : m_deviceManager->getConnectedDeviceSerials())
        getBtleScan(serial);
}
