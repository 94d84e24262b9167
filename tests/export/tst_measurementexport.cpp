// The export run of a measurement: one export per device, or the exports of
// the plan registered for the measurement's type, in the thread pool, counted
// until the last reports, one report to the screens at the end naming what
// failed.
#include "edition.h"
#include "exporter.h"
#include "exportfixtures.h"
#include "measurement.h"
#include "measurementexport.h"
#include "notificationhub.h"
#include "testenvironment.h"
#include "track.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>

using namespace exportfixtures;

namespace {

// The reports of a whole measurement, as a plan makes them: they write nothing, report as told, and
// note where they ran.
class ReportsStub : public Exporter
{
public:
    ReportsStub(Measurement *measurement, bool succeed, std::atomic<int> *runs,
                std::atomic<bool> *offAppThread, std::atomic<bool> *underRead)
        : Exporter(nullptr, measurement), m_succeed(succeed), m_runs(runs), m_offAppThread(offAppThread),
          m_underRead(underRead)
    {
    }
    bool exportDevice(quint64 serial) override
    {
        Q_UNUSED(serial)
        ++*m_runs;
        m_offAppThread->store(QThread::currentThread() != QCoreApplication::instance()->thread());
        m_underRead->store(measurement()->trackLeases()->isReadHere());
        emit exportDone(measurement(), 0, m_succeed);
        return m_succeed;
    }

private:
    const bool m_succeed;
    std::atomic<int> *m_runs;
    std::atomic<bool> *m_offAppThread;
    std::atomic<bool> *m_underRead;
};

// A plan that exports one given device with a plain exporter, in the pool or in the run's thread,
// showing the run's range or not, and whose measurement reports succeed or fail as told. Called in
// the test's thread only.
class OneDevicePlan : public ExportPlan
{
public:
    OneDevicePlan(quint64 serial, bool inCallingThread, bool reportsSucceed, bool usesRange = false)
        : m_serial(serial), m_inCallingThread(inCallingThread), m_reportsSucceed(reportsSucceed),
          m_usesRange(usesRange)
    {
    }

    std::vector<PlannedExport> exports(Measurement *measurement, const QSet<quint64> &selected,
                                       const QDateTime &exportTime, QStringList *nothingFor) override
    {
        Q_UNUSED(exportTime)
        Q_UNUSED(nothingFor)
        ++calls;
        selectedSeen = selected;
        PlannedExport entry;
        entry.exporter = new Exporter(nullptr, measurement);
        entry.id = m_serial;
        std::vector<PlannedExport> planned;
        planned.push_back(entry);
        return planned;
    }
    bool exportsInCallingThread() const override { return m_inCallingThread; }
    bool usesExportRange() const override { return m_usesRange; }
    Exporter *measurementReports(Measurement *measurement, const QDateTime &exportTime,
                                 const std::vector<PlannedExport> &planned) override
    {
        Q_UNUSED(exportTime)
        plannedForReports = int(planned.size());
        return new ReportsStub(measurement, m_reportsSucceed, &reports, &reportsOffAppThread,
                               &reportsUnderRead);
    }

    int calls = 0;
    int plannedForReports = -1;
    std::atomic<int> reports{0};
    std::atomic<bool> reportsOffAppThread{false};
    std::atomic<bool> reportsUnderRead{false};
    QSet<quint64> selectedSeen;

private:
    quint64 m_serial;
    bool m_inCallingThread;
    bool m_reportsSucceed;
    bool m_usesRange;
};

// The sample numbers of the data rows of an export file (the lines after the title row).
QList<quint32> rowNumbers(const QString &path)
{
    QFile file(path);
    QList<quint32> numbers;
    if (!file.open(QIODevice::ReadOnly))
        return numbers;
    bool rows = false;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (rows && !line.isEmpty())
            numbers << line.left(line.indexOf('\t')).toUInt();
        rows = rows || line.startsWith("SampleNr");
    }
    return numbers;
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
    void initTestCase() { Edition::setCurrent(Edition::fromIndex(int(Edition::Nemba))); }

    // A type with a registered plan is exported by it (the second device is left out); a type
    // without one, or whose plan was removed, gets one generic export per device.
    void planOfTheTypeOrGenericExport_data()
    {
        QTest::addColumn<int>("measurementType");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<bool>("inCallingThread");
        QTest::addColumn<bool>("reportsSucceed");
        QTest::addColumn<bool>("planUsed");
        QTest::addColumn<int>("files");
        QTest::addColumn<bool>("success");
        QTest::newRow("registered type, pool")
            << int(Edition::Feldo) << false << false << true << true << 1 << true;
        QTest::newRow("registered type, run's thread")
            << int(Edition::Feldo) << false << true << true << true << 1 << true;
        QTest::newRow("registered type, its reports fail")
            << int(Edition::Feldo) << false << false << false << true << 1 << false;
        QTest::newRow("other type") << int(Edition::Nemba) << false << false << true << false << 2 << true;
        QTest::newRow("plan removed") << int(Edition::Feldo) << true << false << true << false << 2 << true;
    }

    void planOfTheTypeOrGenericExport()
    {
        QFETCH(int, measurementType);
        QFETCH(bool, removed);
        QFETCH(bool, inCallingThread);
        QFETCH(bool, reportsSucceed);
        QFETCH(bool, planUsed);
        QFETCH(int, files);
        QFETCH(bool, success);
        clearExports();
        applyExportSettings();
        auto plan = std::make_shared<OneDevicePlan>(kGoldenSerial, inCallingThread, reportsSucceed);
        MeasurementExport::registerExportPlan(Edition::Feldo, plan);
        if (removed)
            MeasurementExport::registerExportPlan(Edition::Feldo, nullptr);
        QScopedPointer<Measurement> m(goldenMeasurement(0x6e3));
        m->setMeasurementType(measurementType);
        m->addTrackForDevice(0xc3, Track::MS5637_TEMP, 0)->addScalarSample(3, 20.0);
        const QSet<quint64> picked{kGoldenSerial, 0xc3};

        MeasurementExport run;
        ProgressLog progress;
        QSignalSpy finished(&run, &MeasurementExport::finished);
        QVERIFY(run.start(m.data(), picked, {}, qMakePair(quint32(0), quint32(0))));
        // The measurement reports are one more export of a plan's run.
        QCOMPARE(m->getPendingExports(), planUsed ? files + 1 : files);
        // Only an export in the run's thread has ended before start returns.
        QCOMPARE(finished.count(), inCallingThread ? 1 : 0);
        if (!inCallingThread)
            QVERIFY(finished.wait(korvanTestTimeout(20000)));
        MeasurementExport::registerExportPlan(Edition::Feldo, nullptr);

        QCOMPARE(plan->calls, planUsed ? 1 : 0);
        QCOMPARE(plan->reports.load(), planUsed ? 1 : 0);
        if (planUsed) {
            QCOMPARE(plan->selectedSeen, picked);
            // Over what the run exports, in the pool (off the application's thread) unless the
            // plan exports in the run's thread, and under a read of the measurement's lease.
            QCOMPARE(plan->plannedForReports, 1);
            QCOMPARE(plan->reportsOffAppThread.load(), !inCallingThread);
            QVERIFY(plan->reportsUnderRead.load());
        }
        QCOMPARE(exportedFiles().size(), files);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(1).toBool(), success);
        QCOMPARE(progress.count(QStringLiteral("Export failed for: measurement reports")), success ? 0 : 1);
    }

    // A plan that shows a range gives it to its exports; one that does not, and the generic export,
    // export the whole measurement whatever range is asked for. (0, 0) is no range.
    void rangeShownOnlyWhereThePlanShowsIt_data()
    {
        QTest::addColumn<bool>("planned");
        QTest::addColumn<bool>("usesRange");
        QTest::addColumn<quint32>("first");
        QTest::addColumn<quint32>("last");
        QTest::addColumn<QList<quint32>>("rows");
        // The plan's exporter writes a row per sample number, the generic one at the samples stored.
        const QList<quint32> all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        QTest::newRow("plan with range") << true << true << 4u << 9u << QList<quint32>{4, 5, 6, 7, 8, 9};
        QTest::newRow("plan with range, open end")
            << true << true << 9u << 0xFFFFFFFFu << QList<quint32>{9, 10, 11};
        QTest::newRow("plan with range, none asked") << true << true << 0u << 0u << all;
        QTest::newRow("plan without range") << true << false << 4u << 9u << all;
        QTest::newRow("generic") << false << false << 4u << 9u
                                 << QList<quint32>{0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11};
    }

    void rangeShownOnlyWhereThePlanShowsIt()
    {
        QFETCH(bool, planned);
        QFETCH(bool, usesRange);
        QFETCH(quint32, first);
        QFETCH(quint32, last);
        QFETCH(QList<quint32>, rows);
        clearExports();
        applyExportSettings();
        auto plan = std::make_shared<OneDevicePlan>(kGoldenSerial, false, true, usesRange);
        MeasurementExport::registerExportPlan(Edition::Feldo, plan);
        QScopedPointer<Measurement> m(goldenMeasurement(0x6e4));
        m->setMeasurementType(planned ? int(Edition::Feldo) : int(Edition::Nemba));
        MeasurementExport run;
        QSignalSpy finished(&run, &MeasurementExport::finished);
        const bool started = run.start(m.data(), {}, {}, qMakePair(first, last));
        const bool ended = started && finished.wait(korvanTestTimeout(20000));
        MeasurementExport::registerExportPlan(Edition::Feldo, nullptr);
        QVERIFY(ended);
        QVERIFY(finished.at(0).at(1).toBool());
        const QStringList files = exportedFiles();
        QCOMPARE(files.size(), 1);
        QCOMPARE(rowNumbers(exportsPath() + files.first()), rows);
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
        QSignalSpy reported(&run, &MeasurementExport::reported);
        QVERIFY(run.start(m.data(), {}, {}, qMakePair(quint32(0), quint32(0))));
        QCOMPARE(m->getPendingExports(), 2);
        QVERIFY(finished.wait(korvanTestTimeout(20000)));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(1).toBool(), !blocked);
        const int doneReports = progress.count(doneText(exportsPath()));
        // The report the screens keep is the run's end, told once.
        QCOMPARE(reported.count(), 1);
        QCOMPARE(reported.at(0).at(1).toBool(), !blocked);
        if (blocked) {
            QFile::remove(blocker);
            QCOMPARE(doneReports, 0);
            QCOMPARE(progress.count(QStringLiteral("Export failed for: a1b2, c3")), 1);
            QCOMPARE(reported.at(0).at(0).toString(), QStringLiteral("Export failed for: a1b2, c3"));
        } else {
            QCOMPARE(doneReports, 1);
            QCOMPARE(exportedFiles().size(), 2);
            QCOMPARE(reported.at(0).at(0).toString(), doneText(exportsPath()));
        }
    }

    // The measurement is unloaded while its export runs (the measurement page's Back does this):
    // the unload stops the export and waits for it, no cut file is left, and the run says why.
    void unloadDuringTheExportStopsIt()
    {
        clearExports();
        applyExportSettings();
        auto *m = new Measurement(nullptr, 0x6e5);
        m->setMeasurementType(Edition::Nemba);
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
};

KORVAN_TEST_MAIN(TestMeasurementExport)
#include "tst_measurementexport.moc"
