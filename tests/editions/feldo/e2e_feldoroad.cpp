// The team-sport edition driven through its screens: the root object in this process and eleven
// simulated devices on pseudo-terminals, seven anchors and four tags. Two players wear two shin
// sensors each; a place has an anchor at each of the seven positions; "Setup Place" is OK only when
// every anchor acknowledged (the simulator's command log is checked) and "Fail" when one does not
// answer; a measurement is started on the place, stopped and uploaded, and the stored position
// tracks and anchor statistics equal what the simulated devices computed. An upload that cannot
// move its data into place is reported as incomplete, and the next one stores it. Every step leaves a
// screenshot under build/artifacts; any QML warning fails the run. In another language than English
// (KORVAN_TEST_LANGUAGE) every step also fails on English left on the screens.
#include "childprocess.h"
#include "decakit.h"
#include "decakitmodel.h"
#include "decaplacesmodel.h"
#include "devicemanager.h"
#include "devsimcontrol.h"
#include "edition.h"
#include "editions.h"
#include "exportreport.h"
#include "feldolivestep.h"
#include "filesystemfaults.h"
#include "guimanager.h"
#include "korvan.h"
#include "korvanhelper.h"
#include "languagecheck.h"
#include "layoutcheck.h"
#include "measurement.h"
#include "noadaptersocket.h"
#include "pebblodevice.h"
#include "pitchwalk.h"
#include "roadstart.h"
#include "roadstep.h"
#include "screendriver.h"
#include "settingsdefaults.h"
#include "setupcontrollerdeca.h"
#include "testenvironment.h"
#include "testlanguage.h"
#include "timescale.h"
#include "track.h"
#include "uitext.h"
#include "uploadcontroller.h"
#include "utils.h"
#include "warningcollector.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTranslator>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

constexpr int kAnchors = 7;
constexpr int kTags = 4;
// The seconds each device records: its clock is moved on, nobody waits for them.
constexpr int kRecordedSeconds = 6;

using uitext::testLanguage;
using uitext::ui;

} // namespace

class TestFeldoRoad : public QObject
{
    Q_OBJECT

    QProcess m_devsim;
    QTemporaryDir m_ptyDir;
    QStringList m_serials; // anchors first, then tags
    std::unique_ptr<Korvan> m_root;
    QString m_placeId;
    QPointer<Measurement> m_measurement;
    int m_step = 0;
    QTranslator m_translator;
    // In another language than English, every step also looks for English left on the screens.
    std::unique_ptr<LanguageCheck> m_languageCheck;

    QQuickWindow *window() const
    {
        const auto roots = m_root->guiManager()->engine()->rootObjects();
        return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    }
    ScreenDriver driver() const { return ScreenDriver(window()); }
    QObject *contextObject(const char *name) const
    {
        return m_root->guiManager()->engine()->rootContext()->contextProperty(name).value<QObject *>();
    }
    SetupControllerDeca *setup() const
    {
        return qobject_cast<SetupControllerDeca *>(contextObject("setupController"));
    }
    DecaKitModel *players() const { return qobject_cast<DecaKitModel *>(m_root->kitModel()); }
    DecaPlacesModel *places() const { return players()->placesModel(); }
    QStringList anchors() const { return m_serials.mid(0, kAnchors); }
    QStringList tags() const { return m_serials.mid(kAnchors); }
    PebbloDevice *device(const QString &serial) const
    {
        return m_root->deviceManager()->getDevice(idFromHexString(serial));
    }

    bool openTab(int index)
    {
        return driver().clickUntil(QStringLiteral("tab%1").arg(index), [&] {
            return driver().item("tabBar")->property("currentIndex").toInt() == index;
        });
    }
    bool trigger(const char *action) { return QMetaObject::invokeMethod(driver().object(action), "trigger"); }

    // A picture of each step (the runs on other screens keep theirs apart), and every window's
    // layout checked.
    void step(const QString &name)
    {
        QTest::qWait(200);
        // Qt's Bluetooth backend says so once a link for a known address is made on a machine
        // without BlueZ (as this one, after the restart): a note about the machine, not the screens.
        WarningCollector::warnings().removeAll(
            QStringLiteral("Cannot find a running Bluez. Please check the Bluez installation."));
        QString prefix = QStringLiteral("feldo_road");
        if (!qEnvironmentVariableIsEmpty("KORVAN_TEST_SCREEN"))
            prefix += QLatin1Char('_') + qEnvironmentVariable("KORVAN_TEST_SCREEN");
        if (m_languageCheck)
            prefix += QLatin1Char('_') + testLanguage();
        checkRoadStep(window(), prefix, ++m_step, name);
        QTRY_VERIFY_WITH_TIMEOUT(LayoutCheck::settled(), 20000);
        const QStringList problems = LayoutCheck::checkAllWindows();
        QVERIFY2(problems.isEmpty(), qPrintable(name + QStringLiteral(":\n") + problems.join('\n')));
        if (m_languageCheck) {
            const QStringList english = m_languageCheck->checkAllWindows();
            QVERIFY2(english.isEmpty(), qPrintable(name + QStringLiteral(":\n") + english.join('\n')));
        }
    }
    QString textOf(const QString &name) const
    {
        QQuickItem *item = driver().item(name);
        return item ? item->property("text").toString() : QString();
    }

    // A control line to the simulator and the lines of its answer up to one that starts with `last`.
    QStringList control(const QString &line, const QString &last)
    {
        return devsimControl(m_devsim, line, last);
    }
    // What the host sent a device, as "<tag> <payload hex>", in order; the log is then cleared.
    QStringList commandLog(const QString &serial) { return devsimCommandLog(m_devsim, serial); }
    static QStringList only(const QStringList &frames, const QStringList &tags)
    {
        QStringList out;
        for (const QString &frame : frames)
            if (tags.contains(frame.section(' ', 0, 0)))
                out << frame;
        return out;
    }

    // Every stored sample of a vector track, by sample number.
    static QMap<quint32, QList<double>> samplesOf(Track *track)
    {
        QMap<quint32, QList<double>> out;
        const quint32 first = track->getMinSampleNumber();
        const quint32 last = track->getMaxSampleNumber();
        if (last < first)
            return out;
        track->requestData(first, last);
        const auto pairs = track->getVectorSamplePairs(first, last);
        track->releaseData(first, last);
        for (int i = 0; i < pairs.first.size(); ++i)
            out.insert(pairs.first.at(i), pairs.second.at(i));
        return out;
    }

    bool uploadAndWait(int *outcome, QString *report)
    {
        QSignalSpy finished(m_root->uploadController(), &UploadController::uploadsFinished);
        if (!trigger("feldoUploadAction"))
            return false;
        if (!finished.wait(korvanTestTimeout(60000)) && finished.isEmpty())
            return false;
        *outcome = finished.first().at(0).toInt();
        *report = finished.first().at(1).toString();
        return true;
    }

    // The root object as the program makes it, on the session of the test.
    void startRoot()
    {
        m_root = std::make_unique<Korvan>();
        QVERIFY(window());
        QVERIFY(showMainWindow(*m_root));
        QVERIFY(setup() && players() && places());
    }

private slots:
    void initTestCase()
    {
        const SimulatedDevices found =
            startSimulator(m_devsim,
                           {"--count", QString::number(kAnchors + kTags), "--recorder", "--deca-anchors",
                            QString::number(kAnchors), "--variant", "F6RU", "--seed", "42", "--pty-dir",
                            m_ptyDir.filePath("pty")},
                           kAnchors + kTags);
        QCOMPARE(found.ports.size(), kAnchors + kTags);
        m_serials = found.serials;
        qputenv("KORVAN_EXTRA_SERIAL_PORTS", found.ports.join(':').toLocal8Bit());

        BtSocket::setFactory([] { return new NoAdapterSocket(); });
        TimeScale::setFactor(0.01);
        // The editions bring their settings' defaults and forced values.
        registerEditions();
        writeStartupSettings(QStringLiteral("FELDO"));
        QCOMPARE(Edition::loadFromSettings().id(), Edition::Feldo);
        KorvanHelper *helper = KorvanHelper::instance();
        helper->setSetting("ExpertMode", "true");
        helper->setSetting("Gui/GuiShowSplashScreen", false);
        helper->setSetting("Gui/GuiShowWelcomeScreen", "false");
        helper->setSetting("CloudSync/Enabled", "false");
        // The devices come over pseudo-terminals, not through a WiFi bridge.
        helper->setSetting("Network/WifiReceiverActive", false);
        if (testLanguage() != QLatin1String("en")) {
            // The names the road gives, the product's, the default session's folder and the devices'
            // serials are in no language.
            m_languageCheck =
                useTestLanguage(m_translator, QStringLiteral(KORVAN_CATALOGUE_DIR),
                                QStringList{"Mara", "Ines", "Training pitch", "Wednesday training",
                                            helper->nameHostSoftware(), "Storage"}
                                    << m_serials);
            QVERIFY(m_languageCheck);
        }
        WarningCollector::install();
        startRoot();
    }

    void cleanupTestCase()
    {
        m_root.reset();
        WarningCollector::uninstall();
        qunsetenv("KORVAN_EXTRA_SERIAL_PORTS");
        stopProgram(m_devsim);
        BtSocket::setFactory(nullptr);
    }

    // Every device connects; the anchors report their role and are listed on the "Roles" page.
    void devicesConnect()
    {
        for (const QString &serial : qAsConst(m_serials))
            QTRY_VERIFY_WITH_TIMEOUT(device(serial) && device(serial)->isOnline(), 30000);
        for (const QString &serial : anchors())
            QTRY_COMPARE_WITH_TIMEOUT(int(device(serial)->getDecaRole()), int(PebbloDevice::ROLE_ANCHOR),
                                      20000);
        for (const QString &serial : tags())
            QCOMPARE(int(device(serial)->getDecaRole()), int(PebbloDevice::ROLE_TAG));
        // Each tells its positioning EUI on connecting: the page shows the ids the simulator gave.
        for (int i = 0; i < m_serials.size(); ++i) {
            const bool anchor = i < kAnchors;
            const quint64 id = quint64(anchor ? i + 1 : i - kAnchors + 1);
            QTRY_COMPARE_WITH_TIMEOUT(device(m_serials.at(i))->getDecaAddress(), quint8(id), 20000);
        }
        QVERIFY(openTab(1));
        QTRY_VERIFY(driver().item("rolesPage") && driver().item("rolesPage")->isVisible());
        step("roles");
    }

    // Erasing a device's recordings asks first; "Cancel" sends nothing, so its recordings stay.
    void eraseAsksAndCancelKeeps()
    {
        // A device whose row the list shows (the rows below its end are not drawn).
        QQuickItem *list = driver().item("rolesDeviceList");
        QVERIFY(list);
        QString serial;
        for (const QString &candidate : qAsConst(m_serials)) {
            QQuickItem *button = driver().item("deviceSettingsButton_" + candidate);
            if (button &&
                list->boundingRect().contains(button->mapRectToItem(list, button->boundingRect()))) {
                serial = candidate;
                break;
            }
        }
        QVERIFY(!serial.isEmpty());
        commandLog(serial);
        // A click right after a window grab is now and then lost: clicked again until it took.
        const auto clickInUntil = [this](const QString &popup, const QString &name, auto condition) {
            for (int i = 0; i < 5 && !condition(); ++i) {
                if (!driver().clickIn(popup, name))
                    return false;
                if (QTest::qWaitFor(condition, korvanTestTimeout(2000)))
                    break;
            }
            return bool(condition());
        };
        QVERIFY(driver().clickUntil("deviceSettingsButton_" + serial,
                                    [this] { return driver().shown("deviceSettingsDialog"); }));
        QVERIFY(clickInUntil("deviceSettingsDialog", "eraseDeviceDataButton",
                             [this] { return driver().shown("deleteDeviceDataDialog"); }));
        step("erase_asks");
        QVERIFY(clickInUntil("deleteDeviceDataDialog", "deleteCancelButton",
                             [this] { return !driver().shown("deleteDeviceDataDialog"); }));
        // A device gets its messages in the order they were queued: once a state query asked after
        // the cancel has arrived, an erase queued before it would have too.
        setup()->requestDeviceState(idFromHexString(serial));
        QStringList sent;
        QTRY_VERIFY_WITH_TIMEOUT((sent << commandLog(serial), sent.join(' ').contains("<GetState>")), 20000);
        QVERIFY2(only(sent, {"<DelMeas>"}).isEmpty(), qPrintable(sent.join('\n')));
    }

    // Two players, each with a left and a right shin sensor, as the player dialog writes them.
    void playersWithShinSensors()
    {
        const QStringList names{"Mara", "Ines"};
        for (int p = 0; p < 2; ++p) {
            const QString kitId = players()->createKitQML(names.at(p), QString::number(p + 7),
                                                          QString::number(p + 1), "24", "172", "66");
            QVERIFY(!kitId.isEmpty());
            players()->setKitAttributeQML(kitId, DecaKit::ATTR_SHIN_LEFT, tags().at(2 * p));
            players()->setKitAttributeQML(kitId, DecaKit::ATTR_SHIN_RIGHT, tags().at(2 * p + 1));
            QCOMPARE(players()->getDataByID(kitId, DecaKitModel::KitShinRightSerialRole).toString(),
                     tags().at(2 * p + 1));
        }
        QVERIFY(openTab(3));
        QTRY_VERIFY(driver().item("playersPage") && driver().item("playersPage")->isVisible());
        QCOMPARE(players()->rowCount(), 2);
        step("players");
    }

    // A place made with "+", an anchor at each of the seven positions; the field shows them and the
    // anchor choice has none left to offer.
    void placeWithSevenAnchors()
    {
        QVERIFY(openTab(4));
        QTRY_VERIFY(driver().item("newPlaceButton") && driver().item("newPlaceButton")->isEnabled());
        // No place yet: the list says so, naming locations.
        QTRY_VERIFY(driver().item("noPlacesYet") && driver().item("noPlacesYet")->isVisible());
        step("no_places");
        QVERIFY(driver().clickUntil("newPlaceButton", [&] { return driver().shown("placeDialog"); }));
        m_placeId = driver().object("placeDialog")->property("placeID").toString();
        driver().item("placeNameField")->setProperty("text", "Training pitch");
        QVERIFY(QMetaObject::invokeMethod(driver().object("placeDialog"), "accept"));
        QTRY_VERIFY(!driver().shown("placeDialog"));
        QCOMPARE(places()->rowCount(), 1);

        // The place's screen, from the list.
        QQuickItem *page = driver().item("locationsPage");
        QVERIFY(QMetaObject::invokeMethod(page, "openPlace", Q_ARG(QVariant, m_placeId)));
        QTRY_VERIFY(driver().item("placeScreen") && driver().item("placeScreen")->isVisible());
        QObject *choice = contextObject("devDecaUnassignedAnchorsModel");
        QVERIFY(QMetaObject::invokeMethod(choice, "setAnchorPlaceID", Q_ARG(QString, m_placeId)));
        QCOMPARE(choice->property("Count").toInt(), kAnchors);
        // The time master's slot is told apart before an anchor stands there.
        QList<QQuickItem *> marks;
        ScreenDriver::collect(driver().item("anchorSlot_7"), "timeMasterSlotIcon", marks);
        QVERIFY(marks.size() == 1 && marks.first()->isVisible());
        marks.clear();
        ScreenDriver::collect(driver().item("anchorSlot_5"), "timeMasterSlotIcon", marks);
        QVERIFY(marks.size() == 1 && !marks.first()->isVisible());
        step("place_empty_slots");
        for (int position = 1; position <= kAnchors; ++position)
            QVERIFY(places()->addAnchorToPlace(m_placeId, position, anchors().at(position - 1)));
        QVERIFY(QMetaObject::invokeMethod(choice, "setAnchorPlaceID", Q_ARG(QString, m_placeId)));
        QCOMPARE(choice->property("Count").toInt(), 0);
        // The shin sensor choice offers no anchor standing at a place (the tags are worn already).
        QObject *free = contextObject("devUnassignedModel");
        QVERIFY(QMetaObject::invokeMethod(free, "updateFilter"));
        QCOMPARE(free->property("Count").toInt(), 0);
        for (int position = 1; position <= kAnchors; ++position) {
            QQuickItem *slot = driver().item(QStringLiteral("anchorSlot_%1").arg(position));
            QVERIFY(slot);
            QTRY_COMPARE(slot->property("serial").toString(), anchors().at(position - 1));
            QVERIFY(slot->property("online").toBool());
        }
        step("place_anchors");
    }

    // "Setup Place": each anchor gets its role (time master only at position 7) and is asked for its
    // EUI and network id; "OK" once all acknowledged. With statistics on, the place records them.
    void setupPlaceOk()
    {
        // What connecting sent, and the periodic state refresh (which asks every device for its EUI
        // and network id too), are not part of the set-up: the refresh pauses for this check, and
        // every query already sent to an anchor is answered before its log is cleared.
        setup()->setStateRefreshEnabled(false);
        const auto resumeRefresh = qScopeGuard([this] { setup()->setStateRefreshEnabled(true); });
        for (const QString &serial : anchors()) {
            const quint64 id = idFromHexString(serial);
            QTRY_VERIFY_WITH_TIMEOUT(setup()->scheduledList(id).isEmpty() &&
                                         setup()->activeList(id).isEmpty(),
                                     korvanTestTimeout(20000));
            commandLog(serial);
        }
        QVERIFY(trigger("placeEditAction"));
        QTRY_VERIFY(driver().shown("placeSetupDialog"));
        // The size fields show the place's size.
        QCOMPARE(driver().itemIn("placeSetupDialog", "placeWidthField")->property("text").toString(),
                 QStringLiteral("105"));
        QCOMPARE(driver().itemIn("placeSetupDialog", "placeHeightField")->property("text").toString(),
                 QStringLiteral("68"));
        QQuickItem *stats = driver().item("placeStatsCheck");
        QVERIFY(stats);
        stats->setProperty("checked", true);
        QVERIFY(driver().click("setupPlaceButton"));
        QTRY_COMPARE_WITH_TIMEOUT(driver().item("setupPlaceResult")->property("text").toString(),
                                  ui("PlaceSetupDialog", "OK"), 30000);
        for (int position = 1; position <= kAnchors; ++position)
            QVERIFY(driver()
                        .itemIn("placeSetupDialog", QStringLiteral("anchorSetupProgress_%1").arg(position))
                        ->property("text")
                        .toString()
                        .endsWith(ui("PlaceSetupDialog", "set up")));
        QVERIFY(!driver().itemIn("placeSetupDialog", "setupPlaceNoTimeMaster")->isVisible());
        step("setup_place_ok");
        for (int position = 1; position <= kAnchors; ++position) {
            const QStringList sent = only(commandLog(anchors().at(position - 1)),
                                          {"<SetFeature>", "<GetDecaEUI>", "<GetDecaNID>"});
            const QString timeMaster = position == 7 ? "1c01" : "1c00";
            QCOMPARE(sent, QStringList({"<SetFeature> 1b01", "<SetFeature> " + timeMaster,
                                        "<SetFeature> 1a01", "<GetDecaEUI>", "<GetDecaNID>"}));
        }
        QVERIFY(QMetaObject::invokeMethod(driver().object("placeSetupDialog"), "accept"));
        QTRY_VERIFY(!driver().shown("placeSetupDialog"));
        QVERIFY(places()->getDataByID(m_placeId, "PlaceRecordUWBStats").toBool());
    }

    // An anchor that does not answer: "Fail", and the others' answers do not make it "OK".
    void setupPlaceFailsWithoutAnswer()
    {
        const QString silent = anchors().at(3);
        QVERIFY(control("fault " + silent + " silence", "fault").join(' ').contains("silence"));
        QVERIFY(trigger("placeEditAction"));
        QTRY_VERIFY(driver().shown("placeSetupDialog"));
        QVERIFY(driver().click("setupPlaceButton"));
        // The silent anchor is shown waiting while the others are set up.
        QTRY_VERIFY_WITH_TIMEOUT(driver()
                                     .itemIn("placeSetupDialog", "anchorSetupProgress_1")
                                     ->property("text")
                                     .toString()
                                     .endsWith(ui("PlaceSetupDialog", "set up")),
                                 30000);
        QTRY_COMPARE_WITH_TIMEOUT(driver().item("setupPlaceResult")->property("text").toString(),
                                  ui("PlaceSetupDialog", "Fail"), 60000);
        QVERIFY(driver()
                    .itemIn("placeSetupDialog", "anchorSetupProgress_4")
                    ->property("text")
                    .toString()
                    .endsWith(ui("PlaceSetupDialog", "no answer")));
        // The failure is logged, naming the silent anchor.
        const QStringList warnings = WarningCollector::take();
        QVERIFY2(!warnings.isEmpty() && warnings.join('\n').contains(silent),
                 qPrintable(warnings.join('\n')));
        for (const QString &warning : warnings)
            QVERIFY2(warning.contains("set-up", Qt::CaseInsensitive), qPrintable(warning));
        // The user is told too, above the set-up dialog, and closes it.
        QTRY_VERIFY_WITH_TIMEOUT(driver().shown("hubErrorDialog"), korvanTestTimeout(30000));
        QVERIFY2(driver().object("hubErrorDialog")->property("text").toString().contains(silent),
                 qPrintable(driver().object("hubErrorDialog")->property("text").toString()));
        step("setup_place_fail");
        for (int i = 0; i < 5 && driver().shown("hubErrorDialog"); ++i) {
            QVERIFY(driver().clickIn("hubErrorDialog", "positiveButton"));
            (void)QTest::qWaitFor([&] { return !driver().shown("hubErrorDialog"); }, korvanTestTimeout(2000));
        }
        QVERIFY(!driver().shown("hubErrorDialog"));
        QVERIFY(control("fault " + silent + " none", "fault").join(' ').contains("none"));
        QVERIFY(QMetaObject::invokeMethod(driver().object("placeSetupDialog"), "reject"));
        QTRY_VERIFY(!driver().shown("placeSetupDialog"));
        // The silent anchor is back to answering before the measurement starts.
        QTRY_VERIFY_WITH_TIMEOUT(device(silent)->isOnline(), 30000);
    }

    // A place without an anchor at the time master's slot sets up, and the result says it has no
    // time master.
    void setupWithoutTimeMasterSaysSo()
    {
        const QString timeMaster = anchors().at(6);
        QVERIFY(places()->removeAnchorFromPlace(m_placeId, 7));
        const auto restore = qScopeGuard([&] { places()->addAnchorToPlace(m_placeId, 7, timeMaster); });
        for (const QString &serial : anchors()) {
            const quint64 id = idFromHexString(serial);
            QTRY_VERIFY_WITH_TIMEOUT(setup()->scheduledList(id).isEmpty() &&
                                         setup()->activeList(id).isEmpty(),
                                     korvanTestTimeout(20000));
        }
        QVERIFY(trigger("placeEditAction"));
        QTRY_VERIFY(driver().shown("placeSetupDialog"));
        QVERIFY(!driver().itemIn("placeSetupDialog", "setupPlaceNoTimeMaster")->isVisible());
        QVERIFY(driver().click("setupPlaceButton"));
        QTRY_COMPARE_WITH_TIMEOUT(driver().item("setupPlaceResult")->property("text").toString(),
                                  ui("PlaceSetupDialog", "OK"), 30000);
        QVERIFY(driver().itemIn("placeSetupDialog", "setupPlaceNoTimeMaster")->isVisible());
        step("setup_place_no_time_master");
        QVERIFY(QMetaObject::invokeMethod(driver().object("placeSetupDialog"), "reject"));
        QTRY_VERIFY(!driver().shown("placeSetupDialog"));
    }

    // A new measurement on the place with both players: "Start" sets up the place and the players'
    // sensors and starts them all.
    void measurementStarts()
    {
        QVERIFY(QMetaObject::invokeMethod(driver().object("placeScreen"), "forcePop"));
        QVERIFY(openTab(0));
        QTRY_VERIFY(driver().item("measurementsPage") && driver().item("measurementsPage")->isVisible());
        QVERIFY(QMetaObject::invokeMethod(driver().object("measurementsPage"), "openDetails",
                                          Q_ARG(QVariant, QVariant::fromValue<QObject *>(nullptr))));
        QTRY_VERIFY(driver().item("feldoMeasurementPage") &&
                    driver().item("feldoMeasurementPage")->isVisible());
        driver().item("feldoNameField")->setProperty("text", "Wednesday training");
        QQuickItem *start = driver().item("feldoStartButton");
        QTRY_VERIFY(start->isVisible());
        QVERIFY(!start->isEnabled()); // no player chosen yet
        players()->setAllKitsSelected(true);
        QTRY_VERIFY(start->isEnabled());
        // The chosen place's anchors stand on the field before Start.
        for (int position = 1; position <= kAnchors; ++position)
            QTRY_COMPARE(
                driver().item(QStringLiteral("anchorSlot_%1").arg(position))->property("serial").toString(),
                anchors().at(position - 1));
        step("before_start");
        for (const QString &serial : qAsConst(m_serials))
            commandLog(serial);
        QSignalSpy started(setup(), &SetupControllerDeca::decaRecordingStarted);
        QVERIFY(driver().click(start));
        // The place stays named from Start on.
        QTRY_COMPARE(textOf("measurementPlaceName"), QStringLiteral("Training pitch"));
        QVERIFY(started.wait(korvanTestTimeout(60000)) || !started.isEmpty());
        m_measurement = started.first().at(0).value<Measurement *>();
        QVERIFY(m_measurement);
        QCOMPARE(m_measurement->getMeasurementType(), int(KorvanApp::FELDO));
        QCOMPARE(m_measurement->getAttribute("PlaceID", QString()).toString(), m_placeId);
        QCOMPARE(m_measurement->getAttribute("PlaceRecordUWBStats", false).toBool(), true);
        QCOMPARE(m_measurement->getDeviceSerials().size(), kAnchors + kTags);
        for (const QString &serial : qAsConst(m_serials))
            QTRY_COMPARE_WITH_TIMEOUT(device(serial)->getState(), int(PebbloDevice::STATE_RUNNING), 20000);
        // A tag records its acceleration and positions, an anchor its statistics; both then start.
        const QStringList tagLog = commandLog(tags().at(0));
        QVERIFY2(only(tagLog, {"<AddTrack>"}).size() == 4, qPrintable(tagLog.join('\n')));
        QVERIFY(tagLog.contains(QStringLiteral("<SetFeature> 1b00")));
        QCOMPARE(only(tagLog, {"<SetFeature>"}).last(), QStringLiteral("<SetFeature> 0601"));
        // The players' tags are known by their EUIs now.
        QTRY_VERIFY(!players()->data(players()->index(0, 0), DecaKitModel::KitTagsRole).toString().isEmpty());
        const QStringList anchorLog = commandLog(anchors().at(6));
        QVERIFY2(only(anchorLog, {"<SetFeature>"}).contains("<SetFeature> 1c01"),
                 qPrintable(anchorLog.join('\n')));
        QCOMPARE(only(anchorLog, {"<AddTrack>"}).size(), 1);
        QCOMPARE(only(anchorLog, {"<SetFeature>"}).last(), QStringLiteral("<SetFeature> 0601"));
        // The page shows the place the measurement keeps.
        QCOMPARE(textOf("measurementPlaceName"), QStringLiteral("Training pitch"));
        QCOMPARE(textOf("measurementPlaceDimensions"),
                 QStringLiteral("105x68 ") + ui("MeasurementDetails", "meters"));
        QCOMPARE(textOf("measurementPlaceConfig"), QStringLiteral(" 0: 110_64_2k_CH1"));
        QVERIFY(!textOf("measurementPlaceRoundTime").isEmpty());
        step("started");
    }

    // LIVE STEP: in live mode the tags' streamed positions move the players' markers and the
    // anchors' statistics fill the table; "Live" off empties it again.
    void liveMovesMarkers()
    {
        QVERIFY(m_measurement);
        QList<quint64> streaming;
        for (const QString &serial : tags())
            streaming << idFromHexString(serial);
        FeldoLive::step(driver(), contextObject("decaNetworkStatsModel"), streaming, {},
                        [this] { step("live"); });
        // Two players with two sensors each: two players on the field, markers named by number.
        QCOMPARE(textOf("playersOnFieldLabel"), ui("MeasurementDetails", "Players on the field: ") + "2");
        for (int t = 0; t < kTags; ++t)
            QCOMPARE(driver()
                         .item("playerMarker_" + QString::number(idFromHexString(tags().at(t)), 16))
                         ->property("label")
                         .toString(),
                     QString::number(7 + t / 2));
    }

    // "Stop" ends every device's recording.
    void measurementStops()
    {
        QVERIFY(m_measurement);
        for (const QString &serial : qAsConst(m_serials))
            QVERIFY(control(QStringLiteral("advance %1 %2").arg(serial).arg(kRecordedSeconds), "advanced")
                        .join(' ')
                        .contains("advanced"));
        QVERIFY(trigger("feldoStopAction"));
        for (const QString &serial : qAsConst(m_serials))
            QTRY_COMPARE_WITH_TIMEOUT(device(serial)->getState(), int(PebbloDevice::STATE_IDLE), 20000);
        QVERIFY(m_measurement->getStopTime() > m_measurement->getStartTime() ||
                m_measurement->getStopTime() == m_measurement->getStartTime());
        step("stopped");
    }

    // The whole page is reachable on a laptop's screen: scrolled to its end, the players to add
    // (the last section) lie inside the view.
    void pageScrollsToItsEnd()
    {
        QQuickItem *scroll = driver().item("feldoPageScroll");
        QVERIFY(scroll && scroll->isVisible());
        auto *flick = scroll->property("contentItem").value<QQuickItem *>();
        QVERIFY(flick && flick->inherits("QQuickFlickable"));
        QList<QQuickItem *> lists;
        ScreenDriver::collect(scroll, "playersList", lists);
        QCOMPARE(lists.size(), 1);
        QQuickItem *list = lists.first();
        QVERIFY(list->isVisible() && list->height() > 0);
        const auto end = [&] {
            return qMax(0.0, flick->property("contentHeight").toReal() - flick->height());
        };
        flick->setProperty("contentY", end());
        QTRY_COMPARE(flick->property("contentY").toReal(), end());
        const QRectF inView = list->mapRectToItem(scroll, QRectF(0, 0, list->width(), list->height()));
        QVERIFY2(inView.top() >= 0 && inView.bottom() <= scroll->height() + 0.5,
                 qPrintable(QStringLiteral("players list %1..%2 of a view %3 high")
                                .arg(inView.top())
                                .arg(inView.bottom())
                                .arg(scroll->height())));
        step("page_end");
    }

    // An upload whose files cannot be made durable is not reported as done.
    void uploadThatCannotStoreFails()
    {
        QVERIFY(m_measurement);
        // The upload moves what it read into the measurement's folder on this thread: every move fails.
        FileSystemFaults faults;
        faults.onlyRenamesBelow(m_measurement->measurementFolder() + "/");
        faults.failFrom(FileSystemFaults::Rename, 1);
        int outcome = -1;
        QString report;
        {
            const FileSystemFaults::Scope scope(faults);
            QVERIFY(uploadAndWait(&outcome, &report));
        }
        QVERIFY2(outcome != UploadController::UploadComplete, qPrintable(report));
        QVERIFY2(faults.calls(FileSystemFaults::Rename) >= 1, qPrintable(faults.log().join('\n')));
        QTRY_VERIFY(!driver().shown("feldoUploadDialog"));
        // Each failed device is logged with what could not be stored.
        const QStringList warnings = WarningCollector::take();
        QVERIFY(!warnings.isEmpty());
        for (const QString &warning : warnings)
            QVERIFY2(warning.startsWith("Upload of measurement"), qPrintable(warning));
        QTRY_VERIFY(driver().shown("dialogIO"));
        // The dialog reports it, and no message lies under the dialog saying it again.
        QVERIFY2(!driver().object("snackbar")->property("opened").toBool(),
                 qPrintable(driver().object("snackbar")->property("text").toString()));
        QTRY_VERIFY(driver()
                        .itemIn("dialogIO", "taskLabel")
                        ->property("text")
                        .toString()
                        .startsWith(ui("EditionWindow", "Upload incomplete from: ")));
        QCOMPARE(driver().object("dialogIO")->property("title").toString(),
                 ui("EditionWindow", "Upload Incomplete"));
        // Every page was read, but not all of it stored: the circle must not say "100%".
        QQuickItem *value = driver().itemIn("dialogIO", "taskValue");
        QVERIFY(value);
        QCOMPARE(value->property("text").toString(), QStringLiteral("!"));
        step("upload_failed");
        // The report names every device and what failed: it wraps and scrolls inside the I/O dialog,
        // which stays on the screen (checked once drawn: layouts settle when a frame is drawn).
        QQuickItem *label = driver().itemIn("dialogIO", "taskLabel");
        QQuickItem *texts = driver().itemIn("dialogIO", "taskTexts");
        QVERIFY(label && texts);
        QQuickItem *frame = driver().item("dialogIO");
        QVERIFY(frame);
        const auto sceneRect = [](QQuickItem *item) {
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        };
        const QRectF screen(0, 0, window()->width(), window()->height());
        QTRY_VERIFY2(screen.contains(sceneRect(frame)),
                     qPrintable(QStringLiteral("dialog %1 high").arg(frame->height())));
        const auto rectText = [](const QRectF &r) {
            return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
        };
        QTRY_VERIFY2(sceneRect(frame).adjusted(-0.5, -0.5, 0.5, 0.5).contains(sceneRect(texts)),
                     qPrintable(rectText(sceneRect(texts)) + " in " + rectText(sceneRect(frame))));
        QVERIFY(label->width() <= texts->width());
        QVERIFY(label->height() > texts->height()); // more than the dialog shows: it scrolls
    }

    // The upload stores each tag's positions and each anchor's statistics exactly as the devices
    // computed them.
    void uploadStoresTheTracks()
    {
        QVERIFY(m_measurement);
        int outcome = -1;
        QString report;
        QVERIFY(uploadAndWait(&outcome, &report));
        QCOMPARE(outcome, int(UploadController::UploadComplete));
        QTRY_VERIFY(!driver().shown("feldoUploadDialog"));
        const quint64 measurementId = m_measurement->getId();
        const int expectedPositions =
            kRecordedSeconds * SetupControllerDeca::BaseFrequency / SetupControllerDeca::PositionDownSampling;
        for (const QString &serial : tags()) {
            const quint64 seed = idFromHexString(serial) ^ measurementId;
            Track *track = m_measurement->getTrack(idFromHexString(serial), Track::DW1000_3DPOSITION);
            QVERIFY2(track, qPrintable(serial));
            const auto stored = samplesOf(track);
            // At least the seconds the clock was moved on, one position every tenth sample, none missing.
            QVERIFY2(stored.size() >= expectedPositions, qPrintable(QString::number(stored.size())));
            QCOMPARE(stored.lastKey(),
                     quint32((stored.size() - 1) * SetupControllerDeca::PositionDownSampling));
            for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
                const devsim::PitchWalk::Position p =
                    devsim::PitchWalk::position(seed, it.key(), SetupControllerDeca::BaseFrequency);
                const QList<double> expected{double(std::lround(p.x)), double(std::lround(p.y)),
                                             double(std::lround(p.z))};
                QVERIFY2(it.value() == expected,
                         qPrintable(QStringLiteral("%1 sample %2").arg(serial).arg(it.key())));
            }
            QVERIFY(m_measurement->getTrack(idFromHexString(serial), Track::MPU9250_ACC_X_RAW));
        }
        for (const QString &serial : anchors()) {
            const quint64 seed = idFromHexString(serial) ^ measurementId;
            Track *track = m_measurement->getTrack(idFromHexString(serial), Track::DW1000_DECA_STATS);
            QVERIFY2(track, qPrintable(serial));
            const auto stored = samplesOf(track);
            QVERIFY2(stored.size() >= expectedPositions, qPrintable(QString::number(stored.size())));
            for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
                const devsim::PitchWalk::AnchorStats s = devsim::PitchWalk::anchorStats(seed, it.key());
                QCOMPARE(it.value().size(), 4);
                QVERIFY(qAbs(it.value().at(0) - std::lround(s.rxPower * 100) / 100.0) < 1e-9);
                QVERIFY(qAbs(it.value().at(1) - std::lround(s.firstPathPower * 100) / 100.0) < 1e-9);
                QCOMPARE(it.value().at(2), double(s.noise));
                QCOMPARE(it.value().at(3), double(s.tagId));
            }
        }
        // The field shows each tag where its positions end.
        for (const QString &serial : tags())
            QTRY_VERIFY2_WITH_TIMEOUT(driver().item("playerMarker_" + serial) &&
                                          driver().item("playerMarker_" + serial)->isVisible(),
                                      qPrintable(serial), 20000);
        step("uploaded");
    }

    // The program made again on the same session: the stored measurement, opened from the list,
    // shows its two players by their numbers, not four sensors by their serials.
    void restartKeepsThePlayers()
    {
        QVERIFY(m_measurement);
        const quint64 id = m_measurement->getId();
        m_root.reset();
        startRoot();
        QVERIFY(openTab(0));
        QTRY_VERIFY(driver().item("measurementsPage") && driver().item("measurementsPage")->isVisible());
        // The list is read from disk in the background.
        QTRY_VERIFY_WITH_TIMEOUT(m_root->measurementController()->getMeasurement(id), 20000);
        m_measurement = m_root->measurementController()->getMeasurement(id);
        QVERIFY(QMetaObject::invokeMethod(driver().object("measurementsPage"), "openDetails",
                                          Q_ARG(QVariant, QVariant::fromValue<QObject *>(m_measurement))));
        QTRY_VERIFY(driver().item("feldoMeasurementPage") &&
                    driver().item("feldoMeasurementPage")->isVisible());
        for (const QString &serial : tags())
            QTRY_VERIFY2_WITH_TIMEOUT(driver().item("playerMarker_" + serial) &&
                                          driver().item("playerMarker_" + serial)->isVisible(),
                                      qPrintable(serial), 30000);
        QTRY_COMPARE(textOf("playersOnFieldLabel"), ui("MeasurementDetails", "Players on the field: ") + "2");
        for (int t = 0; t < kTags; ++t)
            QTRY_COMPARE(driver()
                             .item("playerMarker_" + QString::number(idFromHexString(tags().at(t)), 16))
                             ->property("label")
                             .toString(),
                         QString::number(7 + t / 2));
        step("restarted_measurement");
    }

    // The export starts at once and says, once its files are written, where they are.
    void exportSaysWhere()
    {
        QVERIFY(m_measurement);
        const QString exports = KorvanHelper::instance()->getExportsPath();
        QDir(exports).removeRecursively();
        QSignalSpy done(m_measurement.data(), &Measurement::allExportsDone);
        QVERIFY(trigger("feldoExportAction"));
        QVERIFY(done.wait(korvanTestTimeout(60000)));
        QTRY_VERIFY(driver().shown("exportReportDialog"));
        const QString wrong = exportreport::namesWhereTheFilesAre(driver(), exports);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QTRY_VERIFY(!driver().shown("dialogIO"));
        step("exported");
        QVERIFY(exportreport::close(driver()));
    }
};

int main(int argc, char *argv[])
{
    return runRoad<TestFeldoRoad>(argc, argv, roadScreen());
}

#include "e2e_feldoroad.moc"
