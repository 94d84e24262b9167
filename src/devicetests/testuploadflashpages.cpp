/*
 * Queues a feature switch on, the same switch off and then a long series of page uploads for the
 * connected devices, and judges the run by the controller's count of failed messages. The parts do
 * not wait for each other: run() goes straight on to Part2(), and only the final check is put off
 * until the test is idle. The state refresh is turned off in the precondition check and on again
 * in testEnd().
 */
#include "testuploadflashpages.h"

#include "commands.h"
#include "devicefeatures.h"
#include "flashaddress.h"
#include "setupcontroller.h"
#include "testcontroller.h"
#include "uploaddatapages.h"

TestUploadFlashPages::TestUploadFlashPages(QObject *parent, TestController *controller)
    : DeviceMessageTest(parent, controller)
{
    addPartTitle(QStringLiteral("Part 1: Enable ComTest, Upload Flash Pages"));
    addPartTitle(QStringLiteral("Part 2: Disable ComTest, Upload Data Pages"));
}

bool TestUploadFlashPages::checkPreconditions()
{
    // The set-up's periodic state requests would hold back the idle moment the result waits for.
    if (SetupController *setup = setupController())
        setup->setStateRefreshEnabled(false);
    return checkConnectedDevice();
}

void TestUploadFlashPages::run()
{
    DeviceMessageTest::run();
    setCurrentPart(1);
    setResult(RESULT_RUNNING);
    testStart();
    for (quint64 serial : connectedDevices())
        queue(new SetFeature(serial, FeatureComTest, 1));
    Part2();
}

void TestUploadFlashPages::Part2()
{
    setCurrentPart(2);
    setResult(RESULT_RUNNING);
    for (quint64 serial : connectedDevices())
        queue(new SetFeature(serial, FeatureComTest, 0));
    FlashAddress start(0, 3, 0);
    FlashAddress stop = start;
    stop.advancePages(WindowPages);
    // The window moves on after each device, not after each round. With two devices the first gets
    // windows starting at page offsets 0, 2, 4 and so on, the second 1, 3, 5.
    for (int round = 0; round < Rounds; ++round) {
        for (quint64 serial : connectedDevices()) {
            queue(new UploadDataPages(serial, MeasurementId, start, stop));
            start.nextPage();
            stop.nextPage();
        }
    }
    whenIdle([this] { checkResultPart2(); });
}

void TestUploadFlashPages::checkResultPart2()
{
    writeResultsBlock(2);
    setResult(controller()->failedMessageCount() != 0 ? RESULT_FAIL : RESULT_PASS);
    testEnd();
}

void TestUploadFlashPages::testEnd()
{
    // However the test ends, the state refresh runs again.
    if (SetupController *setup = setupController())
        setup->setStateRefreshEnabled(true);
    DeviceMessageTest::testEnd();
}
