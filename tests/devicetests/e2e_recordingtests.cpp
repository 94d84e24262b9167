// The record controller and the recording tests against simulated devices on
// pseudo-terminals, through the same connection path as real devices.
#include "edition.h"
#include "korvanhelper.h"
#include "notificationhub.h"
#include "ptysetuprig.h"
#include "recordcontroller.h"
#include "simdevice.h"
#include "testcontroller.h"
#include "testenvironment.h"
#include "track.h"
#include "tracklist.h"
#include "uploadcontroller.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The rig of the set-up tests plus the controllers the test runner drives.
struct RunnerRig
{
    PtySetupRig base;
    std::unique_ptr<UploadController> upload;
    std::unique_ptr<RecordController> record;
    std::unique_ptr<TestController> tests;
    QList<int> exits;

    static QList<QByteArray> firmwares(int devices)
    {
        QList<QByteArray> list;
        for (int i = 0; i < devices; ++i)
            list << QByteArrayLiteral("190611120000");
        return list;
    }

    explicit RunnerRig(int devices) : base(firmwares(devices))
    {
        upload = std::make_unique<UploadController>(base.registry.get(), &base.measurements);
        upload->setSetupController(base.setup.get());
        base.setup->setUploadController(upload.get());
        record = std::make_unique<RecordController>(base.registry.get(), &base.measurements);
        tests = std::make_unique<TestController>(base.registry.get(), &base.measurements, base.setup.get(),
                                                 record.get(), upload.get(), nullptr, nullptr);
        tests->setExitHandler([this](int status) { exits.append(status); });
        tests->setExitAfterTest(true);
    }
    ~RunnerRig()
    {
        tests.reset();
        record.reset();
        base.setup->setUploadController(nullptr);
        upload.reset();
    }

    // Runs the numbered tests and returns the final results in order.
    QList<int> run(const QList<int> &numbers, int timeoutMs)
    {
        QSignalSpy reports(tests.get(), &TestController::testCaseSignal);
        QList<QPointer<TestCase>> queued;
        for (int number : numbers) {
            tests->scheduleNewTestCase(quint64(number));
            queued.append(tests->testQueue().last());
        }
        logs = QStringList();
        for (int i = 0; i < queued.size(); ++i)
            logs.append(QString());
        // The current test is still set when its start and its end are reported.
        QObject::connect(tests.get(), &TestController::testCaseSignal, tests.get(), [this, queued](int, int) {
            for (int i = 0; i < queued.size(); ++i) {
                if (queued.at(i) && tests->currentTest() == queued.at(i))
                    logs[i] = queued.at(i)->logFilePath();
            }
        });
        tests->startTesting();
        (void)QTest::qWaitFor([&] { return !exits.isEmpty(); }, timeoutMs);
        QList<int> results;
        for (const QList<QVariant> &signal : qAsConst(reports)) {
            if (signal.at(1).toInt() != TestCase::RESULT_RUNNING)
                results.append(signal.at(1).toInt());
        }
        return results;
    }

    QStringList logs;
};

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Short recordings: 2 s at 100 Hz, one second of tolerance.
void writeShortRecordingSettings()
{
    const QString folder = KorvanHelper::instance()->getTestSettingsPath();
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(QStringLiteral("TestSetupRecordUpload.json")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"RecordTime": 2, "SecondsTolerance": 1, "SamplingFrequency": 100,
                   "DownSampleMagneto": 5, "DownSamplePressure": 10})");
}

} // namespace

class TestRecordingTests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Edition::setCurrent(Edition::fromIndex(Edition::Velor));
        writeShortRecordingSettings();
    }

    // Two devices: one new measurement with both, one start report per
    // device, a second start refused as a whole while they record, and one
    // stop report per device.
    void recordControllerStartsAndStops()
    {
        RunnerRig rig(2);
        QVERIFY(rig.base.connect());
        QSignalSpy created(rig.record.get(), &RecordController::generatedNewMeasurement);
        QSignalSpy started(rig.record.get(), &RecordController::recordingStarted);
        QSignalSpy stopped(rig.record.get(), &RecordController::recordingStopped);
        QSignalSpy failed(rig.record.get(), &RecordController::recordingActionFailed);
        QSignalSpy progress(NotificationHub::instance(), &NotificationHub::progressRecord);

        rig.record->startRecording();
        QCOMPARE(created.size(), 1);
        const quint64 id = created.first().first().toULongLong();
        QCOMPARE(rig.record->lastMeasurementId(), id);
        Measurement *measurement = rig.base.measurements.getMeasurement(id);
        QVERIFY(measurement);
        const QList<quint64> inMeasurement = measurement->getDeviceSerials();
        QCOMPARE(QSet<quint64>(inMeasurement.begin(), inMeasurement.end()),
                 (QSet<quint64>{rig.base.serial(0), rig.base.serial(1)}));
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), 2, 10000);
        QCOMPARE((QSet<quint64>{started.at(0).first().toULongLong(), started.at(1).first().toULongLong()}),
                 (QSet<quint64>{rig.base.serial(0), rig.base.serial(1)}));
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(rig.base.devices.at(i)->state().measurementId, id);
            QCOMPARE(rig.base.record(i)->getState(), int(PebbloDevice::STATE_RUNNING));
        }

        progress.clear();
        rig.record->startRecording();
        QCOMPARE(created.size(), 1);
        QCOMPARE(progress.size(), 1);
        QCOMPARE(progress.first().at(0).toString(),
                 QStringLiteral("A connected sensor is already recording, please stop it first."));
        QCOMPARE(progress.first().at(1).toDouble(), -1.0);

        // The stop drops what is still queued for the devices (a dropped
        // message of this controller counts as a failed action): the state
        // queries of the start are answered first.
        QVERIFY(rig.base.drained());
        rig.record->stopRecording();
        QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 2, 10000);
        QVERIFY(rig.base.drained());
        QCOMPARE(failed.size(), 0);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(rig.base.recorder(i)->recordings().size(), 1);
    }

    // Recording, upload and sample check on every device, then the device
    // refuses a second start and still answers: both tests pass, exit 0.
    void recordingTestsPass()
    {
        RunnerRig rig(1);
        QVERIFY(rig.base.connect());
        QVERIFY(rig.base.drained());
        QSignalSpy created(rig.record.get(), &RecordController::generatedNewMeasurement);
        // What the device received while the recording test ran: every message the test reports as
        // answered was sent at least once, the twelve AddTrack messages among them.
        bool inRun = true;
        int runFrames = 0, addTracks = 0;
        QObject::connect(rig.base.devices.at(0), &devsim::SimDevice::requestReceived, rig.tests.get(),
                         [&](const devsim::ReceivedFrame &frame) {
                             if (!inRun || frame.attempt != 1)
                                 return;
                             ++runFrames;
                             addTracks += frame.tag.contains("AddTrack") ? 1 : 0;
                         });
        QObject::connect(rig.tests.get(), &TestController::testCaseSignal, rig.tests.get(),
                         [&](int type, int result) {
                             if (type == TestCase::TcSetupRecordUpload && result != TestCase::RESULT_RUNNING)
                                 inRun = false;
                         });
        const QList<int> results =
            rig.run({TestCase::TcSetupRecordUpload, TestCase::TcTestMultipleRecords}, 90000);
        const QString uploadLog = readAll(rig.logs.value(0));
        QVERIFY2(results == (QList<int>{TestCase::RESULT_PASS, TestCase::RESULT_PASS}),
                 qPrintable(uploadLog));
        QCOMPARE(rig.exits, QList<int>{0});
        // Twelve tracks checked (acceleration, gyroscope, magnetometer and
        // pressure, three axes each), all within tolerance.
        QCOMPARE(uploadLog.count(QStringLiteral(" correct. Actual number of samples:  ")), 12);
        QVERIFY(!uploadLog.contains(QStringLiteral(" incorrect. ")));
        QVERIFY(uploadLog.contains(QStringLiteral("complete tracks  = 12, incomplete tracks = 0\r\n")));
        // Each figure stands apart from the word after it.
        QVERIFY(uploadLog.contains(QStringLiteral(" expected: 200 Tolerance: 100\r\n")));
        // The message figures are the run's: what its set-up, start, stop and upload exchanged.
        const auto figure = [&](const QString &label) {
            const QRegularExpressionMatch match =
                QRegularExpression(QRegularExpression::escape(label) + QStringLiteral("(-?[0-9]+)\r\n"))
                    .match(uploadLog);
            return match.hasMatch() ? match.captured(1).toLongLong() : -1;
        };
        QCOMPARE(addTracks, 12);
        const qint64 success = figure(QStringLiteral("success  = "));
        QVERIFY2(success >= addTracks && success <= runFrames,
                 qPrintable(QStringLiteral("%1 done of %2 frames").arg(success).arg(runFrames)));
        QCOMPARE(figure(QStringLiteral("fail     = ")), 0);
        QVERIFY2(figure(QStringLiteral("tAverage = ")) >= 1, qPrintable(uploadLog));
        QVERIFY2(figure(QStringLiteral("kB/s Average = ")) >= 1, qPrintable(uploadLog));
        const QString refusalLog = readAll(rig.logs.value(1));
        QVERIFY(
            refusalLog.contains(QStringLiteral("Success! Part 5: Start recording, must fail suceeded at ")));
        QVERIFY(refusalLog.contains(QStringLiteral("Overall result: Succeeded  result code: 1\r\n")));
        // The uploaded measurement's file was erased after the check.
        QCOMPARE(created.size(), 2);
        const QString checked = QString::number(created.first().first().toULongLong(), 16);
        QVERIFY(QDir(KorvanHelper::instance()->getDataPath())
                    .entryList({QLatin1Char('*') + checked + QStringLiteral("*.kqm")}, QDir::Files)
                    .isEmpty());
        const QString started = QString::number(created.last().first().toULongLong(), 16);
        QCOMPARE(QDir(KorvanHelper::instance()->getDataPath())
                     .entryList({QLatin1Char('*') + started + QStringLiteral("*.kqm")}, QDir::Files)
                     .size(),
                 1);
    }

    // Every device's upload is checked: with two devices both blocks are
    // written before the verdict.
    void everyDeviceIsChecked()
    {
        RunnerRig rig(2);
        QVERIFY(rig.base.connect());
        const QList<int> results = rig.run({TestCase::TcSetupRecordUpload}, 90000);
        const QString log = readAll(rig.logs.value(0));
        QVERIFY2(results == QList<int>{TestCase::RESULT_PASS}, qPrintable(log));
        for (int i = 0; i < 2; ++i)
            QVERIFY(log.contains(QStringLiteral("Device: << ") + QString::number(rig.base.serial(i), 16) +
                                 "\r\n"));
        QCOMPARE(log.count(QStringLiteral(" correct. Actual number of samples:  ")), 24);
    }

    // The record controller refuses the start (a device already records):
    // no measurement, and the test fails instead of uploading nothing.
    void refusedStartFails()
    {
        RunnerRig rig(1);
        QVERIFY(rig.base.connect());
        // Runs before the test's own reaction to the end of the set-up.
        QObject::connect(rig.base.setup.get(), &SetupController::setupDone, rig.base.registry.get(), [&rig] {
            rig.base.registry->updateDeviceState(rig.base.serial(0), DeviceStates::STATE_RUNNING);
        });
        QSignalSpy created(rig.record.get(), &RecordController::generatedNewMeasurement);
        const QList<int> results = rig.run({TestCase::TcSetupRecordUpload}, 30000);
        QCOMPARE(results, QList<int>{TestCase::RESULT_FAIL});
        QCOMPARE(rig.exits, QList<int>{1});
        QCOMPARE(created.size(), 0);
        const QString log = readAll(rig.logs.value(0));
        QVERIFY(log.contains(QStringLiteral("Recording start refused: no measurement was created.\r\n")));
        QVERIFY(log.contains(QStringLiteral("Fail!Part 2: Enable Recording, Wait 5 Minutes failed at ")));
    }

    // The message load slots: every answered message counts as done with its
    // round trip, every refused one as failed.
    void messageStatistics()
    {
        RunnerRig rig(1);
        QVERIFY(rig.base.connect());
        rig.tests->testManySmallMessages();
        QVERIFY(rig.base.drained(60000));
        QCOMPARE(rig.tests->doneMessageCount(), 1000);
        QCOMPARE(rig.tests->failedMessageCount(), 0);
        QVERIFY(rig.tests->averageRoundTripMs() >= 1);
        QCOMPARE(rig.tests->doneCount(), quint64(1000));

        rig.tests->testInvalidMessages();
        QVERIFY(rig.base.drained(30000));
        QCOMPARE(rig.tests->doneMessageCount(), 0);
        QCOMPARE(rig.tests->failedMessageCount(), 5);
        QCOMPARE(rig.tests->failedCount(), quint64(5));
    }

    // Test 1 needs exactly one device.
    void multipleRecordsNeedsOneDevice()
    {
        RunnerRig rig(2);
        QVERIFY(rig.base.connect());
        const QList<int> results = rig.run({TestCase::TcTestMultipleRecords}, 10000);
        QCOMPARE(results, QList<int>{TestCase::RESULT_INDETERMINATE});
        QCOMPARE(rig.exits, QList<int>{1});
        QVERIFY(readAll(rig.logs.value(0))
                    .contains(QStringLiteral(
                        "Fail: Precondition(s) not met:  needs exactly one connected device\r\n")));
    }
};

KORVAN_TEST_MAIN(TestRecordingTests)
#include "e2e_recordingtests.moc"
