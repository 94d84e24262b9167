// The VELOR road with an hour's recording, through the application's controls in manual and expert
// mode: the root object in this process on a virtual X display, a hip and a backpack sensor on
// pseudo-terminals and a heart-rate belt. A measurement planned for an hour records that hour on the
// sensors' clocks (advanced, not waited for), is uploaded and processed, with the kit's figure
// rising in the processing dialog; processing the kit again is asked for first, and aborted it ends
// at once, says so and leaves the kit processed with the dashboard it had, also after a restart. An
// export of the untouched range adds up to the dashboard's distance; one with the handles pulled in
// to a quarter and a half of the hour writes only rows within that range.
// Every step leaves a screenshot under build/artifacts and passes the layout check; any QML warning
// fails the run.
//
// A test seam of the track store holds the processing as it reads the belt's first beat intervals
// (the heart-rate variability comes next) while the test looks at the dialog or presses "Abort": a
// run may otherwise end before a user's click could reach it.
#include "devsimcontrol.h"
#include "editions.h"
#include "guimanager.h"
#include "korvan.h"
#include "korvanhelper.h"
#include "layoutcheck.h"
#include "roadstart.h"
#include "roadstep.h"
#include "screendriver.h"
#include "settingsdefaults.h"
#include "testenvironment.h"
#include "timescale.h"
#include "track.h"
#include "velorexportfiles.h"
#include "velorkit.h"
#include "velorroadscreen.h"
#include "warningcollector.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <memory>

namespace {

const char *const kBelt = "0A1B2C3D4E5F,t3,-58,Hour Belt";
constexpr qint64 kRecordedSeconds = 3600;

// Holds a processing run (a thread other than the application's) at the first window it reads of
// the belt's beat intervals, while armed, until released.
struct ProcessingHold
{
    QThread *applicationThread = nullptr;
    std::atomic<bool> armed{false};
    std::atomic<bool> held{false};
    QSemaphore go;
};

ProcessingHold &hold()
{
    static ProcessingHold instance;
    return instance;
}

void holdAtBeatIntervals(const Track *track)
{
    ProcessingHold &h = hold();
    if (QThread::currentThread() == h.applicationThread || track->getTrackId() != Track::BLE_RR_INTERVAL)
        return;
    bool expected = true;
    if (!h.armed.compare_exchange_strong(expected, false))
        return;
    h.held = true;
    h.go.tryAcquire(1, 180000);
    h.held = false;
}

} // namespace

class TestVelorHourRoad : public QObject, protected VelorRoadScreen
{
    Q_OBJECT

    QProcess m_devsim;
    QStringList m_serials;
    QTemporaryDir m_ptyDir;
    int m_step = 0;
    QVariantMap m_figures;
    qint64 m_processingMs = 0;

    // The state of the measurement's kit (there is one).
    int kitState() const
    {
        auto *model = qobject_cast<QAbstractItemModel *>(contextObject("kitInMeasurementModel"));
        if (!model || model->rowCount() != 1)
            return -1;
        const int role = model->roleNames().key("KitCurrentState", -1);
        return model->data(model->index(0, 0), role).toInt();
    }
    int tileStatus(const QString &tile) const
    {
        QQuickItem *found = item(tile);
        return found ? found->property("status").toInt() : -1;
    }
    void typeInto(const QString &name, const QString &text)
    {
        QQuickItem *field = item(name);
        QVERIFY(field);
        field->forceActiveFocus();
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
    }
    bool openTab(int index)
    {
        return clickUntil(QStringLiteral("tab%1").arg(index),
                          [&] { return item("tabBar")->property("currentIndex").toInt() == index; });
    }

    // A screenshot of the window for this step, kept as an artefact; the step fails on any QML
    // warning so far and on text cut, overlapping or outside the screen.
    void step(const QString &name, QQuickWindow *shownWindow = nullptr)
    {
        QTest::qWait(300);
        checkRoadStep(shownWindow ? shownWindow : window(), QStringLiteral("velor_hourroad"), ++m_step, name);
        QTRY_VERIFY_WITH_TIMEOUT(LayoutCheck::settled(), 20000);
        const QStringList problems = LayoutCheck::checkAllWindows();
        QVERIFY2(problems.isEmpty(), qPrintable(name + QStringLiteral(":\n") + problems.join('\n')));
    }

    void startRoot()
    {
        registerEditions();
        m_root = std::make_unique<Korvan>();
        QVERIFY(showMainWindow(*m_root));
    }

    // The kit's dashboard: the summary rows' figures, from the kit's eye button.
    QVariantList dashboardRows(const QString &shot)
    {
        return dashboardRowsOf(QStringLiteral("Alpha"), [&](QQuickWindow *vis) { step(shot, vis); });
    }

    // The figures of the dashboard's "Total" row that processing makes.
    static QVariantMap figuresOf(const QVariantList &rows)
    {
        QVariantMap figures;
        if (rows.isEmpty())
            return figures;
        const QVariantMap total = rows.constLast().toMap();
        for (const char *figure :
             {"label", "energy", "paee", "active", "hrTime", "distance", "hrMin", "hrMax"})
            figures.insert(figure, total.value(figure));
        return figures;
    }

    // The processing dialog's per-kit percentages now.
    QList<int> dialogPercents() const
    {
        QList<QQuickItem *> labels;
        ScreenDriver::collect(window()->contentItem(), QStringLiteral("kitProcessPercent"), labels);
        QList<int> percents;
        static const QRegularExpression percent(QStringLiteral("^(\\d+)%$"));
        for (QQuickItem *label : labels) {
            const QRegularExpressionMatch m = percent.match(label->property("text").toString());
            percents << (m.hasMatch() ? m.captured(1).toInt() : -1);
        }
        return percents;
    }

private slots:
    void initTestCase()
    {
        m_serials = startRoadDevices(
            m_devsim, {"--count", "2", "--recorder", "--pty-dir", m_ptyDir.filePath("pty"), "--belt", kBelt},
            2);
        QCOMPARE(m_serials.size(), 2);
        TimeScale::setFactor(0.01);
        registerEditions();
        writeStartupSettings(QStringLiteral("VELOR"));
        KorvanHelper *helper = KorvanHelper::instance();
        helper->setSetting("ExpertMode", "true");
        helper->setSetting("VELOR/AutomaticMode", "false");
        helper->setSetting("Gui/GuiShowSplashScreen", false);
        helper->setSetting("CloudSync/Enabled", "false");
        helper->setSetting("Gui/GuiShowWelcomeScreen", "false");
        hold().applicationThread = QThread::currentThread();
        Track::setReaderHook(holdAtBeatIntervals);
        WarningCollector::install();
        startRoot();
    }

    void cleanupTestCase()
    {
        hold().armed = false;
        hold().go.release(4);
        m_root.reset();
        Track::setReaderHook(nullptr);
        WarningCollector::uninstall();
        stopProgram(m_devsim);
    }

    void beltAndKit()
    {
        QVERIFY(openTab(2));
        QTRY_VERIFY(item("scanButton"));
        QObject *belts = contextObject("hrBeltModel");
        QVERIFY(clickUntil("scanButton", [&] { return shown("scanningDialog"); }));
        QTRY_VERIFY_WITH_TIMEOUT(!shown("scanningDialog"), 20000);
        QTRY_COMPARE(belts->property("Count").toInt(), 1);

        QVERIFY(openTab(1));
        QTRY_VERIFY(item("newKitButton"));
        QVERIFY(clickUntil("newKitButton", [&] { return shown("kitConfigDialog"); }));
        QTRY_VERIFY(opened("kitConfigDialog"));
        typeInto("kitLabelField", "Alpha");
        for (const auto &role : {qMakePair(QStringLiteral("hipSelectButton"), m_serials.at(0)),
                                 qMakePair(QStringLiteral("backpackSelectButton"), m_serials.at(1))}) {
            QVERIFY(driver().clickIn("kitConfigDialog", role.first));
            QTRY_VERIFY(opened("deviceSelectionDialog") && !shown("kitConfigDialog"));
            QTRY_VERIFY(ScreenDriver::clickable(
                driver().itemIn("deviceSelectionDialog", "unassignedDevice_" + role.second)));
            QVERIFY(driver().clickIn("deviceSelectionDialog", "unassignedDevice_" + role.second));
            QVERIFY(driver().clickIn("deviceSelectionDialog", "positiveButton"));
            QTRY_VERIFY(opened("kitConfigDialog") && !shown("deviceSelectionDialog"));
        }
        QVERIFY(driver().clickIn("kitConfigDialog", "beltSelectButton"));
        QTRY_VERIFY(opened("beltSelectionDialog"));
        QVERIFY(clickUntil("unassignedBelt_Hour Belt", [&] {
            return object("beltSelectionDialog")->property("address").toString() == "0A1B2C3D4E5F";
        }));
        QVERIFY(driver().clickIn("beltSelectionDialog", "positiveButton"));
        QTRY_VERIFY(opened("kitConfigDialog"));
        step("kit");
        QVERIFY(driver().clickIn("kitConfigDialog", "positiveButton"));
        QTRY_COMPARE(contextObject("kitModel")->property("Count").toInt(), 1);
        QTRY_VERIFY(!shown("kitConfigDialog"));
    }

    // Planned from now for an hour and a minute; the sensors start at once.
    void measurementOfAnHour()
    {
        QVERIFY(openTab(0));
        QTRY_VERIFY(item("newMeasurementButton"));
        QVERIFY(clickUntil("newMeasurementButton", [&] { return item("measurementNameField") != nullptr; }));
        QTRY_VERIFY(item("measurementNameField") && item("measurementNameField")->isVisible());
        typeInto("measurementNameField", "Hour");
        QObject *details = object("measurementDetails");
        const QDateTime now = QDateTime::currentDateTime();
        QVERIFY(QMetaObject::invokeMethod(details, "setDateTime", Q_ARG(QVariant, "start"),
                                          Q_ARG(QVariant, now.addSecs(-60))));
        QVERIFY(QMetaObject::invokeMethod(details, "setDateTime", Q_ARG(QVariant, "stop"),
                                          Q_ARG(QVariant, now.addSecs(kRecordedSeconds + 60))));
        QTRY_COMPARE_WITH_TIMEOUT(contextObject("kitModel")->property("SelectedKitsNumber").toInt(), 1,
                                  30000);
        QObject *measurements = contextObject("measurementsModel");
        QVERIFY(clickUntil("saveButton", [&] { return measurements->property("Count").toInt() == 1; }));
        QTRY_VERIFY(item("initializeButton") && item("initializeButton")->isVisible());
        QVERIFY(clickUntil("initializeButton", [&] { return shown("initializeDialog"); }));
        QTRY_COMPARE(contextObject("kitInMeasurementModel")->property("SelectedKitsReady").toInt(), 1);
        QTRY_VERIFY(opened("initializeDialog"));
        step("initialize");
        QVERIFY(driver().click(positiveButton("initializeDialog")));
        QTRY_VERIFY(!shown("initializeDialog"));
        QTRY_COMPARE_WITH_TIMEOUT(tileStatus("tileRecording"), 0, 30000);
        step("recording");
    }

    // The sensors' clocks run on past the planned stop: they write the hour and stop by themselves.
    void recordAnHour()
    {
        for (const QString &serial : qAsConst(m_serials)) {
            const QStringList answer = devsimControl(
                m_devsim, QStringLiteral("advance %1 %2").arg(serial).arg(kRecordedSeconds + 120),
                "advanced");
            QVERIFY2(!answer.isEmpty() && answer.last().startsWith("advanced"),
                     qPrintable(answer.join('\n')));
        }
        QTRY_COMPARE_WITH_TIMEOUT(kitState(), int(VelorKit::STATE_STOPPED), 60000);
        step("recorded");
    }

    void upload()
    {
        QElapsedTimer clock;
        clock.start();
        QVERIFY(QMetaObject::invokeMethod(object("uploadAgainAction"), "trigger"));
        QTRY_VERIFY_WITH_TIMEOUT(shown("uploadDialog"), 20000);
        step("uploading");
        QTRY_COMPARE_WITH_TIMEOUT(tileStatus("tileUpload"), 0, 600000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown("uploadDialog"), 20000);
        fprintf(stderr, "uploading the hour took %lld ms\n", static_cast<long long>(clock.elapsed()));
        step("uploaded");
    }

    // The dialog shows the kit's figure rising while the stages run; the run ends processed.
    void processTheHour()
    {
        QElapsedTimer clock;
        clock.start();
        hold().armed = true;
        QVERIFY(clickUntil("tileProcess", [&] { return shown("processingDialog"); }));
        QTRY_VERIFY_WITH_TIMEOUT(hold().held.load(), 600000);
        const qint64 beforeHold = clock.elapsed();
        // Held in the heart-rate stage: the counts are done, the figure is on its way.
        QTRY_VERIFY_WITH_TIMEOUT(!dialogPercents().isEmpty() && dialogPercents().first() > 0, 20000);
        const int held = dialogPercents().first();
        QVERIFY2(held > 0 && held < 100, qPrintable(QString::number(held)));
        step("processing_progress");
        QElapsedTimer afterHold;
        afterHold.start();
        hold().go.release();
        // What the dialog shows from here to the end: it never falls, and where the rest of the run
        // takes seconds it is seen rising on its way.
        QList<int> seen{held};
        const QDeadlineTimer deadline = korvanTestDeadline(600000);
        while (!deadline.hasExpired() && object("processingStateLabel")->property("text").toString() !=
                                             QLatin1String("All processings done")) {
            const QList<int> now = dialogPercents();
            if (!now.isEmpty() && now.first() != seen.last())
                seen << now.first();
            QTest::qWait(50);
        }
        const qint64 rest = afterHold.elapsed();
        QCOMPARE(object("processingStateLabel")->property("text").toString(),
                 QStringLiteral("All processings done"));
        m_processingMs = beforeHold + rest;
        QStringList text;
        for (int percent : seen)
            text << QString::number(percent);
        fprintf(stderr, "processing the hour took %lld ms (without the hold); the dialog showed %s\n",
                static_cast<long long>(m_processingMs), qPrintable(text.join(' ')));
        for (int i = 1; i < seen.size(); ++i)
            QVERIFY2(seen.at(i) >= seen.at(i - 1), qPrintable(text.join(' ')));
        if (rest > 3000)
            QVERIFY2(seen.size() >= 2 && seen.at(1) > held && seen.at(1) < 100, qPrintable(text.join(' ')));
        step("processed");
        QTRY_VERIFY_WITH_TIMEOUT(!shown("processingDialog"), 20000);
        QTRY_COMPARE(kitsProcessed(), 1);
        QCOMPARE(tileStatus("tileProcess"), 0);
    }

    // An hour of a walking wearer: energy, distance and heart-rate time of about an hour.
    void dashboardOfTheHour()
    {
        const QVariantList rows = dashboardRows(QStringLiteral("dashboard"));
        QVERIFY(rows.size() >= 2);
        m_figures = figuresOf(rows);
        QCOMPARE(m_figures.value("label").toString(), QStringLiteral("Total"));
        QVERIFY2(m_figures.value("energy").toDouble() > 0, qPrintable(m_figures.value("energy").toString()));
        const double metres = m_figures.value("distance").toDouble();
        QVERIFY2(metres > 0 && metres <= 12.5 * (kRecordedSeconds + 60), qPrintable(QString::number(metres)));
        // The belt's heart rate: a walker's lowest and highest.
        const int hrMin = m_figures.value("hrMin").toInt(), hrMax = m_figures.value("hrMax").toInt();
        QVERIFY2(hrMin >= 50 && hrMin < hrMax && hrMax <= 190,
                 qPrintable(QStringLiteral("%1 to %2 bpm").arg(hrMin).arg(hrMax)));
    }

    // Processing the processed kit again is asked first; aborted, the run ends at once, the dialog
    // says so and stays until closed, and the kit keeps its processed state and dashboard.
    void abortedReprocessingKeepsTheResults()
    {
        QQuickItem *chart = itemWithin("kitRow_Alpha", "kitForceProcessButton");
        QVERIFY(chart && chart->isVisible());
        QVERIFY(driver().click(chart));
        QTRY_VERIFY(opened("reprocessConfirmDialog"));
        QVERIFY(!shown("processingDialog"));
        QVERIFY(item("reprocessConfirmText")
                    ->property("text")
                    .toString()
                    .startsWith("Alpha is processed already"));
        step("reprocess_confirm");
        hold().armed = true;
        QVERIFY(driver().click(positiveButton("reprocessConfirmDialog")));
        QTRY_VERIFY(shown("processingDialog"));
        QTRY_VERIFY_WITH_TIMEOUT(hold().held.load(), 600000);
        QQuickItem *abort = item("processingButton");
        QVERIFY(abort);
        QTRY_COMPARE(abort->property("text").toString(), QStringLiteral("Abort"));
        QVERIFY(driver().click(abort));
        QTRY_COMPARE(abort->property("text").toString(), QStringLiteral("Aborting..."));
        QElapsedTimer clock;
        clock.start();
        hold().go.release();
        QTRY_COMPARE_WITH_TIMEOUT(object("processingStateLabel")->property("text").toString(),
                                  QStringLiteral("Processing aborted. Kits not processed to the end keep the "
                                                 "results they had before."),
                                  60000);
        // Before the beat intervals' work, not after it: where the run took long enough to tell, a
        // small part of what the whole run takes.
        const qint64 abortMs = clock.elapsed();
        fprintf(stderr, "the abort ended the run %lld ms after the run went on\n",
                static_cast<long long>(abortMs));
        if (m_processingMs > 2000)
            QVERIFY2(abortMs * 4 < m_processingMs,
                     qPrintable(QStringLiteral("%1 ms of %2 ms").arg(abortMs).arg(m_processingMs)));
        QCOMPARE(abort->property("text").toString(), QStringLiteral("Done"));
        // The kit was not processed this time.
        QTRY_COMPARE(item("processedCountLabel")->property("text").toString(),
                     QStringLiteral("Processed 0 of 1 Kits"));
        // The dialog stays with its word until the user closes it.
        QTest::qWait(2500);
        QVERIFY(shown("processingDialog"));
        step("reprocess_aborted");
        QVERIFY(driver().click(abort));
        QTRY_VERIFY(!shown("processingDialog"));
        QCOMPARE(kitState(), int(VelorKit::STATE_PROCESSED));
        QCOMPARE(kitsProcessed(), 1);
        QCOMPARE(figuresOf(dashboardRows(QStringLiteral("dashboard_after_abort"))), m_figures);
    }

    void restartKeepsTheResults()
    {
        QVERIFY(clickUntil("backButton", [&] { return !item("measurementDetails"); }));
        QTRY_VERIFY_WITH_TIMEOUT(!shown("dialogIO"), 20000);
        m_root.reset();
        QThreadPool::globalInstance()->waitForDone();
        startRoot();
        QTRY_COMPARE_WITH_TIMEOUT(contextObject("measurementsModel")->property("Count").toInt(), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(ScreenDriver::clickable(item("measurementEntry_Hour")), 20000);
        QVERIFY(clickUntil("measurementEntry_Hour", [&] { return item("measurementDetails") != nullptr; }));
        QTRY_VERIFY_WITH_TIMEOUT(item("measurementDetails"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown("dialogIO"), 30000);
        QTRY_COMPARE(kitsProcessed(), 1);
        step("restarted");
        QCOMPARE(figuresOf(dashboardRows(QStringLiteral("dashboard_after_restart"))), m_figures);
    }
    // Drags a handle of the export dialog's range slider to the given share of the slider.
    void dragHandle(QQuickItem *slider, const char *which, double share)
    {
        auto *handle = slider->property(which).value<QObject *>()->property("handle").value<QQuickItem *>();
        QVERIFY(handle && slider->window());
        const QPointF from = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2));
        const QPointF to = slider->mapToScene(QPointF(slider->width() * share, slider->height() / 2));
        QQuickWindow *w = slider->window();
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from.toPoint());
        for (int i = 1; i <= 10; ++i)
            QTest::mouseMove(w, (from + (to - from) * i / 10.0).toPoint(), 10);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, to.toPoint());
    }

    // Exports from the dialog, its handles pulled in to [fromShare, toShare] of the slider (both
    // negative: untouched); the folder the export wrote and the range the dialog asked for.
    QString exportFromDialog(double fromShare, double toShare, QVariantList *range)
    {
        const QString exports = KorvanHelper::instance()->getExportsPath();
        QDir(exports).removeRecursively();
        [&] {
            QVERIFY(clickUntil("tileExport", [&] { return shown("exportDialog"); }));
            QTRY_VERIFY(opened("exportDialog"));
            if (fromShare >= 0) {
                QQuickItem *slider = driver().itemIn("exportDialog", "rangeSlider");
                QVERIFY(slider);
                dragHandle(slider, "second", toShare);
                dragHandle(slider, "first", fromShare);
            }
            *range = object("exportDialog")->property("exportRange").toList();
            step(fromShare >= 0 ? "export_narrowed" : "export_whole");
            QVERIFY(driver().click(positiveButton("exportDialog")));
            QTRY_VERIFY_WITH_TIMEOUT(opened("exportFinishedDialog"), 120000);
            step(fromShare >= 0 ? "exported_narrowed" : "exported_whole");
            QVERIFY(driver().click(positiveButton("exportFinishedDialog")));
            QTRY_VERIFY(!shown("exportFinishedDialog"));
        }();
        const QStringList folders = QDir(exports).entryList({QStringLiteral("Export_*")}, QDir::Dirs);
        return folders.size() == 1 ? exports + QLatin1Char('/') + folders.first() : QString();
    }

    // The untouched range exports what is stored: the 2-s distances add up to the dashboard's and
    // the daily report's distance. Pulled in to a quarter and a half of the hour, the files hold
    // only rows within, and the day (at the stop) none.
    void exportsAgreeWithTheDashboard()
    {
        QVariantList range;
        const QString whole = exportFromDialog(-1, -1, &range);
        QVERIFY(!whole.isEmpty());
        QVERIFY2(range.isEmpty(), "the untouched dialog asks for a range");
        const VelorReport epochs =
            readVelorReport(exportFileEndingWith(whole, "_2s.csv"), QStringLiteral("SampleNr"));
        const VelorReport days =
            readVelorReport(exportFileEndingWith(whole, "_daily.csv"), QStringLiteral("Measurement Name"));
        QVERIFY(epochs.rows.size() > 1700);
        QCOMPARE(days.rows.size(), 1);
        const double dashboard = m_figures.value("distance").toDouble();
        const double epochTotal = epochs.sum(QStringLiteral("Distance [m]"));
        const double dayTotal = days.sum(QStringLiteral("Distance per Day [m/day]"));
        // Cells hold three decimals; the dashboard shows whole metres.
        const QString figures = QStringLiteral("2-s file %1 m, daily report %2 m, dashboard %3 m")
                                    .arg(epochTotal)
                                    .arg(dayTotal)
                                    .arg(dashboard);
        QVERIFY2(dashboard > 0 && std::abs(epochTotal - dashboard) <= 0.5 + 0.0005 * epochs.rows.size(),
                 qPrintable(figures));
        QVERIFY2(std::abs(dayTotal - dashboard) <= 0.5, qPrintable(figures));

        const QString narrowed = exportFromDialog(0.25, 0.5, &range);
        QVERIFY(!narrowed.isEmpty());
        QCOMPARE(range.size(), 2);
        const quint32 first = range.at(0).toUInt(), last = range.at(1).toUInt();
        const double maxSample = double(kRecordedSeconds + 120) * 64;
        QVERIFY2(first > 0.2 * maxSample && first < 0.3 * maxSample && last > 0.45 * maxSample &&
                     last < 0.55 * maxSample,
                 qPrintable(QStringLiteral("%1 to %2").arg(first).arg(last)));
        for (const char *ending : {"_2s.csv", "_60s.csv"}) {
            const QList<quint32> rows =
                readVelorReport(exportFileEndingWith(narrowed, ending), QStringLiteral("SampleNr"))
                    .sampleNumbers();
            QVERIFY2(!rows.isEmpty(), ending);
            QVERIFY2(rows.first() >= first && rows.last() <= last,
                     qPrintable(QStringLiteral("%1: rows %2 to %3 for %4 to %5")
                                    .arg(ending)
                                    .arg(rows.first())
                                    .arg(rows.last())
                                    .arg(first)
                                    .arg(last)));
        }
        QVERIFY(
            readVelorReport(exportFileEndingWith(narrowed, "_daily.csv"), QStringLiteral("Measurement Name"))
                .rows.isEmpty());
    }
};

int main(int argc, char *argv[])
{
    return runRoad<TestVelorHourRoad>(argc, argv, roadScreen());
}

#include "e2e_velorhourroad.moc"
