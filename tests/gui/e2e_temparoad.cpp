// The running edition driven through its screens: the root object in this process and two simulated
// foot sensors on pseudo-terminals, playing a runner (one contact per 700 ms stride, 200 to 240 ms
// long, the feet taking turns). A new athlete gets both sensors; the first run connects its kit,
// starts, takes a split, ends and stops; Finalize uploads and processes it, and the run page shows
// the plot and the splits with progress until then; the report's tables hold the run's split
// averages, worked out here from the runner's contacts. Every step leaves a screenshot under
// build/artifacts and checks the layout (and, in another language, that no English is left);
// any QML warning or error text fails the run.
#include "devsimcontrol.h"
#include "edition.h"
#include "editions.h"
#include "exportreport.h"
#include "guimanager.h"
#include "korvan.h"
#include "korvanhelper.h"
#include "languagecheck.h"
#include "layoutcheck.h"
#include "listreadlock.h"
#include "measurement.h"
#include "roadstart.h"
#include "roadstep.h"
#include "screendriver.h"
#include "settingsdefaults.h"
#include "simrunner.h"
#include "tempakitmodel.h"
#include "testenvironment.h"
#include "testlanguage.h"
#include "timescale.h"
#include "track.h"
#include "uitext.h"
#include "utils.h"
#include "warningcollector.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QTranslator>
#include <QValueAxis>
#include <QXYSeries>
#include <QtTest>

#include <cmath>
#include <memory>
#include <vector>

using uitext::testLanguage;
using uitext::ui;

namespace {

const QString kAthlete = QStringLiteral("Road Runner");
// Seconds of run time from the start to the split and from the split to the end, read on the
// page's stopwatch as the user would.
constexpr int kSplitAfterSeconds = 2;
constexpr int kEndAfterSeconds = 4;

QVariantList listOf(const QVariant &value)
{
    return value.userType() == qMetaTypeId<QJSValue>() ? value.value<QJSValue>().toVariant().toList()
                                                       : value.toList();
}

} // namespace

// Watches the task dialog and the run page while the test waits: how often "Upload Finished" came
// up, whether the dialog was shown over the report, the longest time after Finalize with neither
// progress nor the processed run on screen, and error texts seen on the way.
class RoadWatch : public QObject
{
    Q_OBJECT
public:
    std::function<bool()> progressShown;
    std::function<bool()> runShown;
    std::function<bool()> reportShown;
    std::function<QStringList()> errorTexts;
    // What the screen shows, for the report of a gap.
    std::function<QString()> describe;

    void watchDialog(QObject *dialog)
    {
        m_dialog = dialog;
        connect(dialog, SIGNAL(visibleChanged()), this, SLOT(dialogChanged()));
        connect(dialog, SIGNAL(titleChanged()), this, SLOT(dialogChanged()));
        m_poll.setInterval(20);
        connect(&m_poll, &QTimer::timeout, this, &RoadWatch::poll);
        m_poll.start();
    }
    void stop() { m_poll.stop(); }

    // From now on (the Finalize click) until the processed run is shown, a stretch without
    // progress on screen counts.
    void startWaitingForRun()
    {
        m_waiting = true;
        m_gapOpen = false;
        m_clock.start();
    }
    bool runArrived() const { return m_runAfterMs >= 0; }
    qint64 runAfterMs() const { return m_runAfterMs; }
    qint64 longestGapMs() const { return m_longestGapMs; }
    QString gapWhere() const { return m_gapWhere; }
    int uploadFinishedShown() const { return m_uploadFinished; }
    QStringList overReport() const { return m_overReport; }
    QStringList errors() const { return m_errors; }
    QStringList dialogLog() const { return m_log; }

private slots:
    void dialogChanged()
    {
        const bool visible = m_dialog->property("visible").toBool();
        const QString title = m_dialog->property("title").toString();
        const QString now = visible ? title : QString();
        if (now == m_shownTitle)
            return;
        m_log << (visible ? QStringLiteral("shown '%1'").arg(title) : QStringLiteral("closed"));
        if (visible && title == ui("EditionWindow", "Upload Finished"))
            ++m_uploadFinished;
        if (visible && reportShown && reportShown())
            m_overReport << title;
        m_shownTitle = now;
    }

    void poll()
    {
        if (m_dialog->property("visible").toBool() && reportShown && reportShown())
            m_overReport << m_dialog->property("title").toString();
        for (const QString &text : errorTexts())
            if (!m_errors.contains(text))
                m_errors << text;
        if (!m_waiting)
            return;
        // A gap counts from the first poll that sees neither progress nor the run: while the GUI
        // thread is busy between two polls, the screen keeps what the earlier one saw.
        if (progressShown()) {
            m_gapOpen = false;
            return;
        }
        const bool shown = runShown();
        if (!m_gapOpen && !shown) {
            m_gapOpen = true;
            m_sinceProgress.start();
        }
        if (m_gapOpen)
            noteGap(shown ? QStringLiteral("the run shown") : QStringLiteral("no progress"));
        if (shown) {
            m_waiting = false;
            m_runAfterMs = m_clock.elapsed();
        }
    }

private:
    void noteGap(const QString &state)
    {
        if (m_sinceProgress.elapsed() <= m_longestGapMs)
            return;
        m_longestGapMs = m_sinceProgress.elapsed();
        m_gapWhere = QStringLiteral("%1 ms after Finalize, %2, after %3; %4")
                         .arg(m_clock.elapsed())
                         .arg(state)
                         .arg(m_log.isEmpty() ? QStringLiteral("nothing") : m_log.last())
                         .arg(describe ? describe() : QString());
    }

    QObject *m_dialog = nullptr;
    QTimer m_poll;
    bool m_waiting = false;
    bool m_gapOpen = false;
    QElapsedTimer m_clock;
    QElapsedTimer m_sinceProgress;
    qint64 m_runAfterMs = -1;
    qint64 m_longestGapMs = 0;
    int m_uploadFinished = 0;
    QString m_shownTitle;
    QStringList m_log;
    QStringList m_overReport;
    QStringList m_errors;
    QString m_gapWhere;
};

class TestTempaRoad : public QObject
{
    Q_OBJECT

    QProcess m_devsim;
    QTemporaryDir m_ptyDir;
    QStringList m_serials; // left foot, right foot
    std::unique_ptr<Korvan> m_root;
    QTranslator m_translator;
    std::unique_ptr<LanguageCheck> m_languageCheck;
    RoadWatch m_watch;
    QPointer<Measurement> m_run;
    QString m_kitId;
    QString m_reportRunTime;
    int m_step = 0;

    QQuickWindow *window() const { return mainWindow(*m_root); }
    ScreenDriver driver() const { return ScreenDriver(window()); }
    QObject *contextObject(const char *name) const
    {
        return m_root->guiManager()->engine()->rootContext()->contextProperty(name).value<QObject *>();
    }
    TempaKitModel *athletes() const { return qobject_cast<TempaKitModel *>(m_root->kitModel()); }
    QObject *page() const { return driver().object("runPage"); }
    bool shown(const QString &name) const { return driver().shown(name); }
    template <typename Condition> bool clickUntil(const QString &name, Condition condition) const
    {
        return driver().clickUntil(name, condition);
    }
    bool openTab(int index)
    {
        return clickUntil(QStringLiteral("tab%1").arg(index),
                          [&] { return driver().item("tabBar")->property("currentIndex").toInt() == index; });
    }
    QString textOf(const QString &name) const
    {
        QQuickItem *item = driver().item(name);
        return item ? item->property("text").toString() : QStringLiteral("(no %1)").arg(name);
    }
    int tileStatus(const QString &tile) const
    {
        QQuickItem *item = driver().item(tile);
        return item ? item->property("status").toInt() : -1;
    }

    // A picture of each step (the runs on other screens and languages keep theirs apart), every
    // window's layout checked, and no error text on screen.
    void step(const QString &name)
    {
        QTest::qWait(200);
        QString prefix = QStringLiteral("tempa_road");
        const QString screen = qEnvironmentVariable("KORVAN_TEST_SCREEN");
        if (!screen.isEmpty())
            prefix += "_" + screen;
        if (testLanguage() != QLatin1String("en"))
            prefix += "_" + testLanguage();
        checkRoadStep(window(), prefix, ++m_step, name);
        QTRY_VERIFY_WITH_TIMEOUT(LayoutCheck::settled(), 20000);
        const QStringList problems = LayoutCheck::checkAllWindows();
        QVERIFY2(problems.isEmpty(), qPrintable(name + QStringLiteral(":\n") + problems.join('\n')));
        const QStringList errors = errorTexts();
        QVERIFY2(errors.isEmpty(), qPrintable(name + QStringLiteral(": ") + errors.join(" | ")));
        if (m_languageCheck) {
            const QStringList english = m_languageCheck->checkAllWindows();
            QVERIFY2(english.isEmpty(), qPrintable(name + QStringLiteral(":\n") + english.join('\n')));
        }
    }

    // The visible texts that report a failure.
    QStringList errorTexts() const
    {
        const QString notSet = ui("PlotterController", "Error: measurement not set");
        const QString error = ui("EditionWindow", "Error: ").trimmed();
        const QStringList failures{ui("EditionWindow", "Failed."), ui("EditionWindow", "Upload Incomplete"),
                                   ui("MeasurementDetails", "Connection unsuccessful"),
                                   ui("MeasurementDetails", "Not available")};
        QStringList found;
        std::vector<QQuickItem *> open{window()->contentItem()->parentItem()
                                           ? window()->contentItem()->parentItem()
                                           : window()->contentItem()};
        while (!open.empty()) {
            QQuickItem *item = open.back();
            open.pop_back();
            if (!item->isVisible() || item->opacity() <= 0.01)
                continue;
            if (item->inherits("QQuickText")) {
                const QString text = item->property("text").toString().trimmed();
                if (text.contains(notSet) || text.startsWith(error) || failures.contains(text))
                    found << text;
            }
            for (QQuickItem *child : item->childItems())
                open.push_back(child);
        }
        return found;
    }

    // Progress on screen while the run is finalized: the connection's bar, the task dialog or the
    // page's processing row.
    bool progressShown() const
    {
        QQuickItem *processing = driver().item("runProcessing");
        QQuickItem *finalize = driver().item("finalizeTile");
        return shown("dialogIO") || (processing && processing->isVisible()) ||
               (finalize && finalize->property("progress").toDouble() > 0);
    }

    // The processed run on screen: the plot with both feet's contacts and the splits beside it.
    bool runShown() const
    {
        QObject *p = page();
        if (!p || !p->property("plotShown").toBool() || listOf(p->property("splits")).size() < 3)
            return false;
        QQuickItem *area = driver().item("runPlotArea");
        QObject *bars = driver().object("gctBars");
        if (!area || !area->isVisible() || !bars)
            return false;
        for (const char *side : {"leftSeries", "rightSeries"}) {
            const QVariantList series = listOf(bars->property(side));
            auto *points = series.isEmpty()
                               ? nullptr
                               : qobject_cast<QtCharts::QXYSeries *>(series.first().value<QObject *>());
            if (!points || points->count() == 0)
                return false;
        }
        return true;
    }

    // A series of the contact plot by the plot's property that names it (a list's first).
    QtCharts::QXYSeries *plotSeries(const char *property) const
    {
        QObject *bars = driver().object("gctBars");
        if (!bars)
            return nullptr;
        const QVariant value = bars->property(property);
        const QVariantList list = listOf(value);
        QObject *series = list.isEmpty() ? value.value<QObject *>() : list.first().value<QObject *>();
        return qobject_cast<QtCharts::QXYSeries *>(series);
    }

    // How many contacts each foot's sensor and the run's kit hold, for the report of a failure.
    QString storedContacts() const
    {
        if (!m_run)
            return QString();
        const auto count = [&](quint64 serial, quint16 track) {
            ListReadLock lock(m_run, serial);
            Track *t = lock.track(track);
            return t ? QString::number(t->getNumberOfSamples()) : QStringLiteral("none");
        };
        QStringList parts;
        for (int foot = 0; foot < 2; ++foot) {
            const quint64 serial = idFromHexString(m_serials.at(foot));
            parts << QStringLiteral("foot %1: contacts %2, at %3")
                         .arg(foot)
                         .arg(count(serial, 0x8014))
                         .arg(count(serial, 0x8016));
        }
        const quint64 kit = idFromHexString(m_run->getFirstKitIdInMeasurementString());
        parts << QStringLiteral("kit left %1, right %2")
                     .arg(count(kit, Track::DSP_GROUND_CONTACT_TIME_LEFT))
                     .arg(count(kit, Track::DSP_GROUND_CONTACT_TIME_RIGHT));
        return parts.join(", ");
    }

    // The runner's contacts of one foot that end within [from, to]: their lengths in ms.
    QList<double> contactsBetween(const QString &foot, quint32 from, quint32 to) const
    {
        const quint64 seed = idFromHexString(foot) ^ m_run->getId();
        QList<double> lengths;
        for (quint32 sample = from; sample <= to; ++sample)
            if (const int ms = devsim::SimRunner::contactEndingAt(seed, sample, 1000))
                lengths << ms;
        return lengths;
    }
    static double mean(const QList<double> &values)
    {
        double sum = 0;
        for (double v : values)
            sum += v;
        return values.isEmpty() ? 0.0 : sum / values.size();
    }

private slots:
    void initTestCase()
    {
        m_serials = startRoadDevices(m_devsim,
                                     {"--count", "2", "--recorder", "--variant", "E8RU", "--seed", "7",
                                      "--pty-dir", m_ptyDir.filePath("pty")},
                                     2);
        QCOMPARE(m_serials.size(), 2);
        // The runner's feet take turns when their serials differ in parity.
        QVERIFY2((idFromHexString(m_serials.at(0)) ^ idFromHexString(m_serials.at(1))) & 1,
                 qPrintable(m_serials.join(' ')));

        TimeScale::setFactor(0.01);
        // The editions bring their settings' defaults and forced values.
        registerEditions();
        writeStartupSettings(QStringLiteral("TEMPA"));
        QCOMPARE(Edition::loadFromSettings().id(), Edition::Tempa);
        KorvanHelper *helper = KorvanHelper::instance();
        helper->setSetting("ExpertMode", "false");
        helper->setSetting("Gui/GuiShowSplashScreen", false);
        helper->setSetting("Gui/GuiShowWelcomeScreen", "false");
        helper->setSetting("CloudSync/Enabled", "false");
        helper->setSetting("Network/WifiReceiverActive", false);
        if (testLanguage() != QLatin1String("en")) {
            // The athlete's name and the sensors' serials are the user's, in any language.
            m_languageCheck = useTestLanguage(m_translator, QStringLiteral(KORVAN_CATALOGUE_DIR),
                                              QStringList{kAthlete, "Korvan TEMPA", "Storage"} << m_serials);
            QVERIFY(m_languageCheck);
        }
        WarningCollector::install();
        m_root = std::make_unique<Korvan>();
        QVERIFY(showMainWindow(*m_root));
        QVERIFY(athletes());
        QObject *dialog = driver().object("dialogIO");
        QVERIFY(dialog);
        m_watch.progressShown = [this] { return progressShown(); };
        m_watch.runShown = [this] { return runShown(); };
        m_watch.reportShown = [this] { return shown("reportDialog"); };
        m_watch.errorTexts = [this] { return errorTexts(); };
        m_watch.describe = [this] {
            QObject *p = page();
            QObject *bars = driver().object("gctBars");
            const QVariantList left = bars ? listOf(bars->property("leftSeries")) : QVariantList();
            auto *points = left.isEmpty()
                               ? nullptr
                               : qobject_cast<QtCharts::QXYSeries *>(left.first().value<QObject *>());
            return QStringLiteral("plot shown %1, splits %2, left contacts drawn %3")
                .arg(p && p->property("plotShown").toBool())
                .arg(p ? listOf(p->property("splits")).size() : -1)
                .arg(points ? points->count() : -1);
        };
        m_watch.watchDialog(dialog);
    }

    void cleanupTestCase()
    {
        m_watch.stop();
        m_root.reset();
        WarningCollector::uninstall();
        qunsetenv("KORVAN_EXTRA_SERIAL_PORTS");
        stopProgram(m_devsim);
    }

    // "+" on the athletes' page: a name and the left and right sensor chosen from the unassigned
    // devices; OK keeps the athlete with both.
    void newAthleteWithBothSensors()
    {
        QVERIFY(openTab(1));
        QTRY_VERIFY(driver().item("athletesPage") && driver().item("athletesPage")->isVisible());
        QVERIFY(clickUntil("newAthleteButton", [&] { return shown("athleteConfigDialog"); }));
        QQuickItem *name = driver().itemIn("athleteConfigDialog", "athleteNameField");
        QVERIFY(name);
        name->forceActiveFocus();
        for (const QChar c : kAthlete)
            QTest::keyClick(window(), c.toLatin1());
        QTRY_COMPARE(name->property("text").toString(), kAthlete);
        step("athlete_named");
        for (int foot = 0; foot < 2; ++foot) {
            const QString serial = m_serials.at(foot);
            QVERIFY(driver().clickIn("athleteConfigDialog", QStringLiteral("selectSensor%1").arg(foot)));
            QTRY_VERIFY(shown("sensorSelectionDialog"));
            // The rows are made once the list is filtered, a few frames after the dialog shows.
            QVERIFY(clickUntil("unassignedDevice_" + serial, [&] {
                return driver().object("sensorSelectionDialog")->property("selectedSerial").toString() ==
                       serial;
            }));
            step(foot == 0 ? "left_sensor_chosen" : "right_sensor_chosen");
            QVERIFY(driver().clickIn("sensorSelectionDialog", "positiveButton"));
            QTRY_VERIFY(!shown("sensorSelectionDialog"));
            QTRY_COMPARE(textOf(QStringLiteral("sensorSerial%1").arg(foot)), serial);
        }
        step("athlete_complete");
        QVERIFY(driver().clickIn("athleteConfigDialog", "positiveButton"));
        QTRY_VERIFY(!shown("athleteConfigDialog"));
        const QStringList ids = athletes()->getKitIDs();
        QCOMPARE(ids.size(), 1);
        m_kitId = ids.first();
        QCOMPARE(athletes()->getDataByID(m_kitId, 258).toString(), kAthlete);
        QCOMPARE(athletes()->getDataByID(m_kitId, 260).toString(), m_serials.at(0));
        QCOMPARE(athletes()->getDataByID(m_kitId, 261).toString(), m_serials.at(1));
        step("athlete_listed");
    }

    // The first run of the athlete: the first tile connects the kit at once and starts the
    // recording on both sensors.
    void firstRunConnectsAndStarts()
    {
        QVERIFY(openTab(0));
        QVERIFY(clickUntil("newRunButton", [&] {
            return driver().item("runPage") && driver().item("runPage")->isVisible();
        }));
        QTRY_COMPARE(page()->property("kitID").toString(), m_kitId);
        QVERIFY(driver().item("initializeTile")->property("clickable").toBool());
        step("new_run");
        QVERIFY(driver().click("initializeTile"));
        // Connected, set up and recording: the tile of the run's start is due.
        QTRY_VERIFY_WITH_TIMEOUT(page()->property("activeMeasurement").value<QObject *>(), 30000);
        m_run = qobject_cast<Measurement *>(page()->property("activeMeasurement").value<QObject *>());
        QVERIFY(m_run);
        QTRY_COMPARE_WITH_TIMEOUT(page()->property("recordingStatus").toInt(), 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown("dialogIO"), 20000);
        QVERIFY(!shown("dialogExplanation"));
        step("recording");
    }

    // Start, a split, the end and the stop, each by its tile; the stopwatch tells when.
    void runIsTimedAndStopped()
    {
        const auto stopwatchAt = [&](int seconds) {
            return textOf("stopwatchLabel") >= QStringLiteral("00:%1").arg(seconds, 2, 10, QLatin1Char('0'));
        };
        QVERIFY(clickUntil("splitTile", [&] {
            return page()->property("runStart").isValid() && listOf(page()->property("splits")).size() == 1;
        }));
        QTRY_VERIFY_WITH_TIMEOUT(stopwatchAt(kSplitAfterSeconds), 20000);
        QVERIFY(clickUntil("splitTile", [&] { return listOf(page()->property("splits")).size() == 2; }));
        step("split_taken");
        QTRY_VERIFY_WITH_TIMEOUT(stopwatchAt(kEndAfterSeconds), 20000);
        QVERIFY(clickUntil("endRunTile", [&] { return listOf(page()->property("splits")).size() == 3; }));
        step("run_ended");
        // The sensors count their recording in whole seconds of their clock: moved on, it covers
        // the run's end, so every contact of the run is recorded.
        for (const QString &serial : qAsConst(m_serials))
            QVERIFY(devsimControl(m_devsim, QStringLiteral("advance %1 2").arg(serial), "advanced")
                        .join(' ')
                        .contains("advanced " + serial));
        QVERIFY(driver().click("stopTile"));
        QTRY_COMPARE_WITH_TIMEOUT(tileStatus("stopTile"), 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown("dialogIO"), 20000);
        step("stopped");
    }

    // Finalize uploads and processes the run; progress is on screen until the plot and the splits
    // are, and "Upload Finished" comes up once.
    void finalizeShowsProgressUntilThePlot()
    {
        QVERIFY(driver().item("finalizeTile")->property("clickable").toBool());
        // From the click on: its handler has run when the click returns.
        QVERIFY(driver().click("finalizeTile"));
        m_watch.startWaitingForRun();
        QTRY_VERIFY_WITH_TIMEOUT(shown("dialogIO"), 20000);
        step("uploading");
        QTRY_VERIFY2_WITH_TIMEOUT(m_watch.runArrived(),
                                  qPrintable(QStringLiteral("%1; %4; task dialog: %2; errors: %3")
                                                 .arg(m_watch.describe())
                                                 .arg(m_watch.dialogLog().join(", "))
                                                 .arg(m_watch.errors().join(" | "))
                                                 .arg(storedContacts())),
                                  180000);
        fprintf(stderr,
                "from Finalize to the plot and splits: %lld ms, longest time without progress: %lld ms\n",
                static_cast<long long>(m_watch.runAfterMs()), static_cast<long long>(m_watch.longestGapMs()));
        fprintf(stderr, "task dialog: %s\n", qPrintable(m_watch.dialogLog().join(", ")));
        fprintf(stderr, "longest time without progress: %s\n", qPrintable(m_watch.gapWhere()));
        // A poll or so between one piece of progress and the next is no gap a user sees.
        QVERIFY2(m_watch.longestGapMs() < 100,
                 qPrintable(QStringLiteral("%1 ms with neither progress nor the run on screen (%2)")
                                .arg(m_watch.longestGapMs())
                                .arg(m_watch.gapWhere())));
        QVERIFY2(m_watch.errors().isEmpty(), qPrintable(m_watch.errors().join(" | ")));
        // Processing follows the upload's end: no upload report comes over its dialog.
        const QStringList log = m_watch.dialogLog();
        const int processing =
            log.indexOf(QStringLiteral("shown '%1'").arg(ui("MeasurementDetails", "Processing...")));
        QVERIFY2(processing > 0, qPrintable(log.join(", ")));
        for (const QString &entry : log.mid(processing))
            for (const QString &upload :
                 {ui("UploadController", "Upload in Progress"), ui("UploadController", "Upload Started"),
                  ui("EditionWindow", "Upload Finished")})
                QVERIFY2(!entry.contains(upload), qPrintable(log.join(", ")));
        fprintf(stderr, "stored: %s\n", qPrintable(storedContacts()));
        QTRY_VERIFY_WITH_TIMEOUT(!shown("dialogIO"), 20000);
        step("processed_run");
    }

    // Every plotted ground contact, stride rate and flight time is one the runner can have made.
    void plotHoldsTheRunnersValues()
    {
        struct Plotted
        {
            const char *name;
            double low;
            double high;
        };
        // Contacts of 200 to 240 ms; a step every 350 ms give or take the feet's 50 ms of jitter;
        // the flight between a step's end and the next contact (both within one half stride).
        const Plotted plotted[] = {{"leftSeries", 200, 240},
                                   {"rightSeries", 200, 240},
                                   {"rateSeries", 1000.0 / 400, 1000.0 / 300},
                                   {"flightSeries", 0, 200}};
        for (const Plotted &p : plotted) {
            QtCharts::QXYSeries *series = plotSeries(p.name);
            QVERIFY2(series, p.name);
            QTRY_VERIFY2(series->count() > 0, p.name);
            QtCharts::QValueAxis *axis = nullptr;
            for (QtCharts::QAbstractAxis *attached : series->attachedAxes())
                if (attached->orientation() == Qt::Vertical)
                    axis = qobject_cast<QtCharts::QValueAxis *>(attached);
            QVERIFY2(axis, p.name);
            for (const QPointF &point : series->points()) {
                QVERIFY2(point.y() >= p.low && point.y() <= p.high,
                         qPrintable(QStringLiteral("%1: %2").arg(p.name).arg(point.y())));
                // Inside its axis, not on its edge where the marker is cut.
                QVERIFY2(point.y() > axis->min() && point.y() < axis->max(),
                         qPrintable(QStringLiteral("%1: %2 on an axis of %3 to %4")
                                        .arg(p.name)
                                        .arg(point.y())
                                        .arg(axis->min())
                                        .arg(axis->max())));
            }
        }
        // No axis shows a label twice (a range too narrow for its label format).
        for (const Plotted &p : plotted) {
            for (QtCharts::QAbstractAxis *attached : plotSeries(p.name)->attachedAxes()) {
                auto *axis = qobject_cast<QtCharts::QValueAxis *>(attached);
                if (!axis || attached->orientation() != Qt::Vertical || axis->tickCount() < 2)
                    continue;
                const QString format = axis->labelFormat();
                QStringList labels;
                for (int i = 0; i < axis->tickCount(); ++i) {
                    const double value =
                        axis->min() + i * (axis->max() - axis->min()) / (axis->tickCount() - 1);
                    labels << (format.contains(QLatin1String("%i"))
                                   ? QString::number(int(value))
                                   : QString::asprintf(qPrintable(format), value));
                }
                QVERIFY2(labels.removeDuplicates() == 0,
                         qPrintable(axis->titleText() + QStringLiteral(": ") + labels.join(' ')));
            }
        }
        // Both feet's contacts over the run: about one per 700 ms each over the run's seconds.
        const int contacts = plotSeries("leftSeries")->count() + plotSeries("rightSeries")->count();
        QVERIFY2(contacts >= kEndAfterSeconds * 2 && contacts <= (kEndAfterSeconds + 3) * 3,
                 qPrintable(QString::number(contacts)));
    }

    // The report's tables hold the split averages the run stored, and its contact times are the
    // runner's, worked out here from the simulator's contacts between the splits.
    void reportHoldsTheSplitAverages()
    {
        QVERIFY(m_run);
        const QString kit = page()->property("kitID").toString();
        const quint64 kitId = idFromHexString(kit);
        QVERIFY(clickUntil("reportButton", [&] { return shown("reportDialog"); }));
        const QVariantList splits = listOf(page()->property("splits"));
        QCOMPARE(splits.size(), 3);
        QList<quint32> at;
        for (const QVariant &split : splits)
            at << split.toMap().value("sample").toUInt();
        QVERIFY(at.at(0) < at.at(1) && at.at(1) < at.at(2));

        // The stored averages, by the interval's first sample: the whole run at 0.
        QMap<quint32, QList<double>> stored;
        {
            ListReadLock lock(m_run, kitId);
            Track *track = lock.track(Track::DSP_SPLIT_BASED_AVERAGES);
            QVERIFY(track);
            track->requestData(0, 0xFFFFFFFFu);
            const auto pairs = track->getVectorSamplePairs(0, 0xFFFFFFFFu);
            track->releaseData(0, 0xFFFFFFFFu);
            for (int i = 0; i < pairs.first.size(); ++i)
                stored.insert(pairs.first.at(i), pairs.second.at(i));
        }
        const QList<QPair<quint32, quint32>> intervals{
            {at.at(0), at.at(2)}, {at.at(0), at.at(1)}, {at.at(1), at.at(2)}};
        const QList<quint32> keys{0, at.at(0), at.at(1)};
        QCOMPARE(stored.keys(), keys);

        const QString first = ui("TempaKitModel", "Start"), last = ui("TempaKitModel", "Finish"),
                      split = ui("TempaKitModel", "Split ");
        const QStringList labels{first + " - " + last, first + " - " + split + "1", split + "1 - " + last};
        const auto twoDecimals = [](double value) { return QString::number(value, 'f', 2); };
        for (int i = 0; i < intervals.size(); ++i) {
            const QString row = QString::number(i);
            const QList<double> averages = stored.value(keys.at(i));
            QVERIFY2(averages.size() >= 5, qPrintable(row));
            QTRY_COMPARE(textOf("gctLabel" + row), labels.at(i));
            QCOMPARE(textOf("gctBoth" + row), twoDecimals(averages.at(0)));
            QCOMPARE(textOf("gctLeft" + row), twoDecimals(averages.at(1)));
            QCOMPARE(textOf("gctRight" + row), twoDecimals(averages.at(2)));
            QCOMPARE(textOf("stepsLabel" + row), labels.at(i));
            QCOMPARE(textOf("stepsCount" + row), twoDecimals(averages.at(3)));
            QCOMPARE(textOf("stepsRate" + row), twoDecimals(averages.at(4)));

            // The runner's own contacts in the interval, each foot's mean and the mean of both.
            const double left =
                mean(contactsBetween(m_serials.at(0), intervals.at(i).first, intervals.at(i).second));
            const double right =
                mean(contactsBetween(m_serials.at(1), intervals.at(i).first, intervals.at(i).second));
            QVERIFY2(left > 0 && right > 0, qPrintable(row));
            QCOMPARE(textOf("gctLeft" + row), twoDecimals(left));
            QCOMPARE(textOf("gctRight" + row), twoDecimals(right));
            QCOMPARE(textOf("gctBoth" + row), twoDecimals((left + right) / 2));
            // A step every half stride, give or take the feet's jitter.
            QVERIFY2(averages.at(4) >= 1000.0 / 400 && averages.at(4) <= 1000.0 / 300, qPrintable(row));
            const double seconds = (intervals.at(i).second - intervals.at(i).first) / 1000.0;
            QVERIFY2(averages.at(3) >= 1 && averages.at(3) <= seconds / 0.3 + 1, qPrintable(row));
        }
        QVERIFY(!driver().item("gctLabel3"));
        // The run's result is the time from its start to its end.
        m_reportRunTime = textOf("reportRunTime");
        QCOMPARE(m_reportRunTime, splits.last().toMap().value("time").toString());
        step("report");

        // A click on Close closes the report: nothing lies over it to take the click.
        QVERIFY(driver().click("reportCloseButton"));
        QTRY_VERIFY(!shown("reportDialog"));
        QVERIFY2(m_watch.overReport().isEmpty(), qPrintable(m_watch.overReport().join(", ")));
        QVERIFY2(m_watch.uploadFinishedShown() <= 1, qPrintable(m_watch.dialogLog().join(", ")));
        step("report_closed");
    }

    // The run's export says, once its files are written, where they are, and stays until read.
    void exportSaysWhere()
    {
        QVERIFY(m_run);
        const QString exports = KorvanHelper::instance()->getExportsPath();
        QDir(exports).removeRecursively();
        QVERIFY(QMetaObject::invokeMethod(driver().object("exportRunAction"), "trigger"));
        QTRY_VERIFY(driver().object("exportMeasurementDialog")->property("opened").toBool());
        QSignalSpy done(m_run.data(), &Measurement::allExportsDone);
        QVERIFY(driver().clickIn("exportMeasurementDialog", "positiveButton"));
        QVERIFY(done.wait(korvanTestTimeout(60000)));
        QTRY_VERIFY(shown("exportReportDialog"));
        const QString wrong = exportreport::namesWhereTheFilesAre(driver(), exports);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QTRY_VERIFY(!shown("dialogIO"));
        step("exported");
        QVERIFY(exportreport::close(driver()));
    }

    // Back on the list, the run's time is the report's.
    void listShowsTheReportsRunTime()
    {
        QVERIFY(clickUntil("backButton", [&] {
            return !driver().item("runPage") || !driver().item("runPage")->isVisible();
        }));
        QTRY_VERIFY(driver().item("runTimeLabel"));
        QTRY_COMPARE(textOf("runTimeLabel"), m_reportRunTime);
        step("runs_list");
        QVERIFY2(m_watch.errors().isEmpty(), qPrintable(m_watch.errors().join(" | ")));
        QVERIFY2(m_watch.uploadFinishedShown() <= 1, qPrintable(m_watch.dialogLog().join(", ")));
    }
};

int main(int argc, char *argv[])
{
    // The plots draw with OpenGL.
    return runRoad<TestTempaRoad>(argc, argv, roadScreen(), true);
}

#include "e2e_temparoad.moc"
