/*
 * Floods each connected device with firmware requests and judges the run once the queue is idle.
 * Part1() turns the setup controller's state refresh off, queues all requests in one go and hands
 * checkResultPart1() to whenIdle(). testEnd() turns the refresh on again, with m_refreshOff
 * telling it whether there is anything to restore.
 */
#include "testmanysmallmessages.h"

#include "queries.h"
#include "setupcontroller.h"
#include "testcontroller.h"

TestManySmallMessages::TestManySmallMessages(QObject *parent, TestController *controller)
    : DeviceMessageTest(parent, controller)
{
    addPartTitle(QStringLiteral("Part 1: Send many simple messages"));
}

bool TestManySmallMessages::checkPreconditions()
{
    const bool met = checkConnectedDevice();
    if (!met)
        setResult(RESULT_FAIL);
    return met;
}

void TestManySmallMessages::run()
{
    DeviceMessageTest::run();
    setResult(RESULT_RUNNING);
    setCurrentPart(1);
    testStart();
    Part1();
}

void TestManySmallMessages::Part1()
{
    setCurrentPart(1);
    setResult(RESULT_RUNNING);
    if (SetupController *setup = setupController()) {
        setup->setStateRefreshEnabled(false);
        m_refreshOff = true;
    }
    for (quint64 serial : connectedDevices()) {
        // Everything is queued before any verdict: with three devices and the default count that
        // makes 30000 requests.
        for (int i = 0; i < m_messagesPerDevice; ++i) {
            auto *request = new GetFirmware(serial);
            connect(request, &Message::messageFailed, this, qOverload<quint64>(&TestCase::PartFailed));
            // A request that never got its answer (its device went away) fails the test as well.
            connect(request, &Message::messageAborted, this, qOverload<quint64>(&TestCase::PartFailed));
            queue(request);
        }
    }
    whenIdle([this] { checkResultPart1(); });
}

void TestManySmallMessages::checkResultPart1()
{
    writeResultsBlock(1);
    setResult(controller()->failedMessageCount() != 0 ? RESULT_FAIL : RESULT_PASS);
    testEnd();
}

void TestManySmallMessages::testEnd()
{
    // The flag is cleared first, so a second call, or an end before Part1() turned the refresh
    // off, leaves the setup controller alone.
    if (m_refreshOff) {
        m_refreshOff = false;
        if (SetupController *setup = setupController())
            setup->setStateRefreshEnabled(true);
    }
    DeviceMessageTest::testEnd();
}
