// A new user's first start with the sample data the build ships beside the program: the welcome
// dialog offers it, "Done" imports it, and the sample measurement is listed, opens with its kit
// processed, and shows its figures on the dashboard. The root object runs in this process on a
// virtual X display of a laptop's size; every step leaves a screenshot under build/artifacts and
// passes the layout check; any QML warning fails the run.
#include "editions.h"
#include "guimanager.h"
#include "korvan.h"
#include "kithiptracks.h"
#include "korvanhelper.h"
#include "languagecheck.h"
#include "layoutcheck.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "notificationhub.h"
#include "roadstart.h"
#include "roadstep.h"
#include "screendriver.h"
#include "settingsdefaults.h"
#include "testenvironment.h"
#include "testlanguage.h"
#include "timescale.h"
#include "track.h"
#include "tracklist.h"
#include "uitext.h"
#include "velorkit.h"
#include "velortracks.h"
#include "warningcollector.h"

#include <QApplication>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTranslator>
#include <QtTest>

#include <cmath>
#include <memory>
#include <unistd.h>

using uitext::testLanguage;
using uitext::ui;

class TestSampleData : public QObject
{
    Q_OBJECT

    std::unique_ptr<Korvan> m_root;
    int m_step = 0;
    QTranslator m_translator;
    // In another language than English, every step also looks for English left on the screens.
    std::unique_ptr<LanguageCheck> m_languageCheck;

    // What the sample kit's tracks say against each other, and against the dashboard's total
    // distance (shown in whole metres).
    QStringList walkingFaults(double shownDistance) const
    {
        QStringList faults;
        TrackList *hip = kitHipTrackList(*m_root->measurementController(), QStringLiteral("Sample March"));
        if (!hip)
            return {QStringLiteral("no sample kit with a hip sensor")};
        const auto samples = [hip](int id) { return trackSamples(hip, id); };
        for (int id :
             {int(VelorTracks::DSP_VELOR_COUNTS_X_TARGET), int(VelorTracks::DSP_VELOR_STEPS_TARGET)}) {
            const auto target = samples(id);
            if (target.isEmpty())
                faults << QStringLiteral("track %1 is empty").arg(id);
            for (int i = 0; i < target.size(); ++i)
                if (target.at(i).first != 128 * quint32(i + 1))
                    faults
                        << QStringLiteral("track %1: sample %2 at %3").arg(id).arg(i).arg(target.at(i).first);
        }
        const auto speed = samples(VelorTracks::DSP_VELOR_SPEED);
        const auto distance = samples(VelorTracks::DSP_VELOR_DISTANCE_PER_2S);
        if (speed.size() != distance.size() || speed.isEmpty())
            return faults << QStringLiteral("%1 speeds, %2 distances").arg(speed.size()).arg(distance.size());
        double walked = 0;
        for (int i = 0; i < speed.size(); ++i) {
            walked += distance.at(i).second;
            if (distance.at(i).first != speed.at(i).first ||
                std::fabs(distance.at(i).second - 2 * speed.at(i).second) > 1e-9)
                faults << QStringLiteral("%1: distance %2 at %3 m/s")
                              .arg(distance.at(i).first)
                              .arg(distance.at(i).second)
                              .arg(speed.at(i).second);
        }
        if (std::fabs(shownDistance - std::floor(walked + 0.5)) > 0.5)
            faults << QStringLiteral("dashboard shows %1 m, the epochs add up to %2 m")
                          .arg(shownDistance)
                          .arg(walked);
        Track *minutes = hip->containsTrack(VelorTracks::DSP_VELOR_60S_STAT)
                             ? hip->getTrack(VelorTracks::DSP_VELOR_60S_STAT, false)
                             : nullptr;
        if (!minutes)
            return faults << QStringLiteral("no minute statistics");
        minutes->requestData(0, 0xFFFFFFFFu);
        quint32 previous = 0;
        int next = 0;
        for (quint32 end : minutes->getSampleNumbers()) {
            double sum = 0;
            int epochs = 0;
            for (; next < speed.size() && speed.at(next).first <= end; ++next)
                if (speed.at(next).first > previous) {
                    sum += speed.at(next).second;
                    ++epochs;
                }
            bool exact = false, inexact = false;
            const QList<double> row = minutes->getVectorSample(end, &exact, &inexact, 0);
            if (epochs > 30)
                faults << QStringLiteral("minute at %1: %2 speeds").arg(end).arg(epochs);
            if (std::fabs(row.value(1) - sum / 30) > 1e-9)
                faults << QStringLiteral("minute at %1: speed %2, its epochs' mean %3")
                              .arg(end)
                              .arg(row.value(1))
                              .arg(sum / 30);
            previous = end;
        }
        minutes->releaseData(0, 0xFFFFFFFFu);
        return faults;
    }

    // The belt's heart rate and beat intervals of the sample kit's hip as a belt sends them: one of
    // each per beat over the hour (50 to 190 a minute), the rate that of the interval, within 50 to
    // 190 bpm.
    QStringList beltFaults() const
    {
        Measurement *sample = nullptr;
        for (Measurement *m : m_root->measurementController()->getMeasurements())
            if (m->getLabelText() == QLatin1String("Sample March"))
                sample = m;
        const QList<KitUse> kits = sample ? sample->useKits() : QList<KitUse>();
        auto *kit = kits.isEmpty() ? nullptr : qobject_cast<VelorKit *>(kits.first().get());
        TrackList *hip = kit ? sample->findTrackList(kit->getHipSerial()) : nullptr;
        if (!hip || !hip->containsTrack(Track::BLE_HEARTRATE) || !hip->containsTrack(Track::BLE_RR_INTERVAL))
            return {QStringLiteral("no belt tracks on the sample kit's hip")};
        Track *rate = hip->getTrack(Track::BLE_HEARTRATE, false);
        Track *interval = hip->getTrack(Track::BLE_RR_INTERVAL, false);
        rate->requestData(0, 0xFFFFFFFFu);
        interval->requestData(0, 0xFFFFFFFFu);
        const QList<quint32> beats = rate->getSampleNumbers();
        QStringList faults;
        if (interval->getSampleNumbers() != beats)
            faults << QStringLiteral("the heart rate and the beat intervals lie at different samples");
        const double seconds = sample->getStartTime().secsTo(sample->getStopTime());
        if (beats.size() < seconds * 50 / 60 || beats.size() > seconds * 190 / 60)
            faults << QStringLiteral("%1 beats in %2 s").arg(beats.size()).arg(seconds);
        for (quint32 n : beats) {
            bool exact = false, inexact = false;
            const double bpm = rate->getScalarSample(n, &exact, &inexact, 0);
            const double ms = interval->getScalarSample(n, &exact, &inexact, 0);
            if (bpm < 50 || bpm > 190 || ms <= 0 || std::fabs(bpm - 60000.0 / ms) > 0.5 + 1e-9)
                faults << QStringLiteral("at %1: %2 bpm, %3 ms").arg(n).arg(bpm).arg(ms);
        }
        rate->releaseData(0, 0xFFFFFFFFu);
        interval->releaseData(0, 0xFFFFFFFFu);
        return faults;
    }

    QQuickWindow *window() const
    {
        const auto roots = m_root->guiManager()->engine()->rootObjects();
        return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    }
    ScreenDriver driver() const { return ScreenDriver(window()); }
    QQuickItem *item(const QString &name) const { return driver().item(name); }
    QObject *object(const QString &name) const { return driver().object(name); }
    bool shown(const QString &name) const { return driver().shown(name); }
    bool opened(const QString &name) const
    {
        QObject *found = object(name);
        return found && found->property("opened").toBool();
    }
    QObject *contextObject(const char *name) const
    {
        return m_root->guiManager()->engine()->rootContext()->contextProperty(name).value<QObject *>();
    }
    QQuickItem *itemWithin(const QString &within, const QString &name) const
    {
        QQuickItem *row = item(within);
        if (!row)
            return nullptr;
        QList<QQuickItem *> found;
        ScreenDriver::collect(row, name, found);
        return found.isEmpty() ? nullptr : found.first();
    }
    static QList<QQuickItem *> itemsIn(QQuickWindow *in, const QString &name)
    {
        QList<QQuickItem *> found;
        ScreenDriver::collect(in->contentItem(), name, found);
        return found;
    }
    QQuickWindow *visualisationWindow() const
    {
        for (QWindow *w : QGuiApplication::topLevelWindows()) {
            auto *quick = qobject_cast<QQuickWindow *>(w);
            if (quick && quick != window() && quick->isVisible() &&
                !itemsIn(quick, QStringLiteral("dashboard")).isEmpty())
                return quick;
        }
        return nullptr;
    }

    // A screenshot of the window for this step, kept as an artefact; the step fails on any QML
    // warning so far and on any layout fault of the windows shown.
    void step(const QString &name, QQuickWindow *shownWindow = nullptr)
    {
        QTest::qWait(300);
        checkRoadStep(shownWindow ? shownWindow : window(),
                      m_languageCheck ? QStringLiteral("sampledata_") + testLanguage()
                                      : QStringLiteral("sampledata"),
                      ++m_step, name);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(LayoutCheck::settled());
        const QStringList problems = LayoutCheck::checkAllWindows();
        QVERIFY2(problems.isEmpty(), qPrintable(name + QStringLiteral(":\n") + problems.join('\n')));
        if (m_languageCheck) {
            const QStringList english = m_languageCheck->checkAllWindows();
            QVERIFY2(english.isEmpty(), qPrintable(name + QStringLiteral(":\n") + english.join('\n')));
        }
    }

private slots:
    void initTestCase()
    {
        const QString programs = qEnvironmentVariable("KORVAN_TEST_BINARY_DIR") + QStringLiteral("/bin");
        QVERIFY2(QFileInfo::exists(programs + QStringLiteral("/sampledata.zip")), qPrintable(programs));
        TimeScale::setFactor(0.01);
        // The editions bring their settings' defaults and forced values.
        registerEditions();
        writeStartupSettings(QStringLiteral("VELOR"));
        KorvanHelper *helper = KorvanHelper::instance();
        helper->setSetting("VELOR/AutomaticMode", "false");
        helper->setSetting("Gui/GuiShowSplashScreen", false);
        helper->setSetting("CloudSync/Enabled", "false");
        helper->setSetting("Gui/GuiShowWelcomeScreen", "true");
        if (testLanguage() != QLatin1String("en")) {
            // The sample's names, the product's and the default session's folder are in no language.
            m_languageCheck =
                useTestLanguage(m_translator, QStringLiteral(KORVAN_CATALOGUE_DIR),
                                QStringList{"Sample March", "Sample 1", "Korvan VELOR", "Storage"});
            QVERIFY(m_languageCheck);
        }
        WarningCollector::install();
        m_root = std::make_unique<Korvan>();
        QVERIFY(window());
        // The archive lies beside the programs, where the program looks for it; this test
        // program lives elsewhere.
        m_root->measurementController()->setSampleDataFolder(programs);
        window()->setGeometry(window()->screen()->availableGeometry());
        QVERIFY(QTest::qWaitForWindowExposed(window()));
    }

    void cleanupTestCase()
    {
        m_root.reset();
        WarningCollector::uninstall();
    }

    void welcomeOffersAndImportsTheSampleData()
    {
        QTRY_VERIFY(opened("firstStart"));
        QQuickItem *import = item("importSamples");
        QVERIFY(import);
        QTRY_VERIFY(import->isVisible());
        QVERIFY(import->property("checked").toBool());
        QCOMPARE(contextObject("measurementsModel")->property("Count").toInt(), 0);
        step("welcome");
        QObject *welcome = object("firstStart");
        auto *done = welcome->property("positiveButton").value<QQuickItem *>();
        QVERIFY(done);
        QCOMPARE(done->property("text").toString(), ui("FirstStart", "Done"));
        QVERIFY(driver().click(done));
        QTRY_VERIFY(!shown("firstStart"));
        QTRY_COMPARE_WITH_TIMEOUT(contextObject("measurementsModel")->property("Count").toInt(), 1, 30000);
        QTRY_COMPARE(contextObject("filteredMeasurementsFinishedModel")->property("Count").toInt(), 1);
        QTRY_VERIFY(item("measurementEntry_Sample March"));
        step("imported");
        // Its kit is listed on the kit page too.
        QObject *kits = contextObject("kitModel");
        QTRY_COMPARE(kits->property("Count").toInt(), 1);
        QStringList names;
        QVERIFY(QMetaObject::invokeMethod(kits, "getKitIDs", Q_RETURN_ARG(QStringList, names)));
        QCOMPARE(names.size(), 1);
        QString kitName;
        QVERIFY(QMetaObject::invokeMethod(kits, "getKitAttributeQML", Q_RETURN_ARG(QString, kitName),
                                          Q_ARG(QString, names.first()), Q_ARG(int, 1)));
        QCOMPARE(kitName, QStringLiteral("Sample 1"));
        QVERIFY(driver().clickUntil("tab1",
                                    [&] { return item("tabBar")->property("currentIndex").toInt() == 1; }));
        step("kits");
        QVERIFY(driver().clickUntil("tab0",
                                    [&] { return item("tabBar")->property("currentIndex").toInt() == 0; }));
    }

    // The measurement opens with its kit processed: its figures can be looked at at once.
    void sampleMeasurementShowsItsFigures()
    {
        QVERIFY(driver().clickUntil("measurementEntry_Sample March",
                                    [&] { return item("measurementDetails") != nullptr; }));
        QTRY_VERIFY_WITH_TIMEOUT(!shown("dialogIO"), 30000);
        QObject *kits = contextObject("kitInMeasurementModel");
        QTRY_COMPARE(kits->property("Count").toInt(), 1);
        QTRY_COMPARE(kits->property("KitsProcessed").toInt(), 1);
        step("measurement");

        QQuickItem *eye = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((eye = itemWithin("kitRow_Sample 1", "kitEyeButton")) && eye->isVisible() &&
                                     eye->isEnabled(),
                                 30000);
        QVERIFY(driver().click(eye));
        QQuickWindow *vis = nullptr;
        QTRY_VERIFY((vis = visualisationWindow()) != nullptr);
        QObject *dashboard = itemsIn(vis, QStringLiteral("dashboard")).first();
        // One day and the total, with figures a soldier's hour can have.
        QTRY_VERIFY_WITH_TIMEOUT(dashboard->property("summaryRows").toList().size() == 2, 30000);
        const QVariantList rows = dashboard->property("summaryRows").toList();
        const QVariantMap total = rows.last().toMap();
        QCOMPARE(total.value("label").toString(), ui("Dashboard", "Total"));
        QVERIFY2(total.value("energy").toDouble() > 0, qPrintable(total.value("energy").toString()));
        // The sensors' own counts and steps come once per 2-s epoch, and the walking figures follow:
        // 2 s of walking per epoch, the minute's speed the mean of its epochs', the distance shown
        // that of the epochs.
        const QStringList walking = walkingFaults(total.value("distance").toDouble());
        QVERIFY2(walking.isEmpty(), qPrintable(walking.mid(0, 5).join('\n')));
        // The heart rate is the belt's, once per beat, and the day's lowest and highest are a
        // soldier's.
        const QStringList belt = beltFaults();
        QVERIFY2(belt.isEmpty(), qPrintable(belt.mid(0, 5).join('\n')));
        const int hrMin = total.value("hrMin").toInt(), hrMax = total.value("hrMax").toInt();
        QVERIFY2(hrMin >= 50 && hrMin < hrMax && hrMax <= 190,
                 qPrintable(QStringLiteral("%1 to %2").arg(hrMin).arg(hrMax)));
        // The weekly trend names each of its three series in its legend, and nothing else.
        QStringList legend;
        for (QQuickItem *name : itemsIn(vis, QStringLiteral("trendLegendName")))
            legend << name->property("text").toString();
        QCOMPARE(legend, (QStringList{ui("Dashboard", "Energy [kJ]"), ui("Dashboard", "Distance [m]"),
                                      ui("Dashboard", "HR Min [bpm]")}));
        step("dashboard", vis);
        // The dashboard scrolled until the item's lower edge is in view.
        const auto scrollTo = [](QQuickItem *shown) {
            for (QQuickItem *up = shown->parentItem(); up; up = up->parentItem()) {
                if (up->inherits("QQuickFlickable")) {
                    const QPointF at = shown->mapToItem(up->property("contentItem").value<QQuickItem *>(),
                                                        QPointF(0, shown->height()));
                    up->setProperty("contentY", qMax(0.0, at.y() - up->height() + 16));
                    break;
                }
            }
        };
        // The trend chart with its legend, further down the dashboard.
        scrollTo(itemsIn(vis, QStringLiteral("trendLegend")).first());
        step("dashboard_trend", vis);
        // The heart-rate histogram and zones at the end of it.
        scrollTo(itemsIn(vis, QStringLiteral("hrHistogram")).first());
        step("dashboard_heart_rate", vis);
        // The window as narrow as it lets itself be made: the charts' labels still fit.
        vis->resize(vis->minimumWidth(), vis->height());
        QTRY_COMPARE(vis->width(), vis->minimumWidth());
        scrollTo(itemsIn(vis, QStringLiteral("hrHistogram")).first());
        step("dashboard_narrow", vis);
        vis->close();
        QTRY_VERIFY(!visualisationWindow());
    }

    // In manual mode a report of a processing that runs brings its dialog back where it was not
    // open (here: the page was opened while the run went on); a report of a run that has ended does
    // not, and the run's end closes the dialog.
    void processingReportShowsTheHiddenDialog()
    {
        QVERIFY(item("measurementDetails"));
        QVERIFY(!shown("processingDialog"));
        NotificationHub *hub = NotificationHub::instance();
        emit hub->newProcessingState(1, 1, {});
        QTest::qWait(200);
        QVERIFY(!shown("processingDialog"));
        emit hub->newProcessingState(0, 1, {});
        QTRY_VERIFY(opened("processingDialog"));
        QCOMPARE(object("processingDialog")->property("title").toString(),
                 ui("MeasurementDetails", "Processing"));
        step("processing_reopened");
        hub->sendProgressProcess(ui("ProcessorController", "All processings done"), 1);
        // The end shows the whole circle and a button that closes the dialog at once.
        QTRY_COMPARE(item("processingButton")->property("text").toString(),
                     ui("DialogVELORProcessing", "Done"));
        QVERIFY(item("processingButton")->isEnabled());
        QQuickItem *percent = item("processingPercent");
        QVERIFY(percent);
        QCOMPARE(percent->property("text").toString(), QStringLiteral("100%"));
        step("processing_finished");
        QVERIFY(driver().click("processingButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown("processingDialog"), 10000);
    }
};

int main(int argc, char *argv[])
{
    return runRoad<TestSampleData>(argc, argv, "1366x768");
}

#include "e2e_sampledata.moc"
