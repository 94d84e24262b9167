/*
 * Fills the test controller's table with one maker per test number, so a test object is built only
 * when its number is scheduled.
 */
#include "testcatalogue.h"

#include "loadtestcases.h"
#include "testcontroller.h"
#include "testmultiplerecords.h"
#include "testsetuprecordupload.h"

namespace {

template <typename T> void add(TestCase::TestType type)
{
    // The controller is both the QObject parent and the controller argument.
    TestController::registerTestCase(
        type, [](TestController *controller) { return new T(controller, controller); });
}

} // namespace

void registerDeviceTests()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    add<TestMultipleRecords>(TestCase::TcTestMultipleRecords);
    add<TestSetupRecordUpload>(TestCase::TcSetupRecordUpload);
    registerLoadTestCases();
}
