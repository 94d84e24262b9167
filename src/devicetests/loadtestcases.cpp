/*
 * Registers a factory for each load test under its type number, so the test controller can create
 * the test when it is wanted.
 */
#include "loadtestcases.h"

#include "testcontroller.h"
#include "testgetcurrentvalues.h"
#include "testinvalidaddressrange.h"
#include "testloadingtimes.h"
#include "testmanysmallmessages.h"
#include "testprocess.h"
#include "testuploadflashpages.h"

namespace {
// The controller is passed twice, as QObject parent and as controller, so it owns the test it
// creates.
template <class Test> void registerTest(int type)
{
    TestController::registerTestCase(
        type, [](TestController *controller) -> TestCase * { return new Test(controller, controller); });
}
} // namespace

void registerLoadTestCases()
{
    registerTest<TestUploadFlashPages>(TestCase::TcUploadFlashPages);
    registerTest<TestManySmallMessages>(TestCase::TcManySmallMessages);
    registerTest<TestGetCurrentValues>(TestCase::TcCurrentValues);
    registerTest<TestinvalidAddressRange>(TestCase::TcInvalidAddressRange);
    registerTest<TestLoadingTimes>(TestCase::TcLoadingTimes);
    registerTest<TestProcess>(TestCase::TcManyProcessings);
}
