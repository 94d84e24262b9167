/*
 * Walks one device through set-up, recording and a second start that has to be refused. Each part
 * is a slot that starts an asynchronous step and connects the signal ending it to the next part,
 * so the order of the test lies in these connections. m_first holds the way forward and m_second
 * the way to PartFailed for the parts driven by a controller; parts 5 and 6 connect to their own
 * message instead. Part 5 has no slot of its own and starts inside CheckPart4().
 */
#include "testmultiplerecords.h"

#include "commands.h"
#include "devicefeatures.h"
#include "devicemanager.h"
#include "queries.h"
#include "recordcontroller.h"
#include "setupcontroller.h"
#include "testcontroller.h"

namespace {
constexpr quint16 SetupBaseFrequency = 100;
} // namespace

TestMultipleRecords::TestMultipleRecords(QObject *parent, TestController *controller)
    : TestCase(parent, controller)
{
    for (const char *title :
         {"Part 1: Prepare for setup", "Part 2: Add tracks", "Part 3: Start recording",
          "Part 4: Get Device State", "Part 5: Start recording, must fail", "Part 6: Get Device State"})
        addPartTitle(QString::fromLatin1(title));
}

bool TestMultipleRecords::checkPreconditions()
{
    return logPreconditions(controller()->deviceManager()->getConnectedDeviceSerials().size() == 1,
                            QStringLiteral(" needs exactly one connected device"));
}

// Has to run before m_first and m_second are assigned again: overwriting a handle does not
// disconnect it, and the old slot would go on firing.
void TestMultipleRecords::dropConnections()
{
    disconnect(m_first);
    disconnect(m_second);
}

void TestMultipleRecords::run()
{
    TestCase::run();
    setResult(RESULT_RUNNING);
    setCurrentPart(1);
    testStart();
    SetupController *setup = controller()->setupController();
    m_first = connect(setup, &SetupController::setupDone, this, &TestMultipleRecords::Part2);
    m_second = connect(setup, &SetupController::setupFailed, this, qOverload<>(&TestCase::PartFailed));
    setup->prepareForSetup();
}

void TestMultipleRecords::Part2()
{
    changePart(2);
    SetupController *setup = controller()->setupController();
    // The set-up finished below reports through the same setupDone signal as the preparation. With
    // the old connection still in place, its end would start Part2() again.
    dropConnections();
    m_first = connect(setup, &SetupController::setupDone, this, &TestMultipleRecords::Part3);
    m_second = connect(setup, &SetupController::setupFailed, this, qOverload<>(&TestCase::PartFailed));
    setup->setBaseFrequency(SetupBaseFrequency);
    setup->addRawAccelTracks(0);
    setup->addRawGyroTracks(0);
    setup->finishSetup();
}

void TestMultipleRecords::Part3()
{
    changePart(3);
    dropConnections();
    RecordController *record = controller()->recordController();
    m_first = connect(record, &RecordController::recordingStarted, this, &TestMultipleRecords::Part4);
    m_second = connect(record, &RecordController::recordingActionFailed, this,
                       qOverload<quint64>(&TestCase::PartFailed));
    record->startRecording();
}

void TestMultipleRecords::Part4(quint64 deviceSerial)
{
    changePart(4);
    dropConnections();
    SetupController *setup = controller()->setupController();
    // The state request has no signal of its own here; the setup controller falling idle marks its
    // end, and CheckPart4() then looks at the counters to see how it went.
    m_first = connect(setup, &AppController::isIdle, this, &TestMultipleRecords::CheckPart4);
    m_second = connect(setup, &SetupController::setupFailed, this, qOverload<>(&TestCase::PartFailed));
    setup->requestDeviceState(deviceSerial);
}

void TestMultipleRecords::CheckPart4()
{
    SetupController *setup = controller()->setupController();
    if (setup->failedCount() > 0 || setup->abortedCount() > 0) {
        PartFailed();
        return;
    }
    dropConnections();
    changePart(5);
    const QList<quint64> devices = controller()->deviceManager()->getConnectedDeviceSerials();
    if (devices.isEmpty()) {
        PartFailed();
        return;
    }
    // The device records already: the start must be refused.
    auto *start = new SetFeature(devices.first(), FeatureRecord, 1);
    // The outcomes are swapped on purpose: a start the device accepts fails the test, and a
    // refused one leads on to part 6.
    connect(start, &Message::messageDone, this, qOverload<quint64>(&TestCase::PartFailed));
    connect(start, &Message::messageFailed, this, &TestMultipleRecords::Part6);
    if (!controller()->scheduleMessage(start, false)) {
        // A message that was not scheduled still belongs to this method, so it is deleted here.
        delete start;
        PartFailed();
    }
}

void TestMultipleRecords::Part6()
{
    changePart(6);
    const QList<quint64> devices = controller()->deviceManager()->getConnectedDeviceSerials();
    if (devices.isEmpty()) {
        PartFailed();
        return;
    }
    // An ordinary query shows that the device still answers after refusing the start; any answer
    // passes, as its content is not looked at.
    auto *query = new GetFirmware(devices.first());
    connect(query, &Message::messageDone, this, &TestMultipleRecords::FinalPart);
    connect(query, &Message::messageFailed, this, qOverload<quint64>(&TestCase::PartFailed));
    if (!controller()->scheduleMessage(query, false)) {
        delete query;
        PartFailed();
    }
}

void TestMultipleRecords::FinalPart()
{
    setResult(RESULT_PASS);
    testEnd();
}
