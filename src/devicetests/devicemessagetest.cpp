/*
 * Runs a test's messages through the test controller and continues the test once they are done.
 * queue hands a message over and notes its device; whenIdle stores one continuation, which
 * checkOwnIdle runs when no message owned by the controller is left on the noted devices. A change
 * of the message count, a poll and a single shot all lead to that check, and testEnd cancels the
 * wait.
 */
#include "devicemessagetest.h"

#include "devicemanager.h"
#include "message.h"
#include "testcontroller.h"

#include <QTimer>

namespace {
constexpr int IdlePollMs = 100;
} // namespace

DeviceMessageTest::DeviceMessageTest(QObject *parent, TestController *controller)
    : TestCase(parent, controller)
{
    m_idlePoll.setInterval(IdlePollMs);
    connect(&m_idlePoll, &QTimer::timeout, this, &DeviceMessageTest::checkOwnIdle);
}

QList<quint64> DeviceMessageTest::connectedDevices() const
{
    DeviceManager *devices = controller() ? controller()->deviceManager() : nullptr;
    return devices ? devices->getConnectedDeviceSerials() : QList<quint64>();
}

SetupController *DeviceMessageTest::setupController() const
{
    return controller() ? controller()->setupController() : nullptr;
}

// Without a controller the device list is empty, so this fails as well.
bool DeviceMessageTest::checkConnectedDevice()
{
    return logPreconditions(!connectedDevices().isEmpty(),
                            QStringLiteral(" needs at least one connected device"));
}

bool DeviceMessageTest::queue(Message *message)
{
    // Read before the hand-over, because the message may no longer be used here once the scheduler
    // has it.
    const quint64 serial = message->getDeviceSerial();
    if (controller() && controller()->scheduleTestMessage(message)) {
        m_queuedSerials.insert(serial);
        return true;
    }
    // After a false return the caller's pointer is dangling.
    delete message;
    return false;
}

// Only one continuation is held: a second call replaces the first. Without a controller next is
// dropped and never runs.
void DeviceMessageTest::whenIdle(std::function<void()> next)
{
    TestController *scheduler = controller();
    if (!scheduler)
        return;
    m_whenIdle = std::move(next);
    disconnect(m_idleConnection);
    // Answers announce themselves through the count; a last message that fails by time-out does not,
    // so a slow poll catches that.
    m_idleConnection =
        connect(scheduler, &AppController::numberOfMessagesChanged, this, &DeviceMessageTest::checkOwnIdle);
    m_idlePoll.start();
    // Covers the case of nothing pending, where no count change would come, and keeps next from
    // running inside the caller.
    QTimer::singleShot(0, this, &DeviceMessageTest::checkOwnIdle);
}

// Counts waiting and active messages alike. Two waiting and one active of the controller's plus
// one of another owner give 3. The controller must not be null; checkOwnIdle tests that first.
int DeviceMessageTest::ownPendingMessages()
{
    TestController *scheduler = controller();
    int pending = 0;
    for (quint64 serial : qAsConst(m_queuedSerials)) {
        for (Message *m : scheduler->scheduledList(serial) + scheduler->activeList(serial))
            pending += m->owner() == scheduler ? 1 : 0;
    }
    return pending;
}

void DeviceMessageTest::checkOwnIdle()
{
    if (!m_whenIdle || !controller() || ownPendingMessages() != 0)
        return;
    m_idlePoll.stop();
    disconnect(m_idleConnection);
    // Moved out and cleared before the call, since next may call whenIdle again; clearing
    // afterwards would wipe the new continuation.
    const std::function<void()> next = std::move(m_whenIdle);
    m_whenIdle = nullptr;
    next();
}

void DeviceMessageTest::testEnd()
{
    // The wait is cancelled before the base class announces the end, so no continuation runs in a
    // finished test.
    m_idlePoll.stop();
    m_whenIdle = nullptr;
    disconnect(m_idleConnection);
    for (const QMetaObject::Connection &connection : qAsConst(m_untilEnd))
        disconnect(connection);
    m_untilEnd.clear();
    TestCase::testEnd();
}

QStringList DeviceMessageTest::statisticsItems() const
{
    TestController *c = controller();
    if (!c)
        return {};
    return {QStringLiteral("success  = ") + QString::number(c->doneMessageCount()),
            QStringLiteral("fail     = ") + QString::number(c->failedMessageCount()),
            QStringLiteral("tAverage = ") + QString::number(c->averageRoundTripMs()),
            QStringLiteral("kB/s Average = ") + QString::number(c->averageKBytesPerSecond())};
}

void DeviceMessageTest::writeResultsBlock(int part)
{
    newline();
    writeLine({QStringLiteral("results part ") + QString::number(part) + QStringLiteral(": "),
               QStringLiteral("==============================")});
    for (const QString &item : statisticsItems())
        writeLine(item);
}
