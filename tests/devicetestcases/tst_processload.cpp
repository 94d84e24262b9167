// The processing load test over stored measurements: every requested processing is counted once at
// its end, the test passes after the last one, and with nothing stored it ends at once.

#include "edition.h"
#include "editions.h"
#include "korvanfactory.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "processorcontroller.h"
#include "testcontroller.h"
#include "testenvironment.h"
#include "testprocess.h"
#include "track.h"
#include "tracklist.h"
#include "utils.h"
#include "velorkit.h"
#include "velorprocessor.h"

#include <QFile>
#include <QLoggingCategory>
#include <QThreadPool>
#include <QtTest>

#include <cmath>
#include <vector>

namespace {

// A kit's measurement with ten minutes of 64 Hz acceleration on the hip and the backpack sensor.
Measurement *storedKitMeasurement(MeasurementController &controller, quint64 kitId)
{
    Measurement *m = controller.generateMeasurementOnHost();
    m->setMeasurementType(int(Edition::Velor));
    m->setLabelText(QStringLiteral("Load %1").arg(kitId));
    const QDateTime start(QDate(2026, 3, 2), QTime(8, 0));
    m->setStartTime(start);
    m->setStopTime(start.addSecs(600));
    // Twice the kit id and the number after it give each kit its own pair of serials: kit 0x51
    // gets 0xa2 and 0xa3, kit 0x52 gets 0xa4 and 0xa5.
    const quint64 hip = kitId * 2, backpack = kitId * 2 + 1;
    VelorKit kit(kitId);
    kit.setKitAttribute(VelorKit::ATTR_KIT_NAME, QStringLiteral("Kit %1").arg(kitId));
    kit.setKitAttribute(VelorKit::ATTR_HIP_SERIAL, idToHexString(hip));
    kit.setKitAttribute(VelorKit::ATTR_BACKPACK_SERIAL, idToHexString(backpack));
    // The kit starts out as uploaded, so the processed state checked at the end of the load test
    // can only come from the run.
    kit.setKitAttribute(VelorKit::ATTR_KIT_STATE, int(VelorKit::STATE_UPLOADED));
    m->addKitCopy(&kit);
    // 600 s at 64 Hz make 38400 samples per axis, which matches the ten minutes between start and
    // stop time.
    const quint32 samples = 600 * 64;
    std::vector<quint32> numbers(samples);
    std::vector<double> values(samples);
    for (quint64 serial : {hip, backpack}) {
        for (int axis : {272, 273, 274}) {
            for (quint32 i = 0; i < samples; ++i) {
                numbers[i] = i;
                // A 1.9 Hz swing of 0.4 on each axis, about 34 samples per cycle; axis 274 also
                // carries a constant 1.0, so its values run from 0.6 to 1.4.
                values[i] = (axis == 274 ? 1.0 : 0.0) + 0.4 * std::sin(i * 2 * M_PI * 1.9 / 64.0);
            }
            Track *track = m->getTrackList(serial)->AddTrack(KorvanFactory::createTrack(axis), true);
            track->addScalarSamples(numbers.data(), values.data(), int(samples));
            track->saveAndReleaseAll();
        }
    }
    m->saveToDisk();
    controller.addMeasurementOnHostToList(m);
    return m;
}

} // namespace

class TestProcessLoad : public QObject
{
    Q_OBJECT

    MeasurementController m_measurements;
    // Takes the address of the member above, and the test controller below takes both, so the
    // declaration order matters: members are destroyed in reverse and the users go first.
    ProcessorController m_processors{&m_measurements};
    TestController m_controller{nullptr, &m_measurements, nullptr, nullptr, nullptr, &m_processors, nullptr};

    struct Ended
    {
        bool ended = false;
        int result = 0;
        quint16 started = 0, succeeded = 0, failed = 0;
        QString log;
    };

    Ended runTest()
    {
        Ended out;
        auto *test = new TestProcess(&m_controller, &m_controller);
        // Connected before the start, because a test with nothing to do may end inside
        // startTestCase and its signal would otherwise be missed.
        connect(test, &TestCase::testEnded, this, [&out, test] {
            out.ended = true;
            out.result = int(test->resultCode());
            out.started = test->started();
            out.succeeded = test->succeeded();
            out.failed = test->failed();
            QFile file(test->logFilePath());
            if (file.open(QIODevice::ReadOnly))
                out.log = QString::fromUtf8(file.readAll());
        });
        m_controller.startTestCase(test);
        // The callers check that it ended.
        (void)QTest::qWaitFor([&out] { return out.ended; }, korvanTestTimeout(120000));
        // After a timeout ended is still false and the figures are still zero, so callers check
        // ended before anything else.
        return out;
    }

private slots:
    void initTestCase()
    {
        registerEditions();
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
        Edition::setCurrent(Edition::fromIndex(Edition::Velor));
        VelorProcessor::registerWithController();
        m_controller.setExitHandler([](int) {});
        // Undone in cleanupTestCase, while both objects still exist: m_processors is destroyed
        // before m_measurements, which would otherwise be left with a dangling pointer.
        m_measurements.setProcessorController(&m_processors);
    }
    void cleanupTestCase()
    {
        // Work still running on the global pool has to finish before the processor controller is
        // unlinked.
        QThreadPool::globalInstance()->waitForDone();
        m_measurements.setProcessorController(nullptr);
    }

    // Has to stay the first test slot: Qt Test runs slots in declaration order, and the next one
    // stores measurements that are not removed again.
    void nothingStoredEndsAtOnce()
    {
        QCOMPARE(m_measurements.getMeasurements().size(), 0);
        const Ended ended = runTest();
        QVERIFY(ended.ended);
        QCOMPARE(ended.result, int(TestCase::RESULT_PASS));
        QCOMPARE(ended.started, quint16(0));
        QVERIFY(ended.log.contains(QStringLiteral("No stored measurement: nothing to process.")));
    }

    void tenRoundsOverTwoMeasurements()
    {
        storedKitMeasurement(m_measurements, 0x51);
        storedKitMeasurement(m_measurements, 0x52);
        const Ended ended = runTest();
        QVERIFY(ended.ended);
        QCOMPARE(ended.result, int(TestCase::RESULT_PASS));
        // Ten rounds over two measurements with one kit each: 10 * 2 = 20 processings, each of
        // which must succeed.
        QCOMPARE(ended.started, quint16(20));
        QCOMPARE(ended.succeeded, quint16(20));
        QCOMPARE(ended.failed, quint16(0));
        // The log puts no separator between a figure and the next label, so the expected text runs
        // together as well.
        QVERIFY(
            ended.log.contains(QStringLiteral("Signal Processings Started: 20Signal Processings Suceeded: "
                                              "20Signal Processings Failed: 0")));
        for (Measurement *m : m_measurements.getMeasurements()) {
            for (quint64 kitId : m->getKitIds())
                QCOMPARE(m->getKit(kitId)->getKitAttribute(VelorKit::ATTR_KIT_STATE).toInt(),
                         int(VelorKit::STATE_PROCESSED));
        }
    }
};

KORVAN_TEST_MAIN(TestProcessLoad)
#include "tst_processload.moc"
