// The running edition's export run: one export per kit of the run in the thread pool, each with
// the kit's foot sensors and its tag track, counted until the last reports; the run's layout.
#include "../../export/exportfixtures.h"
#include "edition.h"
#include "editions.h"
#include "kit.h"
#include "measurement.h"
#include "measurementexport.h"
#include "tempaexporter.h"
#include "tempameasurement.h"
#include "testenvironment.h"
#include "track.h"

#include <QSignalSpy>
#include <QtTest>

using namespace exportfixtures;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Kit *runningKit(quint64 id, const QString &name, const QString &left, const QString &right)
{
    auto *kit = new Kit(id);
    kit->setKitAttribute(TempaExporter::ATTR_KIT_NAME, name);
    kit->setKitAttribute(TempaExporter::ATTR_LEFT_SERIAL, left);
    kit->setKitAttribute(TempaExporter::ATTR_RIGHT_SERIAL, right);
    return kit;
}

// Two kits of one run: kit a0 with both foot sensors and its tag track, kit b0 with a left sensor only
// and no tags. Rate 64 Hz, run 7 started with the recording at 10:00:00.000.
Measurement *runningMeasurement()
{
    auto *m = new Measurement(nullptr, 0x7e3a);
    m->setMeasurementType(Edition::Tempa);
    m->setLabelText(QStringLiteral("Anna"));
    m->setStartTime(QDateTime(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC));
    m->setStopTime(QDateTime(QDate(2026, 1, 15), QTime(10, 2), Qt::UTC));
    m->setSamplingRate(64);
    m->setAttribute(QString::number(TempaMeasurement::ATTR_TEMPA_RUN_NUMBER), 7);
    m->setAttribute(QString::number(TempaMeasurement::ATTR_TEMPA_RUN_START_TIME),
                    QDateTime(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC));
    for (quint64 serial : {0x11, 0x12, 0x21}) {
        m->addDevice(serial);
        Track *acc = m->addTrackForDevice(serial, Track::MPU9250_ACC_X_RAW, 0);
        acc->addScalarSample(0, 0.25);
        acc->addScalarSample(4000, 0.5); // 62.5 s after the start
    }
    Track *tags = m->addTrackForDevice(0xa0, Track::USER_TAG_ONE, 0);
    tags->AddVariantMapSample(64, {{QStringLiteral("text"), QStringLiteral("3")}});
    tags->AddVariantMapSample(128, {{QStringLiteral("text"), QStringLiteral("Start")}});
    m->addKit(runningKit(0xa0, QStringLiteral("Kit A"), QStringLiteral("11"), QStringLiteral("12")));
    m->addKit(runningKit(0xb0, QStringLiteral("Kit B"), QStringLiteral("21"), QStringLiteral("0")));
    return m;
}

// The running edition's export columns.
void applyRunningSettings()
{
    applyExportSettings({{"Exporter/offsetSampleNr", true},
                         {"Exporter/exportSampleTime", true},
                         {"Exporter/exportSecond", false},
                         {"Exporter/exportDate", false}});
}

} // namespace

class TestTempaExport : public QObject
{
    Q_OBJECT

    // The finished report of a run whose files all lie in folder.
    static QString doneText(const QString &folder)
    {
        return QStringLiteral("Done Exporting measurement\nFiles written to: ") +
               QDir::toNativeSeparators(QDir::cleanPath(folder));
    }

private slots:
    void initTestCase()
    {
        Edition::setCurrent(Edition::fromIndex(int(Edition::Nemba)));
        registerEditions();
    }

    void runOverTwoKitsCountsEveryDeviceAndReportsOnce()
    {
        clearExports();
        applyRunningSettings();
        QScopedPointer<Measurement> m(runningMeasurement());
        MeasurementExport run;
        ProgressLog progress;
        QSignalSpy finished(&run, &MeasurementExport::finished);
        QSignalSpy allDone(m.data(), &Measurement::allExportsDone);

        m->Export({}, {}, qMakePair(quint32(0), quint32(0)));
        QVERIFY(run.isRunning());
        QCOMPARE(m->getPendingExports(), 5); // left, right and tags of a0; left and tags of b0
        QVERIFY(finished.wait(korvanTestTimeout(20000)));
        QCOMPARE(finished.at(0).at(1).toBool(), true);
        QCOMPARE(m->getFinishedExports(), 5);
        QCOMPARE(allDone.count(), 1);
        // The two kits' folders lie in the exports folder, which the message names.
        QCOMPARE(progress.count(doneText(exportsPath())), 1);
        QVERIFY(!run.isRunning());

        const QString a = QStringLiteral("Export_Kit_A_Run7_150126_100000/Kit_A_Run7_150126_100000");
        const QString b = QStringLiteral("Export_Kit_B_Run7_150126_100000/Kit_B_Run7_150126_100000");
        QCOMPARE(exportedFiles(),
                 QStringList({a + ".csv", a + "_Left.csv", a + "_Right.csv", b + ".csv", b + "_Left.csv"}));

        // The run's header, its elapsed time and the sample numbers counted from the first tag.
        const QByteArray left = readFile(exportsPath() + a + "_Left.csv");
        QVERIFY(left.contains("\nAthlete:\tAnna\n"));
        QVERIFY(left.contains("\nSensors (L/R):\t(11/12)\n"));
        QVERIFY(left.contains("\nSampling rate:\t64Hz\n"));
        QVERIFY(left.contains("\nRun Description:\t(no description)\n"));
        QVERIFY2(left.contains("\nSampleNr\tSampleTime\tAcc. X [g]\t\n"), left.constData());
        QVERIFY2(left.contains("\n3936\t00:01:02.500\t0.5000\t\n"), left.constData());
        // Split numbers are named, other tag texts stay as they are.
        // Rows before the first tag count from below zero (64 samples before it), never from the
        // top of the 32-bit numbers.
        QVERIFY2(left.contains("\nSampleNr\tSampleTime\tAcc. X [g]\t\n-64\t00:00:00.000\t0.2500\t\n"),
                 left.constData());
        const QByteArray tags = readFile(exportsPath() + a + ".csv");
        QVERIFY2(tags.contains("\n0\t00:00:01.000\t\"Split 3\"\t\n"), tags.constData());
        QVERIFY2(tags.contains("\n64\t00:00:02.000\t\"Start\"\t\n"), tags.constData());
    }

    void refusedRunningExportStillReportsEachDevice()
    {
        applyRunningSettings();
        QScopedPointer<Measurement> m(runningMeasurement());
        TempaExporter exporter(nullptr, m.data());
        QCOMPARE(exporter.prepareExportedDevices(m->getKit(0xa0)), 3);
        QSignalSpy done(&exporter, &Exporter::exportDone);
        QVERIFY(!exporter.exportDevice(0xb0));
        QCOMPARE(done.count(), 3);
        for (const QList<QVariant> &report : done)
            QCOMPARE(report.at(2).toBool(), false);
    }
};

KORVAN_TEST_MAIN(TestTempaExport)
#include "tst_tempaexport.moc"
