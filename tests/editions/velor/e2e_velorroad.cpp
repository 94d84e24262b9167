// The VELOR front end driven through its controls: the root object in this
// process on a virtual X display, two simulated devices on pseudo-terminals,
// and a user's road through the pages and dialogs. Every step leaves a
// screenshot under build/artifacts; any QML warning fails the run; a probe on
// the GUI thread records the longest gap between two timer ticks.
#include "calibrationdatamatrix.h"
#include "calibrationstore.h"
#include "editions.h"
#include "guimanager.h"
#include "heartratebeltmodel.h"
#include "korvan.h"
#include "kithiptracks.h"
#include "korvanhelper.h"
#include "languagecheck.h"
#include "layoutcheck.h"
#include "plotterbackend.h"
#include "roadstart.h"
#include "screendriver.h"
#include "settingsdefaults.h"
#include "testenvironment.h"
#include "testlanguage.h"
#include "timescale.h"
#include "uitext.h"
#include "utils.h"
#include "velorkit.h"
#include "velortracks.h"
#include "warningcollector.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTranslator>
#include <QtCharts/QValueAxis>
#include <QtCharts/QXYSeries>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// The simulated magnetometer in sensor counts (centre, then radii, then noise), and the host's
// unit for it.
const char *const kMagEllipsoid = "-120,85,40,300,330,360,2";
constexpr double kMagCentreCounts[3] = {-120.0, 85.0, 40.0};
constexpr double kMicroTeslaPerCount = 0.15;
// The heart-rate belt the sensors find when they scan.
// Its address begins with 0: the kit that wears it starts only when all 12 digits are kept.
const char *const kBelt = "0A1B2C3D4E5F,t3,-58,Road Belt";
// The kit a program before the 12-digit addresses stored: its belt address lost its leading zero.
const quint64 kOldKitId = 0x0B0B0B0B0B0B0B0BULL;
const char *const kOldKitBelt = "22D0E242CA5";

// Writes the kit Bravo as an older program did: its file holds the 11-digit belt address.
bool writeOldKit(const QString &hipSerial)
{
    VelorKit kit(kOldKitId);
    QObject::disconnect(&kit, &Storable::persistentChanged, &kit, &Storable::saveToDisk);
    kit.setKitAttribute(VelorKit::ATTR_KIT_NAME, QStringLiteral("Bravo"));
    kit.setKitAttribute(VelorKit::ATTR_HIP_SERIAL, hipSerial);
    kit.setKitAttribute(VelorKit::ATTR_HR_ADDRESS, QString::fromLatin1(kOldKitBelt));
    kit.setKitAttribute(VelorKit::ATTR_HR_NAME, QStringLiteral("Old Belt"));
    kit.setKitAttribute(VelorKit::ATTR_HR_TYPE, QStringLiteral("t3"));
    kit.setKitAttribute(VelorKit::ATTR_KIT_STATE, int(VelorKit::STATE_CONFIGURED));
    return kit.saveToDiskImmediate();
}

// The belt address stored in the Kits folder for the kit of that name, or "(none)".
QString storedBeltOf(const QString &kitName)
{
    const QDir folder(KorvanHelper::instance()->getKitsPath());
    for (const QString &file : folder.entryList({QStringLiteral("*.kqk")}, QDir::Files)) {
        VelorKit probe(0);
        Kit *loaded = nullptr;
        QObject::connect(&probe, &Kit::loadedKitFromDisk, [&loaded](Kit *kit) { loaded = kit; });
        if (!probe.loadFromFile(folder.filePath(file), false) || !loaded)
            continue;
        std::unique_ptr<Kit> kit(loaded);
        if (kit->getKitName() == kitName)
            return kit->getKitAttribute(VelorKit::ATTR_HR_ADDRESS).toString();
    }
    return QStringLiteral("(none)");
}

// The raw belt address text in a kit file, as written (not as read).
QString rawBeltInFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QDataStream in(&file);
    qint64 version = 0;
    qint64 id = 0;
    QVariantMap attributes;
    in >> version >> id >> attributes;
    return attributes.value(QStringLiteral("KitsMap")).toMap().value(QStringLiteral("4")).toString();
}

using uitext::testLanguage;
using uitext::ui;

// Longest pause of the GUI thread's event loop, seen from a 5 ms timer.
class FrameGapProbe : public QObject
{
public:
    FrameGapProbe()
    {
        m_clock.start();
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start();
    }
    qint64 worstMs() const { return m_worst; }
    // The worst gap of a phase (upload, processing, export), kept apart.
    void beginPhase() { m_phaseWorst = 0; }
    qint64 phaseWorstMs() const { return m_phaseWorst; }
    // The test's own work on this thread (screenshots, item lookups over the whole scene) stalls it
    // too; it is not counted. The gap up to it is.
    void suspend()
    {
        if (m_suspended++ == 0) {
            tick();
            m_timer.stop();
        }
    }
    void resume()
    {
        if (--m_suspended == 0) {
            m_last = m_clock.elapsed();
            m_timer.start();
        }
    }

private:
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        m_phaseWorst = qMax(m_phaseWorst, now - m_last);
        if (now - m_last > m_worst) {
            m_worst = now - m_last;
            m_where = QTest::currentTestFunction() ? QTest::currentTestFunction() : "";
        }
        m_last = now;
    }

    int m_suspended = 0;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worst = 0;
    qint64 m_phaseWorst = 0;
    QByteArray m_where;

public:
    QByteArray where() const { return m_where; }
};

} // namespace

class TestVelorRoad : public QObject
{
    Q_OBJECT

    std::unique_ptr<Korvan> m_root;
    std::unique_ptr<FrameGapProbe> m_probe;
    QTranslator m_translator;
    // In another language than English, every step also looks for English left on the screens.
    std::unique_ptr<LanguageCheck> m_languageCheck;
    QProcess m_devsim;
    QStringList m_serials;
    QTemporaryDir m_ptyDir;
    int m_step = 0;
    QMap<QString, qint64> m_phaseGaps;
    // An upper bound of how long the sensors recorded: from before the start to after the stop.
    qint64 m_recordedMs = -1;

    QQuickWindow *window() const { return mainWindow(*m_root); }

    // Lookups walk the whole scene on the GUI thread: the test's own work, kept out of the probe.
    template <typename Lookup> auto unprobed(Lookup lookup) const
    {
        if (m_probe)
            m_probe->suspend();
        const auto result = lookup();
        if (m_probe)
            m_probe->resume();
        return result;
    }
    QQuickItem *item(const QString &name) const
    {
        return unprobed([&] { return ScreenDriver(window()).item(name); });
    }
    QObject *object(const QString &name) const
    {
        return unprobed([&] { return ScreenDriver(window()).object(name); });
    }
    bool shown(const QString &name) const
    {
        return unprobed([&] { return ScreenDriver(window()).shown(name); });
    }

    QObject *contextObject(const char *name) const
    {
        return m_root->guiManager()->engine()->rootContext()->contextProperty(name).value<QObject *>();
    }

    bool click(const QString &name) { return clickItem(item(name)); }

    // Waits for a condition in a running event loop. QTest's waits sleep up to 10 ms between
    // event passes, which the gap probe would count against the application.
    template <typename Condition> static bool waitInEventLoop(Condition condition, int timeoutMs)
    {
        if (condition())
            return true;
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (condition() || clock.elapsed() > korvanTestTimeout(timeoutMs))
                loop.quit();
        });
        poll.start();
        loop.exec();
        return condition();
    }

    // Lets the event loop run for a while, as the user's pauses between actions do.
    static void pause(int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // The pauses of a click run the event loop: QTest's own mouse delays sleep without it.
    bool clickItem(QQuickItem *target)
    {
        if (!target || !target->isVisible() || !target->isEnabled() || !target->window())
            return false;
        QQuickWindow *in = target->window();
        const QPoint centre =
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        QTest::mouseMove(in, centre);
        pause(50);
        QTest::mousePress(in, Qt::LeftButton, Qt::NoModifier, centre);
        pause(20);
        QTest::mouseRelease(in, Qt::LeftButton, Qt::NoModifier, centre, 0);
        return true;
    }

    // The status of a step tile of the measurement page: 0 every kit, 1 some, 2 none.
    int tileStatus(const QString &tile) const
    {
        QQuickItem *found = item(tile);
        return found ? found->property("status").toInt() : -1;
    }

    bool tileClickable(const QString &tile) const
    {
        QQuickItem *found = item(tile);
        return found && found->property("clickable").toBool();
    }

    // Clicks a step tile and waits until every kit has reached the step.
    bool runTile(const QString &tile, int timeoutMs)
    {
        if (!tileClickable(tile) || !click(tile))
            return false;
        const QDeadlineTimer deadline = korvanTestDeadline(timeoutMs);
        while (!deadline.hasExpired()) {
            if (tileStatus(tile) == 0)
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    // An item of another window, by object name in its visual tree.
    static QQuickItem *itemIn(QQuickWindow *in, const QString &name)
    {
        QList<QQuickItem *> found;
        ScreenDriver::collect(in->contentItem(), name, found);
        return found.isEmpty() ? nullptr : found.first();
    }

    QQuickWindow *visualisationWindow() const
    {
        for (QWindow *w : QGuiApplication::topLevelWindows()) {
            auto *quick = qobject_cast<QQuickWindow *>(w);
            if (quick && quick != window() && quick->isVisible() &&
                itemIn(quick, QStringLiteral("visualisationTabs")))
                return quick;
        }
        return nullptr;
    }

    QString exportsFolder() const { return KorvanHelper::instance()->getExportsPath(); }

    QStringList exportedFiles() const
    {
        QStringList files;
        QDirIterator it(exportsFolder(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

    // A screenshot of the window for this step, kept as an artefact and
    // checked not to be blank; the step also fails on any QML warning so far.
    void step(const QString &name, QQuickWindow *shown = nullptr)
    {
        pause(300);
        m_probe->suspend();
        const QImage image = (shown ? shown : window())->grabWindow();
        const QString dir = qEnvironmentVariable("KORVAN_TEST_BINARY_DIR") + QStringLiteral("/artifacts");
        QDir().mkpath(dir);
        // The runs on other screens keep their pictures apart.
        const QString screen = qEnvironmentVariable("KORVAN_TEST_SCREEN") +
                               (qEnvironmentVariableIsSet("KORVAN_TEST_SCALING")
                                    ? QStringLiteral("_scale") + qEnvironmentVariable("KORVAN_TEST_SCALING")
                                    : QString()) +
                               (m_languageCheck ? QLatin1Char('_') + testLanguage() : QString());
        const QString file = QStringLiteral("%1/velor_road_%2%3_%4.png")
                                 .arg(dir, screen.isEmpty() ? QString() : screen + QLatin1Char('_'))
                                 .arg(++m_step, 2, 10, QLatin1Char('0'))
                                 .arg(name);
        const bool saved = image.save(file, "PNG", ScreenDriver::ScreenshotQuality);
        const int colours = ScreenDriver::distinctColours(image);
        m_probe->resume();
        QVERIFY(saved);
        QVERIFY2(colours > 20, qPrintable(file));
        const QStringList warnings = WarningCollector::take();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
        // Every page area loads its page in the background: under load that takes seconds.
        QVERIFY(waitInEventLoop([] { return LayoutCheck::settled(); }, 20000));
        m_probe->suspend();
        const QStringList problems = LayoutCheck::checkAllWindows();
        m_probe->resume();
        QVERIFY2(problems.isEmpty(), qPrintable(name + QStringLiteral(":\n") + problems.join('\n')));
        if (m_languageCheck) {
            m_probe->suspend();
            const QStringList english = m_languageCheck->checkAllWindows();
            m_probe->resume();
            QVERIFY2(english.isEmpty(), qPrintable(name + QStringLiteral(":\n") + english.join('\n')));
        }
    }

    // A dialog shows its content: the content item has a size and is shown, and the screen under it
    // is painted in the dialog's background colour (not left to the dimmed page) with the content on it.
    void verifyDialogPainted(const QString &name)
    {
        QObject *dialog = object(name);
        QVERIFY(dialog);
        // Past its fade-in.
        QTRY_VERIFY(dialog->property("opened").toBool());
        auto *content = dialog->property("contentItem").value<QQuickItem *>();
        auto *background = dialog->property("background").value<QQuickItem *>();
        QVERIFY(content && background);
        QVERIFY(content->isVisible() && background->isVisible());
        QVERIFY2(content->width() > 0 && content->height() > 0,
                 qPrintable(QStringLiteral("%1x%2").arg(content->width()).arg(content->height())));
        const QColor paper = background->property("color").value<QColor>();
        m_probe->suspend();
        const QImage image = window()->grabWindow();
        m_probe->resume();
        const qreal ratio = image.devicePixelRatio();
        const QRect area = QRectF(content->mapToScene(QPointF(0, 0)) * ratio, content->size() * ratio)
                               .toAlignedRect()
                               .intersected(image.rect());
        QVERIFY(!area.isEmpty());
        int onPaper = 0, all = 0;
        for (int y = area.top(); y <= area.bottom(); y += 2) {
            for (int x = area.left(); x <= area.right(); x += 2, ++all) {
                const QColor c = image.pixelColor(x, y);
                if (qAbs(c.red() - paper.red()) + qAbs(c.green() - paper.green()) +
                        qAbs(c.blue() - paper.blue()) <=
                    6)
                    ++onPaper;
            }
        }
        QVERIFY2(onPaper * 2 > all, qPrintable(QStringLiteral("%1 of %2 pixels in the dialog's colour %3")
                                                   .arg(onPaper)
                                                   .arg(all)
                                                   .arg(paper.name())));
        QVERIFY(ScreenDriver::distinctColours(image.copy(area)) > 2);
    }

    template <typename Condition> bool clickUntil(const QString &name, Condition condition)
    {
        return ScreenDriver(window()).clickUntil(name, condition);
    }

    // Picks a device in the open device selection. Its rows are made once the dialog is open
    // and its list filtered again, which a busy machine may do a few frames after it shows.
    bool selectUnassignedDevice(const QString &serial)
    {
        return clickUntil("unassignedDevice_" + serial, [&] {
            return object("deviceSelectionDialog")->property("selectedSerial").toString() == serial;
        });
    }

    // What the road's kit recorded at the hip: the sensor's own steps and the 2-s distances the
    // processing made of them, each added up; negative when the kit or a track is missing.
    struct HipWalk
    {
        double steps = -1;
        double metres = -1;
    };
    HipWalk hipWalk() const
    {
        TrackList *hip = kitHipTrackList(*m_root->measurementController(), QStringLiteral("Road1x"));
        const auto sum = [hip](int id) {
            if (!hip || !hip->containsTrack(id))
                return -1.0;
            double total = 0;
            for (const auto &sample : trackSamples(hip, id))
                total += sample.second;
            return total;
        };
        HipWalk walk;
        walk.steps = sum(VelorTracks::DSP_VELOR_STEPS_TARGET);
        walk.metres = sum(VelorTracks::DSP_VELOR_DISTANCE_PER_2S);
        return walk;
    }

    bool openTab(int index)
    {
        return clickUntil(QStringLiteral("tab%1").arg(index),
                          [&] { return item("tabBar")->property("currentIndex").toInt() == index; });
    }

    void typeInto(const QString &name, const QString &text)
    {
        QQuickItem *field = item(name);
        QVERIFY(field);
        field->forceActiveFocus();
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
    }

private slots:
    void initTestCase()
    {
        // The sensors' magnetometers trace a known ellipsoid, for the guided calibration at the end.
        m_serials = startRoadDevices(m_devsim,
                                     {"--count", "3", "--recorder", "--pty-dir", m_ptyDir.filePath("pty"),
                                      "--mag-ellipsoid", kMagEllipsoid, "--belt", kBelt},
                                     3);
        QCOMPARE(m_serials.size(), 3);

        TimeScale::setFactor(0.01);
        // The editions bring their settings' defaults and forced values.
        registerEditions();
        writeStartupSettings(QStringLiteral("VELOR"));
        QVERIFY(writeOldKit(m_serials.at(2)));
        const QString oldKitFile =
            KorvanHelper::instance()->getKitsPath() + idToHexString(kOldKitId) + QStringLiteral(".kqk");
        QCOMPARE(rawBeltInFile(oldKitFile), QString::fromLatin1(kOldKitBelt));
        KorvanHelper::instance()->setSetting("ExpertMode", "true");
        KorvanHelper::instance()->setSetting("VELOR/AutomaticMode", "false");
        KorvanHelper::instance()->setSetting("Gui/GuiShowSplashScreen", false);
        KorvanHelper::instance()->setSetting("CloudSync/Enabled", "false");
        KorvanHelper::instance()->setSetting("Gui/GuiShowWelcomeScreen", "false");
        KorvanHelper::instance()->setSetting("CloudSync/Password", "s3cret-Pw", true);
        if (qEnvironmentVariableIsSet("KORVAN_TEST_SCALING"))
            KorvanHelper::instance()->setSetting("Gui/GuiScalingFactor",
                                                 qEnvironmentVariable("KORVAN_TEST_SCALING").toDouble());
        if (testLanguage() != QLatin1String("en")) {
            // What the road gives names to (and the simulator's belt) is the user's, in any language,
            // and the default session is named after its folder ("Storage").
            m_languageCheck = useTestLanguage(m_translator, QStringLiteral(KORVAN_CATALOGUE_DIR),
                                              QStringList{"Alpha", "Bravo", "Old Belt", "Road1x", "Road Belt",
                                                          "Korvan VELOR", "Storage", "badnameabcdefghijklm"}
                                                  << m_serials);
            QVERIFY(m_languageCheck);
        }
        WarningCollector::install();
        m_root = std::make_unique<Korvan>();
        // As a user runs it: the whole of the screen it opens on.
        QVERIFY(showMainWindow(*m_root));
        m_probe = std::make_unique<FrameGapProbe>();
    }

    void cleanupTestCase()
    {
        if (m_probe)
            fprintf(stderr, "worst GUI-thread gap during the run: %lld ms (in %s)\n",
                    static_cast<long long>(m_probe->worstMs()), m_probe->where().constData());
        for (auto it = m_phaseGaps.cbegin(); it != m_phaseGaps.cend(); ++it)
            fprintf(stderr, "worst GUI-thread gap during %s: %lld ms\n", qPrintable(it.key()),
                    static_cast<long long>(it.value()));
        m_probe.reset();
        m_root.reset();
        WarningCollector::uninstall();
        stopProgram(m_devsim);
    }

    void expertModeShowsFiveTabs()
    {
        const QStringList titles = window()->property("sectionTitles").toStringList();
        QCOMPARE(titles,
                 (QStringList{ui("main", "Measurements"), ui("main", "Kits"), ui("main", "Heart Rate Belts"),
                              ui("main", "Devices"), ui("main", "Tests")}));
        for (int i = 0; i < titles.size(); ++i) {
            QQuickItem *tab = item(QStringLiteral("tab%1").arg(i));
            QVERIFY(tab);
            QCOMPARE(tab->property("text").toString(), titles.at(i));
        }
        step("main_window");
    }

    void profileNeverShowsTheStoredPassword()
    {
        QVERIFY(QMetaObject::invokeMethod(object("profileAction"), "trigger"));
        QTRY_VERIFY(shown("sessionChooser"));
        QCOMPARE(item("passwordField")->property("text").toString(), QString());
        // The session in use (the default one) cannot be deleted.
        QVERIFY(!item("deleteSessionButton")->isEnabled());
        step("profile");

        QVERIFY(clickUntil("createSessionButton", [&] { return shown("createSessionDialog"); }));
        // Blanks are refused and a name stops at 20 characters.
        typeInto("sessionNameField", "bad nameabcdefghijklmnopqrstu");
        QCOMPARE(item("sessionNameField")->property("text").toString(),
                 QStringLiteral("badnameabcdefghijklm"));
        step("create_session");
        QMetaObject::invokeMethod(object("createSessionDialog"), "reject");
        QTRY_VERIFY(shown("sessionChooser"));
        QMetaObject::invokeMethod(object("sessionChooser"), "reject");
        QTRY_VERIFY(!shown("sessionChooser"));
        QCOMPARE(KorvanHelper::instance()->getSetting("CloudSync/Password", true).toString(),
                 QStringLiteral("s3cret-Pw"));
    }

    void settingsDialogShowsTheEditionBlock()
    {
        QVERIFY(QMetaObject::invokeMethod(object("settingsAction"), "trigger"));
        QTRY_VERIFY(shown("settingsDialog"));
        QVERIFY(item("automaticModeSwitch") && item("automaticModeSwitch")->isVisible());
        step("settings");
        QMetaObject::invokeMethod(object("settingsDialog"), "accept");
        QTRY_VERIFY(!shown("settingsDialog"));
    }

    void devicesPageListsTheSimulatedDevices()
    {
        QVERIFY(openTab(3));
        QTRY_VERIFY_WITH_TIMEOUT(
            item("onlineDevicesList") && item("onlineDevicesList")->property("count").toInt() == 3, 30000);
        step("devices");
    }

    void testPageListsTheDeviceTests()
    {
        QVERIFY(openTab(4));
        QTRY_VERIFY(item("testsPage"));
        QStringList labels;
        for (int i = 0; i < 8; ++i) {
            // The page loads in the background: it is in the window before its rows are.
            QTRY_VERIFY(item(QStringLiteral("testRow%1").arg(i)));
            QQuickItem *row = item(QStringLiteral("testRow%1").arg(i));
            labels << row->property("testLabel").toString();
        }
        QCOMPARE(labels, (QStringList{ui("Tests", "VELOR BigData"), "VELOR ",
                                      ui("Tests", "Many Processings "), ui("Tests", "Many small messages"),
                                      ui("Tests", "Many flash pages"), ui("Tests", "Record and Upload"),
                                      ui("Tests", "Invalid address range"), ui("Tests", "Data loading")}));
        step("tests");
    }

    // The old kit's belt is listed with its 12 digits. The sensors report the simulated belt: it is
    // listed, and the scan ends without the "nothing found" message.
    void beltScanFindsTheBelt()
    {
        QVERIFY(openTab(2));
        QTRY_VERIFY(item("scanButton"));
        auto *belts = qobject_cast<QAbstractItemModel *>(contextObject("hrBeltModel"));
        QVERIFY(belts);
        QTRY_COMPARE(belts->property("Count").toInt(), 1);
        QCOMPARE(belts->data(belts->index(0, 0), HrBeltModel::BtAddressRole).toString(),
                 QStringLiteral("022D0E242CA5"));
        QVERIFY(clickUntil("scanButton", [&] { return shown("scanningDialog"); }));
        step("belt_scan");
        QTRY_VERIFY_WITH_TIMEOUT(!shown("scanningDialog"), 10000);
        QTRY_COMPARE(belts->property("Count").toInt(), 2);
        QVERIFY(!shown("noBeltFoundDialog"));
        QTRY_VERIFY(item("beltList") && item("beltList")->property("count").toInt() == 2);
        QStringList addresses;
        for (int row = 0; row < belts->rowCount(); ++row)
            addresses << belts->data(belts->index(row, 0), HrBeltModel::BtAddressRole).toString();
        addresses.sort();
        QCOMPARE(addresses, (QStringList{"022D0E242CA5", "0A1B2C3D4E5F"}));
        step("belt_found");
    }

    void kitsPage()
    {
        QVERIFY(openTab(1));
        QTRY_VERIFY(item("newKitButton"));
        QObject *kits = contextObject("kitModel");
        // The kit of the older program is listed, its belt read with 12 digits.
        QTRY_COMPARE(kits->property("Count").toInt(), 1);
        QTRY_VERIFY(item("kitRow_Bravo"));
        const bool canCreate = kits->metaObject()->indexOfMethod(
                                   "createKitQML(QString,QString,QString,QString,QString,QString)") >= 0;
        QVERIFY(clickUntil("newKitButton", [&] {
            return object("snackbar")->property("opened").toBool() || shown("kitConfigDialog");
        }));
        if (!canCreate) {
            // This build's kit model cannot create kits: the page says so.
            QTRY_VERIFY(object("snackbar")->property("opened").toBool());
            QVERIFY(object("snackbar")->property("text").toString().contains("not available"));
            step("kits_not_available");
            return;
        }
        QTRY_VERIFY(shown("kitConfigDialog"));
        typeInto("kitLabelField", "Alpha");
        step("kit_config");
        QVERIFY(click("hipSelectButton"));
        QTRY_VERIFY(shown("deviceSelectionDialog"));
        QVERIFY(selectUnassignedDevice(m_serials.at(0)));
        step("kit_select_hip");
        QVERIFY(click("positiveButton"));
        QTRY_VERIFY(shown("kitConfigDialog"));
        QVERIFY(click("backpackSelectButton"));
        QTRY_VERIFY(shown("deviceSelectionDialog"));
        QVERIFY(selectUnassignedDevice(m_serials.at(1)));
        QVERIFY(click("positiveButton"));
        QTRY_VERIFY(shown("kitConfigDialog"));
        // The scanned belt, whose address begins with 0.
        QVERIFY(click("beltSelectButton"));
        QTRY_VERIFY(shown("beltSelectionDialog"));
        QVERIFY(clickUntil("unassignedBelt_Road Belt", [&] {
            return object("beltSelectionDialog")->property("address").toString() == "0A1B2C3D4E5F";
        }));
        step("kit_select_belt");
        QVERIFY(click("positiveButton"));
        QTRY_VERIFY(shown("kitConfigDialog"));
        step("kit_assigned");
        QVERIFY(click("positiveButton"));
        QTRY_COMPARE(kits->property("Count").toInt(), 2);
        // Both kits' files hold the belt address with all 12 digits once saved.
        QTRY_COMPARE(storedBeltOf(QStringLiteral("Alpha")), QStringLiteral("0A1B2C3D4E5F"));
        QCOMPARE(storedBeltOf(QStringLiteral("Bravo")), QStringLiteral("022D0E242CA5"));
        const QDir folder(KorvanHelper::instance()->getKitsPath());
        QStringList raw;
        for (const QString &file : folder.entryList({QStringLiteral("*.kqk")}, QDir::Files))
            raw << rawBeltInFile(folder.filePath(file));
        QVERIFY2(raw.contains(QStringLiteral("0A1B2C3D4E5F")), qPrintable(raw.join(',')));
    }

    void newMeasurement()
    {
        QVERIFY(openTab(0));
        QTRY_VERIFY(item("newMeasurementButton"));
        step("measurements");
        QVERIFY(clickUntil("newMeasurementButton", [&] { return item("measurementNameField") != nullptr; }));
        QTRY_VERIFY(item("measurementNameField") && item("measurementNameField")->isVisible());
        // The name field refuses what its validator refuses.
        typeInto("measurementNameField", "Road#1/x");
        QCOMPARE(item("measurementNameField")->property("text").toString(), QStringLiteral("Road1x"));
        // The pickers: the stop moves one day earlier and keeps its time; the start moves to
        // 00:00 and keeps its day, so it lies in the past at any time of day and the recording
        // starts at once (a start at 00:05 lay ahead when the road ran just after midnight: the
        // sensors waited for it, and the stop came before their recording began).
        QObject *details = object("measurementDetails");
        const QDateTime stopBefore = details->property("stopDateTime").toDateTime();
        const QDateTime startBefore = details->property("startDateTime").toDateTime();
        QVERIFY(clickUntil("stopDateButton", [&] { return shown("datePickerDialog"); }));
        const int day = stopBefore.date().day() > 1 ? stopBefore.date().day() - 1 : 2;
        QVERIFY(QMetaObject::invokeMethod(object("datePicker"), "selectDay", Q_ARG(QVariant, day)));
        step("date_picker");
        QVERIFY(clickItem(object("datePickerDialog")->property("positiveButton").value<QQuickItem *>()));
        QTRY_VERIFY(!shown("datePickerDialog"));
        const QDateTime stopAfter = details->property("stopDateTime").toDateTime();
        QCOMPARE(stopAfter.date(), QDate(stopBefore.date().year(), stopBefore.date().month(), day));
        QCOMPARE(stopAfter.time(), stopBefore.time());
        QVERIFY(clickUntil("startTimeButton", [&] { return shown("timePickerDialog"); }));
        QCOMPARE(object("timePicker")->property("prefer24Hour").toBool(),
                 !KorvanHelper::instance()
                      ->getSetting("timeFormat")
                      .toString()
                      .contains("ap", Qt::CaseInsensitive));
        object("timePicker")->setProperty("hours", 0);
        object("timePicker")->setProperty("minutes", 0);
        step("time_picker");
        QVERIFY(clickItem(object("timePickerDialog")->property("positiveButton").value<QQuickItem *>()));
        QTRY_VERIFY(!shown("timePickerDialog"));
        const QDateTime startAfter = details->property("startDateTime").toDateTime();
        QCOMPARE(startAfter.date(), startBefore.date());
        QCOMPARE(startAfter.time(), QTime(0, 0, 0));
        QVERIFY(startAfter <= QDateTime::currentDateTime());
        QCOMPARE(item("startTimeLabel")->property("text").toString().left(5), QStringLiteral("00:00"));

        // The kits join the measurement: ticked by the user unless pre-selected as ready.
        QObject *kits = contextObject("kitModel");
        for (const QString &kit : {QStringLiteral("kitRow_Alpha"), QStringLiteral("kitRow_Bravo")}) {
            QList<QQuickItem *> boxes;
            QTRY_VERIFY(item(kit));
            ScreenDriver::collect(item(kit), QStringLiteral("kitSelectBox"), boxes);
            QVERIFY(!boxes.isEmpty());
            for (int attempt = 0; attempt < 5 && !boxes.first()->property("checked").toBool(); ++attempt) {
                QVERIFY(clickItem(boxes.first()));
                QTest::qWait(500);
            }
        }
        QTRY_COMPARE(kits->property("SelectedKitsNumber").toInt(), 2);
        step("new_measurement");
        QObject *measurements = contextObject("measurementsModel");
        const int before = measurements->property("Count").toInt();
        QVERIFY(
            clickUntil("saveButton", [&] { return measurements->property("Count").toInt() == before + 1; }));
        QTRY_COMPARE(measurements->property("Count").toInt(), before + 1);
        QTRY_VERIFY(item("initializeButton") && item("initializeButton")->isVisible());
        step("measurement_saved");
    }

    void initialise()
    {
        QVERIFY(clickUntil("initializeButton", [&] { return shown("initializeDialog"); }));
        QTRY_VERIFY(shown("initializeDialog"));
        QQuickItem *kitsText = item("kitsToInitialize");
        QVERIFY(kitsText);
        QObject *inMeasurement = contextObject("kitInMeasurementModel");
        QCOMPARE(inMeasurement->property("Count").toInt(), 2);
        // Every sensor is online, idle and charged: both kits can be started.
        QTRY_COMPARE(inMeasurement->property("SelectedKitsReady").toInt(), 2);
        const int ready = inMeasurement->property("SelectedKitsReady").toInt();
        QCOMPARE(kitsText->property("text").toString(), ui("InitializeDialog", "%1 of %2 Kits in measurement")
                                                            .arg(ready)
                                                            .arg(inMeasurement->property("Count").toInt()));
        verifyDialogPainted("initializeDialog");
        step("initialize");
        if (ready > 0) {
            QVERIFY(click("positiveButton"));
        } else {
            // Nothing to set up: the dialog cannot be confirmed.
            QVERIFY(
                !object("initializeDialog")->property("positiveButton").value<QQuickItem *>()->isEnabled());
            QMetaObject::invokeMethod(object("initializeDialog"), "reject");
        }
        QTRY_VERIFY(!shown("initializeDialog"));
        // The start names the kits whose set-up went out: both.
        QTRY_VERIFY(object("snackbar")->property("opened").toBool());
        const QString said = object("snackbar")->property("text").toString();
        const QString startedWith = ui("SetupController", "Measurement %1 started with %2.");
        QVERIFY2(said == startedWith.arg(QStringLiteral("Road1x"), QStringLiteral("Alpha, Bravo")) ||
                     said == startedWith.arg(QStringLiteral("Road1x"), QStringLiteral("Bravo, Alpha")),
                 qPrintable(said));
        step("initialized");
    }

    void recordAndStop()
    {
        QCOMPARE(contextObject("kitInMeasurementModel")->property("Count").toInt(), 2);
        QElapsedTimer recording;
        recording.start();
        // Both sensors were idle and online, so the kit was set up: the recording starts now.
        QTRY_COMPARE_WITH_TIMEOUT(tileStatus("tileRecording"), 0, 20000);
        step("recording");
        // A few seconds of samples on the sensors' clocks.
        QTest::qWait(3000);
        QVERIFY(runTile("tileStop", 20000));
        m_recordedMs = recording.elapsed();
        step("stopped");
    }

    // A step tile that runs a task with a progress dialog: click it, wait until every kit got
    // there and the dialog closed, and keep the worst GUI-thread gap meanwhile.
    void runTaskTile(const QString &tile, const QString &dialog, const QString &name, int timeoutMs)
    {
        m_probe->beginPhase();
        QVERIFY(tileClickable(tile));
        QVERIFY(click(tile));
        QVERIFY(waitInEventLoop([&] { return shown(dialog); }, 20000));
        step(name);
        QVERIFY2(waitInEventLoop([&] { return tileStatus(tile) == 0; }, timeoutMs),
                 qPrintable(QStringLiteral("tile status %1").arg(tileStatus(tile))));
        QVERIFY(waitInEventLoop([&] { return !shown(dialog); }, 20000));
        m_phaseGaps.insert(name, m_probe->phaseWorstMs());
        step(name + QStringLiteral("_done"));
    }

    void upload() { runTaskTile("tileUpload", "uploadDialog", "upload", 60000); }

    void process() { runTaskTile("tileProcess", "processingDialog", "processing", 120000); }

    void dashboardAndDetailedPlot()
    {
        // A processed kit shows its eye button; it opens the visualisation window.
        QTRY_VERIFY(item("kitEyeButton") && item("kitEyeButton")->isVisible());
        QVERIFY(click("kitEyeButton"));
        QTRY_VERIFY(visualisationWindow());
        QQuickWindow *vis = visualisationWindow();
        QVERIFY(QTest::qWaitForWindowExposed(vis, korvanTestTimeout(30000)));
        QObject *dashboard = itemIn(vis, QStringLiteral("dashboard"));
        QVERIFY(dashboard);
        // The summary holds one row per recorded day and the "Total" row.
        QTRY_VERIFY(dashboard->property("summaryRows").toList().size() >= 2);
        QCOMPARE(dashboard->property("displayRangeString").toString(), ui("Dashboard", "Total"));
        // The total is the hip's 2-s distances added up, in whole metres. Those follow the hip
        // sensor's own steps: some distance wherever it counted a step, none where it counted
        // none. A few seconds of the simulated wearer hold anything from no step to a brisk walk,
        // so a short stroll may well show 0 m. The distance is one a body can cover in the
        // recording: no one runs faster than 12.5 m/s. The recording's first epoch counts a whole
        // 2 s and the sensors' clocks tick in seconds.
        QVERIFY(m_recordedMs > 0);
        const QVariantMap total = dashboard->property("summaryRows").toList().constLast().toMap();
        QCOMPARE(total.value("label").toString(), ui("Dashboard", "Total"));
        const double metres = total.value("distance").toDouble();
        const HipWalk walk = hipWalk();
        const QString walked = QStringLiteral("%1 m shown, %2 m in %3 steps in %4 ms")
                                   .arg(metres)
                                   .arg(walk.metres)
                                   .arg(walk.steps)
                                   .arg(m_recordedMs);
        QVERIFY2(walk.steps >= 0 && walk.metres >= 0, qPrintable(walked));
        QVERIFY2((walk.steps > 0) == (walk.metres > 0), qPrintable(walked));
        QVERIFY2(std::fabs(metres - std::floor(walk.metres + 0.5)) < 0.5, qPrintable(walked));
        const double bound = 12.5 * (m_recordedMs / 1000.0 + 2.0 + 1.0);
        QVERIFY2(walk.metres <= bound, qPrintable(walked));
        step("dashboard", vis);

        QQuickItem *tabs = itemIn(vis, QStringLiteral("visualisationTabs"));
        QVERIFY(tabs);
        QQuickItem *detailTab = itemIn(vis, QStringLiteral("detailTabButton"));
        QVERIFY(detailTab);
        for (int attempt = 0; attempt < 5 && tabs->property("currentIndex").toInt() != 1; ++attempt) {
            QVERIFY(clickItem(detailTab));
            QTest::qWait(500);
        }
        QCOMPARE(tabs->property("currentIndex").toInt(), 1);
        // The detailed plot is made when its tab is first shown.
        QTRY_VERIFY(itemIn(vis, QStringLiteral("detailDataPlot")));
        QObject *detail = itemIn(vis, QStringLiteral("detailDataPlot"));
        auto plotted = [detail] {
            QVariant points;
            QMetaObject::invokeMethod(detail, "plottedPoints", Q_RETURN_ARG(QVariant, points));
            return points.toInt();
        };
        // The processed tracks reach the plot from the back end's pool.
        QTRY_VERIFY_WITH_TIMEOUT(plotted() > 0, 15000);
        // Every line stays inside its axis: none leaves the plot at the top or the bottom, the belt's
        // raw heart rate (shown in expert mode) included.
        QList<QtCharts::QAbstractSeries *> series;
        for (QQuickItem *chart : LanguageCheck::chartsIn(qobject_cast<QQuickItem *>(detail))) {
            const QList<QtCharts::QAbstractSeries *> drawn = LanguageCheck::seriesOf(chart);
            for (QtCharts::QAbstractSeries *one : drawn)
                if (one->name() == ui("DetailDataPlot", "Counts"))
                    series = drawn;
        }
        QVERIFY(!series.isEmpty());
        for (QtCharts::QAbstractSeries *drawn : qAsConst(series)) {
            auto *line = qobject_cast<QtCharts::QXYSeries *>(drawn);
            if (!line || !line->isVisible())
                continue;
            QtCharts::QValueAxis *axis = nullptr;
            for (QtCharts::QAbstractAxis *attached : line->attachedAxes())
                if (attached->orientation() == Qt::Vertical)
                    axis = qobject_cast<QtCharts::QValueAxis *>(attached);
            if (!axis)
                continue;
            for (const QPointF &point : line->pointsVector())
                QVERIFY2(point.y() >= axis->min() && point.y() <= axis->max(),
                         qPrintable(QStringLiteral("%1: %2 on an axis of %3 to %4")
                                        .arg(line->name())
                                        .arg(point.y())
                                        .arg(axis->min())
                                        .arg(axis->max())));
        }
        step("detailed_plot", vis);

        // The page's plot chooser offers what the hip sensor's tracks allow: the video plot needs none.
        QQuickItem *page = itemIn(vis, QStringLiteral("detailDataPlot"));
        QList<QQuickItem *> frames;
        for (QQuickItem *child : page->childItems())
            if (child->property("plotterModel").isValid())
                frames << child;
        QVERIFY(!frames.isEmpty());
        QVERIFY(QMetaObject::invokeMethod(frames.first(), "plotChooserRequested"));
        QObject *chooser = frames.first()->findChild<QObject *>(QStringLiteral("plotterChooser"));
        QVERIFY(chooser);
        QTRY_VERIFY(chooser->property("visible").toBool());
        // The cards are made a piece per frame, as the page they are on was.
        auto card = [vis](int plot) { return itemIn(vis, QStringLiteral("plotCard_%1").arg(plot)); };
        QTRY_VERIFY(card(int(PlotterBackend::KVideoPlotter)) &&
                    card(int(PlotterBackend::KVideoPlotter))->isVisible());
        // Goniometry is a track no VELOR processing makes.
        QTRY_VERIFY(card(int(PlotterBackend::KGonioLineSeries)));
        QVERIFY(!card(int(PlotterBackend::KGonioLineSeries))->isVisible());
        step("plot_chooser", vis);
        QMetaObject::invokeMethod(chooser, "close");
        QTRY_VERIFY(!chooser->property("visible").toBool());
        vis->close();
        QTRY_VERIFY(!visualisationWindow());
    }

    // The person data of a kit in the measurement: every row's label has room beside its field in
    // the screens' language (the step's layout check), and Cancel writes nothing.
    void soldierDetailsFitTheirLabels()
    {
        QList<QQuickItem *> buttons;
        ScreenDriver::collect(item("kitRow_Alpha"), QStringLiteral("kitSoldierButton"), buttons);
        QCOMPARE(buttons.size(), 1);
        for (int i = 0; i < 5 && !shown("soldierDetails"); ++i) {
            QVERIFY(clickItem(buttons.first()));
            (void)waitInEventLoop([&] { return shown("soldierDetails"); }, 2000);
        }
        QVERIFY(shown("soldierDetails"));
        QTRY_VERIFY(object("soldierDetails")->property("opened").toBool());
        const int state = contextObject("kitInMeasurementModel")->property("KitsProcessed").toInt();
        step("soldier_details");
        QVERIFY(QMetaObject::invokeMethod(object("soldierDetails"), "reject"));
        QVERIFY(waitInEventLoop([&] { return !shown("soldierDetails"); }, 5000));
        QCOMPARE(contextObject("kitInMeasurementModel")->property("KitsProcessed").toInt(), state);
    }

    void exportWithTheKit()
    {
        m_probe->beginPhase();
        const QStringList before = exportedFiles();
        QVERIFY(tileClickable("tileExport"));
        QVERIFY(clickUntil("tileExport", [&] { return shown("exportDialog"); }));
        // Every kit of the measurement is chosen when the dialog opens, and the whole measurement: the
        // untouched range asks for none, so the files hold what the sensors stored.
        const QStringList chosen = object("exportKitSelector")->property("selectedKitIDs").toStringList();
        QCOMPARE(chosen.size(), 2);
        QCOMPARE(object("exportDialog")->property("exportRange").toList(), QVariantList());
        step("export");
        QQuickItem *ok = object("exportDialog")->property("positiveButton").value<QQuickItem *>();
        QVERIFY(clickItem(ok));
        QVERIFY(waitInEventLoop([&] { return !shown("exportDialog"); }, 5000));
        QVERIFY(waitInEventLoop([&] { return exportedFiles().size() > before.size(); }, 30000));
        // The I/O dialog reports the end and closes.
        QVERIFY(waitInEventLoop([&] { return !shown("dialogIO"); }, 10000));
        m_phaseGaps.insert(QStringLiteral("export"), m_probe->phaseWorstMs());
        step("exported");
        bool hasCsv = false;
        for (const QString &file : exportedFiles())
            hasCsv = hasCsv || (file.endsWith(QLatin1String(".csv")) && QFileInfo(file).size() > 0);
        QVERIFY2(hasCsv, qPrintable(exportedFiles().join('\n')));
        // Both kits recorded, so both have their reports.
        for (const QString &kit : {QStringLiteral("_Alpha_"), QStringLiteral("_Bravo_")}) {
            bool found = false;
            for (const QString &file : exportedFiles())
                found = found || QFileInfo(file).fileName().contains(kit);
            QVERIFY2(found, qPrintable(kit + ": " + exportedFiles().join('\n')));
        }
    }

    void exportWithoutKitsKeepsTheDialogOpen()
    {
        QObject *details = object("measurementDetails");
        QVERIFY(details);
        QMetaObject::invokeMethod(object("exportDialog"), "open");
        QTRY_VERIFY(shown("exportDialog"));
        QVERIFY(QMetaObject::invokeMethod(object("exportKitSelector"), "selectNone"));
        QQuickItem *ok = object("exportDialog")->property("positiveButton").value<QQuickItem *>();
        auto messageShown = [&] { return item("exportMessage") && item("exportMessage")->isVisible(); };
        for (int attempt = 0; attempt < 5 && !messageShown(); ++attempt) {
            QVERIFY(clickItem(ok));
            QTest::qWait(500);
        }
        QVERIFY(messageShown());
        QVERIFY(shown("exportDialog"));
        step("export_no_kit");
        QMetaObject::invokeMethod(object("exportDialog"), "close");
        QTRY_VERIFY(!shown("exportDialog"));
    }

    void sportsDialogDateFields()
    {
        QMetaObject::invokeMethod(object("sportsDialog"), "open");
        QTRY_VERIFY(shown("sportsDialog"));
        // Opening gives the title field the focus; type into the date box after that.
        QTRY_VERIFY(item("lessonTitleField") && item("lessonTitleField")->hasActiveFocus());
        QQuickItem *date = item("dateBox");
        QVERIFY(date && date->isVisible());
        // The date box takes digits and "." or "-" separators only.
        date->setProperty("text", QString());
        date->forceActiveFocus();
        for (const QChar c : QStringLiteral("1a2-0b1/-2c6"))
            QTest::keyClick(window(), c.toLatin1());
        QCOMPARE(date->property("text").toString(), QStringLiteral("12-01-26"));
        step("sports");
        QMetaObject::invokeMethod(object("sportsDialog"), "reject");
        QTRY_VERIFY(!shown("sportsDialog"));
    }

    void calibrationDialogFollowsTheSteps()
    {
        // Back from the measurement to the tabs (the page unloads its data on the way).
        QVERIFY(clickUntil("backButton", [&] {
            return !item("measurementDetails") || !item("measurementDetails")->isVisible();
        }));
        QTRY_VERIFY_WITH_TIMEOUT(!shown("dialogIO"), 10000);
        QVERIFY(openTab(3));
        QTRY_VERIFY_WITH_TIMEOUT(
            item("onlineDevicesList") && item("onlineDevicesList")->property("count").toInt() == 3, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(item("deviceSettingsButton") && item("deviceSettingsButton")->isVisible(),
                                 15000);
        QVERIFY(clickUntil("deviceSettingsButton",
                           [&] { return item("calibrateButton") && item("calibrateButton")->isVisible(); }));
        QVERIFY(clickUntil("calibrateButton", [&] { return shown("calibrationDialog"); }));
        QCOMPARE(item("calibrationStatus")->property("text").toString(),
                 ui("DialogCalibration", "To start calibration, press start"));
        QCOMPARE(item("calibrationPicture")->property("source").toUrl(),
                 QUrl("qrc:/qml/images/CalibInit.png"));
        QVERIFY(item("calibrationDeviceLabel")
                    ->property("text")
                    .toString()
                    .startsWith(ui("DialogCalibration", "Calibrating device: ")));
        verifyDialogPainted("calibrationDialog");
        step("calibration");
        // The sensor is plugged in: the controller asks for it to be unplugged first.
        // The button hides itself on the click, so it is clicked once; the step needs a round trip
        // to the device, which takes seconds on a loaded machine.
        QVERIFY(click("calibrationStartButton"));
        QTRY_COMPARE_WITH_TIMEOUT(item("calibrationStatus")->property("text").toString(),
                                  ui("DialogCalibration", "Please unplug device"), 30000);
        QCOMPARE(item("calibrationPicture")->property("source").toUrl(),
                 QUrl("qrc:/qml/images/CalibUnplug.png"));
        QVERIFY(!item("calibrationStartButton")->isVisible());
        step("calibration_unplug");

        // The user unplugs the sensor, turns it for 40 s (on its own clock) and plugs it back in;
        // the sequence then stops the recording, uploads it and fits the ellipsoid.
        const QString serial = object("calibrationDialog")->property("deviceSerial").toString();
        QVERIFY(m_serials.contains(serial));
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        m_devsim.write(QStringLiteral("unplug %1\n").arg(serial).toLatin1());
        QTRY_COMPARE_WITH_TIMEOUT(item("calibrationStatus")->property("text").toString(),
                                  ui("DialogCalibration", "Now rotate device in every direction..."), 15000);
        step("calibration_rotate");
        m_devsim.write(QStringLiteral("advance %1 40\nplug %1\n").arg(serial).toLatin1());
        QTRY_COMPARE_WITH_TIMEOUT(item("calibrationStatus")->property("text").toString(),
                                  ui("DialogCalibration", "Finished!"), 60000);
        QCOMPARE(item("calibrationPicture")->property("source").toUrl(),
                 QUrl("qrc:/qml/images/CalibFinished.png"));
        step("calibration_finished");
        QDateTime stored;
        std::unique_ptr<CalibrationDataMatrix> calibration(
            CalibrationStore::getLastCalibration(serial.toULongLong(nullptr, 16), &stored));
        QVERIFY(calibration && stored >= before);
        for (int k = 0; k < 3; ++k)
            QVERIFY2(std::fabs(calibration->fit().centre[size_t(k)] -
                               kMagCentreCounts[k] * kMicroTeslaPerCount) < 0.2,
                     qPrintable(QString::number(calibration->fit().centre[size_t(k)])));
        // The calibration stage's data loading reported through the I/O dialog, which closes by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!shown("dialogIO"), 10000);
        QVERIFY(click("calibrationCloseButton"));
        QTRY_VERIFY(!shown("calibrationDialog"));
    }

    void listModelsPassTheModelTester_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name :
             {"devOnlineModel", "devOfflineModel", "devUnassignedModel", "hrBeltModel", "hrUnassignedModel",
              "kitModel", "kitsAvailableModel", "kitInMeasurementModel", "measurementsModel",
              "filteredMeasurementsPendingModel", "filteredMeasurementsActiveModel",
              "filteredMeasurementsFinishedModel"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void listModelsPassTheModelTester()
    {
        QFETCH(QString, name);
        auto *model = qobject_cast<QAbstractItemModel *>(contextObject(name.toLatin1().constData()));
        QVERIFY(model);
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(!QTest::currentTestFailed());
    }
};

int main(int argc, char *argv[])
{
    return runRoad<TestVelorRoad>(argc, argv, roadScreen());
}

#include "e2e_velorroad.moc"
