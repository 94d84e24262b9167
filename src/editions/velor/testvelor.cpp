/*
 * Runs the recording cycle as a chain of timers and signals. Part1() creates the measurement, sets
 * up the kits and schedules the state request and the idle check; checkAllDevicesAreIdle() leads
 * to Part2(), which starts the upload. Each finished upload calls checkResult(), and the last one
 * expected calls nextIteration(), which either ends the test or enters Part1() again. Two sets of
 * serials, filled anew in Part1(), hold the devices that still have to turn idle and those that
 * still have to upload.
 */
#include "testvelor.h"

#include "devicemanager.h"
#include "edition.h"
#include "kitmodel.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "pebblodevice.h"
#include "recordcontroller.h"
#include "setupcontrollervelor.h"
#include "testcontroller.h"
#include "timescale.h"
#include "track.h"
#include "tracklist.h"
#include "uploadcontroller.h"
#include "utils.h"
#include "velorkit.h"

#include <QDateTime>
#include <QJsonObject>
#include <QTimer>

#include <limits>

namespace {
const QString kRule = QStringLiteral("==============================");
} // namespace

TestVELOR::TestVELOR(QObject *parent, TestController *controller) : DeviceMessageTest(parent, controller)
{
    bool found = false;
    // Without a settings file the defaults of the header stay. A file that is found replaces all
    // three values, and a key it lacks reads as 0.
    const QJsonObject settings = loadSettings(&found);
    if (found) {
        m_recordTime = quint16(settings.value(QStringLiteral("RecordTime")).toInt());
        m_stopWhileRecording = settings.value(QStringLiteral("StopWhileRecording")).toInt() != 0;
        m_iterations = settings.value(QStringLiteral("Iterations")).toInt();
    }
    addPartTitle(QStringLiteral("Part 1: Setup and start recording"));
    addPartTitle(QStringLiteral("Part 2: Upload and check results"));
}

// For the waiting times only. The recording time is not passed through here, as the devices record
// in real time.
int TestVELOR::scaledSecondsMs(int seconds) const
{
    return TimeScale::scaled(seconds * 1000);
}

int TestVELOR::timeoutMs() const
{
    // Every iteration records, waits out its delays and uploads; the controller scales the
    // result, so the recording time is given back unscaled here. In doubles: the iterations come
    // from a settings file written by hand and may be any int.
    const double factor = TimeScale::factor() > 0 ? TimeScale::factor() : 1.0;
    // The upload allowance counts once per iteration, for all its devices together. With the
    // default values this is 30000 + 10 + 600000 = 630010 ms.
    const double delaysMs = double(m_startDelay + m_stateRequestDelay + m_idleCheckDelay) * 1000 +
                            m_uploadDelay + UploadAllowanceMs;
    const double perIteration = delaysMs + double(m_recordTime) * 1000 / factor;
    // One more than the setting, because nextIteration() still starts a round when the count is 1
    // and stops at 0. With the defaults and a factor of 1: 660010 ms * 301 = 198663010 ms.
    const double total = perIteration * (double(qMax(0, m_iterations)) + 1);
    // Converting a double beyond the range of int is undefined, so the cap comes before the cast.
    return int(qMin(total, double(std::numeric_limits<int>::max())));
}

void TestVELOR::run()
{
    DeviceMessageTest::run();
    setResult(RESULT_RUNNING);
    setCurrentPart(1);
    testStart();
    logPartStarted();
    Part1();
}

// Part1() comes here in every iteration; without the flag each further round would connect again
// and one failure would call its slot several times.
void TestVELOR::connectOnce()
{
    if (m_connected)
        return;
    m_connected = true;
    TestController *c = controller();
    if (SetupController *setup = c->setupController())
        keepUntilEnd(connect(setup, &SetupController::setupFailed, this, qOverload<>(&TestCase::PartFailed)));
    if (DeviceManager *devices = c->deviceManager())
        keepUntilEnd(connect(devices, &DeviceChannel::deviceDisconnected, this, &TestVELOR::disconnectFail));
    if (RecordController *recorder = c->recordController())
        keepUntilEnd(connect(recorder, &RecordController::recordingActionFailed, this,
                             qOverload<quint64>(&TestCase::PartFailed)));
}

// Start of every iteration. It returns at once, and the rest is driven by the timers set at its
// end.
void TestVELOR::Part1()
{
    connectOnce();
    TestController *c = controller();
    MeasurementController *measurements = c->measurementController();
    auto *setup = qobject_cast<SetupControllerVelor *>(c->setupController());
    if (!measurements || !setup || !c->kitModel()) {
        PartFailed();
        return;
    }
    Measurement *m = measurements->generateMeasurementOnHost();
    m_measurement = m;
    m->setLabelText(QStringLiteral("TestVELOR Testcase"));
    m->setMeasurementType(Edition::Velor);
    m->saveToDisk();
    measurements->addMeasurementOnHostToList(m);
    c->kitModel()->addOnlineKitsToMeasurement(m->getId());

    // The start lies ahead so that the set-up can reach the devices first. Only this lead is
    // scaled: with a factor of 1 and the defaults, recording runs from 10 s to 40 s after now.
    const QDateTime start = QDateTime::currentDateTime().addMSecs(scaledSecondsMs(m_startDelay));
    const QDateTime stop = start.addSecs(m_recordTime);
    m->setStartTime(start);
    m->setStopTime(stop);
    writeLine(kRule);
    // Counts down, so this is the number of iterations still to follow, 0 in the last one.
    writeLine(QStringLiteral("Iteration: ") + QString::number(m_iterations));
    writeLine(kRule);
    writeLine(QStringLiteral("Test VELOR, measurement start: ") + start.toString() +
              QStringLiteral(",stop: ") + stop.toString());
    writeLine(kRule);

    setup->setupVELOR(m, false, true, true, false, false);
    m->saveToDisk();

    // Cleared so that no serial of an earlier iteration is waited for.
    m_expectedUploads.clear();
    m_expectedIdle.clear();
    for (quint64 kitId : m->getKitIds()) {
        auto *kit = qobject_cast<VelorKit *>(m->getKit(kitId));
        if (!kit)
            continue;
        // A kit without one of its sensors gives 0 for it, and a device that does not exist would
        // never upload or turn idle.
        for (quint64 serial : {kit->getHipSerial(), kit->getBackpackSerial()}) {
            if (serial == 0)
                continue;
            m_expectedUploads.insert(serial);
            m_expectedIdle.insert(serial);
        }
    }
    if (m_expectedIdle.isEmpty()) {
        // Nothing would ever be uploaded, so nothing would end the iteration.
        writeLine(QStringLiteral("No online kit to record with."));
        setResult(RESULT_FAIL);
        testEnd();
        return;
    }

    // Unscaled, to match the stop time given to the devices. With a factor of 1 and the defaults
    // the state request goes out after 10000 + 30000 + 10000 = 50000 ms and the idle check follows
    // at 60000 ms.
    const int recordMs = int(m_recordTime) * 1000;
    const int stateRequestAt =
        scaledSecondsMs(m_startDelay) + recordMs + scaledSecondsMs(m_stateRequestDelay);
    // The controllers are looked up again when the timer fires, as they may have changed by then.
    // With this as context the call is dropped if the test is destroyed first.
    QTimer::singleShot(stateRequestAt, this, [this] {
        if (controller() && controller()->setupController())
            controller()->setupController()->requestAllDeviceState();
    });
    // The gap after the request gives the devices time to report, since the check reads the state
    // they have on record.
    QTimer::singleShot(stateRequestAt + scaledSecondsMs(m_idleCheckDelay), this,
                       &TestVELOR::checkAllDevicesAreIdle);
    // Halfway through the recording, at 25 s with the defaults. The request and the idle check
    // keep their times.
    if (m_stopWhileRecording)
        QTimer::singleShot(scaledSecondsMs(m_startDelay) + recordMs / 2, this, &TestVELOR::StopRecording);
}

void TestVELOR::StopRecording()
{
    if (auto *setup = qobject_cast<SetupControllerVelor *>(controller()->setupController()))
        setup->stopVELORRecording(m_measurement);
}

void TestVELOR::checkAllDevicesAreIdle()
{
    writeLine(QStringLiteral(" current time is: ") + QDateTime::currentDateTime().toString());
    writeLine(QStringLiteral(" checking whether all devices are idle after measurement time."));
    DeviceManager *devices = controller()->deviceManager();
    // The loop walks a copy because it removes serials from m_expectedIdle itself.
    const QSet<quint64> expected = m_expectedIdle;
    for (quint64 serial : expected) {
        PebbloDevice *device = devices ? devices->getDevice(serial) : nullptr;
        if (!device) {
            // Without a record there is no state to read: the device stays among the not idle.
            writeLine(QStringLiteral("State of device ") + idToHexString(serial) +
                      QStringLiteral(" after record period: unknown, the device is not registered."));
            continue;
        }
        writeLine(QStringLiteral("State of device ") + idToHexString(serial) +
                  QStringLiteral(" after record period: ") + QString::number(device->getState()));
        if (device->getState() == PebbloDevice::STATE_IDLE)
            m_expectedIdle.remove(serial);
    }
    // A single device that is not idle fails the test, and no upload is started.
    if (!m_expectedIdle.isEmpty()) {
        setResult(RESULT_FAIL);
        writeLine(QStringLiteral("Devices not idle after recording period: ") +
                  QString::number(m_expectedIdle.size()));
        testEnd();
        return;
    }
    writeLine(QStringLiteral("Start Upload in: ") + QString::number(m_uploadDelay) + QStringLiteral(" ms "));
    QTimer::singleShot(TimeScale::scaled(m_uploadDelay), this, &TestVELOR::Part2);
}

void TestVELOR::Part2()
{
    setCurrentPart(2);
    logPartStarted();
    UploadController *uploads = controller()->uploadController();
    if (!uploads) {
        PartFailed();
        return;
    }
    // A flag of its own, since these connections are made at the first upload. Connected twice,
    // checkResult() would run twice per device and could start two iterations.
    if (!m_uploadConnected) {
        m_uploadConnected = true;
        keepUntilEnd(connect(uploads, &UploadController::uploadAborted, this,
                             qOverload<quint64>(&TestCase::PartFailed)));
        keepUntilEnd(connect(uploads, &UploadController::uploadDone, this, &TestVELOR::checkResult));
    }
    // Read in nextIteration(), so the time covers the uploads of all devices and their checks.
    m_uploadTimer.start();
    uploads->uploadKitMeasurement(m_measurement, true);
    writeLine(QStringLiteral("updload started. "));
    // The test ends once the uploads of the last iteration are checked (nextIteration).
}

// Runs once per uploaded device. A device that passes only moves the test on when no other upload
// is awaited.
void TestVELOR::checkResult(quint64 DeviceSerial, quint64 MeasurementId)
{
    m_expectedUploads.remove(DeviceSerial);
    writeLine(QStringLiteral("Measurement uploaded: ") + QString::number(MeasurementId));
    Measurement *uploaded = controller()->measurementController()
                                ? controller()->measurementController()->getMeasurement(MeasurementId)
                                : nullptr;
    TrackList *list = uploaded ? uploaded->getTrackList(DeviceSerial) : nullptr;
    // Goes to the log only; the result depends on the three axis tracks below.
    m_trackCount = list ? list->getNumberOfTracks() : 0;
    newline();
    writeLine(kRule);
    writeLine(QStringLiteral("Device: << ") + idToHexString(DeviceSerial));
    writeLine(kRule);
    writeLine(QStringLiteral("tracks:   ") + QString::number(m_trackCount));
    writeLine(kRule);
    bool complete = true;
    // checkTrack() stands before the && so that all three axes are checked and logged even when an
    // earlier one failed.
    for (quint16 axis : {quint16(0x110), quint16(0x111), quint16(0x112)})
        complete = checkTrack(DeviceSerial, axis, MinimumSamples) && complete;
    writeLine(kRule);
    newline();
    writeLine(QStringLiteral("=Messages:===================="));
    for (const QString &item : statisticsItems())
        writeLine(item);
    // Ends the whole test, even if other devices are still uploading or iterations remain.
    if (!complete) {
        setResult(RESULT_FAIL);
        testEnd();
        return;
    }
    setResult(RESULT_PASS);
    if (m_expectedUploads.isEmpty())
        nextIteration();
}

// The minimum of 64 samples is one second of data at 64 Hz, so a recording stopped halfway, 15 s
// with the defaults, still reaches it.
bool TestVELOR::checkTrack(quint64 serial, quint16 trackType, quint32 minimum)
{
    TrackList *list = m_measurement ? m_measurement->getTrackList(serial) : nullptr;
    Track *track = list ? list->getTrack(trackType, false) : nullptr;
    const QString name =
        Track::getTrackNameById(trackType) + QLatin1Char(',') + QString::number(trackType, 16);
    if (!track) {
        writeLine(QStringLiteral("track Missing from Tracklist: ") + name);
        return false;
    }
    const quint32 samples = track->getNumberOfSamples();
    const QString counts = QStringLiteral(" expected / got: ") + QString::number(minimum) + QLatin1Char('/') +
                           QString::number(samples);
    if (samples >= minimum) {
        writeLine(QStringLiteral("track present and complete:") + name + counts);
        return true;
    }
    writeLine(QStringLiteral("track has too little samples:") + name + counts);
    return false;
}

// With a setting of 2 the calls see 2, 1 and 0: two more rounds, then the end, three recordings in
// all. A setting of 0 or less records once.
void TestVELOR::nextIteration()
{
    const qint32 n = m_iterations;
    // The count comes from the settings file: the lowest int stays where it is.
    m_iterations = n > std::numeric_limits<qint32>::min() ? n - 1 : n;
    if (n <= 0) {
        testEnd();
        return;
    }
    newline();
    writeLine(kRule);
    writeLine(QStringLiteral("Upload took ") + QString::number(m_uploadTimer.elapsed()) +
              QStringLiteral(" ms ."));
    writeLine(kRule);
    newline();
    // Enters the next round directly from the handler of the last upload; the connections made
    // earlier stay in use.
    Part1();
}

// The serial is not compared with the expected ones, so the loss of a device outside the kits
// fails the test too.
void TestVELOR::disconnectFail(quint64 DeviceSerial)
{
    writeLine(kRule);
    writeLine(QStringLiteral("Device: << ") + idToHexString(DeviceSerial) +
              QStringLiteral(" Disconnected, Test Failed!"));
    writeLine(kRule);
    setResult(RESULT_FAIL);
    testEnd();
}

Measurement *TestVELOR::measurement() const
{
    return m_measurement.data();
}
