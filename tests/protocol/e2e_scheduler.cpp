/*
 * Runs AppController's message queue against a simulated device and checks both what the device
 * received and what became of each message. A Rig ties one device to a controller through an
 * in-process bridge, and an Outcome counts the signals of one message and has to be attached
 * before the message is scheduled. Tests schedule messages and then wait in the QTRY macros, whose
 * event loop lets frames and answers travel; whatever is checked before such a wait sees the queue
 * as scheduling left it. Message numbers tell a resend, which keeps its number, from a new
 * exchange, which takes the next one.
 */
#include "appcontroller.h"
#include "barrier.h"
#include "commands.h"
#include "devicesimulator.h"
#include "inprocessbridge.h"
#include "message.h"
#include "queries.h"
#include "simflash.h"
#include "testenvironment.h"

#include <QPointer>
#include <QThread>
#include <QtTest>

#include <memory>

using devsim::Fault;
using devsim::FaultMode;
using devsim::InProcessBridge;
using devsim::SimDevice;
using devsim::SimDeviceConfig;

namespace {

// Qt's own event dispatcher instead of GLib's: GLib is not built for
// ThreadSanitizer, and its wake-up of the parsing thread's loop reads as a race.
const bool useQtDispatcher = qputenv("QT_NO_GLIB", "1");

// A retry interval no test run reaches: the message ends by its answer first.
constexpr int kAnswerFirstMs = 600000;

// Gives every rig its own device serial, so nothing kept under a serial can carry over from one
// test to the next. It never returns 0, which Rig reads as not chosen.
quint64 freshSerial()
{
    static quint64 next = 0x5ced000000000001ULL;
    return next++;
}

// One simulated device behind the in-process bridge and a scheduler that dispatches its frames.
struct Rig
{
    // Takes the config by value because it may fill in the serial. The device is attached before
    // the controller is created, so the controller finds it on the bridge from the start.
    explicit Rig(SimDeviceConfig config = SimDeviceConfig())
    {
        if (config.serial == 0)
            config.serial = freshSerial();
        device = simulator.addDevice(config);
        serial = device->serial();
        bridge.attach(device);
        controller.reset(new AppController(&bridge));
    }
    // Flushes while the bridge and the device still exist; the members are destroyed only after
    // this body.
    ~Rig() { controller->FlushAllMessages(); }

    // Tags of all frames in the order the device got them. A resend appears again, so the list
    // also shows how often a message went out.
    QList<QByteArray> tags() const
    {
        QList<QByteArray> out;
        for (const auto &f : device->receivedFrames())
            out << f.tag;
        return out;
    }
    // Message numbers in the same order as tags(): repeated for a resend, counted up for a new
    // exchange.
    QList<int> numbers() const
    {
        QList<int> out;
        for (const auto &f : device->receivedFrames())
            out << f.number;
        return out;
    }
    // Makes the device misbehave as named, for one tag or (empty) every request.
    void setFault(const char *name, const QByteArray &onlyTag = QByteArray())
    {
        Fault fault = Fault::fromName(name);
        fault.onlyTag = onlyTag;
        device->setFault(fault);
    }
    // Neither a message waiting nor one in flight for this device. Listening messages are kept in
    // a list of their own and do not count.
    bool idle() const
    {
        return controller->activeList(serial).isEmpty() && controller->scheduledList(serial).isEmpty();
    }

    // Members are destroyed in reverse order: the controller goes first, then the bridge it uses,
    // then the simulator that owns the device. Moving a member changes that.
    devsim::DeviceSimulator simulator{42};
    InProcessBridge bridge;
    std::unique_ptr<AppController> controller;
    SimDevice *device = nullptr;
    quint64 serial = 0;
};

// What became of one message.
struct Outcome
{
    // Create it before scheduling the message, or early signals are missed. It can be neither
    // copied nor moved, as the spies are QObjects and the handler below holds its address.
    explicit Outcome(Message *m)
        : done(m, &Message::messageDone), failed(m, &Message::messageFailed),
          aborted(m, &Message::messageAborted), timeouts(m, &Message::messageTimeout)
    {
        // Copies the refusal code while the signal is being delivered, since the message may be
        // deleted before the test gets to look.
        QObject::connect(m, &Message::messageFailed, m, [this, m] {
            nokCode = m->nokCode();
            hasNokCode = m->hasNokCode();
        });
    }
    // Done or failed. An abort alone does not count, so waiting for this on a message that was
    // only removed from the queue would time out.
    bool finished() const { return done.count() + failed.count() > 0; }
    QSignalSpy done;
    QSignalSpy failed;
    QSignalSpy aborted;
    QSignalSpy timeouts;
    int nokCode = 0;
    // Tells a refusal from a failure without an answer, for which nokCode would keep its 0 and
    // mean nothing.
    bool hasNokCode = false;
};

// A command over several exchanges: after each accepted step but the last it
// asks to be queued again, like the flash erase.
class StepCommand : public StoreSettings
{
public:
    StepCommand(quint64 serial, int steps) : StoreSettings(serial), m_left(steps) {}
    // With 3 steps the first two answers leave 2 and 1 and ask for another turn, and the third
    // leaves 0 and ends the command.
    void answerAccepted() override
    {
        if (--m_left > 0) {
            // Not done but successful is the state in which the step counts as accepted and the
            // message goes back into the queue.
            m_done = false;
            m_success = true;
            return;
        }
        // Clears what the earlier steps set before the base class completes the command, so the
        // last answer is handled like that of a plain StoreSettings.
        m_success = false;
        StoreSettings::answerAccepted();
    }

private:
    int m_left;
};

// A stream listener that finishes when it has seen "END" across chunks.
class EndListener : public Message
{
public:
    explicit EndListener(quint64 serial) : Message(serial) {}
    // Called for each chunk of the stream. Returning true ends the listener, after which the
    // controller takes it off its list.
    bool tryToParseStream(QByteArray data) override
    {
        // Held for the whole call, so that the append, the search and the change of m_done belong
        // together.
        QMutexLocker locker(&m_streamLock);
        ++calls;
        parseThread = QThread::currentThread();
        appendToStreamBuffer(data);
        // Searches all that was collected and not just the new chunk, since "EN" and "D" may
        // arrive separately.
        if (m_streamBuffer.contains("END"))
            m_done = true;
        return m_done;
    }
    // Lets a test wait until a chunk has been parsed without having finished the listener.
    int calls = 0;
    QThread *parseThread = nullptr;
};

} // namespace

// Qt Test runs these slots in the order of declaration, initTestCase() before the others, and
// feeds each slot that has a _data partner one row at a time.
class TestScheduler : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void deviceStateSequence();
    void deviceStateQueries_data();
    void deviceStateQueries();
    void droppedAnswerIsResentWithSameNumber();
    void faults_data();
    void faults();
    void silentDeviceFailsInvalidMessage();
    void unknownTagRefusedAtOnce();
    void twoControllersKeepQueueOrder();
    void nokCodeMinusOne();
    void answerOneByteTooLongFails();
    void clearQueuesFirstAbortsQueued();
    void offlineHeadIsAborted();
    void refusedWhenUnknownOrOffline();
    void disconnectClearsLists();
    void multiStepGoesToEndOfQueue();
    void countAndIdleAcrossControllers();
    void listenerRemovedWhenDone();
    void firmwareDependentQueries_data();
    void firmwareDependentQueries();
    void firmwareThenBluetoothAddress();
    void commandsReachTheDevice();
    void eventLogCommands();
};

void TestScheduler::initTestCase()
{
    // Needed for the state to be recorded by a signal spy and to pass through queued connections.
    qRegisterMetaType<DeviceStates::DeviceState>();
    // Turns off debug output of every category; warnings and critical messages still appear.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
}

void TestScheduler::deviceStateSequence()
{
    SimDeviceConfig config;
    config.charging = true;
    // 180 does not fit a signed byte, 4012 needs two bytes, and the features have their top bit
    // set. An answer read with the wrong width or sign therefore shows in the record checked at
    // the end.
    config.chargingCurrent = 180;
    config.batteryMillivolts = 4012;
    config.state = 4;
    config.lastAddress = 0x00010203;
    config.features = 0x80000000000000c1ULL;
    QStringList timeline; // outlives the rig, whose signals append to it
    Rig rig(config);
    // Charging together with a recent enough firmware is what brings in the sixth query;
    // deviceStateQueries() tests that condition at its limits.
    rig.bridge.setCharging(rig.serial, true);
    rig.bridge.setFirmware(rig.serial, QStringLiteral("190611120000V8RU"));

    // Host side of the exchange, in order: device receives "req", host dispatches "ans".
    connect(rig.device, &SimDevice::requestReceived, this,
            [&](const devsim::ReceivedFrame &f) { timeline << QStringLiteral("req %1").arg(f.number); });
    // Raw bytes reach the host before the frames cut from them are dispatched.
    connect(&rig.bridge, &InProcessBridge::receivedDataFromDevice, this,
            [&](quint64, const QByteArray &bytes) { timeline << QStringLiteral("ans %1").arg(quint8(bytes.at(5))); });

    rig.controller->requestDeviceState(rig.serial);
    // Waits for the sixth request to arrive; its answer may still be under way, so the wait for
    // idle must follow before the record is read.
    QTRY_COMPARE(rig.device->receivedFrames().size(), 6);
    QTRY_VERIFY(rig.idle());

    const QList<QByteArray> expected{"<GetLastAddr>", "<GetIsCharging>", "<GetState>",
                                     "<GetBatVoltage>", "<GetChgCurrent>", "<GetFeatures>"};
    QCOMPARE(rig.tags(), expected);
    QCOMPARE(rig.numbers(), (QList<int>{0, 1, 2, 3, 4, 5}));
    // Never two in flight: each request goes out only after the previous answer arrived.
    QCOMPARE(timeline, (QStringList{"req 0", "ans 0", "req 1", "ans 1", "req 2", "ans 2", "req 3", "ans 3", "req 4",
                                    "ans 4", "req 5", "ans 5"}));

    const InProcessBridge::Record r = rig.bridge.record(rig.serial);
    QCOMPARE(r.lastAddress, uint(0x00010203));
    QCOMPARE(r.charging, true);
    QCOMPARE(int(r.state), 4);
    QCOMPARE(r.batteryVoltage, quint16(4012));
    QCOMPARE(r.chargingCurrent, quint8(180));
    QCOMPARE(r.features, 0x80000000000000c1ULL);
    // One update for each answer, so none was applied twice.
    QCOMPARE(r.updates, 6);
}

// Five queries are queued for any device that is online, and a sixth only if it is charging and
// its firmware number is above 180227103500. An empty or unreadable revision counts as not above
// it.
void TestScheduler::deviceStateQueries_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("charging");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<int>("queued");
    QTest::newRow("not charging") << true << false << "190611120000V8RU" << 5;
    QTest::newRow("charging, one above the threshold") << true << true << "180227103501V8RU" << 6;
    QTest::newRow("charging, at the threshold") << true << true << "180227103500V8RU" << 5;
    QTest::newRow("charging, firmware unknown") << true << true << "" << 5;
    QTest::newRow("charging, firmware not a number") << true << true << "18022710350xV8RU" << 5;
    QTest::newRow("offline") << false << true << "190611120000V8RU" << 0;
}

void TestScheduler::deviceStateQueries()
{
    QFETCH(bool, online);
    QFETCH(bool, charging);
    QFETCH(QString, firmware);
    QFETCH(int, queued);
    Rig rig;
    rig.bridge.setCharging(rig.serial, charging);
    rig.bridge.setFirmware(rig.serial, firmware);
    if (!online)
        rig.bridge.unplug(rig.serial);
    rig.controller->requestDeviceState(rig.serial);
    // Read at once, before the event loop runs, so nothing has been sent yet and the list still
    // holds the complete set.
    QCOMPARE(rig.controller->scheduledList(rig.serial).size(), queued);
}

void TestScheduler::droppedAnswerIsResentWithSameNumber()
{
    Rig rig;
    // Loses one answer, and only to this tag, so the battery query ahead of it goes through
    // normally.
    rig.setFault("drop-once", "<GetState>");
    rig.device->mutableState().state = 3;

    // Goes first so that the state query gets number 1. A resend that wrongly started at 0 or took
    // the next number would then be seen.
    auto *first = new GetBatVoltage(rig.serial);
    auto *state = new GetState(rig.serial);
    state->setRetryInterval(50);
    Outcome outcome(state);
    QSignalSpy value(state, &GetState::gotDeviceState);
    QVERIFY(rig.controller->scheduleMessage(first));
    QVERIFY(rig.controller->scheduleMessage(state));

    QTRY_VERIFY(outcome.finished());
    QCOMPARE(outcome.done.count(), 1);
    QCOMPARE(outcome.timeouts.count(), 1);
    QCOMPARE(value.count(), 1);
    QCOMPARE(value.at(0).at(1).toInt(), 3);
    const auto frames = rig.device->receivedFrames();
    // The battery query, the state query and its one resend.
    QCOMPARE(frames.size(), 3);
    QCOMPARE(frames.at(1).tag, QByteArray("<GetState>"));
    QCOMPARE(frames.at(2).raw, frames.at(1).raw); // same number, same bytes
    QCOMPARE(frames.at(2).attempt, 2);
    QCOMPARE(int(frames.at(1).number), 1);
}

// framesSent counts the first transmission and all resends. timeouts counts messageTimeout only;
// the expiry that ends a message is reported as messageFailed instead, so 20 frames go with 19
// time-outs.
void TestScheduler::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("retryMs");
    QTest::addColumn<bool>("done");
    QTest::addColumn<int>("framesSent");
    QTest::addColumn<int>("timeouts");

    // retryMs 0: the test drives each time-out itself once the device has the
    // request, so a busy machine can neither make an answer look late (a resend
    // too many) nor run two ticks of the retry timer into one resend (one too
    // few). kAnswerFirstMs: the answer or refusal ends the message long before.
    // First attempt only: a retry recovers where the protocol retries at all.
    QTest::newRow("drop-once") << "drop-once" << 0 << true << 2 << 1;
    QTest::newRow("delay-once") << "delay-once" << kAnswerFirstMs << true << 1 << 0;
    QTest::newRow("silence-once") << "silence-once" << 0 << true << 2 << 1;
    QTest::newRow("split-once") << "split-once" << kAnswerFirstMs << true << 1 << 0;
    QTest::newRow("garbage-once") << "garbage-once" << kAnswerFirstMs << true << 1 << 0;
    // An answer with another number does not belong to the waiting message and is passed over, so
    // this row behaves like a lost answer.
    QTest::newRow("wrong-number-once") << "wrong-number-once" << 0 << true << 2 << 1;
    // A bad answer or a refusal fails the message: it is not resent.
    QTest::newRow("wrong-length-once") << "wrong-length-once" << kAnswerFirstMs << false << 1 << 0;
    QTest::newRow("nok-once") << "nok-once" << kAnswerFirstMs << false << 1 << 0;
    // Persistent faults: unanswered, the 20th time-out fails the message.
    QTest::newRow("drop") << "drop" << 0 << false << 20 << 19;
    QTest::newRow("silence") << "silence" << 0 << false << 20 << 19;
    // The retry timer itself: it counts time-outs, not resends, so on a busy
    // machine two ticks may go into one resend.
    QTest::newRow("drop, timer") << "drop" << 15 << false << 20 << 19;
    QTest::newRow("wrong-number") << "wrong-number" << 0 << false << 20 << 19;
    // The persistent forms of delay, split and garbage still need one frame only: the answer
    // arrives late, in pieces or among other bytes, but it can be read.
    QTest::newRow("delay") << "delay" << kAnswerFirstMs << true << 1 << 0;
    QTest::newRow("split") << "split" << kAnswerFirstMs << true << 1 << 0;
    QTest::newRow("garbage") << "garbage" << kAnswerFirstMs << true << 1 << 0;
    QTest::newRow("wrong-length") << "wrong-length" << kAnswerFirstMs << false << 1 << 0;
    QTest::newRow("nok") << "nok" << kAnswerFirstMs << false << 1 << 0;
}

// Schedules one firmware query on a faulty device, steers its time-outs if the row asks for it,
// then checks signals, lists and frames. Both ways of failing have to leave the device's queue
// empty.
void TestScheduler::faults()
{
    QFETCH(QString, fault);
    QFETCH(int, retryMs);
    QFETCH(bool, done);
    QFETCH(int, framesSent);
    QFETCH(int, timeouts);
    QVERIFY(Fault::names().contains(fault));

    Rig rig;
    bool known = false;
    Fault f = Fault::fromName(fault, &known);
    QVERIFY(known);
    // 30 ms is far below the retry interval of the delay rows, so the late answer still comes
    // before a resend.
    f.delayMs = 30;
    f.splitPieces = 5;
    rig.device->setFault(f);
    rig.device->mutableState().firmwareRevision = "170101000000";

    auto *query = new GetFirmware(rig.serial);
    const bool driven = retryMs == 0;
    // A driven row gets the unreachable interval as well, so that the real timer cannot add an
    // expiry to those made by hand.
    query->setRetryInterval(driven ? kAnswerFirstMs : retryMs);
    Outcome outcome(query);
    QSignalSpy value(query, &GetFirmware::gotFirmwareRevision);
    QVERIFY(rig.controller->scheduleMessage(query));
    // The time-out after the last try fails the message.
    const int drivenTimeouts = done || timeouts == 0 ? timeouts : timeouts + 1;
    // Each pass waits for frame i + 1, lets any answer be handled and then expires the message
    // once. "drop-once" needs one pass, and its resend is answered; "drop" needs 20, of which 19
    // cause a resend and the last one fails the message.
    for (int i = 0; driven && i < drivenTimeouts; ++i) {
        QTRY_COMPARE_WITH_TIMEOUT(rig.device->receivedFrames().size(), i + 1, 10000);
        Barrier::drain(rig.controller->liveParsingThread()); // whatever the device answered is handled
        // An answer that did get through, or a failure before its time, would show here and not be
        // hidden by the next time-out.
        QVERIFY(!outcome.finished());
        query->timedOut();
    }

    QTRY_VERIFY_WITH_TIMEOUT(outcome.finished(), 10000);
    QCOMPARE(outcome.done.count(), done ? 1 : 0);
    QCOMPARE(outcome.failed.count(), done ? 0 : 1);
    QCOMPARE(outcome.timeouts.count(), timeouts);
    // The value is signalled for a good answer only; a failed query must not deliver one.
    QCOMPARE(value.count(), done ? 1 : 0);
    if (done)
        QCOMPARE(value.at(0).at(1).toString(), QStringLiteral("170101000000V8RU"));
    // A failed message leaves its device's lists (reported aborted) so the queue goes on.
    QTRY_VERIFY(rig.idle());
    QCOMPARE(outcome.aborted.count(), done ? 0 : 1);
    // The last frame may still be on its way to the device (slow under a sanitizer); once it is
    // there, nothing more may follow.
    const bool timerRetries = !driven && retryMs != kAnswerFirstMs;
    // With the real timer the number of frames is not fixed, so this row asks for at least one
    // resend and at most 20 frames, while the others must match exactly.
    if (timerRetries) {
        QTRY_VERIFY_WITH_TIMEOUT(rig.device->receivedFrames().size() > 1, 10000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(rig.device->receivedFrames().size(), framesSent, 10000);
    }
    Barrier::drain(rig.controller->liveParsingThread());
    if (timerRetries)
        QVERIFY(rig.device->receivedFrames().size() <= framesSent);
    else
        QCOMPARE(rig.device->receivedFrames().size(), framesSent);
    // The query is the first message of a new controller and gets number 0, which each of its
    // resends has to keep.
    for (const auto &frame : rig.device->receivedFrames())
        QCOMPARE(int(frame.number), 0);
}

void TestScheduler::silentDeviceFailsInvalidMessage()
{
    QStringList order;
    Rig rig;
    // Silent for this tag only, so the StoreSettings queued behind it can still be answered.
    rig.setFault("silence", "<FooBarz>");

    auto *invalid = new InvalidMessage(rig.serial);
    auto *next = new StoreSettings(rig.serial);
    Outcome outcome(invalid);
    Outcome after(next);
    connect(invalid, &Message::messageTimeout, this, [&] { order << "timeout"; });
    connect(invalid, &Message::messageFailed, this, [&] { order << "failed"; });
    QVERIFY(rig.controller->scheduleMessage(invalid));
    QVERIFY(rig.controller->scheduleMessage(next));

    // 20 expiries of the 100 ms retry.
    QTRY_VERIFY_WITH_TIMEOUT(outcome.finished(), 4000);
    // 19 time-outs and then the failure. They take about 2 seconds, which leaves the wait above
    // twice the time it needs.
    QCOMPARE(order.size(), 20);
    QCOMPARE(order.count("timeout"), 19);
    QCOMPARE(order.last(), QStringLiteral("failed"));
    // The failed message no longer blocks the device: the next one is answered.
    QTRY_COMPARE(after.done.count(), 1);
    // The failure also takes the message off its list, which is reported as an abort.
    QCOMPARE(outcome.aborted.count(), 1);
    const auto frames = rig.device->receivedFrames();
    QCOMPARE(frames.size(), 21);
    for (int i = 0; i < 20; ++i) {
        QCOMPARE(frames.at(i).tag, QByteArray("<FooBarz>"));
        QCOMPARE(int(frames.at(i).number), 0);
    }
    QCOMPARE(frames.at(20).tag, QByteArray("<StoreSettings>"));
    // The 20 frames before it used a single number, so the next message gets 1 and not 20.
    QCOMPARE(int(frames.at(20).number), 1);
}

// The counterpart to the silent device: here the refusal is an answer, so the message fails after
// one frame and without any time-out.
void TestScheduler::unknownTagRefusedAtOnce()
{
    Rig rig;
    auto *invalid = new InvalidMessage(rig.serial);
    Outcome outcome(invalid);
    QVERIFY(rig.controller->scheduleMessage(invalid));
    QTRY_VERIFY(outcome.finished());
    QCOMPARE(outcome.failed.count(), 1);
    QCOMPARE(outcome.nokCode, -21);
    QCOMPARE(outcome.timeouts.count(), 0);
    QCOMPARE(rig.device->receivedFrames().size(), 1);
}

// Both controllers share one queue per device, and only the first one created dispatches the
// frames coming from the bridge.
void TestScheduler::twoControllersKeepQueueOrder()
{
    Rig rig;
    // Declared after the rig and so destroyed before it, while the bridge it was given still
    // exists.
    AppController second(&rig.bridge);
    QVERIFY(rig.controller->isDispatcher());
    QVERIFY(!second.isDispatcher());

    auto *m1 = new SetTime(rig.serial, 1);
    auto *m2 = new SetRecStart(rig.serial, 2);
    auto *m3 = new SetRecStop(rig.serial, 3);
    auto *m4 = new SetInactVal(rig.serial, 4);
    Outcome o2(m2);
    Outcome o4(m4);
    QVERIFY(rig.controller->scheduleMessage(m1));
    QVERIFY(second.scheduleMessage(m2));
    QVERIFY(rig.controller->scheduleMessage(m3));
    QVERIFY(second.scheduleMessage(m4));

    // The head is the first controller's: the second one's pass writes nothing.
    second.sendScheduledMessages();
    QVERIFY(rig.bridge.writtenFrames(rig.serial).isEmpty());
    // Writes the head of the queue and nothing more. The third message also belongs to this
    // controller but has to wait for the two ahead of it.
    rig.controller->sendScheduledMessages();
    QCOMPARE(rig.bridge.writtenFrames(rig.serial).size(), 1);

    QTRY_VERIFY(rig.idle());
    QCOMPARE(rig.tags(), (QList<QByteArray>{"<SetTime>", "<SetRecStart>", "<SetRecEnd>", "<SetInactVal>"}));
    QCOMPARE(rig.numbers(), (QList<int>{0, 1, 2, 3}));
    // The second controller's messages got their answers through the first.
    QCOMPARE(o2.done.count(), 1);
    QCOMPARE(o4.done.count(), 1);
    // One value from a message of each controller, so the payloads arrived as well as the tags.
    QCOMPARE(rig.device->state().time, 1);
    QCOMPARE(rig.device->state().inactivityValue, 4);
}

void TestScheduler::nokCodeMinusOne()
{
    Rig rig;
    Fault nok = Fault::fromName("nok");
    // The byte 0xff is -1 when signed. The code has to reach the message with its sign and with
    // hasNokCode() set, so that -1 is not taken for having no code.
    nok.nokCode = qint8(0xff);
    rig.device->setFault(nok);
    auto *m = new SetBaseFreq(rig.serial, 100);
    Outcome outcome(m);
    QVERIFY(rig.controller->scheduleMessage(m));
    QTRY_VERIFY(outcome.finished());
    QCOMPARE(outcome.failed.count(), 1);
    QVERIFY(outcome.hasNokCode);
    QCOMPARE(outcome.nokCode, -1);
    // A refused message is reported twice, as failed and, on leaving the list, as aborted.
    QCOMPARE(outcome.aborted.count(), 1);
    // Refused: the device's state is unchanged.
    QCOMPARE(rig.device->state().baseFrequency, quint16(0));
}

void TestScheduler::answerOneByteTooLongFails()
{
    Rig rig;
    rig.setFault("wrong-length", "<GetBatVoltage>");
    auto *m = new GetBatVoltage(rig.serial);
    auto *next = new GetState(rig.serial);
    Outcome outcome(m);
    Outcome after(next);
    QSignalSpy value(m, &GetBatVoltage::gotBatVoltage);
    QVERIFY(rig.controller->scheduleMessage(m));
    QVERIFY(rig.controller->scheduleMessage(next));
    // When the second query has been answered the first one has left the queue, so its counts can
    // be checked without waiting.
    QTRY_COMPARE(after.done.count(), 1);
    QCOMPARE(outcome.failed.count(), 1);
    QCOMPARE(outcome.aborted.count(), 1);
    // The answer carried a voltage, but its length was wrong, so no value may be passed on.
    QCOMPARE(value.count(), 0);
    // The bad answer did not cause a resend.
    QCOMPARE(rig.tags(), (QList<QByteArray>{"<GetBatVoltage>", "<GetState>"}));
}

void TestScheduler::clearQueuesFirstAbortsQueued()
{
    Rig rig;
    // Held by shared pointers because an Outcome cannot be copied into a list.
    QList<std::shared_ptr<Outcome>> outcomes;
    for (int i = 0; i < 3; ++i) {
        auto *m = new SetTime(rig.serial, i);
        outcomes << std::make_shared<Outcome>(m);
        QVERIFY(rig.controller->scheduleMessage(m));
    }
    rig.controller->sendScheduledMessages(); // the first one is now active
    QCOMPARE(rig.controller->activeList(rig.serial).size(), 1);

    auto *scan = new StartBtleScan(rig.serial);
    Outcome scanOutcome(scan);
    // The second argument clears the device's lists first, the message in flight included, and
    // then queues the scan as the only entry.
    QVERIFY(rig.controller->scheduleMessage(scan, true));
    QCOMPARE(rig.controller->scheduledList(rig.serial), (QList<Message *>{scan}));
    QVERIFY(rig.controller->activeList(rig.serial).isEmpty());
    for (const auto &o : qAsConst(outcomes))
        QCOMPARE(o->aborted.count(), 1);

    QTRY_COMPARE(scanOutcome.done.count(), 1);
    QVERIFY(rig.device->state().btleScanning);
    // The aborted active message's answer found nothing to finish, and none was resent.
    Barrier::drain(rig.controller->liveParsingThread());
    // The first SetTime had been written before it was aborted, so the device still sees it. The
    // other two were never sent.
    QCOMPARE(rig.tags(), (QList<QByteArray>{"<SetTime>", "<StartBtleScan>"}));
}

void TestScheduler::offlineHeadIsAborted()
{
    Rig rig;
    auto *m = new StoreSettings(rig.serial);
    Outcome outcome(m);
    QVERIFY(rig.controller->scheduleMessage(m));
    // The record goes offline without the disconnect reaching the scheduler.
    rig.bridge.blockSignals(true);
    // With the signals blocked the scheduler is not told, and its own check in the next pass has
    // to notice that the device is gone.
    rig.bridge.unplug(rig.serial);
    rig.bridge.blockSignals(false);
    rig.controller->sendScheduledMessages();
    QCOMPARE(outcome.aborted.count(), 1);
    QVERIFY(rig.idle());
    // The message was dropped before anything was written for it.
    QVERIFY(rig.bridge.writtenFrames(rig.serial).isEmpty());
}

void TestScheduler::refusedWhenUnknownOrOffline()
{
    Rig rig;
    // On the stack, which works only because a refused message is not put into a list and stays
    // with the caller.
    StoreSettings unknown(freshSerial());
    QVERIFY(!rig.controller->scheduleMessage(&unknown));
    // The owner is set even though the message was refused.
    QCOMPARE(unknown.owner(), rig.controller.get());
    QVERIFY(rig.controller->scheduledList(unknown.getDeviceSerial()).isEmpty());

    rig.bridge.unplug(rig.serial);
    StoreSettings offline(rig.serial);
    QVERIFY(!rig.controller->scheduleMessage(&offline));
    QVERIFY(rig.idle());
}

void TestScheduler::disconnectClearsLists()
{
    Rig rig;
    auto *a = new SetTime(rig.serial, 1);
    auto *b = new SetTime(rig.serial, 2);
    Outcome oa(a);
    Outcome ob(b);
    QVERIFY(rig.controller->scheduleMessage(a));
    QVERIFY(rig.controller->scheduleMessage(b));
    // Makes the first message active while the second stays queued, so the unplugging below has to
    // clear both lists.
    rig.controller->sendScheduledMessages();
    rig.bridge.unplug(rig.serial);
    // Checked without a wait: the abort happens within the unplug() call.
    QCOMPARE(oa.aborted.count(), 1);
    QCOMPARE(ob.aborted.count(), 1);
    QVERIFY(rig.idle());
}

void TestScheduler::multiStepGoesToEndOfQueue()
{
    Rig rig;
    auto *steps = new StepCommand(rig.serial, 3);
    auto *other = new ResetTracks(rig.serial);
    Outcome o(steps);
    QVERIFY(rig.controller->scheduleMessage(steps));
    QVERIFY(rig.controller->scheduleMessage(other));
    QTRY_COMPARE(o.done.count(), 1);
    QTRY_VERIFY(rig.idle());
    // After its first step the command goes behind ResetTracks, which was already waiting. Its
    // last two steps follow each other because nothing else is left.
    QCOMPARE(rig.tags(), (QList<QByteArray>{"<StoreSettings>", "<ResetTracks>", "<StoreSettings>", "<StoreSettings>"}));
    // Each step is an exchange of its own with a new number, unlike a resend.
    QCOMPARE(rig.numbers(), (QList<int>{0, 1, 2, 3}));
    QCOMPARE(rig.device->state().settingsStored, 3);
}

void TestScheduler::countAndIdleAcrossControllers()
{
    // Declared before the rig and the second controller, as the handlers below append to both
    // lists and must not outlive them.
    QList<int> leftWhenIdle;
    QList<int> reported; // counts from either controller, in order
    Rig rig;
    AppController second(&rig.bridge);
    QSignalSpy counts(rig.controller.get(), &AppController::numberOfMessagesChanged);
    QSignalSpy idleFirst(rig.controller.get(), &AppController::isIdle);
    QSignalSpy idleSecond(&second, &AppController::isIdle);
    auto *a = new SetTime(rig.serial, 1);
    auto *b = new SetTime(rig.serial, 2);
    Outcome oa(a);
    QVERIFY(rig.controller->scheduleMessage(a));
    QVERIFY(second.scheduleMessage(b));
    // The count covers every controller's messages.
    QCOMPARE(counts.last().at(0).toInt(), 1);
    // The total read from either controller covers both messages, while the first controller's
    // last signal still carries the 1 from its own message.
    QCOMPARE(second.numberOfScheduledMessages(), 2);
    for (AppController *c : {rig.controller.get(), &second}) {
        // Connected after both messages were queued, so the list collects only the counts reported
        // while the queue empties.
        connect(c, &AppController::numberOfMessagesChanged, this, [&](int n) { reported << n; });
        // Notes what is left at the moment of the signal; an idle reported too early would record
        // something other than 0.
        connect(c, &AppController::isIdle, this, [&] {
            leftWhenIdle << second.numberOfScheduledMessages() + second.numberOfActiveMessages();
        });
    }
    QTRY_COMPARE(oa.done.count(), 1);
    QTRY_VERIFY(rig.idle());
    // Idle once, after the last answer, reported by the controller that owned it.
    QTRY_COMPARE(idleSecond.count(), 1);
    // The first controller's message ended while the second's was still waiting, so the first had
    // no reason to report idle.
    QCOMPARE(idleFirst.count(), 0);
    QCOMPARE(leftWhenIdle, QList<int>{0});
    QCOMPARE(reported.last(), 0);
}

void TestScheduler::listenerRemovedWhenDone()
{
    Rig rig;
    QSignalSpy counts(rig.controller.get(), &AppController::numberOfMessagesChanged);
    auto *listener = new EndListener(rig.serial);
    // Turns null when the listener is deleted, which lets the end of the test check for that
    // without touching a dead object.
    QPointer<EndListener> guard(listener);
    QSignalSpy aborted(listener, &Message::messageAborted);
    rig.controller->addListeningMessage(listener);
    // Adding the listener moves it to the parsing thread, so its deferred deletion depends on that
    // thread's event loop.
    QCOMPARE(listener->thread(), rig.controller->liveParsingThread());
    QCOMPARE(rig.controller->liveParsingThread()->objectName(), QStringLiteral("liveParsingThread"));
    QCOMPARE(rig.controller->listeningList(rig.serial).size(), 1);

    rig.device->sendRaw("xxEN");
    QTRY_COMPARE(listener->calls, 1);
    QVERIFY(!listener->isDone());
    QCOMPARE(rig.controller->listeningList(rig.serial).size(), 1);
    // Taken just before the final chunk, so that exactly one change can be put down to the
    // removal.
    const int countsBefore = counts.count();
    rig.device->sendRaw("Dyy");
    QTRY_VERIFY(rig.controller->listeningList(rig.serial).isEmpty());
    QCOMPARE(counts.count(), countsBefore + 1);
    QCOMPARE(aborted.count(), 0); // it was done
    // Parsed on the scheduler's thread, deleted on its own.
    QTRY_VERIFY(guard.isNull());
}

// The extra query is for revisions from 170608104230 on, but only if the four characters after the
// number name another variant. Text that is not a number queues nothing and is reported as
// critical.
void TestScheduler::firmwareDependentQueries_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<int>("queued");
    QTest::addColumn<bool>("invalid");
    QTest::newRow("one below the revision") << "170608104229D8RU" << 0 << false;
    QTest::newRow("this edition's variant") << "170608104230V8RU" << 0 << false;
    QTest::newRow("other variant") << "170608104230D8RU" << 1 << false;
    QTest::newRow("not a revision") << "abcdefghijklD8RU" << 0 << true;
}

void TestScheduler::firmwareDependentQueries()
{
    QFETCH(QString, firmware);
    QFETCH(int, queued);
    QFETCH(bool, invalid);
    Rig rig;
    if (invalid)
        QTest::ignoreMessage(QtCriticalMsg, "Fatal: Invalid FW revision parsed");
    // The expected critical message has to be announced before this call, and the row fails if it
    // does not come.
    rig.controller->scheduleFwRevDependentInitialQueries(rig.serial, firmware);
    const auto list = rig.controller->scheduledList(rig.serial);
    QCOMPARE(list.size(), queued);
    if (queued)
        QCOMPARE(list.first()->metaObject()->className(), "GetBtAddress");
}

void TestScheduler::firmwareThenBluetoothAddress()
{
    SimDeviceConfig config;
    // The variant that makes the firmware answer lead to the address query; with V8RU the chain
    // would end after the first request.
    config.variant = "D8RU";
    config.btAddress = 0x0000a0b1c2d3e4f5ULL;
    Rig rig(config);
    rig.controller->requestDeviceFirmware(rig.serial);
    // Waits for the last link of the chain: firmware answer, follow-up query, its answer and the
    // entry in the bridge's record.
    QTRY_COMPARE(rig.bridge.record(rig.serial).btAddress, 0x0000a0b1c2d3e4f5ULL);
    QCOMPARE(rig.bridge.record(rig.serial).firmware, QStringLiteral("190611120000D8RU"));
    QCOMPARE(rig.tags(), (QList<QByteArray>{"<GetFirmware>", "<GetBtAddr>"}));
}

// Calls the controller's commands in one go and lets the queue work them off in order, then reads
// the result from the simulated device.
void TestScheduler::commandsReachTheDevice()
{
    Rig rig;
    AppController &c = *rig.controller;
    c.setPowerManager(SetPowerMan::BIKE_POWER_MANAGER);
    c.setFeature(9, true);
    // These calls name the device by its serial as hexadecimal text, while others go to all
    // devices or take the number itself.
    c.setDeviceFeature(QString::number(rig.serial, 16), 19, true);
    c.setDecaRole(QString::number(rig.serial, 16), true);
    c.storeSettings();
    c.storeSettings(QString::number(rig.serial, 16));
    c.rebootAllDevicesToFirmware();
    c.requestDecaConfig(rig.serial);
    c.deleteMeasurementsOnAllDevices();
    const quint64 id = c.startNewMeasurement();
    // Has to come last: once the device is powered off it leaves the link, and messages queued
    // behind this one would be dropped.
    c.powerOffAllDevices();
    QTRY_VERIFY(rig.device->state().poweredOff);
    QTRY_VERIFY(rig.idle());

    const devsim::SimDeviceState &s = rig.device->state();
    QCOMPARE(s.powerManager, quint16(1));
    // Bits 9 and 19 come from the two feature calls. Bit 27 is expected too, though neither of
    // those calls names it.
    const quint64 expectedFeatures = (1ULL << 9) | (1ULL << 19) | (1ULL << 27);
    QCOMPARE(s.features, expectedFeatures);
    // Once through the call for all devices and once through the one for this device.
    QCOMPARE(s.settingsStored, 2);
    QCOMPARE(s.rebootCount, 1);
    QCOMPARE(s.lastRebootMode, 0);
    QCOMPARE(s.measurementsDeleted, 1);
    // The id returned to the caller at once is the one that the device gets later.
    QCOMPARE(s.measurementId, id);
    QVERIFY(id != 0);
    // The power-off answer arrived before the device dropped off the link.
    QVERIFY(!rig.bridge.isDeviceOnline(rig.serial));
    // One configuration request leads to both of these queries.
    QVERIFY(rig.tags().contains("<GetDecaEUI>"));
    QVERIFY(rig.tags().contains("<GetDecaNID>"));
}

void TestScheduler::eventLogCommands()
{
    Rig rig;
    // Gives the device its flash before the first command, since both commands below work on it.
    devsim::SimFlash::install(rig.device);
    rig.controller->deleteEventLog();
    rig.controller->requestEventLog();
    // One request for each command; being idle afterwards shows that reading the log ended without
    // asking for a second page.
    QTRY_COMPARE(rig.device->receivedFrames().size(), 2);
    QTRY_VERIFY(rig.idle());
    const auto frames = rig.device->receivedFrames();
    // Both address LUN 0 block 2 page 0; an erased log ends after its first page.
    QCOMPARE(frames.at(0).tag, QByteArray("<DeleteBlock>"));
    QCOMPARE(frames.at(0).payload, QByteArray::fromHex("00000200"));
    QCOMPARE(frames.at(1).tag, QByteArray("<GetFlashPage>"));
    QCOMPARE(frames.at(1).payload, QByteArray::fromHex("00000200"));
}

KORVAN_TEST_MAIN(TestScheduler)
#include "e2e_scheduler.moc"
