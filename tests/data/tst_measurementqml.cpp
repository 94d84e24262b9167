// What the QML screens call on a measurement, called through a QML engine:
// samples, extremes, annotations, time conversions and day ranges across a
// daylight-saving change.
#include "edition.h"
#include "helper.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "testenvironment.h"
#include "track.h"
#include "tracklist.h"

#include <QDir>
#include <QJSValue>
#include <QQmlEngine>
#include <QQmlError>
#include <QtTest>

#include <ctime>

namespace {

// Central European time with its summer time, written out so no zone database is needed:
// summer time starts on the last Sunday of March at 02:00 and ends on the last Sunday of October.
const char *kZone = "CET-1CEST,M3.5.0,M10.5.0/3";

// Set before anything in the process reads the local zone.
const bool kZoneSet = [] {
    qputenv("TZ", kZone);
    tzset();
    return true;
}();

// A JS date for a local date and time, built from the instant so only this process's local time rules count.
QString jsDate(int day, int hour, int minute = 0)
{
    const QDateTime local(QDate(2021, 3, day), QTime(hour, minute), Qt::LocalTime);
    return QStringLiteral("new Date(%1)").arg(local.toMSecsSinceEpoch());
}

} // namespace

class TestMeasurementQml : public QObject
{
    Q_OBJECT
public:
    TestMeasurementQml() { Q_ASSERT(kZoneSet); }

private:
    QQmlEngine *m_engine = nullptr;
    Measurement *m_measurement = nullptr;
    QStringList m_warnings;

    QJSValue eval(const QString &code)
    {
        QJSValue result = m_engine->evaluate(code);
        if (result.isError())
            m_warnings << result.toString() + QStringLiteral(" in ") + code;
        return result;
    }

private slots:
    void initTestCase()
    {
        Edition::setCurrent(Edition::fromIndex(int(KorvanApp::VELOR)));
        m_engine = new QQmlEngine(this);
        // Any warning of the engine fails the test function it happened in.
        connect(m_engine, &QQmlEngine::warnings, this, [this](const QList<QQmlError> &warnings) {
            for (const QQmlError &warning : warnings)
                m_warnings << warning.toString();
        });
        // 2021-03-27 08:00 CET (07:00 UTC) to 2021-03-29 06:00 CEST (04:00 UTC); summer time began in
        // between.
        m_measurement = new Measurement(nullptr, 0xd57);
        m_measurement->setMeasurementType(KorvanApp::VELOR);
        m_measurement->setStartTime(QDateTime(QDate(2021, 3, 27), QTime(8, 0), Qt::LocalTime));
        m_measurement->setStopTime(QDateTime(QDate(2021, 3, 29), QTime(6, 0), Qt::LocalTime));
        m_measurement->addDevice(0xa1);
        QQmlEngine::setObjectOwnership(m_measurement, QQmlEngine::CppOwnership);
        m_engine->globalObject().setProperty(QStringLiteral("m"), m_engine->newQObject(m_measurement));
    }
    void cleanup() { QVERIFY2(m_warnings.isEmpty(), qPrintable(m_warnings.join(QLatin1Char('\n')))); }
    void cleanupTestCase()
    {
        delete m_engine;
        delete m_measurement;
    }

    void zoneIsInEffect()
    {
        // Independent check that the process runs in the zone above: the offsets either side of the change.
        QCOMPARE(QDateTime(QDate(2021, 3, 27), QTime(12, 0)).offsetFromUtc(), 3600);
        QCOMPARE(QDateTime(QDate(2021, 3, 29), QTime(12, 0)).offsetFromUtc(), 7200);
    }

    void dayRanges_data()
    {
        QTest::addColumn<QString>("day");
        QTest::addColumn<quint32>("first");
        QTest::addColumn<quint32>("last");
        // Seconds from 07:00 UTC on the 27th: 00:00:01 CET on the 28th is 23:00:01 UTC (57601 s);
        // 00:00:01 CEST on the 29th is 22:00:01 UTC on the 28th (140401 s); the stop, 04:00 UTC on
        // the 29th, is 162000 s. The day of the change has 23 hours. Rate 64.
        QTest::newRow("start day") << jsDate(27, 15) << 0u << 64u * 57601u;
        QTest::newRow("day of the change") << jsDate(28, 15) << 64u * 57601u << 64u * 140401u;
        QTest::newRow("last day") << jsDate(29, 1) << 64u * 140401u << 64u * 162000u;
    }
    void dayRanges()
    {
        QFETCH(QString, day);
        QFETCH(quint32, first);
        QFETCH(quint32, last);
        const QJSValue range = eval(QStringLiteral("m.getSampleRangeOfDay(%1)").arg(day));
        QVERIFY(!range.isError());
        QCOMPARE(range.property(QStringLiteral("length")).toInt(), 2);
        QCOMPARE(range.property(0).toUInt(), first);
        QCOMPARE(range.property(1).toUInt(), last);
    }

    void timeConversions()
    {
        QCOMPARE(eval(QStringLiteral("m.SamplingRate")).toInt(), 64);
        // 640 samples at 64 per second are 10 seconds.
        QCOMPARE(eval(QStringLiteral("m.getSampleDateTime(640).getTime() - m.StartTime.getTime()")).toInt(),
                 10000);
        QCOMPARE(eval(QStringLiteral("m.getSampleDateTime(640, true).getTime()")).toInt(), 10000);
        // Whole seconds only: 2.9 s after the start is 2 s, 128 samples.
        QCOMPARE(eval(QStringLiteral("m.getSampleNumberFromTime(new Date(m.StartTime.getTime() + 2900))"))
                     .toUInt(),
                 128u);
        // 12:00 CEST on the 28th is 10:00 UTC: 27 hours after the start, not 28.
        QCOMPARE(eval(QStringLiteral("m.getSampleNumberFromTime(%1)").arg(jsDate(28, 12))).toUInt(),
                 64u * 27u * 3600u);
        QCOMPARE(eval(QStringLiteral("m.MaxSample")).toUInt(), 64u * 162000u);
        QCOMPARE(m_measurement->getSampleDateTime(64 * 27 * 3600),
                 QDateTime(QDate(2021, 3, 28), QTime(12, 0)));
    }

    void samplesAndExtremes()
    {
        // A scalar track of device a1 with the values -3, -1, 4 at samples 10, 20, 30.
        Track *track = m_measurement->addTrackForDevice(0xa1, Track::MPU9250_ACC_X_RAW, 0);
        QVERIFY(track);
        track->addScalarSample(10, -3.0);
        track->addScalarSample(20, -1.0);
        track->addScalarSample(30, 4.0);
        Track *vector = m_measurement->addTrackForDevice(0xa1, Track::MPU9250_ACC_XYZ_RAW, 0);
        vector->addVectorSample(5, {1.0, 2.0, 3.0});

        QCOMPARE(eval(QStringLiteral("m.getScalarSampleQML('a1', 272)")).toNumber(), 4.0);
        QCOMPARE(eval(QStringLiteral("m.getScalarSampleQML('a1', 272, 20)")).toNumber(), -1.0);
        // No distance limit: the nearest sample below.
        QCOMPARE(eval(QStringLiteral("m.getScalarSampleQML('a1', 272, 25)")).toNumber(), -1.0);
        QCOMPARE(eval(QStringLiteral("m.getVectorSampleQML('a1', 275, 5)[2]")).toNumber(), 3.0);
        QCOMPARE(eval(QStringLiteral("m.getNumberOfSamplesQML('a1', 272)")).toInt(), 3);
        QCOMPARE(eval(QStringLiteral("m.hasDeviceTrack('a1', 272)")).toBool(), true);
        QCOMPARE(eval(QStringLiteral("m.hasDeviceTrack('', 272)")).toBool(), false);
        QCOMPARE(eval(QStringLiteral("m.getTrackIDsForDevice('a1').join(',')")).toString(),
                 QStringLiteral("272,275"));
        QCOMPARE(eval(QStringLiteral("m.MeasurementTrackIDs.join(',')")).toString(),
                 QStringLiteral("272,275"));

        QJSValue max = eval(QStringLiteral("m.getMaxSampleValue('a1', 272, 0, 25)"));
        QCOMPARE(max.property(QStringLiteral("found")).toBool(), true);
        QCOMPARE(max.property(QStringLiteral("value")).toNumber(), -1.0);
        QJSValue min = eval(QStringLiteral("m.getMinSampleValue('a1', 272, 0, 100)"));
        QCOMPARE(min.property(QStringLiteral("value")).toNumber(), -3.0);
        for (const QString &call : {QStringLiteral("m.getMinSampleValue('a1', 272, 31, 40)"),
                                    QStringLiteral("m.getMaxSampleValue('a1', 272, 11, 19)"),
                                    QStringLiteral("m.getMaxSampleValue('b2', 272, 0, 100)")}) {
            QJSValue empty = eval(call);
            QCOMPARE(empty.property(QStringLiteral("found")).toBool(), false);
            QCOMPARE(empty.property(QStringLiteral("value")).toInt(), 0);
        }

        // A device without data answers 0 and is left with an empty list.
        QVERIFY(!m_measurement->findTrackList(0xc3));
        QCOMPARE(eval(QStringLiteral("m.getScalarSampleQML('c3', 272)")).toNumber(), 0.0);
        QVERIFY(m_measurement->findTrackList(0xc3));
        QCOMPARE(eval(QStringLiteral("m.getScalarSampleQML('not hex', 272)")).toNumber(), 0.0);
    }

    void annotations()
    {
        const QString dev = m_measurement->getMeasurementIdString();
        eval(QStringLiteral(
                 "m.insertUserAnnotationQml('%1', 2049, 100, {tagID: 0, duration: 640, kitIDs: ['7a']})")
                 .arg(dev));
        eval(QStringLiteral("m.insertUserAnnotationQml('%1', 2049, 300, {tagID: 1})").arg(dev));
        QJSValue all = eval(QStringLiteral("m.getAnnotationsQml('%1', 2049)").arg(dev));
        QCOMPARE(all.property(QStringLiteral("length")).toInt(), 2);
        QCOMPARE(all.property(0).property(QStringLiteral("sampleNumber")).toUInt(), 100u);
        QCOMPARE(all.property(0).property(QStringLiteral("duration")).toInt(), 640);
        QCOMPARE(all.property(0).property(QStringLiteral("kitIDs")).property(0).toString(),
                 QStringLiteral("7a"));
        QCOMPARE(all.property(1).property(QStringLiteral("tagID")).toInt(), 1);

        QCOMPARE(eval(QStringLiteral("m.getAnnotationsQml('%1', 2049, 200, 400).length").arg(dev)).toInt(),
                 1);
        // A start without an end is the empty range [from, 0].
        QCOMPARE(eval(QStringLiteral("m.getAnnotationsQml('%1', 2049, 200).length").arg(dev)).toInt(), 0);
        QCOMPARE(eval(QStringLiteral("m.getAnnotationsQml('0', 2049).length")).toInt(), 0);

        // Stored: another measurement object reading the same files sees them.
        QVERIFY(m_measurement->saveToDisk());
        {
            Measurement again(nullptr, m_measurement->getId());
            QVERIFY(again.loadFromDisk());
            again.loadMeasurementDataFromDisk();
            QCoreApplication::processEvents();
            QCOMPARE(again.getAnnotationsQml(dev, Track::USER_TAG_ONE).size(), 2);
        }

        eval(QStringLiteral("m.deleteUserAnnotationQml('%1', 2049, 100)").arg(dev));
        all = eval(QStringLiteral("m.getAnnotationsQml('%1', 2049)").arg(dev));
        QCOMPARE(all.property(QStringLiteral("length")).toInt(), 1);
        QCOMPARE(all.property(0).property(QStringLiteral("sampleNumber")).toUInt(), 300u);
        eval(QStringLiteral("m.deleteAllUserAnnotations('%1', 2049)").arg(dev));
        QCOMPARE(eval(QStringLiteral("m.getAnnotationsQml('%1', 2049).length").arg(dev)).toInt(), 0);
    }

    void recordFromQml()
    {
        eval(QStringLiteral("m.LabelText = 'Exercise'"));
        QCOMPARE(m_measurement->getLabelText(), QStringLiteral("Exercise"));
        QCOMPARE(eval(QStringLiteral("m.MeasurementIdString")).toString(), QStringLiteral("d57"));
        QCOMPARE(eval(QStringLiteral("m.getDeviceSerialsStringInMeasurement().join(',')")).toString(),
                 QStringLiteral("a1"));
        QCOMPARE(eval(QStringLiteral("m.getFirstKitIdInMeasurementString()")).toString(),
                 QStringLiteral("0"));
        eval(QStringLiteral("m.addVideoMapping('file:///videos/a.mp4')"));
        QCOMPARE(eval(QStringLiteral("m.videoMappings.length")).toInt(), 1);
        QCOMPARE(eval(QStringLiteral("m.videoMappings[0].videoFileName")).toString(),
                 QStringLiteral("a.mp4"));
        eval(QStringLiteral("m.getVideoMapping(0).offset = 40"));
        QCOMPARE(eval(QStringLiteral("m.getVideoMapping(0).offset")).toInt(), 40);
        QVERIFY(eval(QStringLiteral("m.getVideoMapping(3)")).isNull());
    }
};

KORVAN_TEST_MAIN(TestMeasurementQml)
#include "tst_measurementqml.moc"
