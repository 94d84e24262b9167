// The kit recording cycle over simulated sensors on pseudo-terminals: a kit of two sensors records
// twice by the clock, each recording is uploaded and checked, and the test passes only after the last
// upload was checked; a sensor that goes away during the recording fails it.

#include "testrunnerrig.h"

#include "edition.h"
#include "editions.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "pebblodevice.h"
#include "testenvironment.h"
#include "testvelor.h"
#include "timescale.h"
#include "track.h"
#include "tracklist.h"
#include "utils.h"
#include "velorkit.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QtTest>

namespace {

constexpr int RecordSeconds = 2;
constexpr int DeviceRate = 64; // the sensors record at 64 Hz unless set up otherwise

void writeSettings(const QJsonObject &settings)
{
    const QString folder = KorvanHelper::instance()->getTestSettingsPath();
    QVERIFY(QDir().mkpath(folder));
    QFile file(QDir(folder).filePath(QStringLiteral("TestVELOR.json")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(settings).toJson());
}

QList<Measurement *> cycleMeasurements(MeasurementController &controller)
{
    QList<Measurement *> out;
    for (Measurement *m : controller.getMeasurements()) {
        if (m->getLabelText() == QLatin1String("TestVELOR Testcase"))
            out.append(m);
    }
    return out;
}

} // namespace

class TestKitCycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerEditions();
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
        Edition::setCurrent(Edition::fromIndex(Edition::Velor));
        // The delays around each recording shrink; the recording itself lasts its real seconds,
        // since the sensors keep time by their own clocks.
        TimeScale::setFactor(0.15);
    }

    void twoRecordingsAreUploadedAndChecked()
    {
        writeSettings({{"RecordTime", RecordSeconds}, {"Iterations", 1}});
        TestRunnerRig rig(2);
        QVERIFY(rig.devices.connect());
        rig.kits.createKit(QStringLiteral("Alpha"), idToHexString(rig.devices.serial(0)),
                           idToHexString(rig.devices.serial(1)), QString(), QString(), QString());
        QCOMPARE(rig.kits.rowCount(), 1);

        const TestOutcome outcome = runDeviceTest(rig.tests, TestCase::TcKitCycle, 90000);
        QVERIFY(outcome.ended);
        QVERIFY2(outcome.result == TestCase::RESULT_PASS, qPrintable(outcome.log.right(3000)));
        QCOMPARE(outcome.log.count(QStringLiteral("Iteration: ")), 2);
        QCOMPARE(outcome.log.count(QStringLiteral("Measurement uploaded: ")), 4);

        // Each recording ran from its start to its stop second on the sensors' clocks: every axis of
        // both sensors holds that many seconds of 64 Hz samples.
        const QList<Measurement *> recorded = cycleMeasurements(rig.devices.measurements);
        QCOMPARE(recorded.size(), 2);
        for (Measurement *m : recorded) {
            QCOMPARE(m->getStartTime().secsTo(m->getStopTime()), qint64(RecordSeconds));
            for (int d = 0; d < 2; ++d) {
                TrackList *list = m->getTrackList(rig.devices.serial(d));
                QVERIFY(list);
                for (quint16 axis : {quint16(0x110), quint16(0x111), quint16(0x112)}) {
                    Track *track = list->getTrack(axis, false);
                    QVERIFY2(track, qPrintable(QString::number(axis, 16)));
                    QCOMPARE(track->getNumberOfSamples(), quint32(RecordSeconds * DeviceRate));
                }
            }
        }
    }

    // A sensor the registry no longer knows at the idle check has no state to read: it is not
    // counted as idle.
    void anUnknownSensorAtTheIdleCheckFailsTheTest()
    {
        writeSettings({{"RecordTime", RecordSeconds}, {"Iterations", 0}});
        QPointer<PebbloDevice> removed; // taken out of the registry, so the rig no longer deletes it
        {
            TestRunnerRig rig(2);
            QVERIFY(rig.devices.connect());
            rig.kits.createKit(QStringLiteral("Charlie"), idToHexString(rig.devices.serial(0)),
                               idToHexString(rig.devices.serial(1)), QString(), QString(), QString());
            const int idleCheckMs = TimeScale::scaled(TestVELOR::StartDelaySeconds * 1000) +
                                    RecordSeconds * 1000 +
                                    TimeScale::scaled(TestVELOR::StateRequestDelaySeconds * 1000) +
                                    TimeScale::scaled(TestVELOR::IdleCheckDelaySeconds * 1000);
            QTimer::singleShot(idleCheckMs - TimeScale::scaled(TestVELOR::IdleCheckDelaySeconds * 1000) / 2,
                               this, [&rig, &removed] {
                                   removed = rig.devices.record(0);
                                   rig.devices.model.removeItem(removed.data());
                               });
            const TestOutcome outcome = runDeviceTest(rig.tests, TestCase::TcKitCycle, 60000);
            QVERIFY(outcome.ended);
            QVERIFY(removed);
            QCOMPARE(outcome.result, int(TestCase::RESULT_FAIL));
            QVERIFY2(outcome.log.contains(QStringLiteral("State of device ") +
                                          idToHexString(rig.devices.serial(0)) +
                                          QStringLiteral(" after record period: unknown")),
                     qPrintable(outcome.log.right(2000)));
            QVERIFY(outcome.log.contains(QStringLiteral("Devices not idle after recording period: 1")));
            QVERIFY(!outcome.log.contains(QStringLiteral("updload started.")));
        }
        delete removed.data();
    }

    void aSensorGoneFailsTheTest()
    {
        writeSettings({{"RecordTime", RecordSeconds}, {"Iterations", 0}});
        TestRunnerRig rig(2);
        QVERIFY(rig.devices.connect());
        rig.kits.createKit(QStringLiteral("Bravo"), idToHexString(rig.devices.serial(0)),
                           idToHexString(rig.devices.serial(1)), QString(), QString(), QString());
        // The backpack sensor is unplugged while it records.
        QTimer::singleShot(TimeScale::scaled(TestVELOR::StartDelaySeconds * 1000) + 500, this,
                           [&rig] { rig.devices.ports.at(1)->unplug(); });
        const TestOutcome outcome = runDeviceTest(rig.tests, TestCase::TcKitCycle, 60000);
        QVERIFY(outcome.ended);
        QCOMPARE(outcome.result, int(TestCase::RESULT_FAIL));
        QVERIFY(outcome.log.contains(QStringLiteral("Device: << ") + idToHexString(rig.devices.serial(1)) +
                                     QStringLiteral(" Disconnected, Test Failed!")));
        QVERIFY(!outcome.log.contains(QStringLiteral("Measurement uploaded: ")));
    }
};

KORVAN_TEST_MAIN(TestKitCycle)
#include "e2e_kitcycle.moc"
