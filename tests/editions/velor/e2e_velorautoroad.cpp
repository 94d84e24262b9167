// The VELOR road in automatic mode (the default), as a new user walks it: the root object in this
// process on a virtual X display, four simulated sensors on pseudo-terminals, and the
// road first start, two kits, a new measurement, initialise, stop, upload and processing by
// themselves, dashboard, a forced upload again that is cancelled, export and a restart. Every step
// leaves a screenshot under build/artifacts; any QML warning fails the run.
#include "editions.h"
#include "guimanager.h"
#include "korvan.h"
#include "korvanhelper.h"
#include "roadstart.h"
#include "roadstep.h"
#include "screendriver.h"
#include "settingsdefaults.h"
#include "testenvironment.h"
#include "timescale.h"
#include "uploadcontroller.h"
#include "velorroadscreen.h"
#include "warningcollector.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>
#include <QtTest>

#include <memory>

class TestVelorAutoRoad : public QObject, protected VelorRoadScreen
{
    Q_OBJECT

    QProcess m_devsim;
    QStringList m_serials;
    QTemporaryDir m_ptyDir;
    int m_step = 0;
    QVariantMap m_figuresBefore;

    void typeInto(const QString &name, const QString &text)
    {
        QQuickItem *field = item(name);
        QVERIFY(field);
        field->forceActiveFocus();
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
    }

    // A screenshot of the window for this step, kept as an artefact; the step also fails on any
    // QML warning so far.
    void step(const QString &name, QQuickWindow *shownWindow = nullptr)
    {
        QTest::qWait(300);
        checkRoadStep(shownWindow ? shownWindow : window(), QStringLiteral("velor_autoroad"), ++m_step, name);
    }

    void startRoot()
    {
        registerEditions();
        m_root = std::make_unique<Korvan>();
        QVERIFY(showMainWindow(*m_root, QSize(1366, 900)));
    }

    // Waits until the reloads started with the window have read what is stored.
    void settleReloads()
    {
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(200);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    bool openTab(int index)
    {
        return clickUntil(QStringLiteral("tab%1").arg(index),
                          [&] { return item("tabBar")->property("currentIndex").toInt() == index; });
    }

    void makeKit(const QString &name, const QString &hip, const QString &backpack)
    {
        QObject *kits = contextObject("kitModel");
        const int before = kits->property("Count").toInt();
        QVERIFY(clickUntil("newKitButton", [&] { return shown("kitConfigDialog"); }));
        QTRY_VERIFY(opened("kitConfigDialog"));
        typeInto("kitLabelField", name);
        // The buttons of each dialog by name within it (every dialog has its own "positiveButton"),
        // clicked once the dialog stands still.
        for (const auto &role : {qMakePair(QStringLiteral("hipSelectButton"), hip),
                                 qMakePair(QStringLiteral("backpackSelectButton"), backpack)}) {
            QVERIFY(driver().clickIn("kitConfigDialog", role.first));
            QTRY_VERIFY(opened("deviceSelectionDialog") && !shown("kitConfigDialog"));
            // The list's rows are made once it is filtered again on opening: wait for the row.
            QTRY_VERIFY(ScreenDriver::clickable(
                driver().itemIn("deviceSelectionDialog", "unassignedDevice_" + role.second)));
            QVERIFY(driver().clickIn("deviceSelectionDialog", "unassignedDevice_" + role.second));
            QVERIFY(driver().clickIn("deviceSelectionDialog", "positiveButton"));
            QTRY_VERIFY(opened("kitConfigDialog") && !shown("deviceSelectionDialog"));
        }
        step("kit_" + name.section(' ', 0, 0));
        QVERIFY(driver().clickIn("kitConfigDialog", "positiveButton"));
        QTRY_COMPARE(kits->property("Count").toInt(), before + 1);
        QTRY_VERIFY(!shown("kitConfigDialog"));
    }

    // The dashboard's summary of one kit: the rows' figures, opened from the kit's eye button.
    QVariantList dashboardRows(const QString &kitName, const QString &shot)
    {
        return dashboardRowsOf(kitName, [&](QQuickWindow *vis) { step(shot, vis); });
    }

private slots:
    void initTestCase()
    {
        m_serials = startRoadDevices(
            m_devsim, {"--count", "4", "--recorder", "--pty-dir", m_ptyDir.filePath("pty")}, 4);
        QCOMPARE(m_serials.size(), 4);

        TimeScale::setFactor(0.01);
        // The editions bring their settings' defaults and forced values.
        registerEditions();
        writeStartupSettings(QStringLiteral("VELOR"));
        KorvanHelper *helper = KorvanHelper::instance();
        helper->setSetting("ExpertMode", "true");
        helper->setSetting("VELOR/AutomaticMode", "true");
        helper->setSetting("Gui/GuiShowSplashScreen", false);
        helper->setSetting("CloudSync/Enabled", "false");
        helper->setSetting("Gui/GuiShowWelcomeScreen", "false");
        WarningCollector::install();
        startRoot();
    }

    void cleanupTestCase()
    {
        m_root.reset();
        WarningCollector::uninstall();
        stopProgram(m_devsim);
    }

    void firstStartListsNothing()
    {
        settleReloads();
        QCOMPARE(contextObject("kitModel")->property("Count").toInt(), 0);
        QCOMPARE(contextObject("measurementsModel")->property("Count").toInt(), 0);
        step("first_start");
    }

    void twoKits()
    {
        QVERIFY(openTab(1));
        QTRY_VERIFY(item("newKitButton"));
        makeKit(QStringLiteral("Alpha 1"), m_serials.at(0), m_serials.at(1));
        makeKit(QStringLiteral("Bravo 2"), m_serials.at(2), m_serials.at(3));
        step("kits");
    }

    // A new measurement starts with the kits that are ready ticked.
    void newMeasurementPreselectsTheReadyKits()
    {
        QVERIFY(openTab(0));
        QTRY_VERIFY(item("newMeasurementButton"));
        QVERIFY(clickUntil("newMeasurementButton", [&] { return item("measurementNameField") != nullptr; }));
        QTRY_VERIFY(item("measurementNameField") && item("measurementNameField")->isVisible());
        typeInto("measurementNameField", "Road");
        // Both kits' sensors are online, idle and charged.
        QTRY_COMPARE_WITH_TIMEOUT(contextObject("kitModel")->property("SelectedKitsNumber").toInt(), 2,
                                  30000);
        step("new_measurement");
        QObject *measurements = contextObject("measurementsModel");
        QVERIFY(clickUntil("saveButton", [&] { return measurements->property("Count").toInt() == 1; }));
        QTRY_VERIFY(item("initializeButton") && item("initializeButton")->isVisible());
        QCOMPARE(contextObject("kitInMeasurementModel")->property("Count").toInt(), 2);
        // The start options explain themselves.
        QTRY_VERIFY(item("powerSaveInfoButton") && item("statusLedInfoButton"));
        QVERIFY(clickUntil("statusLedInfoButton", [&] { return shown("dialogExplanation"); }));
        QCOMPARE(object("dialogExplanation")->property("title").toString(),
                 QStringLiteral("Status LED active"));
        step("status_led_info");
        QMetaObject::invokeMethod(object("dialogExplanation"), "close");
        QTRY_VERIFY(!shown("dialogExplanation"));
        QTRY_COMPARE(item("kitStatusLabel")->property("text").toString(),
                     QStringLiteral("2 Kits are ready to be started."));
        // The recording starts at once.
        QObject *details = object("measurementDetails");
        QVERIFY(QMetaObject::invokeMethod(details, "setDateTime", Q_ARG(QVariant, "start"),
                                          Q_ARG(QVariant, QDateTime::currentDateTime().addSecs(-60))));
    }

    void initialise()
    {
        QVERIFY(clickUntil("initializeButton", [&] { return shown("initializeDialog"); }));
        QTRY_COMPARE(contextObject("kitInMeasurementModel")->property("SelectedKitsReady").toInt(), 2);
        QCOMPARE(positiveButton("initializeDialog")->property("text").toString(),
                 QStringLiteral("Initialize 2 Kits"));
        step("initialize");
        QTRY_VERIFY(opened("initializeDialog"));
        QVERIFY(driver().click(positiveButton("initializeDialog")));
        QTRY_VERIFY(!shown("initializeDialog"));
        QObject *snackbar = object("snackbar");
        QTRY_VERIFY(snackbar->property("opened").toBool());
        // It names the kits whose set-up went out: both.
        const QString said = snackbar->property("text").toString();
        QVERIFY2(said == QLatin1String("Measurement Road started with Alpha 1, Bravo 2.") ||
                     said == QLatin1String("Measurement Road started with Bravo 2, Alpha 1."),
                 qPrintable(said));
        step("initialized");
        QTRY_COMPARE_WITH_TIMEOUT(item("tileRecording")->property("status").toInt(), 0, 30000);
        step("recording");
    }

    // Stopping before the planned stop time asks first; the measurement then collects and
    // processes by itself, and the sheet "Active Tasks" shows it to its end.
    void stopThenActiveTasks()
    {
        QTest::qWait(3000); // a few seconds of samples on the sensors' clocks
        // Bravo's sensors hold twenty minutes more than the measurement lasts (their clocks ran on):
        // their uploads take longer, and their figures count the measurement's range only.
        m_devsim.write(QStringLiteral("advance %1 1200\nadvance %2 1200\n")
                           .arg(m_serials.at(2), m_serials.at(3))
                           .toLatin1());
        QTest::qWait(500);
        QVERIFY(clickUntil("tileStop", [&] { return shown("stopConfirmDialog"); }));
        QCOMPARE(item("stopConfirmInfo")->property("text").toString(),
                 QStringLiteral("Measurement Stop Time not yet reached."));
        QCOMPARE(positiveButton("stopConfirmDialog")->property("text").toString(), QStringLiteral("Proceed"));
        step("stop_confirm");
        QTRY_VERIFY(opened("stopConfirmDialog"));
        QVERIFY(driver().click(positiveButton("stopConfirmDialog")));
        QTRY_VERIFY(!shown("stopConfirmDialog"));

        QObject *sheet = object("activeTasksSheet");
        QVERIFY(sheet);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->property("visible").toBool(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(visible("collectingRow") || visible("processingRow"), 30000);
        step("active_tasks");
        QTRY_VERIFY_WITH_TIMEOUT(visible("processingRow"), 60000);
        // Its final state: both kits processed, the row complete with its check mark.
        QTRY_COMPARE_WITH_TIMEOUT(kitsProcessed(), 2, 120000);
        QTRY_VERIFY(itemWithin("processingRow", "taskRowDone")->isVisible());
        QVERIFY(!itemWithin("processingRow", "taskRowPercent")->isVisible());
        QTRY_COMPARE(itemWithin("processingRow", "taskRowLabel")->property("text").toString(),
                     QStringLiteral("Processing (2/2)"));
        step("active_tasks_done");
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->property("visible").toBool(), 10000);
        // A measurement that ran has nothing left to start.
        QVERIFY(!visible("kitStatusLabel"));
        step("processed");
    }

    // The processing dialog of a kit processed again (asked first: its results are replaced) shows
    // whole percentages and ends with a word.
    void processingDialogPercentages()
    {
        QQuickItem *force = itemWithin("kitRow_Alpha 1", "kitForceProcessButton");
        QVERIFY(force);
        QVERIFY(driver().click(force));
        QTRY_VERIFY(opened("reprocessConfirmDialog"));
        QVERIFY(!shown("processingDialog"));
        QVERIFY(driver().click(positiveButton("reprocessConfirmDialog")));
        QTRY_VERIFY(shown("processingDialog"));
        QSet<QString> seen;
        bool sawKitRow = false;
        const QRegularExpression percent(QStringLiteral("^(\\d+)%$"));
        QDeadlineTimer deadline(120000);
        while (shown("processingDialog") && !deadline.hasExpired()) {
            QList<QQuickItem *> labels;
            ScreenDriver::collect(window()->contentItem(), QStringLiteral("kitProcessPercent"), labels);
            for (QQuickItem *label : labels)
                seen << label->property("text").toString();
            sawKitRow = sawKitRow || !labels.isEmpty();
            if (object("processingStateLabel")->property("text").toString() ==
                QLatin1String("All processings done"))
                break;
            QTest::qWait(20);
        }
        QVERIFY(sawKitRow);
        for (const QString &text : qAsConst(seen)) {
            const QRegularExpressionMatch m = percent.match(text);
            QVERIFY2(m.hasMatch() && m.captured(1).toInt() <= 100, qPrintable(text));
        }
        QTRY_COMPARE(object("processingStateLabel")->property("text").toString(),
                     QStringLiteral("All processings done"));
        QCOMPARE(item("processedCountLabel")->property("text").toString(),
                 QStringLiteral("Processed 1 of 1 Kits"));
        step("processing_done");
        QTRY_VERIFY_WITH_TIMEOUT(!shown("processingDialog"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(kitsProcessed(), 2, 60000);
    }

    // Figures a body can reach in the measurement's own time, whatever else the sensors held: no one
    // runs faster than 12.5 m/s, and the measurement's minutes bound the active time.
    void dashboard()
    {
        QObject *details = object("measurementDetails");
        QVERIFY(details);
        const qint64 seconds = details->property("startDateTime")
                                   .toDateTime()
                                   .secsTo(details->property("stopDateTime").toDateTime());
        QVERIFY(seconds > 0 && seconds < 600);
        for (const QString &kit : {QStringLiteral("Alpha 1"), QStringLiteral("Bravo 2")}) {
            const QVariantList rows =
                dashboardRows(kit, QStringLiteral("dashboard_") + kit.section(' ', 0, 0));
            QVERIFY(rows.size() >= 2);
            const QVariantMap total = rows.constLast().toMap();
            QCOMPARE(total.value("label").toString(), QStringLiteral("Total"));
            const double metres = total.value("distance").toDouble();
            // The first epoch counts a whole 2 s, and the clocks tick in seconds.
            QVERIFY2(metres <= 12.5 * double(seconds + 3),
                     qPrintable(QStringLiteral("%1: %2 m in %3 s").arg(kit).arg(metres).arg(seconds)));
            const QString active = total.value("active").toString();
            QVERIFY2(active == QLatin1String("0h 0m") || active == QLatin1String("0h 1m") || seconds >= 120,
                     qPrintable(QStringLiteral("%1: active %2 in %3 s").arg(kit, active).arg(seconds)));
            if (kit == QLatin1String("Alpha 1"))
                m_figuresBefore = total;
        }
    }

    // The user uploads again and aborts after one sensor's data was replaced: the kits go back to
    // uploaded (said in the dialog), are processed again, and show the figures they showed before.
    void cancelledUploadAgainKeepsTheFigures()
    {
        auto *upload = qobject_cast<UploadController *>(contextObject("uploadController"));
        QVERIFY(upload);
        bool aborted = false;
        // Aborted as the first sensor's upload is stored, while the others still upload.
        QMetaObject::Connection c = connect(upload, &UploadController::uploadDone, this, [&] {
            if (aborted)
                return;
            aborted = true;
            QQuickItem *abort = object("uploadDialog")->property("negativeButton").value<QQuickItem *>();
            QCOMPARE(abort->property("text").toString(), QStringLiteral("Abort"));
            // Pressed at once, without the pauses of a user's click, so the others are still uploading.
            QVERIFY(abort->isVisible() && abort->isEnabled());
            const QPoint centre =
                abort->mapToScene(QPointF(abort->width() / 2, abort->height() / 2)).toPoint();
            QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, centre);
            QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, centre);
        });
        QVERIFY(QMetaObject::invokeMethod(object("uploadAgainAction"), "trigger"));
        QTRY_VERIFY(shown("uploadDialog"));
        QCOMPARE(object("uploadDialog")->property("title").toString(), QStringLiteral("Uploading"));
        QTRY_VERIFY_WITH_TIMEOUT(aborted, 60000);
        disconnect(c);
        // The dialog says how it ended before it closes; the kits it names were sent back at once.
        QTRY_VERIFY(
            object("uploadDialog")->property("taskProgressLabel").toString().startsWith("Upload cancelled"));
        // Its title says the outcome too, not the work it no longer does.
        QCOMPARE(object("uploadDialog")->property("title").toString(), QStringLiteral("Upload cancelled"));
        const QString said = object("uploadDialog")->property("taskProgressLabel").toString();
        if (said.contains(QLatin1String("processed again")))
            QVERIFY2(kitsProcessed() < 2, qPrintable(said));
        step("upload_cancelled");
        QTRY_VERIFY_WITH_TIMEOUT(!shown("uploadDialog"), 10000);
        // Kits whose data changed are processed again by themselves; the figures are those of before.
        QTRY_COMPARE_WITH_TIMEOUT(kitsProcessed(), 2, 120000);
        const QVariantList rows =
            dashboardRows(QStringLiteral("Alpha 1"), QStringLiteral("dashboard_after_cancel"));
        QVERIFY(!rows.isEmpty());
        const QVariantMap after = rows.constLast().toMap();
        for (const char *figure :
             {"label", "energy", "paee", "active", "hrTime", "distance", "hrMin", "hrMax"})
            QVERIFY2(after.value(figure) == m_figuresBefore.value(figure),
                     qPrintable(QStringLiteral("%1: %2 before, %3 after")
                                    .arg(figure, m_figuresBefore.value(figure).toString(),
                                         after.value(figure).toString())));
    }

    void exportNamesItsFolder()
    {
        QVERIFY(clickUntil("tileExport", [&] { return shown("exportDialog"); }));
        step("export");
        QTRY_VERIFY(opened("exportDialog"));
        QVERIFY(driver().click(positiveButton("exportDialog")));
        QTRY_VERIFY_WITH_TIMEOUT(shown("exportFinishedDialog"), 60000);
        const QString text = object("exportFinishedDialog")->property("text").toString();
        step("exported");
        const QString prefix = QStringLiteral("Files written to: ");
        const int at = text.indexOf(prefix);
        QVERIFY2(at >= 0, qPrintable(text));
        const QString folder = QDir::fromNativeSeparators(text.mid(at + prefix.size()).trimmed());
        QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
        QVERIFY2(QFileInfo(folder).fileName().startsWith("Export_Road_"), qPrintable(folder));
        QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
        QVERIFY(files.hasNext());
        QTRY_VERIFY(opened("exportFinishedDialog"));
        QVERIFY(driver().click(positiveButton("exportFinishedDialog")));
        QTRY_VERIFY(!shown("exportFinishedDialog"));
    }

    // After a restart every kit and the measurement are listed once, on their pages and in the
    // new measurement's choice.
    void restartListsEachOnce()
    {
        QVERIFY(clickUntil("backButton", [&] { return !item("measurementDetails"); }));
        QTRY_VERIFY_WITH_TIMEOUT(!shown("dialogIO"), 10000);
        m_root.reset();
        startRoot();
        settleReloads();
        QObject *kits = contextObject("kitModel");
        QTRY_COMPARE(kits->property("Count").toInt(), 2);
        QTRY_COMPARE(contextObject("measurementsModel")->property("Count").toInt(), 1);
        QTRY_COMPARE(contextObject("filteredMeasurementsFinishedModel")->property("Count").toInt(), 1);
        step("restarted_measurements");
        QVERIFY(openTab(1));
        QTRY_VERIFY(item("kitRow_Alpha 1") && item("kitRow_Bravo 2"));
        QList<QQuickItem *> rows;
        ScreenDriver::collect(window()->contentItem(), QStringLiteral("kitRow_Alpha 1"), rows);
        QCOMPARE(rows.size(), 1);
        step("restarted_kits");
        QVERIFY(openTab(0));
        QTRY_VERIFY(item("newMeasurementButton"));
        QVERIFY(clickUntil("newMeasurementButton", [&] { return item("measurementNameField") != nullptr; }));
        QTRY_COMPARE(contextObject("kitsAvailableModel")->property("Count").toInt(), 2);
        step("restarted_new_measurement");
    }
};

int main(int argc, char *argv[])
{
    return runRoad<TestVelorAutoRoad>(argc, argv, "1600x1000");
}

#include "e2e_velorautoroad.moc"
