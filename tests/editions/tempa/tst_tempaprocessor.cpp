// The running-edition stage on a kit of two foot sensors: contact times copied to the kit and cut to
// the run time, step rate and flight time from alternating feet, split averages, and the kit's
// processing version. Expected values are worked out by hand from the inputs.

#include "../../processing/sessionfixture.h"
#include "editions.h"
#include "kit.h"
#include "processingstages.h"
#include "processorcontroller.h"
#include "simrunner.h"
#include "tempameasurement.h"
#include "tempaprocessor.h"
#include "testenvironment.h"
#include "testlog.h"
#include "track.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

using session::Samples;

namespace {

constexpr quint64 kLeft = 0xe1;
constexpr quint64 kRight = 0xe2;
constexpr quint64 kKitId = 0x77aa;

Kit *addKit(Measurement *m)
{
    auto *kit = new Kit(kKitId);
    kit->setKitAttribute(TempaProcessor::ATTR_LEFT_SERIAL, QString::number(kLeft, 16));
    kit->setKitAttribute(TempaProcessor::ATTR_RIGHT_SERIAL, QString::number(kRight, 16));
    m->getKits()->append(kit);
    return kit;
}

// A foot's contacts: contact time values and the sample numbers they belong at.
using Contacts = QVector<QPair<qint64, double>>;

// A foot's contacts: contact time values and the sample numbers they belong at (as the sensor
// reports them, so a faulty one may give a number below 0).
void addFoot(Measurement *m, quint64 serial, const Contacts &contacts)
{
    Samples values, at;
    quint32 index = 0;
    for (const auto &c : contacts) {
        values.append(qMakePair(index, c.second));
        at.append(qMakePair(index, double(c.first)));
        ++index;
    }
    m->addDevice(serial);
    session::addScalarTrack(m, serial, Track::DSP_GROUND_CONTACT_TIME, values);
    session::addScalarTrack(m, serial, Track::DSP_GROUND_CONTACT_TIME_TIME, at);
}

} // namespace

class TestTempaProcessor : public QObject
{
    Q_OBJECT

private slots:
    // The running edition registers its processing's version: a kit is processed while its results
    // are older than that.
    void initTestCase() { registerEditions(); }

    void stepRateFlightTimeAndTrim()
    {
        session::MeasurementPtr m = session::makeMeasurement();
        m->setSamplingRate(100);
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        m->setStartTime(start);
        m->setAttribute(QString::number(TempaMeasurement::ATTR_TEMPA_RUN_START_TIME), start.addSecs(2));
        m->setAttribute(QString::number(TempaMeasurement::ATTR_TEMPA_RUN_STOP_TIME), start.addSecs(30));
        // Right at 100 (before the run: cut), 1000 and 2000; left at 1600 and 1700 (same foot twice).
        addFoot(m.get(), kRight, {{100, 150.0}, {1000, 200.0}, {2000, 190.0}});
        addFoot(m.get(), kLeft, {{1600, 180.0}, {1700, 170.0}});
        Kit *kit = addKit(m.get());
        TempaProcessor p;
        p.addMeasurement(m.get());
        QSignalSpy done(&p, &Processor::AllProcessingsDone);
        p.startProcessing();
        QCOMPARE(done.count(), 1);
        QCOMPARE(session::scalarsOf(m->getTrack(kKitId, Track::DSP_GROUND_CONTACT_TIME_RIGHT)),
                 (Samples{{1000, 200.0}, {2000, 190.0}}));
        // 1600: right at 1000 before it -> 1000 / ((1600 - 180) - (1000 - 200)); flight 600 - 180.
        // 1700: left twice -> nothing. 2000: left at 1700 before it -> 1000 / ((2000 - 190) - (1700 - 170)).
        QCOMPARE(session::scalarsOf(m->getTrack(kKitId, Track::DSP_STRIDE_RATE)),
                 (Samples{{1600, 1000.0 / 620.0}, {2000, 1000.0 / 280.0}}));
        QCOMPARE(session::scalarsOf(m->getTrack(kKitId, Track::DSP_FLIGHT_TIME)),
                 (Samples{{1600, 420.0}, {2000, 110.0}}));
        QVERIFY(!kit->needsReprocessing(257));

        // Processed once: a second run leaves the kit's tracks alone.
        m->getTrack(kKitId, Track::DSP_STRIDE_RATE)->clearSamples();
        p.startProcessing();
        QCOMPARE(done.count(), 2);
        QCOMPARE(m->getTrack(kKitId, Track::DSP_STRIDE_RATE)->getNumberOfSamples(), 0u);
    }

    // What a faulty or implausible recording holds never turns into a time or a rate below zero:
    // contacts of no length and contacts placed before the recording are dropped, overlapping feet
    // fly for 0 ms, and a contact that began before the previous foot's gives no step.
    void noTimeOrRateBelowZero_data()
    {
        QTest::addColumn<Contacts>("right");
        QTest::addColumn<Contacts>("left");
        QTest::addColumn<Samples>("kitRight");
        QTest::addColumn<Samples>("rate");
        QTest::addColumn<Samples>("flight");
        // Right 1000 (200 ms) then left 1600 (180 ms): 1000 / ((1600 - 180) - (1000 - 200)), flight 600 -
        // 180.
        QTest::newRow("contact below zero")
            << Contacts{{1000, 200.0}, {2000, -50.0}, {2500, 0.0}} << Contacts{{1600, 180.0}}
            << Samples{{1000, 200.0}} << Samples{{1600, 1000.0 / 620.0}} << Samples{{1600, 420.0}};
        QTest::newRow("sample number below zero")
            << Contacts{{-20, 150.0}, {1000, 200.0}} << Contacts{{1600, 180.0}} << Samples{{1000, 200.0}}
            << Samples{{1600, 1000.0 / 620.0}} << Samples{{1600, 420.0}};
        // Right 1000 (300 ms, from 700), left 1100 (250 ms, from 850): both down from 850 to 1000.
        QTest::newRow("feet down together")
            << Contacts{{1000, 300.0}} << Contacts{{1100, 250.0}} << Samples{{1000, 300.0}}
            << Samples{{1100, 1000.0 / 150.0}} << Samples{{1100, 0.0}};
        // Left 1050 (400 ms) began at 650, before right 1000 (100 ms) began at 900.
        QTest::newRow("contact began before the previous one")
            << Contacts{{1000, 100.0}} << Contacts{{1050, 400.0}} << Samples{{1000, 100.0}} << Samples{}
            << Samples{};
    }
    void noTimeOrRateBelowZero()
    {
        QFETCH(Contacts, right);
        QFETCH(Contacts, left);
        QFETCH(Samples, kitRight);
        QFETCH(Samples, rate);
        QFETCH(Samples, flight);
        session::MeasurementPtr m = session::makeMeasurement();
        m->setSamplingRate(1000);
        m->setStartTime(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
        addFoot(m.get(), kRight, right);
        addFoot(m.get(), kLeft, left);
        addKit(m.get());
        TempaProcessor p;
        p.addMeasurement(m.get());
        p.startProcessing();
        QCOMPARE(session::scalarsOf(m->getTrack(kKitId, Track::DSP_GROUND_CONTACT_TIME_RIGHT)), kitRight);
        QCOMPARE(session::scalarsOf(m->getTrack(kKitId, Track::DSP_STRIDE_RATE)), rate);
        QCOMPARE(session::scalarsOf(m->getTrack(kKitId, Track::DSP_FLIGHT_TIME)), flight);
        for (int id : {Track::DSP_GROUND_CONTACT_TIME_LEFT, Track::DSP_GROUND_CONTACT_TIME_RIGHT,
                       Track::DSP_STRIDE_RATE, Track::DSP_STRIDE_RATE_FILTERED, Track::DSP_FLIGHT_TIME,
                       Track::DSP_FLIGHT_TIME_FILTERED}) {
            for (const auto &sample : session::scalarsOf(m->getTrack(kKitId, id)))
                QVERIFY2(
                    sample.second >= 0.0,
                    qPrintable(
                        QStringLiteral("track %1 at %2: %3").arg(id).arg(sample.first).arg(sample.second)));
        }
    }

    // A run as the simulator's two foot sensors record it (a minute at 1000 Hz), split in three:
    // every time and rate the stage writes is a runner's.
    void simulatedRun()
    {
        session::MeasurementPtr m = session::makeMeasurement();
        m->setSamplingRate(1000);
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        m->setStartTime(start);
        m->setAttribute(QString::number(TempaMeasurement::ATTR_TEMPA_RUN_START_TIME), start.addSecs(5));
        m->setAttribute(QString::number(TempaMeasurement::ATTR_TEMPA_RUN_STOP_TIME), start.addSecs(55));
        const quint64 measurementId = 0x7E57000000000101ULL;
        for (quint64 foot : {kLeft, kRight}) {
            Contacts contacts;
            for (quint32 n = 0; n < 60000; ++n) {
                if (const int ms = devsim::SimRunner::contactEndingAt(foot ^ measurementId, n, 1000))
                    contacts.append(qMakePair(qint64(n), double(ms)));
            }
            addFoot(m.get(), foot, contacts);
        }
        addKit(m.get());
        Track *tags =
            m->getTrackList(kKitId)->AddTrack(KorvanFactory::createTrack(Track::USER_TAG_ONE), true);
        for (quint32 at : {5000u, 25000u, 55000u})
            tags->AddVariantMapSample(at, {{"text", at}});
        tags->saveAndReleaseAll();
        TempaProcessor p;
        p.addMeasurement(m.get());
        p.startProcessing();
        const struct
        {
            int track;
            double low, high;
        } ranges[] = {{Track::DSP_GROUND_CONTACT_TIME_LEFT, 200, 240},
                      {Track::DSP_GROUND_CONTACT_TIME_RIGHT, 200, 240},
                      // The feet land half a stride (350 ms) apart, each up to 49 ms late: a step
                      // every 301 to 399 ms, in the air for that less the last contact (200 to 240).
                      {Track::DSP_STRIDE_RATE, 1000.0 / 399, 1000.0 / 301},
                      {Track::DSP_STRIDE_RATE_FILTERED, 1000.0 / 399, 1000.0 / 301},
                      {Track::DSP_FLIGHT_TIME, 301 - 240, 399 - 200},
                      {Track::DSP_FLIGHT_TIME_FILTERED, 301 - 240, 399 - 200}};
        for (const auto &range : ranges) {
            const Samples samples = session::scalarsOf(m->getTrack(kKitId, range.track));
            QVERIFY2(samples.size() > 50, qPrintable(QString::number(range.track)));
            for (const auto &sample : samples)
                KORVAN_VERIFY2(sample.second >= range.low && sample.second <= range.high,
                               qPrintable(QStringLiteral("track %1 at %2: %3")
                                              .arg(range.track)
                                              .arg(sample.first)
                                              .arg(sample.second)));
        }
        // The whole run and its two splits.
        const auto averages =
            m->getTrack(kKitId, Track::DSP_SPLIT_BASED_AVERAGES)->getVectorSamplePairs(0, 0xFFFFFFFFu);
        QCOMPARE(averages.first, (QList<quint32>{0, 5000, 25000}));
        for (const QList<double> &entry : averages.second) {
            QVERIFY(entry.at(1) >= 200 && entry.at(1) <= 240 && entry.at(2) >= 200 && entry.at(2) <= 240);
            QVERIFY(entry.at(3) > 0 && entry.at(4) >= 1000.0 / 399 && entry.at(4) <= 1000.0 / 301);
        }
    }

    void runStartingWithMeasurementKeepsFirstSample()
    {
        session::MeasurementPtr m = session::makeMeasurement();
        m->setSamplingRate(100);
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        m->setStartTime(start);
        m->setAttribute(QString::number(TempaMeasurement::ATTR_TEMPA_RUN_START_TIME), start);
        m->setAttribute(QString::number(TempaMeasurement::ATTR_TEMPA_RUN_STOP_TIME), start.addSecs(10));
        session::addScalarTrack(m.get(), kKitId, Track::DSP_GROUND_CONTACT_TIME_LEFT,
                                {{0, 1.0}, {500, 2.0}, {1000, 3.0}, {1001, 4.0}});
        TempaProcessor p;
        p.addMeasurement(m.get());
        p.trimToRunTime(kKitId, Track::DSP_GROUND_CONTACT_TIME_LEFT);
        QCOMPARE(session::scalarsOf(m->getTrack(kKitId, Track::DSP_GROUND_CONTACT_TIME_LEFT)),
                 (Samples{{0, 1.0}, {500, 2.0}, {1000, 3.0}}));
    }

    void kitWithoutContactsStaysDue()
    {
        session::MeasurementPtr m = session::makeMeasurement();
        m->addDevice(kLeft);
        Kit *kit = addKit(m.get());
        TempaProcessor p;
        p.addMeasurement(m.get());
        p.startProcessing();
        QVERIFY(kit->needsReprocessing(257));
        QVERIFY(!m->getTrack(kKitId, Track::DSP_SPLIT_BASED_AVERAGES));
    }

    void splitAverages()
    {
        session::MeasurementPtr m = session::makeMeasurement();
        session::addScalarTrack(m.get(), kKitId, Track::DSP_GROUND_CONTACT_TIME_LEFT,
                                {{150, 100.0}, {300, 200.0}, {700, 300.0}});
        session::addScalarTrack(m.get(), kKitId, Track::DSP_GROUND_CONTACT_TIME_RIGHT,
                                {{200, 110.0}, {600, 130.0}});
        session::addScalarTrack(m.get(), kKitId, Track::DSP_STRIDE_RATE_FILTERED, {{250, 2.0}, {650, 4.0}});
        Track *tags =
            m->getTrackList(kKitId)->AddTrack(KorvanFactory::createTrack(Track::USER_TAG_ONE), true);
        for (quint32 at : {100u, 500u, 900u})
            tags->AddVariantMapSample(at, {{"lap", at}});
        tags->saveAndReleaseAll();
        auto *kit = new Kit(kKitId);
        TempaProcessor p;
        p.addMeasurement(m.get());
        p.calcSplitBasedAverages(kit);
        const auto pairs =
            m->getTrack(kKitId, Track::DSP_SPLIT_BASED_AVERAGES)->getVectorSamplePairs(0, 0xFFFFFFFFu);
        QCOMPARE(pairs.first, (QList<quint32>{0, 100, 500}));
        QCOMPARE(pairs.second.at(0), (QList<double>{(200.0 + 120.0) / 2, 200.0, 120.0, 2.0, 3.0}));
        QCOMPARE(pairs.second.at(1), (QList<double>{(150.0 + 110.0) / 2, 150.0, 110.0, 1.0, 2.0}));
        QCOMPARE(pairs.second.at(2), (QList<double>{(300.0 + 130.0) / 2, 300.0, 130.0, 1.0, 4.0}));
        delete kit;
    }

    // A foot without contacts in a split (or without any) has no average there: stored as NaN,
    // never as 0, and so has the mean of both feet; the other foot keeps its own.
    void splitWithoutContactsOfAFoot_data()
    {
        QTest::addColumn<bool>("leftTrack");
        QTest::addColumn<Samples>("left");
        QTest::addColumn<Samples>("right");
        QTest::addColumn<QList<double>>("leftMeans");
        QTest::addColumn<QList<double>>("rightMeans");
        const double none = std::numeric_limits<double>::quiet_NaN();
        // Splits at 100, 500 and 900: the whole run at 0, then 100-500 and 500-900.
        QTest::newRow("left missing in the second split")
            << true << Samples{{150, 100.0}, {300, 200.0}} << Samples{{200, 110.0}, {600, 130.0}}
            << QList<double>{150.0, 150.0, none} << QList<double>{120.0, 110.0, 130.0};
        QTest::newRow("right missing in the first split")
            << true << Samples{{150, 100.0}, {700, 300.0}} << Samples{{600, 130.0}}
            << QList<double>{200.0, 100.0, 300.0} << QList<double>{130.0, none, 130.0};
        QTest::newRow("left's track missing")
            << false << Samples{} << Samples{{200, 110.0}, {600, 130.0}} << QList<double>{none, none, none}
            << QList<double>{120.0, 110.0, 130.0};
    }
    void splitWithoutContactsOfAFoot()
    {
        QFETCH(bool, leftTrack);
        QFETCH(Samples, left);
        QFETCH(Samples, right);
        QFETCH(QList<double>, leftMeans);
        QFETCH(QList<double>, rightMeans);
        session::MeasurementPtr m = session::makeMeasurement();
        if (leftTrack)
            session::addScalarTrack(m.get(), kKitId, Track::DSP_GROUND_CONTACT_TIME_LEFT, left);
        session::addScalarTrack(m.get(), kKitId, Track::DSP_GROUND_CONTACT_TIME_RIGHT, right);
        // Step rates in the first split only: the second has none to average.
        session::addScalarTrack(m.get(), kKitId, Track::DSP_STRIDE_RATE_FILTERED, {{250, 2.0}, {350, 4.0}});
        Track *tags =
            m->getTrackList(kKitId)->AddTrack(KorvanFactory::createTrack(Track::USER_TAG_ONE), true);
        for (quint32 at : {100u, 500u, 900u})
            tags->AddVariantMapSample(at, {{"lap", at}});
        tags->saveAndReleaseAll();
        Kit kit(kKitId);
        TempaProcessor p;
        p.addMeasurement(m.get());
        p.calcSplitBasedAverages(&kit);
        const auto pairs =
            m->getTrack(kKitId, Track::DSP_SPLIT_BASED_AVERAGES)->getVectorSamplePairs(0, 0xFFFFFFFFu);
        QCOMPARE(pairs.first, (QList<quint32>{0, 100, 500}));
        const QList<double> counts{2.0, 2.0, 0.0};
        const QList<double> rates{3.0, 3.0, std::numeric_limits<double>::quiet_NaN()};
        const auto same = [](double a, double b) { return std::isnan(a) ? std::isnan(b) : a == b; };
        for (int i = 0; i < 3; ++i) {
            const QList<double> v = pairs.second.at(i);
            const QString row = QStringLiteral("split %1: ").arg(i) + QString::number(v.value(0)) + ' ' +
                                QString::number(v.value(1)) + ' ' + QString::number(v.value(2)) + ' ' +
                                QString::number(v.value(3)) + ' ' + QString::number(v.value(4));
            QVERIFY2(v.size() >= 5, qPrintable(row));
            QVERIFY2(same(v.at(0), (leftMeans.at(i) + rightMeans.at(i)) / 2), qPrintable(row));
            QVERIFY2(same(v.at(1), leftMeans.at(i)), qPrintable(row));
            QVERIFY2(same(v.at(2), rightMeans.at(i)), qPrintable(row));
            QVERIFY2(same(v.at(3), counts.at(i)), qPrintable(row));
            QVERIFY2(same(v.at(4), rates.at(i)), qPrintable(row));
        }
    }

    void stagesAreRegistered()
    {
        registerProcessingStages();
        registerEditions();
        for (int id : {257, 2049, 2050, 2305, 2306, 2310, 2313, 2314, 2320, 2330}) {
            ProcessorController controller(nullptr);
            Processor *p = controller.createProcessor(id);
            QVERIFY2(p, qPrintable(QString::number(id)));
            delete p;
        }
        ProcessorController controller(nullptr);
        QVERIFY(!controller.createProcessor(2304));
        // The running stage's version, which a kit keeps with its results; it processes whole runs.
        QCOMPARE(ProcessorController::getProcessorVersion(257), 1.024);
        QVERIFY(!ProcessorController::processorTraits(257).kitByKit);
    }
};

KORVAN_TEST_MAIN(TestTempaProcessor)
#include "tst_tempaprocessor.moc"
