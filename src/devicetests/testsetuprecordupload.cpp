/*
 * Runs the whole chain on all connected devices: set up tracks, record for a set time, stop,
 * upload, and compare the number of samples in each track with the number the settings imply.
 * Controller signals and one timer carry the test from part to part. m_measurementId, caught while
 * the recording starts, ties the later signals to this run, and m_pendingUploads lists the devices
 * whose data is still awaited. Part5() runs once per device, and the verdict falls when that list
 * is empty.
 */
#include "testsetuprecordupload.h"

#include "devicefeatures.h"
#include "devicemanager.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "recordcontroller.h"
#include "setupcontroller.h"
#include "testcontroller.h"
#include "track.h"
#include "tracklist.h"
#include "uploadcontroller.h"
#include "utils.h"

#include <QDebug>
#include <QJsonObject>
#include <QTimer>

#include <cstdlib>
#include <limits>

namespace {

// The settings file is written by hand: products of its values are formed in 64 bits and held
// within int's range (far beyond any recording) instead of overflowing.
int saturated(qint64 value)
{
    // Clamps instead of wrapping: 3000000000 becomes 2147483647.
    return int(qBound<qint64>(std::numeric_limits<int>::min(), value, std::numeric_limits<int>::max()));
}

int recordTimeMs(int recordTimeSeconds)
{
    // A negative time counts as 0. The factor is applied in 64 bits, so 3000000 seconds reach
    // saturated() as 3000000000 and not as an overflowed int.
    return saturated(qint64(qMax(0, recordTimeSeconds)) * 1000);
}
} // namespace

TestSetupRecordUpload::TestSetupRecordUpload(QObject *parent, TestController *controller)
    : TestCase(parent, controller)
{
    bool found = false;
    const QJsonObject settings = loadSettings(&found);
    if (found) {
        // A key that is missing or not a number gives 0. Without a settings file the members keep
        // their initial values.
        m_recordTime = settings.value(QStringLiteral("RecordTime")).toInt(0);
        m_secondsTolerance = settings.value(QStringLiteral("SecondsTolerance")).toInt(0);
        m_samplingFrequency = settings.value(QStringLiteral("SamplingFrequency")).toInt(0);
        m_downSampleMagneto = settings.value(QStringLiteral("DownSampleMagneto")).toInt(0);
        m_downSamplePressure = settings.value(QStringLiteral("DownSamplePressure")).toInt(0);
    }
    for (const char *title : {"Part 1: Setup", "Part 2: Enable Recording, Wait 5 Minutes",
                              "Part 3: Stop Recording", "Part 4: Upload", "Part 5: Check uploaded Samples"})
        addPartTitle(QString::fromLatin1(title));
}

int TestSetupRecordUpload::timeoutMs() const
{
    // The margin is added in 64 bits because recordTimeMs() may already have returned the largest
    // int.
    return saturated(qint64(recordTimeMs(m_recordTime)) + TimeoutMarginMs);
}

bool TestSetupRecordUpload::checkPreconditions()
{
    return logPreconditions(!controller()->deviceManager()->getConnectedDeviceSerials().isEmpty(),
                            QStringLiteral(" needs at least one connected device"));
}

namespace {

// Adds up the message figures of the given controllers, skipping null ones.
AppController::MessageFigures figuresOf(const QList<AppController *> &controllers)
{
    AppController::MessageFigures sum;
    for (const AppController *controller : controllers) {
        if (controller)
            sum += controller->messageFigures();
    }
    return sum;
}

} // namespace

AppController::MessageFigures TestSetupRecordUpload::runFigures() const
{
    // The controllers' figures include messages from before this run, so the sum taken in run() is
    // subtracted. Both sums must cover the same three controllers.
    return figuresOf({controller()->setupController(), controller()->recordController(),
                      controller()->uploadController()}) -
           m_figuresAtStart;
}

void TestSetupRecordUpload::run()
{
    TestCase::run();
    // Taken before the first set-up message, so that every message of this run falls into the
    // difference.
    m_figuresAtStart = figuresOf({controller()->setupController(), controller()->recordController(),
                                  controller()->uploadController()});
    setResult(RESULT_RUNNING);
    setCurrentPart(1);
    testStart();
    logPartStarted();
    SetupController *setup = controller()->setupController();
    connect(setup, &SetupController::setupFailed, this, qOverload<>(&TestCase::PartFailed));
    setup->prepareForSetup();
    setup->setFeature(FeaturePowerManager, false);
    setup->setBaseFrequency(quint16(m_samplingFrequency));
    setup->addRawAccelTracks(0);
    setup->addRawGyroTracks(0);
    setup->addRawMagnetoTracks(quint16(m_downSampleMagneto));
    setup->addPressureTracks(quint16(m_downSamplePressure));
    setup->finishSetup();
    connect(setup, &SetupController::setupDone, this, &TestSetupRecordUpload::Part2);
}

void TestSetupRecordUpload::Part2()
{
    qDebug() << " TestSetupRecordUpload Part 2 starts.";
    // Only the first set-up end moves the test on.
    disconnect(controller()->setupController(), &SetupController::setupDone, this,
               &TestSetupRecordUpload::Part2);
    changePart(2);
    RecordController *record = controller()->recordController();
    // Must be connected before startRecording(): the id is tested right after that call, so the
    // signal has to arrive while the call is still running.
    connect(record, &RecordController::generatedNewMeasurement, this,
            &TestSetupRecordUpload::rememberLastMeasurement);
    connect(record, &RecordController::recordingActionFailed, this,
            qOverload<quint64>(&TestCase::PartFailed));
    record->startRecording();
    // The record controller refuses a start while a device records: no
    // measurement, nothing to check.
    if (m_measurementId == 0) {
        log(QStringLiteral("Recording start refused: no measurement was created."));
        newline();
        PartFailed();
        return;
    }
    // The recording time is counted from here, once a measurement exists. 300 seconds give a timer
    // of 300000 ms.
    QTimer::singleShot(recordTimeMs(m_recordTime), this, &TestSetupRecordUpload::Part3);
}

void TestSetupRecordUpload::Part3()
{
    changePart(3);
    // Connected before the stop is requested, so that a stop reported during the call is not
    // missed. The handle lets Part4() remove exactly this connection.
    m_stopped = connect(controller()->recordController(), &RecordController::recordingStopped, this,
                        &TestSetupRecordUpload::Part4);
    controller()->recordController()->stopRecording();
}

void TestSetupRecordUpload::rememberLastMeasurement(quint64 measurementId)
{
    m_measurementId = measurementId;
}

void TestSetupRecordUpload::Part4(quint64)
{
    // A further recordingStopped must not start the upload a second time.
    disconnect(m_stopped);
    changePart(4);
    Measurement *measurement = controller()->measurementController()->getMeasurement(m_measurementId);
    if (!measurement) {
        PartFailed();
        return;
    }
    // Only devices that belong to the measurement and are online now are waited for; an offline
    // one would never deliver and would hold the test open.
    m_pendingUploads.clear();
    for (quint64 serial : measurement->getDeviceSerials()) {
        if (controller()->deviceManager()->isDeviceOnline(serial))
            m_pendingUploads.append(serial);
    }
    if (m_pendingUploads.isEmpty()) {
        log(QStringLiteral("No device of the measurement is online to upload."));
        newline();
        PartFailed();
        return;
    }
    UploadController *upload = controller()->uploadController();
    // uploadDone brings one device's data to its check, uploadAborted fails the test for a device
    // still awaited, and uploadsFinished catches devices that ended without either.
    connect(upload, &UploadController::uploadDone, this, &TestSetupRecordUpload::Part5);
    connect(upload, &UploadController::uploadAborted, this, &TestSetupRecordUpload::uploadAborted);
    connect(upload, &UploadController::uploadsFinished, this, &TestSetupRecordUpload::uploadsFinished);
    upload->uploadMeasurement(measurement);
}

void TestSetupRecordUpload::uploadsFinished(int outcome, const QString &report)
{
    // Every upload has ended, and some device's never reached its check: a device without the
    // recording (or whose table could not be read) ends here rather than by the time-out.
    if (m_pendingUploads.isEmpty() || resultCode() != RESULT_RUNNING)
        return;
    log(QStringLiteral("Upload ended without the data of ") + QString::number(m_pendingUploads.size()) +
        QStringLiteral(" device(s), outcome ") + QString::number(outcome) + QStringLiteral(": ") +
        report.trimmed());
    newline();
    PartFailed();
}

void TestSetupRecordUpload::uploadAborted(quint64 deviceSerial, quint64 measurementId)
{
    // Aborts of other measurements, or of devices already checked, are ignored.
    if (measurementId == m_measurementId && m_pendingUploads.contains(deviceSerial))
        PartFailed();
}

void TestSetupRecordUpload::Part5(quint64 DeviceSerial, quint64 MeasurementId)
{
    // Uploads of other measurements and repeated signals for a checked device are dropped, so no
    // device's tracks are counted twice.
    if (MeasurementId != m_measurementId || !m_pendingUploads.contains(DeviceSerial))
        return;
    // The part changes with the first device only; later ones are checked within the same part.
    if (currentPart() != 5)
        changePart(5);
    // Removed before checkResult(), which reads an empty list as the sign that this was the last
    // device.
    m_pendingUploads.removeAll(DeviceSerial);
    checkSamples(DeviceSerial, MeasurementId);
    checkResult(DeviceSerial);
}

// Expected samples are time times frequency, divided by the down-sampling factor of the track, and
// the tolerance is scaled the same way. With 300 s, 100 Hz, a tolerance of 2 s and a magneto
// factor of 4, track 0x131 should have 30000 / 4 = 7500 samples, give or take 200 / 4 = 50. A
// track outside both ranges keeps factor 1 and expects 30000, give or take 200.
TestSetupRecordUpload::Expectation TestSetupRecordUpload::expectationFor(quint16 trackType) const
{
    int dsf = 1;
    if (trackType >= 0x130 && trackType <= 0x132)
        dsf = m_downSampleMagneto;
    else if (trackType >= 0x210 && trackType <= 0x212)
        dsf = m_downSamplePressure;
    // A factor of 0, which is also what a missing setting gives, counts as no down-sampling and
    // keeps the divisions below from dividing by zero.
    if (dsf == 0)
        dsf = 1;
    const qint64 base = qint64(m_recordTime) * m_samplingFrequency;
    return {saturated(base / dsf), saturated(qint64(m_secondsTolerance) * m_samplingFrequency / dsf)};
}

void TestSetupRecordUpload::checkSamples(quint64 deviceSerial, quint64 measurementId)
{
    Measurement *measurement = controller()->measurementController()->getMeasurement(measurementId);
    log(QStringLiteral("Measurement uploaded: ") + QString::number(measurementId));
    newline();
    // A missing measurement or track list ends up as a count of 0 and so as one incomplete track,
    // which fails the test.
    TrackList *tracks = measurement ? measurement->getTrackList(deviceSerial) : nullptr;
    const int count = tracks ? tracks->getNumberOfTracks() : 0;
    log(QStringLiteral("Tracks: ") + QString::number(count));
    newline();
    if (count == 0) // a device that brought no track at all did not record
        ++m_incompleteTracks;
    for (int i = 0; i < count; ++i) {
        Track *track = tracks->getTrackByIndex(quint8(i));
        if (!track) {
            ++m_incompleteTracks;
            log(QStringLiteral(" Track with index ") + QString::number(i) + QStringLiteral(" not found? "));
            newline();
            continue;
        }
        const Expectation e = expectationFor(track->getTrackId());
        const qint64 actual = track->getNumberOfSamples();
        // Both limits are included: for 7500 with a tolerance of 50, counts from 7450 to 7550 are
        // correct and 7449 is not. The difference is formed in 64 bits so that it cannot overflow.
        const bool correct = std::llabs(qint64(e.expected) - actual) <= e.tolerance;
        if (correct)
            ++m_completeTracks;
        else
            ++m_incompleteTracks;
        log(QStringLiteral(" Track with index ") + QString::number(i) + QStringLiteral(" for device ") +
            idToHexString(deviceSerial) +
            (correct ? QStringLiteral(" correct. Actual number of samples:  ")
                     : QStringLiteral(" incorrect. Actual number of samples:  ")) +
            QString::number(actual) + QStringLiteral(" expected: ") + QString::number(e.expected) +
            QStringLiteral(" Tolerance: ") + QString::number(e.tolerance));
        newline();
    }
}

void TestSetupRecordUpload::checkResult(quint64 DeviceSerial)
{
    newline();
    log(QStringLiteral("=============================="));
    newline();
    log(QStringLiteral("Device: << ") + idToHexString(DeviceSerial));
    newline();
    log(QStringLiteral("=============================="));
    newline();
    // These counters run on across devices, so the last block printed shows the totals of the
    // whole test.
    log(QStringLiteral("complete tracks  = ") + QString::number(m_completeTracks) +
        QStringLiteral(", incomplete tracks = ") + QString::number(m_incompleteTracks));
    newline();
    // The run's messages: its set-up, start, stop and upload, not the test controller's own.
    const AppController::MessageFigures figures = runFigures();
    log(QStringLiteral("=Messages:===================="));
    newline();
    log(QStringLiteral("success  = ") + QString::number(figures.done));
    newline();
    log(QStringLiteral("fail     = ") + QString::number(figures.unanswered));
    newline();
    // The figures hold sums over all answered messages, so each average divides by their number,
    // and 0 is printed when none was answered.
    log(QStringLiteral("tAverage = ") +
        QString::number(figures.done > 0 ? figures.roundTripMs / figures.done : 0));
    newline();
    log(QStringLiteral("kB/s Average = ") +
        QString::number(figures.done > 0 ? qint64(figures.kBytesPerSecond / double(figures.done)) : 0));
    newline();
    // Every device's upload is checked before the verdict.
    if (!m_pendingUploads.isEmpty())
        return;
    // A single incomplete track on any device fails the test.
    setResult(m_incompleteTracks > 0 ? RESULT_FAIL : RESULT_PASS);
    // The recording was made only for this check, so it is erased after a pass and a fail alike;
    // the lookup may find nothing, and then there is nothing to erase.
    if (Measurement *measurement = controller()->measurementController()->getMeasurement(m_measurementId))
        measurement->eraseFromDisk();
    testEnd();
}
