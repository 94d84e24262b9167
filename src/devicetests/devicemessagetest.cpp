#include "devicemessagetest.h"

#include "devicemanager.h"
#include "message.h"
#include "testcontroller.h"

#include <QTimer>

QList<quint64> DeviceMessageTest::connectedDevices() const
{
    DeviceManager *devices = controller() ? controller()->deviceManager() : nullptr;
    return devices ? devices->getConnectedDeviceSerials() : QList<quint64>();
}

SetupController *DeviceMessageTest::setupController() const
{
    return controller() ? controller()->setupController() : nullptr;
}

bool DeviceMessageTest::checkConnectedDevice()
{
    logPreconditionsStart();
    const bool met = !connectedDevices().isEmpty();
    if (met)
        logPreconditionsMet();
    else
        logPreconditionsFailed(QStringLiteral(" needs at least one connected device"));
    logPreconditionsEnd();
    return met;
}

bool DeviceMessageTest::queue(Message *message)
{
    if (controller() && controller()->scheduleMessage(message, false))
        return true;
    delete message;
    return false;
}

void DeviceMessageTest::whenIdle(std::function<void()> next)
{
    TestController *scheduler = controller();
    if (!scheduler)
        return;
    disconnect(m_idleConnection);
    m_idleConnection = connect(scheduler, &AppController::isIdle, this, [this, next] {
        disconnect(m_idleConnection);
        next();
    });
    // The controller announces idleness only after an answer: with nothing in flight it would
    // never speak again, so ask it once from the event loop.
    QTimer::singleShot(0, this, [this] {
        if (controller() && m_idleConnection)
            controller()->checkIdle();
    });
}

void DeviceMessageTest::testEnd()
{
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
