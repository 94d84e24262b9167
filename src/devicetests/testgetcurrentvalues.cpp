/*
 * Runs in two stages joined by a signal: run() configures the set-up controller and finishes the
 * set-up, and setupDone leads to Part2, which queues the whole series of messages at once. When
 * the queue is idle, checkResult writes the statistics and sets the verdict from the controller's
 * count of failed messages.
 */
#include "testgetcurrentvalues.h"

#include "commands.h"
#include "devicefeatures.h"
#include "livestream.h"
#include "setupcontroller.h"
#include "testcontroller.h"

namespace {
constexpr quint16 BaseFrequency = 1000;
} // namespace

TestGetCurrentValues::TestGetCurrentValues(QObject *parent, TestController *controller)
    : DeviceMessageTest(parent, controller)
{
    addPartTitle(QStringLiteral("Part 1: Enable Recording, Upload 1000 Current Values"));
}

void TestGetCurrentValues::run()
{
    DeviceMessageTest::run();
    setCurrentPart(1);
    setResult(RESULT_RUNNING);
    testStart();
    SetupController *setup = setupController();
    if (!setup) {
        PartFailed();
        return;
    }
    keepUntilEnd(connect(setup, &SetupController::setupFailed, this, qOverload<>(&TestCase::PartFailed)));
    setup->prepareForSetup();
    setup->setBaseFrequency(BaseFrequency);
    setup->setPowerManager(1);
    for (quint64 serial : connectedDevices()) {
        auto *feature = new SetFeature(serial, FeaturePowerManager, 1);
        // A refused message still belongs to this code and is deleted here.
        if (!setup->scheduleMessage(feature, false))
            delete feature;
    }
    setup->addFrequencyTracks(1);
    setup->addRawGyroTrack(1, 2);
    // Connected before finishSetup(), so that a setupDone emitted during that call is not missed.
    m_setupDone = connect(setup, &SetupController::setupDone, this, &TestGetCurrentValues::Part2);
    keepUntilEnd(m_setupDone);
    setup->finishSetup();
}

bool TestGetCurrentValues::queueWatched(Message *message)
{
    // Watched before queueing, so a failure at any later moment reaches PartFailed.
    connect(message, &Message::messageFailed, this, qOverload<quint64>(&TestCase::PartFailed));
    connect(message, &Message::messageAborted, this, qOverload<quint64>(&TestCase::PartFailed));
    return queue(message);
}

void TestGetCurrentValues::Part2()
{
    // A later set-up of someone else must not start the requests again.
    disconnect(m_setupDone);
    const QList<quint64> devices = connectedDevices();
    for (quint64 serial : devices)
        queueWatched(new SetFeature(serial, FeatureSample, 1));
    // Rounds are the outer loop, so requests alternate between devices. Two devices and 1000
    // rounds give 2000 requests, framed by two messages that set FeatureSample to 1 and two that
    // set it to 0.
    for (int round = 0; round < m_rounds; ++round) {
        for (quint64 serial : devices)
            queueWatched(new GetCurrentValues(serial, ValuesPerRequest));
    }
    for (quint64 serial : devices)
        queueWatched(new SetFeature(serial, FeatureSample, 0));
    whenIdle([this] { checkResult(); });
}

void TestGetCurrentValues::checkResult()
{
    newline();
    writeLine(QStringList{QStringLiteral("==============================")} + statisticsItems());
    setResult(controller()->failedMessageCount() == 0 ? RESULT_PASS : RESULT_FAIL);
    testEnd();
}
