#pragma once

// The host side of a device test run over simulated devices on pseudo-terminals: the set-up rig's
// registry, links and set-up controller, plus the record, upload and processor controllers, the
// soldier kit library and the test controller, wired as the root object wires them.

#include "../control/velorsetuprig.h"

#include "processorcontroller.h"
#include "recordcontroller.h"
#include "testcase.h"
#include "testcontroller.h"
#include "uploadcontroller.h"
#include "velorkitmodel.h"

#include <QFile>
#include <QPointer>

struct TestRunnerRig
{
    static QList<QByteArray> firmwares(int count)
    {
        QList<QByteArray> out;
        for (int i = 0; i < count; ++i)
            out << QByteArrayLiteral("190611120000");
        return out;
    }

    VelorSetupRig devices;
    RecordController record{devices.registry.get(), &devices.measurements};
    UploadController upload{devices.registry.get(), &devices.measurements};
    ProcessorController processors{&devices.measurements};
    VelorKitModel kits{&devices.model, &devices.measurements, 0};
    TestController tests{devices.registry.get(),
                         &devices.measurements,
                         devices.setup.get(),
                         &record,
                         &upload,
                         &processors,
                         &kits};

    explicit TestRunnerRig(int deviceCount) : devices(firmwares(deviceCount))
    {
        devices.setup->setUploadController(&upload);
        upload.setSetupController(devices.setup.get());
        devices.measurements.setProcessorController(&processors);
        tests.setExitHandler([](int) {});
    }
    ~TestRunnerRig()
    {
        devices.setup->setUploadController(nullptr);
        devices.measurements.setProcessorController(nullptr);
    }
};

// How one test of the controller's queue ended.
struct TestOutcome
{
    bool ended = false;
    int result = 0;
    QString log;
};

// Schedules and starts one test, waits (up to timeoutMs) for its end and reads its log. inspect runs
// at the end, while the test object still exists.
template <class Inspect>
TestOutcome runDeviceTest(TestController &controller, int type, int timeoutMs, Inspect inspect)
{
    TestOutcome outcome;
    QString logPath;
    const QMetaObject::Connection connection =
        QObject::connect(&controller, &TestController::testCaseSignal, [&](int, int result) {
            if (result == TestCase::RESULT_RUNNING || !controller.currentTest())
                return;
            outcome.ended = true;
            outcome.result = result;
            logPath = controller.currentTest()->logFilePath();
            inspect(controller.currentTest());
        });
    controller.scheduleNewTestCase(quint64(type));
    controller.startTesting();
    if (!QTest::qWaitFor([&outcome] { return outcome.ended; }, timeoutMs))
        qWarning("the device test did not end in time");
    QObject::disconnect(connection);
    QFile file(logPath);
    if (file.open(QIODevice::ReadOnly))
        outcome.log = QString::fromUtf8(file.readAll());
    return outcome;
}

inline TestOutcome runDeviceTest(TestController &controller, int type, int timeoutMs)
{
    return runDeviceTest(controller, type, timeoutMs, [](TestCase *) {});
}
