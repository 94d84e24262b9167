// The VELOR front end driven through its controls: the root object in this
// process on a virtual X display, two simulated devices on pseudo-terminals,
// and a user's road through the pages and dialogs. Every step leaves a
// screenshot under build/artifacts; any QML warning fails the run; a probe on
// the GUI thread records the longest gap between two timer ticks.
#include "guimanager.h"
#include "korvan.h"
#include "korvanhelper.h"
#include "settingsdefaults.h"
#include "testenvironment.h"
#include "timescale.h"
#include "warningcollector.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QtTest>

#include <memory>
#include <unistd.h>

namespace {

// Longest pause of the GUI thread's event loop, seen from a 5 ms timer.
class FrameGapProbe : public QObject
{
public:
    // The clock starts before the timer and m_last is still 0, so the first gap runs from
    // construction. A first tick at 12 ms counts as 12.
    FrameGapProbe()
    {
        m_clock.start();
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // A gap is the time since the previous tick and so includes the timer's own 5 ms; an
            // idle thread already gives about 5. Ticks at 100, 105 and 185 ms give gaps of 5 and
            // 80, and 80 is kept.
            const qint64 now = m_clock.elapsed();
            if (now - m_last > m_worst) {
                m_worst = now - m_last;
                // The test framework returns null when no test function is current, and the empty
                // string stands in for that. The name belongs to the function running when the
                // late tick arrived.
                m_where = QTest::currentTestFunction() ? QTest::currentTestFunction() : "";
            }
            m_last = now;
        });
        m_timer.start();
    }
    qint64 worstMs() const { return m_worst; }
    // The test's own screenshots stall the thread too; they are not counted.
    void suspend() { m_timer.stop(); }
    // Moving m_last up to now is what drops the suspended time. Without it the first tick after a
    // pause of 400 ms would report a gap of at least 400.
    void resume()
    {
        m_last = m_clock.elapsed();
        m_timer.start();
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worst = 0;
    QByteArray m_where;

public:
    QByteArray where() const { return m_where; }
};

// Samples every third pixel of every third row, which is enough to tell a drawn page from a blank
// one. A 1280 by 900 image costs 427 x 300 = 128100 lookups instead of over a million. An empty
// image gives 0.
int distinctColours(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, and they all share one root
// object. Later slots build on what earlier ones leave behind: initialise() and the export test
// need the measurement page that newMeasurement() opens, and kitsPage() needs both devices online.
// Moving a slot, or running one by itself, changes its starting state.
class TestVelorRoad : public QObject
{
    Q_OBJECT

    std::unique_ptr<Korvan> m_root;
    std::unique_ptr<FrameGapProbe> m_probe;
    QProcess m_devsim;
    // Serial numbers in the order the simulator printed them. kitsPage() gives the first to the
    // hip and the second to the backpack.
    QStringList m_serials;
    QTemporaryDir m_ptyDir;
    // Counts the screenshots over the whole run, not per test function, so the file names sort in
    // the order of the road.
    int m_step = 0;

    // Null when the engine has loaded no root object or the first one is not a window.
    // initTestCase() checks this once; the other helpers use the result without a test of their
    // own.
    QQuickWindow *window() const
    {
        const auto roots = m_root->guiManager()->engine()->rootObjects();
        return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    }

    // Walks the visual tree depth first, a parent before its children. It follows childItems()
    // rather than QObject children, because items made by a repeater or view hang in the visual
    // tree without being QObject children of the window.
    static void collect(QQuickItem *root, const QString &name, QList<QQuickItem *> &found)
    {
        if (root->objectName() == name)
            found << root;
        for (QQuickItem *child : root->childItems())
            collect(child, name, found);
    }

    // By object name, in the visual tree (the overlay of the popups included)
    // and among the window's objects; a shown one first.
    QQuickItem *item(const QString &name) const
    {
        QList<QQuickItem *> items;
        // Starts one level above the content item when it has a parent, so that siblings of the
        // content item are searched as well.
        collect(window()->contentItem()->parentItem() ? window()->contentItem()->parentItem()
                                                      : window()->contentItem(),
                name, items);
        // An item reachable through both trees is listed twice, which does no harm since the first
        // visible entry wins.
        items += window()->findChildren<QQuickItem *>(name);
        if (QObject *popup = window()->findChild<QObject *>(name))
            if (auto *popupItem = popup->property("contentItem").value<QQuickItem *>())
                if (auto *frame = popupItem->parentItem())
                    items << frame;
        // A hidden match is still returned when no visible one exists, and null when nothing has
        // the name. Callers that need the item on screen therefore test isVisible() as well.
        for (QQuickItem *found : items)
            if (found->isVisible())
                return found;
        return items.isEmpty() ? nullptr : items.first();
    }

    // At each visual item this looks at its direct QObject children, then descends into its visual
    // children. That reaches a popup declared inside a page: it is a QObject child of an item but
    // has no place in childItems(). The root's own name is not compared.
    static QObject *findObject(QQuickItem *root, const QString &name)
    {
        if (QObject *direct = root->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
            return direct;
        for (QQuickItem *child : root->childItems())
            if (QObject *found = findObject(child, name))
                return found;
        return nullptr;
    }

    // Popups are not in the visual tree and the pages made by a repeater are
    // not the window's children: search both trees.
    QObject *object(const QString &name) const
    {
        if (QObject *found = window()->findChild<QObject *>(name))
            return found;
        return findObject(window()->contentItem(), name);
    }

    // An unknown name and an object without a "visible" property both count as not shown, so this
    // can be polled before the dialog exists.
    bool shown(const QString &name) const
    {
        QObject *popup = object(name);
        return popup && popup->property("visible").toBool();
    }

    // Reaches the C++ models under the names the QML pages use for them. The result is null if the
    // name is not set or does not hold a QObject.
    QObject *contextObject(const char *name) const
    {
        return m_root->guiManager()->engine()->rootContext()->contextProperty(name).value<QObject *>();
    }

    // False means that there was nothing to click: no such item, or one hidden or disabled. True
    // means that the events were sent, not that they had an effect; clickUntil() adds that check.
    bool click(const QString &name)
    {
        QQuickItem *target = item(name);
        if (!target || !target->isVisible() || !target->isEnabled())
            return false;
        // The window expects scene coordinates. An unscaled item of 100 by 40 whose corner lies at
        // (200, 300) in the scene is clicked at (250, 320).
        const QPoint centre =
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        QTest::mouseMove(window(), centre);
        QTest::qWait(50);
        QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, centre, 20);
        return true;
    }

    // A screenshot of the window for this step, kept as an artefact and
    // checked not to be blank; the step also fails on any QML warning so far.
    void step(const QString &name)
    {
        // Runs the event loop for a moment, so that pending bindings, transitions and repaints can
        // proceed before the picture is taken.
        QTest::qWait(300);
        m_probe->suspend();
        const QImage image = window()->grabWindow();
        m_probe->resume();
        const QString dir = qEnvironmentVariable("KORVAN_TEST_BINARY_DIR") + QStringLiteral("/artifacts");
        QDir().mkpath(dir);
        // The number is padded to two digits: the first step, "main_window", becomes
        // velor_road_01_main_window.png.
        const QString file = QStringLiteral("%1/velor_road_%2_%3.png")
                                 .arg(dir)
                                 .arg(++m_step, 2, 10, QLatin1Char('0'))
                                 .arg(name);
        // A failed QVERIFY marks the running test as failed but returns from step() alone; the
        // calling test goes on with its next line.
        QVERIFY(image.save(file));
        QVERIFY2(distinctColours(image) > 20, qPrintable(file));
        const QStringList warnings = WarningCollector::take();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    // Clicks until the condition holds: on the virtual display a click right
    // after a window grab is now and then lost.
    template <typename Condition> bool clickUntil(const QString &name, Condition condition)
    {
        // Up to five clicks, each followed by up to a second of polling every 20 ms, so a
        // condition that stays false costs about five seconds. The click can land more than once,
        // so use this for actions that bear repeating or whose condition notices a repeat. A
        // target that is hidden or disabled ends the loop at once.
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!click(name))
                return false;
            QDeadlineTimer deadline(1000);
            while (!deadline.hasExpired()) {
                if (condition())
                    return true;
                QTest::qWait(20);
            }
        }
        return false;
    }

    // The index is the position in the tab bar, from 0 to 4 in expert mode. Opening the current
    // tab succeeds at the first check after the click.
    bool openTab(int index)
    {
        return clickUntil(QStringLiteral("tab%1").arg(index),
                          [&] { return item("tabBar")->property("currentIndex").toInt() == index; });
    }

    // Sends real key events to the focused field, so its validator and length limit apply; setting
    // the text property would pass them by. The keys add to the text already there. Each character
    // goes through Latin-1, so keep the text to that range.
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
        const QString binary = qEnvironmentVariable("KORVAN_TEST_BINARY_DIR") + QStringLiteral("/bin/devsim");
        // Asks for two devices, each on its own pseudo-terminal under the temporary directory.
        m_devsim.start(binary, {"--count", "2", "--pty-dir", m_ptyDir.filePath("pty")});
        QVERIFY(m_devsim.waitForStarted(5000));
        QStringList ports;
        QDeadlineTimer deadline(10000);
        while (ports.size() < 2 && !deadline.hasExpired()) {
            // Lines may already be buffered, so the wait is entered only when no complete line is
            // there. It lasts at most 200 ms, which keeps the ten-second deadline in force when
            // the simulator stays silent.
            if (!m_devsim.canReadLine() && !m_devsim.waitForReadyRead(200))
                continue;
            while (m_devsim.canReadLine()) {
                const QStringList words = QString::fromLocal8Bit(m_devsim.readLine()).simplified().split(' ');
                // A device line has two words, the serial number and the port path; lines of
                // another length are skipped. simplified() removes the line end, so it cannot add
                // an empty word.
                if (words.size() == 2) {
                    m_serials << words.at(0);
                    ports << words.at(1);
                }
            }
        }
        QCOMPARE(ports.size(), 2);
        // The ports and the settings below are in place before the root object is created, so that
        // it can find them when it starts.
        qputenv("KORVAN_EXTRA_SERIAL_PORTS", ports.join(':').toLocal8Bit());

        TimeScale::setFactor(0.01);
        writeStartupSettings(QStringLiteral("VELOR"));
        KorvanHelper::instance()->setSetting("ExpertMode", "true");
        KorvanHelper::instance()->setSetting("VELOR/AutomaticMode", "false");
        KorvanHelper::instance()->setSetting("Gui/GuiShowSplashScreen", false);
        KorvanHelper::instance()->setSetting("CloudSync/Enabled", "false");
        KorvanHelper::instance()->setSetting("Gui/GuiShowWelcomeScreen", "false");
        // A known value for profileNeverShowsTheStoredPassword(), which expects an empty field in
        // the dialog and this same value in the settings afterwards.
        KorvanHelper::instance()->setSetting("CloudSync/Password", "s3cret-Pw", true);
        // Installed ahead of the root object, so that warnings raised while the QML loads are
        // caught too.
        WarningCollector::install();
        m_root = std::make_unique<Korvan>();
        QVERIFY(window());
        window()->resize(1280, 900);
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        // Created last, after the window is exposed, which keeps the start-up out of the measured
        // gaps.
        m_probe = std::make_unique<FrameGapProbe>();
    }

    // This also runs when initTestCase() has failed, hence the test for a probe. The root object
    // goes before the simulator is stopped, so the devices do not vanish while the program still
    // holds their ports.
    void cleanupTestCase()
    {
        if (m_probe)
            fprintf(stderr, "worst GUI-thread gap during the run: %lld ms (in %s)\n",
                    static_cast<long long>(m_probe->worstMs()), m_probe->where().constData());
        m_probe.reset();
        m_root.reset();
        WarningCollector::uninstall();
        m_devsim.terminate();
        m_devsim.waitForFinished(5000);
    }

    void expertModeShowsFiveTabs()
    {
        const QStringList titles = window()->property("sectionTitles").toStringList();
        // This order fixes the numbers given to openTab(): 0 Measurements, 1 Kits, 2 Heart Rate
        // Belts, 3 Devices, 4 Tests.
        QCOMPARE(titles, (QStringList{"Measurements", "Kits", "Heart Rate Belts", "Devices", "Tests"}));
        for (int i = 0; i < titles.size(); ++i) {
            QQuickItem *tab = item(QStringLiteral("tab%1").arg(i));
            QVERIFY(tab);
            QCOMPARE(tab->property("text").toString(), titles.at(i));
        }
        step("main_window");
    }

    void profileNeverShowsTheStoredPassword()
    {
        // The action is triggered by name instead of through a menu. invokeMethod() returns false
        // for a null object, so a missing action fails here.
        QVERIFY(QMetaObject::invokeMethod(object("profileAction"), "trigger"));
        QTRY_VERIFY(shown("sessionChooser"));
        QCOMPARE(item("passwordField")->property("text").toString(), QString());
        // The session in use (the default one) cannot be deleted.
        QVERIFY(!item("deleteSessionButton")->isEnabled());
        step("profile");

        QVERIFY(clickUntil("createSessionButton", [&] { return shown("createSessionDialog"); }));
        // Blanks are refused and a name stops at 20 characters.
        typeInto("sessionNameField", "bad nameabcdefghijklmnopqrstu");
        // Without the blank, "badname" gives 7 characters and "abcdefghijklm" the other 13; the
        // letters from n to u come after the limit of 20 and are dropped.
        QCOMPARE(item("sessionNameField")->property("text").toString(),
                 QStringLiteral("badnameabcdefghijklm"));
        step("create_session");
        QMetaObject::invokeMethod(object("createSessionDialog"), "reject");
        QTRY_VERIFY(shown("sessionChooser"));
        QMetaObject::invokeMethod(object("sessionChooser"), "reject");
        QTRY_VERIFY(!shown("sessionChooser"));
        // Leaving both dialogs by reject must not have written the empty password field back over
        // the stored value.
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
        // The list may not exist yet when the tab has just opened, so its presence is part of the
        // polled condition. Both devices must be online, since kitsPage() assigns one to each
        // position.
        QTRY_VERIFY_WITH_TIMEOUT(
            item("onlineDevicesList") && item("onlineDevicesList")->property("count").toInt() == 2, 30000);
        step("devices");
    }

    void testPageListsTheDeviceTests()
    {
        QVERIFY(openTab(4));
        QTRY_VERIFY(item("testsPage"));
        QStringList labels;
        for (int i = 0; i < 8; ++i) {
            QQuickItem *row = item(QStringLiteral("testRow%1").arg(i));
            QVERIFY(row);
            labels << row->property("testLabel").toString();
        }
        // The comparison is exact, including the order and the trailing blanks in "VELOR " and
        // "Many Processings ".
        QCOMPARE(labels, (QStringList{"VELOR BigData", "VELOR ", "Many Processings ", "Many small messages",
                                      "Many flash pages", "Record and Upload", "Invalid address range",
                                      "Data loading"}));
        step("tests");
    }

    void beltScanNeedsAnOnlineSensor()
    {
        QVERIFY(openTab(2));
        QTRY_VERIFY(item("scanButton"));
        QVERIFY(clickUntil("scanButton", [&] { return shown("scanningDialog"); }));
        step("belt_scan");
        QMetaObject::invokeMethod(object("scanningDialog"), "close");
    }

    void kitsPage()
    {
        QVERIFY(openTab(1));
        QTRY_VERIFY(item("newKitButton"));
        QObject *kits = contextObject("kitModel");
        // The lookup takes the normalised signature, without spaces or parameter names, and gives
        // -1 when the method is absent. A change to the parameters of createKitQML() must be
        // repeated here, or the test takes the branch without kits.
        const bool canCreate = kits->metaObject()->indexOfMethod(
                                   "createKitQML(QString,QString,QString,QString,QString,QString)") >= 0;
        // Either outcome ends the clicking; canCreate then decides which of the two is required.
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
        QVERIFY(click("unassignedDevice_" + m_serials.at(0)));
        step("kit_select_hip");
        // The selection dialog and the kit dialog both confirm through an item named
        // "positiveButton", and item() returns the first visible match. That is why each click on
        // it follows a wait for the dialog it is meant for.
        QVERIFY(click("positiveButton"));
        QTRY_VERIFY(shown("kitConfigDialog"));
        QVERIFY(click("backpackSelectButton"));
        QTRY_VERIFY(shown("deviceSelectionDialog"));
        QVERIFY(click("unassignedDevice_" + m_serials.at(1)));
        QVERIFY(click("positiveButton"));
        QTRY_VERIFY(shown("kitConfigDialog"));
        step("kit_assigned");
        QVERIFY(click("positiveButton"));
        // Expects exactly one kit, so the model has to be empty when this test begins.
        QTRY_COMPARE(kits->property("Count").toInt(), 1);
    }

    void newMeasurement()
    {
        QVERIFY(openTab(0));
        QTRY_VERIFY(item("newMeasurementButton"));
        step("measurements");
        // The first condition is met as soon as the field exists, even hidden; the next line waits
        // until it is visible.
        QVERIFY(clickUntil("newMeasurementButton", [&] { return item("measurementNameField") != nullptr; }));
        QTRY_VERIFY(item("measurementNameField") && item("measurementNameField")->isVisible());
        // The name field refuses what its validator refuses.
        typeInto("measurementNameField", "Road#1/x");
        // "#" and "/" are dropped one by one as they are typed, and the rest stays: "Road#1/x"
        // becomes "Road1x".
        QCOMPARE(item("measurementNameField")->property("text").toString(), QStringLiteral("Road1x"));
        step("new_measurement");
        QObject *measurements = contextObject("measurementsModel");
        const int before = measurements->property("Count").toInt();
        // Compared with the count from before, so measurements already in the model do not matter.
        // Equality also catches a repeated click that saved twice: before + 2 does not pass.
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
        const int ready = contextObject("kitInMeasurementModel")->property("SelectedKitsReady").toInt();
        // The blank after the number matters: with 1 kit ready, "1 of 2" passes and "11 of 12"
        // does not.
        QVERIFY(kitsText->property("text").toString().startsWith(QString::number(ready) + " of "));
        step("initialize");
        // The branch depends on whether kitsPage() could create a kit and whether it is ready.
        // Both ways must end with the dialog closed.
        if (ready > 0) {
            QVERIFY(click("positiveButton"));
        } else {
            // Nothing to set up: the dialog cannot be confirmed.
            QVERIFY(
                !object("initializeDialog")->property("positiveButton").value<QQuickItem *>()->isEnabled());
            QMetaObject::invokeMethod(object("initializeDialog"), "reject");
        }
        QTRY_VERIFY(!shown("initializeDialog"));
    }

    void exportWithoutKitsKeepsTheDialogOpen()
    {
        QObject *details = object("measurementDetails");
        QVERIFY(details);
        QMetaObject::invokeMethod(object("exportDialog"), "open");
        QTRY_VERIFY(shown("exportDialog"));
        step("export");
        const int kits = contextObject("kitInMeasurementModel")->property("Count").toInt();
        // Takes the button from the dialog itself rather than through item(), so a button of the
        // same name in another dialog cannot be hit.
        QQuickItem *ok = object("exportDialog")->property("positiveButton").value<QQuickItem *>();
        const QPointF centre = ok->mapToScene(QPointF(ok->width() / 2, ok->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        // Without kits the click must bring up the message and leave the dialog open, so the test
        // closes it itself; the next test opens another dialog in the same window.
        if (kits == 0) {
            QTRY_VERIFY(item("exportMessage") && item("exportMessage")->isVisible());
            QVERIFY(shown("exportDialog"));
            step("export_no_kit");
            QMetaObject::invokeMethod(object("exportDialog"), "close");
            QTRY_VERIFY(!shown("exportDialog"));
        }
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
        // The text was cleared first, so that the result below consists of the typed keys alone.
        date->forceActiveFocus();
        for (const QChar c : QStringLiteral("1a2-0b1/-2c6"))
            QTest::keyClick(window(), c.toLatin1());
        // The letters a, b and c and the "/" are refused; what remains of "1a2-0b1/-2c6" is 12, -,
        // 01, -, 26.
        QCOMPARE(date->property("text").toString(), QStringLiteral("12-01-26"));
        step("sports");
        QMetaObject::invokeMethod(object("sportsDialog"), "reject");
        QTRY_VERIFY(!shown("sportsDialog"));
    }

    // One row per model, named after its context property, so a failure names the model. These
    // rows run last and see the models filled by the tests before.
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
        // The tester examines the model as soon as it is constructed and reports problems as test
        // failures. It lives until the end of this function, so it checks the present state, not
        // later changes.
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(!QTest::currentTestFailed());
    }
};

int main(int argc, char *argv[])
{
    // The screens run on a virtual X display of their own.
    if (!qEnvironmentVariableIsSet("KORVAN_UNDER_XVFB")) {
        qputenv("KORVAN_UNDER_XVFB", "1");
        qputenv("QT_QPA_PLATFORM", "xcb");
        std::vector<char *> args{const_cast<char *>("xvfb-run"), const_cast<char *>("-a"),
                                 const_cast<char *>("-s"), const_cast<char *>("-screen 0 1280x1024x24")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        // execvp() finds the end of the argument list by this null pointer.
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
        // Reached only if execvp() fails, for instance because xvfb-run is not installed; on
        // success the call does not return.
        perror("xvfb-run");
        return 1;
    }
    // Constructed before the application and so destroyed after it. The order at the end is the
    // test object, the application, then the environment.
    TestEnvironment environment;
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestVelorRoad tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "e2e_velorroad.moc"
