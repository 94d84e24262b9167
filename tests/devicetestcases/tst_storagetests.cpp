// The two storage tests without devices: the loading-time test writes and reads back its work file
// and fails when it cannot, and the big-data test stores a kit's synthetic data (shortened here)
// with the values, sample numbers and kit state it promises.

#include "devicesmodel.h"
#include "edition.h"
#include "editions.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "testbigdataprocessing.h"
#include "testcontroller.h"
#include "testenvironment.h"
#include "testloadingtimes.h"
#include "track.h"
#include "tracklist.h"
#include "utils.h"
#include "velorkit.h"
#include "velorkitmodel.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QtTest>

#include <cmath>

namespace {

struct Ended
{
    int result = 0;
    bool ended = false;
    QString log;
};

// Starts the test as the controller does and collects how it ended.
Ended runToEnd(TestController &controller, TestCase *test)
{
    // There is no wait here: only a test that ends within startTestCase is reported as ended. For
    // one that does not, ended stays false and the caller's first check fails.
    Ended out;
    QObject::connect(test, &TestCase::testEnded, [&out, test] {
        out.ended = true;
        out.result = int(test->resultCode());
        QFile file(test->logFilePath());
        if (file.open(QIODevice::ReadOnly))
            out.log = QString::fromUtf8(file.readAll());
    });
    controller.startTestCase(test);
    return out;
}

} // namespace

// The slots share one measurement controller and one kit library, so each slot that creates a kit
// has to remove it again for the next one.
class TestStorageTests : public QObject
{
    Q_OBJECT

    MeasurementController m_measurements;
    DevicesModel m_devices;
    // Keeps the addresses of the two members above, so it is declared after them and destroyed
    // before them.
    VelorKitModel m_kits{&m_devices, &m_measurements, 0};
    // Only the measurements and the kit library are supplied; the device registry, set-up, record,
    // upload and processor controllers are null, as neither test needs them.
    TestController m_controller{nullptr, &m_measurements, nullptr, nullptr, nullptr, nullptr, &m_kits};

private slots:
    void initTestCase()
    {
        registerEditions();
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
        Edition::setCurrent(Edition::fromIndex(Edition::Velor));
        m_controller.setExitHandler([](int) {});
        QVERIFY(QDir().mkpath(KorvanHelper::instance()->getDataPath()));
    }

    void loadingTimesWriteAndReadBack()
    {
        auto *test = new TestLoadingTimes(&m_controller, &m_controller);
        test->setSampleCount(5000);
        const Ended ended = runToEnd(m_controller, test);
        QVERIFY(ended.ended);
        QCOMPARE(ended.result, int(TestCase::RESULT_PASS));
        QCOMPARE(test->recordsRead(), qint64(5000));
        // The records file is what stays: 5000 records of the bytes 0 to 11.
        QFile file(TestLoadingTimes::workFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // 5000 records of 12 bytes are 60000 bytes. The last one starts at 12 * 4999 = 59988, so
        // mid() returns just its 12 bytes, or 24 hex digits.
        QCOMPARE(bytes.size(), 5000 * 12);
        QCOMPARE(bytes.mid(12 * 4999).toHex(), QByteArray("000102030405060708090a0b"));
        QVERIFY(ended.log.contains(QStringLiteral("Read back samples to byteArray took: ")));
        QVERIFY(ended.log.contains(QStringLiteral(" lines read: 5000")));
        // Zero is the Ok status of Qt's stream classes.
        QVERIFY(ended.log.contains(QStringLiteral("stream status: 0")));
        delete test;
    }

    void loadingTimesFailWithoutWorkFile()
    {
        // A folder where the work file should be: nothing can be opened as that file.
        const QString path = TestLoadingTimes::workFilePath();
        // The test before this one leaves its records file at this path, and mkpath fails where a
        // plain file has the folder's name.
        QFile::remove(path);
        QVERIFY(QDir().mkpath(path));
        auto *test = new TestLoadingTimes(&m_controller, &m_controller);
        test->setSampleCount(100);
        const Ended ended = runToEnd(m_controller, test);
        // Removed before the checks, since a failing check returns from the slot at once and the
        // folder left behind would block the work file in later runs.
        QDir(path).removeRecursively();
        QVERIFY(ended.ended);
        QCOMPARE(ended.result, int(TestCase::RESULT_FAIL));
        QVERIFY(ended.log.contains(QStringLiteral(" could not open io test file ") + path));
        QVERIFY(ended.log.contains(QStringLiteral(" write: 0,\t0,\t0")));
        delete test;
    }

    void bigData_data()
    {
        QTest::addColumn<quint64>("backpack");
        QTest::newRow("hip and backpack") << quint64(0xb2);
        // Serial 0 stands for an unassigned sensor and is turned into an empty string for
        // createKit.
        QTest::newRow("no backpack sensor") << quint64(0);
    }
    void bigData()
    {
        QFETCH(quint64, backpack);
        const quint64 hip = 0xa1;
        m_kits.createKit(QStringLiteral("Kit"), idToHexString(hip),
                         backpack ? idToHexString(backpack) : QString(), QString(), QString(), QString());
        // Row 0 is the kit just created, because the library is empty at the start of each data
        // row.
        Kit *library = m_kits.getKitAt(0);
        QVERIFY(library);
        auto *test = new TestBigDataProcessing(&m_controller, &m_controller);
        constexpr quint32 samples = 3000;
        test->setSampleCount(samples);
        const Ended ended = runToEnd(m_controller, test);
        QVERIFY(ended.ended);
        QCOMPARE(ended.result, int(TestCase::RESULT_PASS));
        QVERIFY(ended.log.contains(QStringLiteral(" Adding 3000 samples to measurementDone adding samples")));

        Measurement *m = test->measurement();
        QVERIFY(m);
        QVERIFY(m_measurements.getMeasurements().contains(m));
        // The seven days do not depend on the sample count: 3000 samples at 64 per second would
        // last only about 47 s.
        QCOMPARE(m->getStartTime().daysTo(m->getStopTime()), qint64(7));
        // The measurement holds its kit under the library kit's id. The cast gives null for any
        // other kit type, so the check after it covers both a missing kit and a wrong one.
        auto *copy = qobject_cast<VelorKit *>(m->getKit(library->getId()));
        QVERIFY(copy);
        QCOMPARE(copy->getKitAttribute(VelorKit::ATTR_KIT_STATE).toInt(), int(VelorKit::STATE_UPLOADED));

        // 16 sin(2 pi 5 i / 64) on every raw axis; the heart rate 80 more at every 128th sample.
        QList<quint64> sensors{hip};
        // Without a backpack sensor only the hip's tracks are checked.
        if (backpack)
            sensors << backpack;
        for (quint64 serial : sensors) {
            for (int axis : {272, 273, 274}) {
                Track *track = m->getTrackList(serial)->getTrack(quint16(axis), false);
                QVERIFY(track);
                const auto pairs = track->getScalarSamplePairs(0, samples);
                QCOMPARE(pairs.first.size(), int(samples));
                // Both ends and a few samples between them. For i = 1 the value is 16 sin(0.491),
                // about 7.54; for i = 1234 there are 96.40625 cycles, which gives about 8.89.
                for (quint32 i : {0u, 1u, 3u, 1234u, samples - 1}) {
                    QCOMPARE(pairs.first.at(int(i)), i);
                    QVERIFY(std::fabs(pairs.second.at(int(i)) - 16 * std::sin(2 * M_PI * 5 * i / 64.0)) <
                            1e-9);
                }
            }
        }
        Track *heart = m->getTrackList(hip)->getTrack(1552, false);
        QVERIFY(heart);
        const auto beats = heart->getScalarSamplePairs(0, samples);
        // Rounded up, because sample 0 counts too: (3000 + 127) / 128 = 24 beats, at 0, 128 and so
        // on up to 23 * 128 = 2944. The next, 3072, would lie past the end.
        QCOMPARE(beats.first.size(), int((samples + 127) / 128));
        QCOMPARE(beats.first.last(), quint32(2944));
        // 128 samples hold exactly 5 * 128 / 64 = 10 cycles, so only the offset of 80 remains; the
        // tolerance covers the rounding of the sine.
        for (int k = 0; k < beats.first.size(); ++k)
            QVERIFY(std::fabs(beats.second.at(k) - 80.0) < 1e-9); // the sine is 0 every 128 samples
        QCOMPARE(m->getTrackList(hip)->getTrack(1552, false) != nullptr, true);
        // The missing sensor must not leave a track list under serial 0.
        if (!backpack)
            QVERIFY(!m->getTrackListSerials().contains(0));
        delete test;
        // Empties the library, so that the next data row finds its own kit at row 0 and the last
        // test finds none.
        m_kits.removeRow(0);
    }

    void bigDataNeedsAKitWithHipSensor()
    {
        // Relies on bigData having removed its kits; one left over with a hip sensor would let the
        // test run.
        QCOMPARE(m_kits.rowCount(), 0);
        auto *test = new TestBigDataProcessing(&m_controller, &m_controller);
        test->setSampleCount(10);
        const Ended ended = runToEnd(m_controller, test);
        QVERIFY(ended.ended);
        // An unmet precondition counts as indeterminate rather than failed, and no measurement is
        // created.
        QCOMPARE(ended.result, int(TestCase::RESULT_INDETERMINATE));
        QVERIFY(ended.log.contains(
            QStringLiteral(" Test needs at least one VELOR Kitm, and hip sensor must be assigned.")));
        QVERIFY(!test->measurement());
        delete test;
    }
};

KORVAN_TEST_MAIN(TestStorageTests)
#include "tst_storagetests.moc"
