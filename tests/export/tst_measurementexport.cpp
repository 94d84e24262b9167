// The export run of a measurement: one export per kit device or per device
// in the thread pool, counted until the last reports, one report to the
// screens at the end naming what failed; and the running and bed layouts.
#include "edition.h"
#include "exportfixtures.h"
#include "kit.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "measurementexport.h"
#include "notificationhub.h"
#include "tempaexporter.h"
#include "testenvironment.h"
#include "track.h"
#include "wardiexporter.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>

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
    m->setMeasurementType(KorvanApp::TEMPA);
    m->setLabelText(QStringLiteral("Anna"));
    m->setStartTime(QDateTime(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC));
    m->setStopTime(QDateTime(QDate(2026, 1, 15), QTime(10, 2), Qt::UTC));
    m->setSamplingRate(64);
    m->setAttribute(QString::number(Measurement::ATTR_TEMPA_RUN_NUMBER), 7);
    m->setAttribute(QString::number(Measurement::ATTR_TEMPA_RUN_START_TIME),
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

class TestMeasurementExport : public QObject
{
    Q_OBJECT

    // The finished report of a run whose files all lie in folder.
    static QString doneText(const QString &folder)
    {
        return QStringLiteral("Done Exporting measurement\nFiles written to: ") +
               QDir::toNativeSeparators(QDir::cleanPath(folder));
    }

private slots:
    void initTestCase() { Edition::setCurrent(Edition::fromIndex(int(KorvanApp::NEMBA))); }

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

    void genericRunNamesTheFailures_data()
    {
        QTest::addColumn<bool>("blocked");
        QTest::newRow("written") << false;
        QTest::newRow("export folder blocked") << true;
    }

    void genericRunNamesTheFailures()
    {
        QFETCH(bool, blocked);
        clearExports();
        applyExportSettings();
        QScopedPointer<Measurement> m(goldenMeasurement(0x6e1));
        Track *second = m->addTrackForDevice(0xc3, Track::MS5637_TEMP, 0);
        second->addScalarSample(3, 20.0);
        QString blocker = exportsPath();
        blocker.chop(1);
        if (blocked) {
            // A plain file where the folder should be: no export file can be made.
            QFile file(blocker);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        MeasurementExport run;
        ProgressLog progress;
        QSignalSpy finished(&run, &MeasurementExport::finished);
        QVERIFY(run.start(m.data(), {}, {}, qMakePair(quint32(0), quint32(0))));
        QCOMPARE(m->getPendingExports(), 2);
        QVERIFY(finished.wait(korvanTestTimeout(20000)));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(1).toBool(), !blocked);
        const int doneReports = progress.count(doneText(exportsPath()));
        if (blocked) {
            QFile::remove(blocker);
            QCOMPARE(doneReports, 0);
            QCOMPARE(progress.count(QStringLiteral("Export failed for: a1b2, c3")), 1);
        } else {
            QCOMPARE(doneReports, 1);
            QCOMPARE(exportedFiles().size(), 2);
        }
    }

    // The measurement is unloaded while its export runs (the measurement page's Back does this):
    // the unload stops the export and waits for it, no cut file is left, and the run says why.
    void unloadDuringTheExportStopsIt()
    {
        clearExports();
        applyExportSettings();
        auto *m = new Measurement(nullptr, 0x6e5);
        m->setMeasurementType(KorvanApp::NEMBA);
        m->setLabelText(QStringLiteral("Closed"));
        m->setStartTime(QDateTime(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC));
        m->setStopTime(QDateTime(QDate(2026, 1, 15), QTime(11, 0), Qt::UTC));
        m->setSamplingRate(64);
        Track *track = m->addTrackForDevice(0xc5, Track::MS5637_PRESS, 0);
        for (quint32 s = 0; s < 230000; ++s)
            track->addScalarSample(s, 1000.0 + s % 100);

        MeasurementExport run;
        ProgressLog progress;
        QSignalSpy finished(&run, &MeasurementExport::finished);
        std::atomic<bool> unloadStarted{false};
        // Made in the export's thread, waited for here: handed over under a standard mutex.
        std::mutex unloadMutex;
        std::future<void> unload;
        // In the export's thread, as it starts on the tracks: the unload runs in another thread
        // (as the page's Back runs it), and the export goes on once the unload is under way.
        const QMetaObject::Connection hook = connect(
            NotificationHub::instance(), &NotificationHub::progressIO, NotificationHub::instance(),
            [&](const QString &text, double) {
                if (text != QLatin1String("Exporting measurement") || unloadStarted.exchange(true))
                    return;
                std::lock_guard<std::mutex> locker(unloadMutex);
                unload = std::async(std::launch::async, [m] { m->unloadAllData(); });
                QElapsedTimer waited;
                waited.start();
                while (unload.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready &&
                       !m->trackLeases()->isWaiting() && waited.elapsed() < 10000) {
                }
            },
            Qt::DirectConnection);
        QVERIFY(run.start(m, {}, {}, qMakePair(quint32(0), quint32(0))));
        QVERIFY(finished.wait(30000));
        disconnect(hook);
        QVERIFY(unloadStarted.load());
        {
            std::lock_guard<std::mutex> locker(unloadMutex);
            unload.wait();
        }
        QCOMPARE(finished.at(0).at(1).toBool(), false);
        QCOMPARE(exportedFiles(), QStringList());
        QCOMPARE(progress.count(QStringLiteral("Export failed: the measurement's data was unloaded or "
                                               "replaced while it was exported. The unfinished files were "
                                               "removed; open the measurement and export again.")),
                 1);
        QCOMPARE(progress.count(QStringLiteral("Done Exporting measurement")), 0);
        delete m;
    }

    void runningWhileBusyIsRefused()
    {
        clearExports();
        QScopedPointer<Measurement> m(goldenMeasurement(0x6e2));
        MeasurementExport run;
        QSignalSpy warnings(NotificationHub::instance(), &NotificationHub::warning);
        QSignalSpy finished(&run, &MeasurementExport::finished);
        QVERIFY(run.start(m.data(), {}, {}, qMakePair(quint32(0), quint32(0))));
        QVERIFY(!run.start(m.data(), {}, {}, qMakePair(quint32(0), quint32(0))));
        QCOMPARE(warnings.count(), 1);
        QVERIFY(finished.wait(korvanTestTimeout(20000)));
        QCOMPARE(finished.count(), 1);
    }

    void bedExportHasItsHeaderAndThreeTracks()
    {
        clearExports();
        applyExportSettings({{"Exporter/exportSecond", false}, {"Exporter/exportDate", false}});
        QScopedPointer<Measurement> m(new Measurement(nullptr, 0xbed));
        m->setMeasurementType(KorvanApp::WARDI);
        m->setLabelText(QStringLiteral("Bed 4"));
        m->setStartTime(QDateTime(QDate(2026, 1, 15), QTime(22, 0), Qt::UTC));
        m->setStopTime(QDateTime(QDate(2026, 1, 16), QTime(6, 0), Qt::UTC));
        m->setSamplingRate(1);
        m->addDevice(0xbe);
        m->addTrackForDevice(0xbe, Track::W40_RELEVANT_MOVEMENTS, 0)->addScalarSample(5, 2.0);
        m->addTrackForDevice(0xbe, Track::W40_FORCE_MEAN, 0);                        // no samples: no column
        m->addTrackForDevice(0xbe, Track::MS5637_TEMP, 0)->addScalarSample(5, 30.0); // not a bed column
        MeasurementExport run;
        QSignalSpy finished(&run, &MeasurementExport::finished);
        // The bed edition exports before the call returns.
        QVERIFY(run.start(m.data(), {}, {}, qMakePair(quint32(0), quint32(0))));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(1).toBool(), true);
        const QStringList files = exportedFiles();
        QCOMPARE(files.size(), 1);
        const QByteArray text = readFile(exportsPath() + files.first());
        const QByteArray header = KorvanHelper::instance()->nameHostSoftware().toUtf8() + " Export: \t\n";
        QVERIFY2(text.startsWith(header), text.constData());
        QVERIFY(text.contains("\nMeasurement Name:\tBed 4\n"));
        QVERIFY(text.contains("\nStart Time:\t15.01.26 22:00:00\nStop Time:\t16.01.26 06:00:00\n\n"));
        const QList<QByteArray> lines = text.split('\n');
        QVERIFY(lines.size() >= 3);
        QCOMPARE(lines.at(lines.size() - 3), QByteArray("SampleNr\tRelevant Movements [-]\t"));
    }
};

KORVAN_TEST_MAIN(TestMeasurementExport)
#include "tst_measurementexport.moc"
