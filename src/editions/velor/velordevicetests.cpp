/*
 * Registers makers for the two device tests and sets the processor id for the processing test, so
 * the generic test controller can create them by type; the controller given to a maker becomes
 * both parent and controller of the test.
 */
#include "velordevicetests.h"

#include "testbigdataprocessing.h"
#include "testcontroller.h"
#include "testprocess.h"
#include "testvelor.h"
#include "velorkitmodel.h"

void registerVelorDeviceTests()
{
    TestController::registerTestCase(TestCase::TcKitCycle, [](TestController *controller) -> TestCase * {
        return new TestVELOR(controller, controller);
    });
    TestController::registerTestCase(TestCase::TcBigDataProcessing,
                                     [](TestController *controller) -> TestCase * {
                                         return new TestBigDataProcessing(controller, controller);
                                     });
    TestProcess::setProcessorId(VelorKitModel::VelorProcessorId);
}
