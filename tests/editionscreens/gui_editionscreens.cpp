// One edition's main screen in the root object the program builds for it:
// the window loads with the edition's pages and title-bar actions and no QML
// warning, every page opens from its tab (a screenshot each under
// build/artifacts, checked not blank), the list models the pages show pass
// the model tester while a measurement is added, and the edition's own
// controls behave. Every page and dialog passes the layout check on the
// screen the test runs on (the display's size; KORVAN_TEST_SCALING sets the
// interface scale). The edition's code name is the first argument.
#include "barrier.h"
#include "decakitmodel.h"
#include "decaplacesmodel.h"
#include "devicesmodel.h"
#include "edition.h"
#include "editions.h"
#include "exportreport.h"
#include "guimanager.h"
#include "kit.h"
#include "korvan.h"
#include "korvanhelper.h"
#include "languagecheck.h"
#include "layoutcheck.h"
#include "livestreampublisher.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "notificationhub.h"
#include "pebblodevice.h"
#include "processorcontroller.h"
#include "screendriver.h"
#include "settingsdefaults.h"
#include "setupcontroller.h"
#include "tempakit.h"
#include "tempakitmodel.h"
#include "tempameasurement.h"
#include "tempaprocessor.h"
#include "testenvironment.h"
#include "testlanguage.h"
#include "timescale.h"
#include "track.h"
#include "uitext.h"
#include "utils.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QNetworkProxy>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlListReference>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTranslator>
#include <QtCharts/QXYSeries>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

using QtCharts::QXYSeries;

namespace {

QString g_edition;

using uitext::testLanguage;
using uitext::ui;

// Page and action names as the installed catalogue gives them: the main screens name them in
// their own file or in the window they build on.
QStringList translated(const QStringList &english)
{
    QStringList shown;
    for (const QString &text : english) {
        QString result = text;
        for (const char *context : {"main", "EditionWindow"}) {
            const QString candidate = QCoreApplication::translate(context, text.toUtf8().constData());
            if (candidate != text) {
                result = candidate;
                break;
            }
        }
        shown << result;
    }
    return shown;
}

struct EditionScreens
{
    QStringList pageTitles;      // in expert mode
    QStringList pageObjectNames; // the root item of each page
    QStringList actionNames;     // title-bar actions, in order
    QString settingsSwitch;      // the switch of the edition's settings block, if it has one
};

const QMap<QString, EditionScreens> &expectedScreens()
{
    static const QMap<QString, EditionScreens> screens{
        {"TEMPA",
         {{"Runs", "Athletes", "Devices", "Tests"},
          {"runsPage", "athletesPage", "devicesList", "testsPage"},
          {"Synchronization", "Profile", "Settings", "Version Info", "Updates"},
          {}}},
        {"NEMBA",
         {{"Measurements", "Devices", "Tests"},
          {"measurementsPage", "devicesList", "testsPage"},
          {"Synchronization", "Session", "Settings", "Version Info", "Updates"},
          "autoConnectSwitch"}},
        {"FELDO",
         {{"Measurements", "Roles", "Devices", "Players", "Locations", "Tests", "Event Log"},
          {"measurementsPage", "rolesPage", "devicesList", "playersPage", "locationsPage", "testsPage",
           "eventLogPage"},
          {"Session", "Settings", "Version Info", "Updates"},
          "hostAnnouncerSwitch"}},
        {"VELOR",
         {{"Measurements", "Kits", "Heart Rate Belts", "Devices", "Tests"},
          {"measurementsPage", "kitsPage", "beltsPage", "devicesList", "testsPage"},
          {"Synchronization", "Profile", "Settings", "Version Info", "Updates"},
          "automaticModeSwitch"}},
        {"zProbe", {{"Event Log", "Tests"}, {"eventLogPage", "testsPage"}, {}, {}}},
        {"PULSIK",
         {{"Measurement", "Current State"},
          {"pulsikMeasurementPage", "currentStatePage"},
          {"Synchronization", "Start", "Stop", "Export", "Session", "Settings"},
          "expertModeSwitch"}},
    };
    return screens;
}

// Warnings of everything but the product's own log categories ("kv."):
// those report device and storage events (an edition on the plain kit model
// logs that as critical), not screen faults. The messages are still printed.
QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;

void collectWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const bool product = context.category && qstrncmp(context.category, "kv.", 3) == 0;
    if (type != QtDebugMsg && type != QtInfoMsg && !product)
        g_warnings << message;
    g_previousHandler(type, context, message);
}

QStringList qmlWarnings()
{
    QStringList taken;
    taken.swap(g_warnings);
    return taken;
}

} // namespace

class TestEditionScreens : public QObject
{
    Q_OBJECT

    std::unique_ptr<Korvan> m_root;
    ScreenDriver m_driver;
    int m_shot = 0;
    QTranslator m_translator;
    // In another language than English, every step also looks for English left on the screens.
    std::unique_ptr<LanguageCheck> m_languageCheck;

    QQuickWindow *window() const
    {
        const auto roots = m_root->guiManager()->engine()->rootObjects();
        return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    }

    QObject *contextObject(const char *name) const
    {
        return m_root->guiManager()->engine()->rootContext()->contextProperty(name).value<QObject *>();
    }

    EditionScreens expected() const { return expectedScreens().value(g_edition); }

    // A screenshot of this step, not blank, no QML warning so far, and a
    // layout a user can read.
    void step(const QString &name)
    {
        QTest::qWait(150);
        checkLayout(name);
        QImage image;
        const QSize screen = window()->screen()->size();
        QString where = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
        if (qEnvironmentVariable("KORVAN_TEST_SCALING", "1") != QLatin1String("1"))
            where += QStringLiteral("_scale") + qEnvironmentVariable("KORVAN_TEST_SCALING");
        if (m_languageCheck)
            where += QLatin1Char('_') + testLanguage();
        const QString file = m_driver.screenshot(QStringLiteral("edition_%1_%2_%3")
                                                     .arg(g_edition + QLatin1Char('_') + where)
                                                     .arg(++m_shot, 2, 10, QLatin1Char('0'))
                                                     .arg(name),
                                                 &image);
        QVERIFY2(!file.isEmpty(), qPrintable(name));
        QVERIFY2(ScreenDriver::distinctColours(image) > 20, qPrintable(file));
        const QStringList warnings = qmlWarnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    void checkLayout(const QString &name)
    {
        QTRY_VERIFY2(LayoutCheck::settled(), qPrintable(name));
        const QStringList problems = LayoutCheck::checkAllWindows();
        QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("%1 at %2x%3, scale %4:\n%5")
                                                    .arg(name)
                                                    .arg(window()->width())
                                                    .arg(window()->height())
                                                    .arg(qEnvironmentVariable("KORVAN_TEST_SCALING", "1"))
                                                    .arg(problems.join('\n'))));
        if (m_languageCheck) {
            const QStringList english = m_languageCheck->checkAllWindows();
            QVERIFY2(english.isEmpty(), qPrintable(name + QStringLiteral(":\n") + english.join('\n')));
        }
    }

    bool openTab(int index)
    {
        if (!m_driver.item(QStringLiteral("tabBar"))->isVisible())
            return false;
        return m_driver.clickUntil(QStringLiteral("tab%1").arg(index), [&] {
            return m_driver.item("tabBar")->property("currentIndex").toInt() == index;
        });
    }

    // The test's device answers no message (it has no link): what the screens send it (a colour,
    // an identify blink) fails after its retries and the program tells the user, once per request.
    // Such an error comes whenever the set-up gives up (on a busy machine late, while the test goes
    // on), so the errors reported and the error dialog's openings are counted from the start
    // (watchSetupErrors), and each check takes what came since the last one.
    QString setupError(const QString &serial) const
    {
        return ui("SetupController",
                  "The set-up of device %1 failed. Check that it is connected and start the set-up again.")
            .arg(serial);
    }

    void watchSetupErrors()
    {
        m_hubErrors = std::make_unique<QSignalSpy>(NotificationHub::instance(), &NotificationHub::error);
        m_errorOpenings = std::make_unique<QSignalSpy>(m_driver.object("hubErrorDialog"), SIGNAL(opened()));
        m_setupErrorsTaken = 0;
        m_openingsTaken = 0;
    }

    int setupErrorsOf(const QString &serial) const
    {
        int count = 0;
        for (const QList<QVariant> &reported : qAsConst(*m_hubErrors))
            count += reported.value(0).toString() == setupError(serial) ? 1 : 0;
        return count;
    }

    // Closes the error dialog while it shows the device's set-up error; false on any other error or
    // when it stays.
    bool closeSetupErrors(const QString &serial)
    {
        // A click right after a window grab is now and then lost: clicked again until the dialog went.
        const QDeadlineTimer deadline = korvanTestDeadline(30000);
        while (m_driver.shown("hubErrorDialog") && !deadline.hasExpired()) {
            const QString shown = m_driver.object("hubErrorDialog")->property("text").toString();
            if (shown != setupError(serial)) {
                qWarning().noquote() << "the error shown:" << shown;
                return false;
            }
            if (!m_driver.clickIn("hubErrorDialog", "positiveButton"))
                return false;
            (void)QTest::qWaitFor([&] { return !m_driver.shown("hubErrorDialog"); }, korvanTestTimeout(2000));
        }
        if (m_driver.shown("hubErrorDialog")) {
            QObject *dialog = m_driver.object("hubErrorDialog");
            qWarning().noquote() << "the error stayed on screen:" << dialog->property("title").toString()
                                 << dialog->property("text").toString();
            return false;
        }
        return true;
    }

    // A new set-up error of the device was reported and shown since the last check; closed.
    bool unreachableDeviceReported(const QString &serial)
    {
        // The set-up gives up once its messages found no link: on a busy machine that takes a while.
        if (!QTest::qWaitFor(
                [&] {
                    return setupErrorsOf(serial) > m_setupErrorsTaken &&
                           m_errorOpenings->count() > m_openingsTaken;
                },
                korvanTestTimeout(30000))) {
            qWarning().noquote() << "no error reported and shown for device" << serial;
            return false;
        }
        m_setupErrorsTaken = setupErrorsOf(serial);
        m_openingsTaken = m_errorOpenings->count();
        return closeSetupErrors(serial);
    }

    // Clicks a control of a popup until `reached`, closing the device's set-up errors that come over
    // it in between.
    bool clickPastSetupErrors(const QString &popup, const QString &control, const QString &serial,
                              const std::function<bool()> &reached)
    {
        const QDeadlineTimer deadline = korvanTestDeadline(30000);
        while (!reached() && !deadline.hasExpired()) {
            if (m_driver.shown("hubErrorDialog")) {
                if (!closeSetupErrors(serial))
                    return false;
            } else if (m_driver.shown(popup) && !m_driver.clickIn(popup, control)) {
                return false;
            }
            (void)QTest::qWaitFor(reached, korvanTestTimeout(2000));
        }
        return reached();
    }

    // An expression of the edition's scripts, evaluated beside its screens.
    QVariant evaluate(const QString &imports, const QString &expression)
    {
        QQmlComponent component(m_root->guiManager()->engine());
        component.setData(QStringLiteral("import QtQml 2.15\n%1\nQtObject { property var value: %2 }\n")
                              .arg(imports, expression)
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/qml/Screens/%1/probe.qml").arg(g_edition)));
        std::unique_ptr<QObject> object(component.create());
        if (!object) {
            qWarning() << component.errorString();
            return QVariant();
        }
        return object->property("value");
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(expectedScreens().contains(g_edition), qPrintable("unknown edition " + g_edition));
        // Map tiles and other fetches of the pages go to a closed port on loopback.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", 9));
        TimeScale::setFactor(0.01);
        // The editions bring their settings' defaults and forced values.
        registerEditions();
        writeStartupSettings(g_edition);
        QCOMPARE(Edition::loadFromSettings().codeName(), g_edition);
        KorvanHelper *helper = KorvanHelper::instance();
        helper->setSetting("ExpertMode", "true");
        helper->setSetting("Gui/GuiShowSplashScreen", false);
        helper->setSetting("Gui/GuiShowWelcomeScreen", "false");
        helper->setSetting("CloudSync/Enabled", "true");
        // Nothing is announced on the network from a test.
        helper->setSetting("Network/HostAnnouncerActive", false);
        if (qEnvironmentVariableIsSet("KORVAN_TEST_SCALING"))
            helper->setSetting("Gui/GuiScalingFactor",
                               qEnvironmentVariable("KORVAN_TEST_SCALING").toDouble());
        if (testLanguage() != QLatin1String("en")) {
            // Names of the product, the default session's folder, what this test hands the screens
            // in place of a device or a server, and the names it gives are in no language.
            m_languageCheck = useTestLanguage(m_translator, QStringLiteral(KORVAN_CATALOGUE_DIR),
                                              QStringList{helper->nameHostSoftware(), "Storage",
                                                          "Server not reachable", "Chest Belt", "Loading...",
                                                          "Loaded", "Home pitch", "Anna Maria/2", "Bench",
                                                          "Match", "Mara", "Bea", "Adelheid", "Ada"});
            QVERIFY(m_languageCheck);
        }
        g_previousHandler = qInstallMessageHandler(collectWarning);
        m_root = std::make_unique<Korvan>();
        QVERIFY(window());
        m_driver.setWindow(window());
        // As a user runs it: the whole of the screen it opens on.
        const QRect screen = window()->screen()->availableGeometry();
        window()->setGeometry(screen);
        QVERIFY(QTest::qWaitForWindowExposed(window(), korvanTestTimeout(30000)));
        QTRY_COMPARE(window()->size(), screen.size());
    }

    void cleanupTestCase()
    {
        m_root.reset();
        qInstallMessageHandler(g_previousHandler);
    }

    void mainScreenLoads()
    {
        QCOMPARE(window()->objectName(), QStringLiteral("mainWindow"));
        QCOMPARE(m_root->guiManager()->engine()->rootObjects().first()->property("title").toString(),
                 KorvanHelper::instance()->nameHostSoftware());
        QCOMPARE(window()->property("sectionTitles").toStringList(), translated(expected().pageTitles));
        QStringList actions;
        QQmlListReference list(m_driver.object("mainPage"), "actions");
        for (int i = 0; i < list.count(); ++i)
            if (list.at(i)->property("visible").toBool())
                actions << list.at(i)->property("name").toString();
        QCOMPARE(actions, translated(expected().actionNames));
        step("main");
    }

    // Every page opens from its tab and shows its root item.
    void everyPageOpens()
    {
        const QStringList names = expected().pageObjectNames;
        for (int i = names.size() - 1; i >= 0; --i) {
            QVERIFY2(openTab(i), qPrintable(names.at(i)));
            QTRY_VERIFY2(m_driver.item(names.at(i)) && m_driver.item(names.at(i))->isVisible(),
                         qPrintable(names.at(i)));
            step(QStringLiteral("page_") + names.at(i));
        }
    }

    // The list models the pages show stay consistent while a measurement
    // is added and removed.
    void listModelsPassTheModelTester()
    {
        QList<std::shared_ptr<QAbstractItemModelTester>> testers;
        for (const char *name :
             {"measurementsModel", "filteredMeasurementsModel", "kitModel", "kitInMeasurementModel",
              "kitsFilteredModel", "devOnlineModel", "devUnassignedModel", "devDecaUnassignedAnchorsModel"}) {
            auto *model = qobject_cast<QAbstractItemModel *>(contextObject(name));
            QVERIFY2(model, name);
            testers << std::make_shared<QAbstractItemModelTester>(
                model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        }
        auto *measurements = qobject_cast<QAbstractItemModel *>(contextObject("filteredMeasurementsModel"));
        const int before = measurements->rowCount();
        MeasurementController *controller = m_root->measurementController();
        Measurement *m = controller->generateMeasurementOnHost();
        m->setLabelText(QStringLiteral("Anna Maria/2"));
        m->setMeasurementType(Edition::current().index());
        m->setStartTime(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53)));
        m->setStopTime(QDateTime(QDate(2026, 3, 14), QTime(9, 31, 0)));
        m->setAttribute(QStringLiteral("0"), 7);
        controller->addMeasurementOnHostToList(m);
        QTRY_COMPARE(measurements->rowCount(), before + 1);
        for (const char *list : {"runsList", "measurementsList"}) {
            if (QQuickItem *view = m_driver.item(list))
                QTRY_COMPARE(view->property("count").toInt(), before + 1);
        }
        QVERIFY(!QTest::currentTestFailed());
    }

    // The settings action opens the settings dialog with the edition's block.
    void settingsShowTheEditionBlock()
    {
        if (!expected().actionNames.contains("Settings"))
            QSKIP("this edition has no settings");
        QVERIFY(QMetaObject::invokeMethod(m_driver.object("settingsAction"), "trigger"));
        QTRY_VERIFY(m_driver.shown("settingsDialog"));
        // The interface scale: its value beside the slider, a tick at each step of 60 to 140 by 10.
        const int percent = qRound(qEnvironmentVariable("KORVAN_TEST_SCALING", "1").toDouble() * 100);
        QCOMPARE(m_driver.item("scaleValue")->property("text").toString(),
                 QStringLiteral("%1%").arg(percent));
        QCOMPARE(m_driver.item("tickmarks")->property("count").toInt(), 9);
        const QString name = expected().settingsSwitch;
        if (!name.isEmpty()) {
            QQuickItem *toggle = m_driver.item(name);
            QVERIFY2(toggle && toggle->isVisible(), qPrintable(name));
            step("settings");
        }
        if (g_edition == "PULSIK") {
            // The expert switch changes the window at once: no pages without it.
            QVERIFY(toggle(name, false));
            QCOMPARE(KorvanHelper::instance()->getSetting("ExpertMode").toString(), QStringLiteral("false"));
            QTRY_COMPARE(window()->property("basicComponents").toList().size(), 0);
            QVERIFY(toggle(name, true));
            QTRY_COMPARE(window()->property("sectionTitles").toStringList(), translated({"Measurement"}));
        }
        QMetaObject::invokeMethod(m_driver.object("settingsDialog"), "accept");
        QTRY_VERIFY(!m_driver.shown("settingsDialog"));
        step("settings_closed");
    }

    // Each dialog of the title bar, one after the other.
    void titleBarDialogs()
    {
        QQmlListReference list(m_driver.object("mainPage"), "actions");
        for (int i = 0; i < list.count(); ++i) {
            QObject *action = list.at(i);
            const QString name = action->property("name").toString();
            // These act on the shirt at once instead of opening a dialog.
            if (!action->property("visible").toBool() || !action->property("enabled").toBool() ||
                translated({"Start", "Stop", "Export"}).contains(name))
                continue;
            QVERIFY(QMetaObject::invokeMethod(action, "trigger"));
            QTRY_VERIFY2(!openPopups().isEmpty(), qPrintable(name));
            for (QObject *popup : openPopups())
                QTRY_VERIFY2(popup->property("opened").toBool(), qPrintable(name));
            step(QStringLiteral("action_") + QString(name).remove(' '));
            if (name == QLatin1String("Version Info")) {
                // It has a button that closes it.
                QObject *info = openPopups().value(0);
                auto *close = info->property("positiveButton").value<QQuickItem *>();
                QVERIFY(close && close->isVisible() && close->isEnabled());
                QVERIFY(m_driver.click(close));
                QTRY_VERIFY(openPopups().isEmpty());
            }
            for (QObject *popup : openPopups())
                QMetaObject::invokeMethod(popup, "close");
            QTRY_VERIFY2(openPopups().isEmpty(), qPrintable(name));
        }
    }

    // A synchronisation run's progress shows in the synchronisation dialog itself, not in the
    // window's task dialog over it; its error stays there too.
    void syncProgressStaysInTheSyncDialog()
    {
        QObject *sync = m_driver.object("syncDialog");
        if (!sync)
            QSKIP("this edition makes its synchronisation dialog when first opened");
        QVERIFY(QMetaObject::invokeMethod(sync, "open"));
        QTRY_VERIFY(sync->property("opened").toBool());
        NotificationHub::instance()->sendProgressIO(QStringLiteral("Sync: Measurements"), 0.5);
        QTRY_COMPARE(sync->property("runProgress").toDouble(), 0.5);
        NotificationHub::instance()->sendProgressIO(QStringLiteral("Server not reachable"), -1);
        QTRY_COMPARE(sync->property("runResult").toString(),
                     QCoreApplication::translate("DialogSynchronization", "Error: ") +
                         QStringLiteral("Server not reachable"));
        QTRY_VERIFY(m_driver.item("syncResult") && m_driver.item("syncResult")->isVisible());
        QVERIFY(!m_driver.shown("dialogIO"));
        step("sync_error");
        QMetaObject::invokeMethod(sync, "close");
        QTRY_VERIFY(!m_driver.shown("syncDialog"));
        // Closed, the window's task dialog reports the I/O again.
        NotificationHub::instance()->sendProgressIO(QStringLiteral("Loading..."), 0.2);
        QTRY_VERIFY(m_driver.shown("dialogIO"));
        NotificationHub::instance()->sendProgressIO(QStringLiteral("Loaded"), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!m_driver.shown("dialogIO"), 5000);
        // Data loaded in the background (for processing, for a plot) announces its end only: that
        // brings up no dialog, which would show the title of whatever it showed last.
        NotificationHub::instance()->sendProgressIO(QStringLiteral("Finished"), 1);
        Barrier::settle();
        QVERIFY(!m_driver.shown("dialogIO"));
    }

    // An error reported through the hub, from whatever thread, is shown until the user closes it;
    // errors that come meanwhile follow one after another, each once.
    void hubErrorsAreShown()
    {
        for (QObject *other : openPopups())
            QMetaObject::invokeMethod(other, "close");
        QTRY_VERIFY(openPopups().isEmpty());
        // Errors the program reports, in the screens' language as it says them.
        const QString first = ui("MeasurementController", "The data of device %1 could not be saved.")
                                  .arg(QStringLiteral("fe0017"));
        const QString second = ui("KitModel", "Kits could not be exported to %1")
                                   .arg(QStringLiteral("/home/user/Exports/kits.zip"));
        std::thread sender([&] {
            emit NotificationHub::instance()->error(first);
            emit NotificationHub::instance()->error(second);
            emit NotificationHub::instance()->error(first);
        });
        sender.join();
        QTRY_VERIFY(m_driver.shown("hubErrorDialog"));
        QObject *dialog = m_driver.object("hubErrorDialog");
        QTRY_COMPARE(dialog->property("title").toString(), ui("ErrorDialog", "Error (%1 more)").arg(1));
        QCOMPARE(dialog->property("text").toString(), first);
        step("hub_error");
        QVERIFY(m_driver.clickIn("hubErrorDialog", "positiveButton"));
        QTRY_COMPARE(dialog->property("text").toString(), second);
        QTRY_VERIFY(m_driver.shown("hubErrorDialog"));
        QCOMPARE(dialog->property("title").toString(), ui("ErrorDialog", "Error"));
        QVERIFY(m_driver.clickIn("hubErrorDialog", "positiveButton"));
        QTRY_VERIFY(!m_driver.shown("hubErrorDialog"));
        Barrier::settle();
        QCOMPARE(dialog->property("text").toString(), QString());
        QVERIFY(!m_driver.shown("hubErrorDialog"));
    }

    // An error that comes as another dialog opens stays above it, where its button is reached.
    void errorStaysAboveADialogOpenedAfterIt()
    {
        for (QObject *other : openPopups())
            QMetaObject::invokeMethod(other, "close");
        QTRY_VERIFY(openPopups().isEmpty());
        emit NotificationHub::instance()->error(
            ui("MeasurementController", "The data of device %1 could not be saved.")
                .arg(QStringLiteral("fe0017")));
        QTRY_VERIFY(m_driver.shown("hubErrorDialog"));
        QObject *later = m_driver.object("dialogExplanation");
        QVERIFY(later);
        QVERIFY(QMetaObject::invokeMethod(later, "open"));
        QTRY_VERIFY(later->property("opened").toBool());
        step("hub_error_over_a_later_dialog");
        QVERIFY(m_driver.clickIn("hubErrorDialog", "positiveButton"));
        QTRY_VERIFY(!m_driver.shown("hubErrorDialog"));
        QVERIFY(later->property("visible").toBool());
        QMetaObject::invokeMethod(later, "close");
        QTRY_VERIFY(openPopups().isEmpty());
    }

    // The editions that greet a first start do it in their own words, and offer
    // no sample data where none is installed.
    void welcomeIsTheEditionsOwn()
    {
        static const QMap<QString, QString> names{
            {"NEMBA", "Korvan NEMBA"}, {"FELDO", "Korvan FELDO"}, {"PULSIK", "PULSIK"}};
        QObject *welcome = m_driver.object("firstStart");
        if (!names.contains(g_edition))
            QSKIP("this edition greets no one here (VELOR's welcome is the root object test's)");
        QVERIFY(welcome);
        QVERIFY(QMetaObject::invokeMethod(welcome, "open"));
        QTRY_VERIFY(welcome->property("opened").toBool());
        // "Welcome to Korvan NEMBA", then "Congratulations on your Korvan NEMBA installation!" and
        // the edition's purpose, which begins with its name (in the screens' language).
        const QString name = names.value(g_edition);
        QCOMPARE(welcome->property("title").toString(),
                 QCoreApplication::translate("Edition", "Welcome to %1").arg(name));
        const QString text = m_driver.item("welcomeText")->property("text").toString();
        QVERIFY2(
            text.startsWith(
                QCoreApplication::translate("Edition", "Congratulations on your %1 installation!").arg(name) +
                QLatin1Char('\n') + name + QLatin1Char(' ')),
            qPrintable(text));
        QVERIFY2(!text.contains("VELOR") && !text.contains("soldier"), qPrintable(text));
        QVERIFY(!m_driver.item("importSamples")->isVisible());
        step("welcome");
        QMetaObject::invokeMethod(welcome, "close");
        QTRY_VERIFY(!m_driver.shown("firstStart"));
    }

    void editionControls()
    {
        if (g_edition == "TEMPA") {
            tempaRunPage();
            if (!QTest::currentTestFailed())
                tempaProcessedRun();
            if (!QTest::currentTestFailed())
                tempaAthleteCancel();
            if (!QTest::currentTestFailed())
                tempaFirstRunConnects();
        } else if (g_edition == "NEMBA") {
            nembaMeasurementPage();
        } else if (g_edition == "FELDO")
            feldoScreens();
        else if (g_edition == "PULSIK") {
            pulsikWithoutShirt();
            if (!QTest::currentTestFailed())
                pulsikBrokerAway();
        } else if (g_edition == "VELOR") {
            velorNewMeasurement();
            if (!QTest::currentTestFailed())
                velorBeltScan();
        } else {
            // Without a device the upload says that there is nothing to read.
            QVERIFY(openTab(0));
            QVERIFY(m_driver.clickUntil("uploadEventLogButton", [&] {
                return m_driver.item("eventLogMessage")
                    ->property("text")
                    .toString()
                    .startsWith(ui("EventLog", "No connected devices: there is no event log to read."));
            }));
            step("event_log_no_devices");
            // A log read and saved is named with where it went, each device on its own line.
            auto *setup = qobject_cast<SetupController *>(contextObject("setupController"));
            QVERIFY(setup);
            const QString path =
                KorvanHelper::instance()->getExportsPath() + QStringLiteral("EventLog_a1.txt");
            emit setup->eventLogSaved(QStringLiteral("a1"), path, true);
            emit setup->eventLogSaved(QStringLiteral("b2"), QStringLiteral("/nowhere/EventLog_b2.txt"),
                                      false);
            const QStringList lines =
                m_driver.item("eventLogMessage")->property("text").toString().split('\n');
            QCOMPARE(lines.size(), 2);
            QVERIFY2(lines.at(0).contains(QStringLiteral("a1")) && lines.at(0).endsWith(path),
                     qPrintable(lines.at(0)));
            QVERIFY2(lines.at(1).contains(QStringLiteral("b2")) &&
                         lines.at(1).endsWith(QStringLiteral("/nowhere/EventLog_b2.txt")),
                     qPrintable(lines.at(1)));
            step("event_log_saved");
            zProbeTests();
        }
    }

    // Last, as it leaves what the dialogs did on closing: every dialog the window and the
    // pages shown now hold, opened on its own, passes the layout check.
    void everyDialogOfTheWindow()
    {
        // The window's own and those of the pages shown now (children of their items).
        QSet<QObject *> found;
        for (QObject *object : window()->findChildren<QObject *>())
            found.insert(object);
        QList<QQuickItem *> items{window()->contentItem()};
        while (!items.isEmpty()) {
            QQuickItem *item = items.takeLast();
            items += item->childItems();
            for (QObject *object : item->findChildren<QObject *>())
                found.insert(object);
        }
        // Some are made for one use and go when closed, with what they made.
        QList<QPointer<QObject>> dialogs;
        for (QObject *object : found) {
            // A dialog of a page not shown now has no window to open in.
            auto *parent = object->property("parent").value<QQuickItem *>();
            if (object->inherits("QQuickDialog") && !object->property("visible").toBool() && parent &&
                parent->window())
                dialogs << object;
        }
        QVERIFY(!dialogs.isEmpty());
        QStringList checked;
        for (const QPointer<QObject> &dialog : qAsConst(dialogs)) {
            if (!dialog)
                continue;
            const QString name =
                dialog->objectName().isEmpty() ? dialog->property("title").toString() : dialog->objectName();
            QVERIFY(QMetaObject::invokeMethod(dialog, "open"));
            QTRY_VERIFY2(!dialog || dialog->property("opened").toBool(), qPrintable(name));
            QTRY_VERIFY2(LayoutCheck::settled(), qPrintable(name));
            QTest::qWait(50);
            if (!dialog)
                continue;
            checkLayout(QStringLiteral("dialog ") + name);
            const QStringList warnings = qmlWarnings();
            QVERIFY2(warnings.isEmpty(), qPrintable(name + ": " + warnings.join('\n')));
            if (dialog)
                QMetaObject::invokeMethod(dialog, "close");
            QTRY_VERIFY2(!dialog || !dialog->property("visible").toBool(), qPrintable(name));
            // Some dialogs hand back to the one they were opened from when they close, on a busy
            // machine only after their closing transition: closed as they come.
            QTRY_VERIFY2(LayoutCheck::settled(), qPrintable(name));
            const auto closeOpenPopups = [this] {
                const QList<QObject *> open = openPopups();
                for (QObject *other : open)
                    QMetaObject::invokeMethod(other, "close");
                return open.isEmpty();
            };
            QTRY_VERIFY2(closeOpenPopups(), qPrintable(name));
            checked << name;
        }
        fprintf(stderr, "layout of %d dialogs checked: %s\n", int(checked.size()),
                qPrintable(checked.join(", ")));
    }

private:
    std::unique_ptr<QSignalSpy> m_hubErrors;
    std::unique_ptr<QSignalSpy> m_errorOpenings;
    int m_setupErrorsTaken = 0;
    int m_openingsTaken = 0;

    // The dialogs and other popups shown now (a snackbar is not one).
    QList<QObject *> openPopups() const
    {
        QList<QObject *> shown;
        for (QObject *object : window()->findChildren<QObject *>())
            if (object->inherits("QQuickPopup") && !object->inherits("QQuickDrawer") &&
                object->property("visible").toBool())
                shown << object;
        return shown;
    }

    // A scan that finds no belt says so when it ends; one that finds a belt lists it without that message.
    void velorBeltScan()
    {
        auto *device = new PebbloDevice(Q_UINT64_C(0xbe17), QString());
        device->setFirmware(QStringLiteral("190611120000") + KorvanHelper::instance()->getFirmwareVariant());
        device->setOnline(true);
        device->setBatteryVoltage(4000);
        m_root->devicesModel()->addDevice(device);
        const QString serial = QStringLiteral("be17");
        // The device has no link: each scan's request fails and says so.
        watchSetupErrors();
        QVERIFY(openTab(2));
        QTRY_VERIFY(m_driver.item("scanButton") && m_driver.item("scanButton")->isVisible());
        QVERIFY(m_driver.clickUntil("scanButton", [&] { return m_driver.shown("scanningDialog"); }));
        QTRY_VERIFY(!m_driver.shown("scanningDialog"));
        QTRY_VERIFY(m_driver.shown("noBeltFoundDialog"));
        // The scan's failed request says so over it; closed before the result is looked at.
        QVERIFY(unreachableDeviceReported(serial));
        QVERIFY(m_driver.shown("noBeltFoundDialog"));
        step("no_belt_found");
        QMetaObject::invokeMethod(m_driver.object("noBeltFoundDialog"), "close");
        QTRY_VERIFY(!m_driver.shown("noBeltFoundDialog"));

        QObject *belts = contextObject("hrBeltModel");
        QCOMPARE(belts->property("Count").toInt(), 0);
        QVERIFY(m_driver.clickUntil("scanButton", [&] { return m_driver.shown("scanningDialog"); }));
        // As a sensor's scan report gives it.
        QVERIFY(QMetaObject::invokeMethod(contextObject("setupController"), "HeartBeltFound",
                                          Q_ARG(QString, "0A1B2C3D4E5F"), Q_ARG(QString, "t3"),
                                          Q_ARG(qint8, qint8(-58)), Q_ARG(QString, "Chest Belt")));
        QTRY_VERIFY(!m_driver.shown("scanningDialog"));
        QCOMPARE(belts->property("Count").toInt(), 1);
        QVERIFY(!m_driver.shown("noBeltFoundDialog"));
        step("belt_found");
        QVERIFY(unreachableDeviceReported(serial));
        // Gone, it sends nothing more whose failure would come over the screens checked next.
        device->setOnline(false);
    }

    void velorNewMeasurement()
    {
        QVERIFY(openTab(0));
        QVERIFY(m_driver.clickUntil("newMeasurementButton", [&] {
            return m_driver.item("measurementNameField") &&
                   m_driver.item("measurementNameField")->isVisible();
        }));
        step("new_measurement");
        QVERIFY(m_driver.clickUntil("backButton", [&] {
            return !m_driver.item("measurementDetails") || !m_driver.item("measurementDetails")->isVisible();
        }));
        step("back_to_measurements");
    }

    bool toggle(const QString &name, bool checked)
    {
        return m_driver.clickUntil(
            name, [&] { return m_driver.item(name)->property("checked").toBool() == checked; });
    }

    // The shared export dialog, opened by an action (or the page's export tile when none is
    // named): without a kind of file it refuses and stays; with separate files and tabs it stores
    // them and exports; the next opening shows what was stored.
    void exportThroughDialog(const QString &action, bool tracksShown, bool devicesShown)
    {
        const QString dialog = QStringLiteral("exportMeasurementDialog");
        if (action.isEmpty())
            QVERIFY(m_driver.clickUntil("exportTile", [&] { return m_driver.shown(dialog); }));
        else
            QVERIFY(QMetaObject::invokeMethod(m_driver.object(action), "trigger"));
        QTRY_VERIFY(m_driver.shown(dialog));
        QTRY_VERIFY(m_driver.object(dialog)->property("opened").toBool());
        QCOMPARE(m_driver.itemIn(dialog, "exportTracksSection")->isVisible(), tracksShown);
        QCOMPARE(m_driver.itemIn(dialog, "exportDevicesSection")->isVisible(), devicesShown);
        const auto checked = [&](const char *name) {
            return m_driver.itemIn(dialog, name)->property("checked").toBool();
        };
        const auto setChecked = [&](const char *name, bool value) {
            return checked(name) == value ||
                   m_driver.clickUntil(name, [&] { return checked(name) == value; });
        };
        QVERIFY(setChecked("exportSeparateFiles", false));
        QVERIFY(setChecked("exportSingleFile", false));
        step("export_nothing_chosen");
        QVERIFY(m_driver.clickIn(dialog, "positiveButton"));
        QObject *snackbar = m_driver.object("snackbar");
        QTRY_COMPARE(snackbar->property("text").toString(),
                     ui("DialogExport", "Please select at least one file to export!"));
        QTRY_VERIFY(m_driver.object(dialog)->property("opened").toBool());
        QVERIFY(!checked("exportSeparateFiles") && !checked("exportSingleFile"));

        KorvanHelper *helper = KorvanHelper::instance();
        helper->setSettings({{"Exporter/exportSeparateCSVFiles", "false"},
                             {"Exporter/exportSingleCSVFile", "true"},
                             {"Exporter/exportSeparationChar", ","},
                             {"Exporter/exportFixedWidth", "false"}});
        QVERIFY(setChecked("exportSeparateFiles", true));
        QVERIFY(setChecked("exportTabSeparated", true));
        QVERIFY(setChecked("exportFixedWidth", true));
        step("export_chosen");
        QVERIFY(m_driver.clickIn(dialog, "positiveButton"));
        QTRY_VERIFY(!m_driver.shown(dialog));
        QTRY_COMPARE(helper->getSetting("Exporter/exportSeparateCSVFiles").toString(),
                     QStringLiteral("true"));
        QCOMPARE(helper->getSetting("Exporter/exportSingleCSVFile").toString(), QStringLiteral("false"));
        QCOMPARE(helper->getSetting("Exporter/exportSeparationChar").toString(), QStringLiteral("\t"));
        QCOMPARE(helper->getSetting("Exporter/exportFixedWidth").toString(), QStringLiteral("true"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_driver.shown("dialogIO"), 15000);
        // How it ended stays on the screen until read.
        QTRY_VERIFY(m_driver.shown("exportReportDialog"));
        step("export_report");
        QVERIFY(exportreport::close(m_driver));

        // Opened again, it shows the stored choice.
        if (action.isEmpty())
            QVERIFY(m_driver.clickUntil("exportTile", [&] { return m_driver.shown(dialog); }));
        else
            QVERIFY(QMetaObject::invokeMethod(m_driver.object(action), "trigger"));
        QTRY_VERIFY(m_driver.object(dialog)->property("opened").toBool());
        QVERIFY(checked("exportSeparateFiles") && !checked("exportSingleFile"));
        QVERIFY(checked("exportTabSeparated") && !checked("exportCommaSeparated") &&
                checked("exportFixedWidth"));
        QMetaObject::invokeMethod(m_driver.object(dialog), "close");
        QTRY_VERIFY(!m_driver.shown(dialog));
    }

    // "Cancel" leaves the athletes as they were: a new one goes again, an existing one keeps its name.
    void tempaAthleteCancel()
    {
        auto *kits = qobject_cast<TempaKitModel *>(contextObject("kitModel"));
        QObject *dialog = m_driver.object("athleteConfigDialog");
        QVERIFY(kits && dialog);
        const QStringList before = kits->getKitIDs();
        QVERIFY(QMetaObject::invokeMethod(dialog, "openForNewKit"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QQuickItem *name = m_driver.itemIn("athleteConfigDialog", "athleteNameField");
        QVERIFY(name);
        name->setProperty("text", "Bea");
        step("athlete_new");
        QVERIFY(m_driver.clickIn("athleteConfigDialog", "negativeButton"));
        QTRY_VERIFY(!m_driver.shown("athleteConfigDialog"));
        QCOMPARE(kits->getKitIDs(), before);

        // A whole serial stands beside its buttons (the layout check finds text under a button).
        const QString ada = before.value(0);
        const QString left = kits->getDataByID(ada, 260).toString();
        kits->setDataByID(ada, QStringLiteral("7e5700000000a1a1"), 260);
        QVERIFY(QMetaObject::invokeMethod(dialog, "openForKit", Q_ARG(QVariant, ada)));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(name->property("text").toString(), QStringLiteral("Ada"));
        QCOMPARE(m_driver.itemIn("athleteConfigDialog", "sensorSerial0")->property("text").toString(),
                 QStringLiteral("7e5700000000a1a1"));
        step("athlete_existing");
        name->setProperty("text", "Adelheid");
        QCOMPARE(kits->getDataByID(ada, 258).toString(), QStringLiteral("Adelheid"));
        QVERIFY(m_driver.clickIn("athleteConfigDialog", "releaseSensor0"));
        QTRY_COMPARE(kits->getDataByID(ada, 260).toString(), QString());
        QVERIFY(m_driver.clickIn("athleteConfigDialog", "negativeButton"));
        QTRY_VERIFY(!m_driver.shown("athleteConfigDialog"));
        QCOMPARE(kits->getDataByID(ada, 258).toString(), QStringLiteral("Ada"));
        QCOMPARE(kits->getDataByID(ada, 260).toString(), QStringLiteral("7e5700000000a1a1"));
        kits->setDataByID(ada, left, 260);
    }

    // With an athlete defined, a new run starts with that athlete's kit: the first tile connects it at
    // once (its progress shows on the tile) without a choice from the menu first.
    void tempaFirstRunConnects()
    {
        auto *kits = qobject_cast<TempaKitModel *>(contextObject("kitModel"));
        QVERIFY(openTab(0));
        QVERIFY(m_driver.clickUntil("newRunButton", [&] {
            return m_driver.item("runPage") && m_driver.item("runPage")->isVisible();
        }));
        QObject *page = m_driver.object("runPage");
        QTRY_COMPARE(page->property("kitID").toString(), kits->getKitIDs().value(0));
        QQuickItem *tile = m_driver.item("initializeTile");
        QVERIFY(tile->property("clickable").toBool());
        step("new_run_with_athlete");
        QVERIFY(
            m_driver.clickUntil("initializeTile", [&] { return tile->property("progress").toDouble() > 0; }));
        // While it connects the tile takes no second click.
        QVERIFY(!tile->property("clickable").toBool());
        step("new_run_connecting");

        // Erasing a sensor asks first; "Cancel" leaves it, "Delete" erases and the dialog closes when done.
        QObject *erase = m_driver.object("deleteDeviceDataDialog");
        QVERIFY(erase);
        erase->setProperty("deviceSerial", QStringLiteral("a1"));
        QVERIFY(QMetaObject::invokeMethod(erase, "open"));
        QTRY_VERIFY(erase->property("opened").toBool());
        QVERIFY(!m_driver.itemIn("deleteDeviceDataDialog", "deleteWaitLabel")->isVisible());
        step("erase_sensor_asks");
        QVERIFY(m_driver.clickIn("deleteDeviceDataDialog", "deleteCancelButton"));
        QTRY_VERIFY(!m_driver.shown("deleteDeviceDataDialog"));
        QVERIFY(!erase->property("deleting").toBool());
        QVERIFY(QMetaObject::invokeMethod(erase, "open"));
        QTRY_VERIFY(erase->property("opened").toBool());
        QVERIFY(m_driver.clickIn("deleteDeviceDataDialog", "deleteConfirmButton"));
        QTRY_VERIFY(!m_driver.shown("deleteDeviceDataDialog"));
        QVERIFY(erase->property("deleting").toBool());

        QVERIFY(QMetaObject::invokeMethod(page, "forcePop"));
        QTRY_VERIFY(!m_driver.item("runPage") || !m_driver.item("runPage")->isVisible());
    }

    // The combined test sequence shows how far it is and, at its end, its verdict; the feature
    // menus say what they ask for until a choice is made.
    void zProbeTests()
    {
        QVERIFY(openTab(1));
        QTRY_VERIFY(m_driver.item("testsPage") && m_driver.item("testsPage")->isVisible());
        QCOMPARE(m_driver.object("featureMenu")->property("selectedIndex").toInt(), -1);
        QVERIFY(!m_driver.item("setFeatureButton")->isEnabled());
        QObject *page = m_driver.object("testsPage");
        QVERIFY(m_driver.clickUntil("combinedTestButton",
                                    [&] { return page->property("sequence").toList().size() == 5; }));
        QTRY_VERIFY(m_driver.item("sequenceState")->isVisible());
        step("test_sequence_started");
        // Each test's end moves the bar on; the sequence ends with its verdict.
        QTRY_VERIFY_WITH_TIMEOUT(!page->property("sequenceRunning").toBool(), 60000);
        QCOMPARE(m_driver.item("sequenceProgress")->property("value").toInt(), 5);
        // No device is connected here: the four tests that need one fail, in the order they ran;
        // the processing test, with no stored measurement, finds nothing wrong.
        const QStringList failed = {ui("Tests", "Many small messages"), ui("Tests", "Many flash pages"),
                                    ui("Tests", "Record and Upload"), ui("Tests", "Invalid address range")};
        QCOMPARE(m_driver.item("sequenceText")->property("text").toString(),
                 ui("Tests", "Failed: %1").arg(failed.join(QStringLiteral(", "))));
        step("test_sequence_ended");
    }

    void tempaRunPage()
    {
        QVERIFY(openTab(0));
        // The finished run added above lasted from 09:26:53 to 09:31:00.
        QTRY_VERIFY(m_driver.item("runTimeLabel"));
        QCOMPARE(m_driver.item("runTimeLabel")->property("text").toString(), QStringLiteral("04:07.00"));
        QVERIFY(m_driver.clickUntil("newRunButton", [&] { return m_driver.item("runPage") != nullptr; }));
        QTRY_VERIFY(m_driver.item("runPage")->isVisible());
        // No athletes: nothing to connect, and the field says why.
        QVERIFY(!m_driver.item("initializeTile")->property("clickable").toBool());
        // The run number stays within 1..99.
        QQuickItem *number = m_driver.item("runNumberLabel");
        QCOMPARE(number->property("text").toString(), QStringLiteral("1"));
        QVERIFY(!m_driver.item("runNumberDown")->isEnabled());
        QVERIFY(
            m_driver.clickUntil("runNumberUp", [&] { return number->property("text").toString() == "2"; }));
        QVERIFY(
            m_driver.clickUntil("runNumberDown", [&] { return number->property("text").toString() == "1"; }));
        step("new_run");

        // The report picture of a run is named through the file-name
        // sanitiser and kept under "Exports/".
        QObject *report = m_driver.object("reportDialog");
        QVERIFY(report);
        Measurement *run = nullptr;
        for (Measurement *m : m_root->measurementController()->findChildren<Measurement *>())
            if (m->getLabelText() == QLatin1String("Anna Maria/2"))
                run = m;
        QVERIFY2(run, "the run added by the model test");
        report->setProperty("measurement", QVariant::fromValue<QObject *>(run));
        QMetaObject::invokeMethod(report, "open");
        QTRY_VERIFY(m_driver.shown("reportDialog"));
        step("report");
        const QString expectedFile =
            KorvanHelper::instance()->getBasePath() + QStringLiteral("Exports/Report_TEMPA_Anna_Maria2_") +
            sanitizeFileName(run->getStartTimeForFileName()) + QStringLiteral(".png");
        QFile::remove(expectedFile);
        QVERIFY(m_driver.click("reportExportButton"));
        QTRY_COMPARE(report->property("exportedFile").toString(), expectedFile);
        // Said in the report itself, not under it.
        QCOMPARE(m_driver.item("reportExportMessage")->property("text").toString(),
                 ui("DialogReport", "Report saved: ") + expectedFile);
        QVERIFY(m_driver.item("reportExportMessage")->isVisible());
        QImage saved(expectedFile);
        QVERIFY(!saved.isNull());
        QVERIFY(ScreenDriver::distinctColours(saved) > 3);
        QMetaObject::invokeMethod(report, "close");
        QTRY_VERIFY(!m_driver.shown("reportDialog"));
        QVERIFY(QMetaObject::invokeMethod(m_driver.object("runPage"), "forcePop"));
        QTRY_VERIFY(!m_driver.item("runPage") || !m_driver.item("runPage")->isVisible());
        step("back_to_runs");
    }

    void nembaMeasurementPage()
    {
        QVERIFY(openTab(0));
        QVERIFY(m_driver.clickUntil("newMeasurementButton",
                                    [&] { return m_driver.item("nembaMeasurementPage"); }));
        QTRY_VERIFY(m_driver.item("nembaMeasurementPage")->isVisible());
        QObject *frequency = m_driver.object("frequencyMenu");
        QCOMPARE(frequency->property("model").toStringList().size(), 10);
        QCOMPARE(frequency->property("selectedText").toString(), QStringLiteral("200 Hz"));
        // A quaternion track forces 200 Hz and high sensitivity.
        QVERIFY(m_driver.clickUntil(
            "highRangeRadio", [&] { return m_driver.item("highRangeRadio")->property("checked").toBool(); }));
        QVERIFY(m_driver.clickUntil(
            "quat6Check", [&] { return m_driver.item("quat6Check")->property("checked").toBool(); }));
        QTRY_COMPARE(frequency->property("model").toStringList(), QStringList{"200 Hz"});
        QCOMPARE(frequency->property("selectedText").toString(), QStringLiteral("200 Hz"));
        QVERIFY(m_driver.item("highSensitivityRadio")->property("checked").toBool());
        QVERIFY(!m_driver.item("highRangeRadio")->isEnabled());
        step("new_measurement_quaternions");
        // The start makes and lists the measurement, sets the devices up and shows its recording state.
        auto *measurements = qobject_cast<QAbstractItemModel *>(contextObject("measurementsModel"));
        const int before = measurements->rowCount();
        m_driver.item("measurementNameField")->setProperty("text", "Bench");
        QVERIFY(m_driver.click("startMeasurementButton"));
        QTRY_COMPARE(measurements->rowCount(), before + 1);
        QTRY_VERIFY(!m_driver.shown("startMeasurementButton"));
        QVERIFY(!m_driver.shown("dialogExplanation"));
        // Each value of the summary stands in its caption's row, right of it (the empty cell of
        // track icons once moved every value under the next caption).
        QQuickItem *summary = m_driver.item("nembaSummary");
        QVERIFY(summary && summary->isVisible());
        const auto caption = [summary](const QString &text) -> QQuickItem * {
            for (QQuickItem *cell : summary->childItems()) {
                if (cell->property("text").toString() == text)
                    return cell;
            }
            return nullptr;
        };
        for (const auto &pair :
             {qMakePair(QStringLiteral("Number of Devices:"), QStringLiteral("devicesCountValue")),
              qMakePair(QStringLiteral("Sampling Rate:"), QStringLiteral("samplingRateValue")),
              qMakePair(QStringLiteral("Duration:"), QStringLiteral("durationValue"))}) {
            QQuickItem *label =
                caption(QCoreApplication::translate("MeasurementDetails", pair.first.toUtf8().constData()));
            QQuickItem *value = m_driver.item(pair.second);
            QVERIFY2(label && value, qPrintable(pair.first));
            QVERIFY2(qAbs(value->y() - label->y()) < 1 && value->x() >= label->x() + label->width(),
                     qPrintable(QStringLiteral("%1 at %2,%3; its value at %4,%5")
                                    .arg(pair.first)
                                    .arg(label->x())
                                    .arg(label->y())
                                    .arg(value->x())
                                    .arg(value->y())));
        }
        QCOMPARE(m_driver.item("samplingRateValue")->property("text").toString(), QStringLiteral("200Hz"));
        // The mode the quaternions forced, as chosen.
        QCOMPARE(m_driver.item("samplingModeValue")->property("text").toString(),
                 QCoreApplication::translate("MeasurementDetails", "High Sensitivity (2G, 1000dps)"));
        step("started");
        // The kit's export offers its tracks, not its devices.
        QVERIFY(m_driver.clickUntil("exportTile", [&] { return m_driver.shown("exportMeasurementDialog"); }));
        QMetaObject::invokeMethod(m_driver.object("exportMeasurementDialog"), "close");
        QTRY_VERIFY(!m_driver.shown("exportMeasurementDialog"));
        exportThroughDialog("", true, false);
        nembaProcessAndVideo();
        QVERIFY(QMetaObject::invokeMethod(m_driver.object("nembaMeasurementPage"), "forcePop"));
    }

    // The samples of a series as (x, y) points.
    static QList<QPointF> pointsOf(QObject *series)
    {
        auto *xy = qobject_cast<QXYSeries *>(series);
        return xy ? xy->points() : QList<QPointF>{QPointF(-1, -1)};
    }

    static QList<double> yValues(const QList<QPointF> &points)
    {
        QList<double> values;
        for (const QPointF &p : points)
            values << p.y();
        return values;
    }

    // A processed run whose splits still carry the old "Split N" names opens
    // with today's names, the ground contact plot over its splits with both
    // feet's contact times as the overview; the bottom bar's zoom steps
    // through the run's window lengths and a split in the side list moves
    // the plot there.
    void tempaProcessedRun()
    {
        auto *kits = qobject_cast<TempaKitModel *>(contextObject("kitModel"));
        QVERIFY(kits);
        const QString athlete =
            kits->createKitQML(QStringLiteral("Ada"), QStringLiteral("a1"), QStringLiteral("a2"));
        MeasurementController *controller = m_root->measurementController();
        Measurement *run = controller->generateMeasurementOnHost();
        run->setLabelText(QStringLiteral("Ada"));
        run->setMeasurementType(Edition::current().index());
        run->setSamplingRate(100);
        const QDateTime start(QDate(2026, 3, 15), QTime(10, 0, 0));
        run->setStartTime(start);
        run->setStopTime(start.addSecs(60));
        run->setAttribute(QString::number(TempaMeasurement::ATTR_TEMPA_RUN_NUMBER), 3);
        run->setAttribute(QString::number(TempaMeasurement::ATTR_TEMPA_RUN_START_TIME), start.addSecs(5));
        run->setAttribute(QString::number(TempaMeasurement::ATTR_TEMPA_RUN_STOP_TIME), start.addSecs(35));
        const QString kitId = kits->addKitToMeasurement(run, athlete);
        QVERIFY(!kitId.isEmpty());
        QVERIFY(run->loadKitsForMeasurement());
        Kit *kit = run->getKit(idFromHexString(kitId));
        QVERIFY(kit);
        // Uploaded and processed already: opening it runs no stage again.
        kit->setKitAttribute(TempaKit::ATTR_KIT_STATE, TempaKit::STATE_UPLOADED);
        kit->setProcessorVersion(TempaProcessors::KTempaProcessor);
        QVERIFY(kit->saveToDiskImmediate());
        // Contacts every 500 samples (5 s at 100 Hz): left from 600, right from 850; the left
        // sensor's end after 2100, so the last split has no left contacts.
        const quint64 kitSerial = idFromHexString(kitId);
        QList<quint32> leftAt, rightAt;
        QList<double> leftGct, rightGct;
        for (int i = 0; i < 6; ++i) {
            if (i < 4) {
                leftAt << 600 + 500 * i;
                leftGct << 150.0 + 2 * i;
            }
            rightAt << 850 + 500 * i;
            rightGct << 170.0 - 3 * i;
        }
        Track *left = run->addTrackForDevice(kitSerial, Track::DSP_GROUND_CONTACT_TIME_LEFT, 0);
        Track *right = run->addTrackForDevice(kitSerial, Track::DSP_GROUND_CONTACT_TIME_RIGHT, 0);
        QVERIFY(left && right);
        for (int i = 0; i < leftAt.size(); ++i)
            left->addScalarSample(leftAt.at(i), leftGct.at(i));
        for (int i = 0; i < rightAt.size(); ++i)
            right->addScalarSample(rightAt.at(i), rightGct.at(i));
        // The feet's own uploaded recordings: without them the run would count as not uploaded.
        for (quint64 foot : {quint64(0xa1), quint64(0xa2)}) {
            Track *acc = run->addTrackForDevice(foot, Track::MPU9250_ACC_Z_RAW, 0);
            QVERIFY(acc);
            for (quint32 sample = 0; sample <= 4000; sample += 100)
                acc->addScalarSample(sample, 1.0);
            run->setDeviceUploaded(foot);
        }
        // The split averages as processing stores them: the whole run at 0, then each split at its
        // start. Contact means worked out by hand from the contacts above (both ends of an
        // interval count); steps and rates as processing would have found them. What a split has
        // no values for is NaN: the left foot and both feet in the last, and its step rate.
        const double none = std::numeric_limits<double>::quiet_NaN();
        const QList<QList<double>> averages{{157.75, 153.0, 162.5, 8.0, 2.86},
                                            {159.75, 151.0, 168.5, 4.0, 2.9},
                                            {158.75, 155.0, 162.5, 4.0, 2.85},
                                            {none, none, 156.5, 0.0, none}};
        Track *splitAverages = run->addTrackForDevice(kitSerial, Track::DSP_SPLIT_BASED_AVERAGES, 0);
        QVERIFY(splitAverages);
        const QList<quint32> averagesAt{0, 500, 1500, 2500};
        for (int i = 0; i < averages.size(); ++i)
            splitAverages->addVectorSample(averagesAt.at(i), averages.at(i) + QList<double>{0.0});
        QVERIFY(run->saveAllDeviceData());
        const QList<quint32> splitAt{500, 1500, 2500, 3500};
        for (int i = 0; i < splitAt.size(); ++i)
            run->insertUserAnnotationQml(kitId, Track::USER_TAG_ONE, splitAt.at(i),
                                         {{"text", QStringLiteral("Split %1").arg(i)}, {"time", "00:01.00"}});
        QVERIFY(run->saveToDiskImmediate());
        controller->addMeasurementOnHostToList(run);

        QVERIFY(openTab(0));
        QObject *runs = m_driver.object("runsPage");
        QVERIFY(
            QMetaObject::invokeMethod(runs, "openRun", Q_ARG(QVariant, QVariant::fromValue<QObject *>(run))));
        QTRY_VERIFY(m_driver.item("runPage") && m_driver.item("runPage")->isVisible());
        QObject *page = m_driver.object("runPage");
        QTRY_VERIFY_WITH_TIMEOUT(page->property("plotShown").toBool(), 15000);

        // The old names are replaced on screen and in the run.
        const QStringList texts{"Start", "1", "2", "End"};
        const QStringList times{"00:00.00", "00:01.00", "00:01.00", "00:30.00"};
        const QVariantList shown = page->property("splits").toList();
        QCOMPARE(shown.size(), texts.size());
        const QVariantList stored = run->getAnnotationsQml(kitId, Track::USER_TAG_ONE);
        for (int i = 0; i < texts.size(); ++i) {
            QCOMPARE(shown.at(i).toMap().value("text").toString(), texts.at(i));
            QCOMPARE(shown.at(i).toMap().value("time").toString(), times.at(i));
            QCOMPARE(stored.at(i).toMap().value("text").toString(), texts.at(i));
        }

        // The plot spans the splits and shows the whole run from just before its start (a lead of
        // 2 % of the window), at the narrowest level that holds it with that lead before and after
        // (3000 samples: 5000, a lead of 100), and draws every contact of both feet; each foot's
        // points and line hold the same points.
        QObject *plotter = m_driver.object("runPlotter");
        QVERIFY(plotter);
        QCOMPARE(plotter->property("minSampleNumber").toInt(), 500);
        QCOMPARE(plotter->property("maxSampleNumber").toInt(), 3500);
        QCOMPARE(plotter->property("detailRangeLength").toInt(), 5000);
        QCOMPARE(plotter->property("centerSampleNumber").toInt(), 2900);
        QObject *bars = m_driver.object("gctBars");
        QVERIFY(bars);
        // Its time axis begins a second before the run's start, 5 s into the recording (10 ms a
        // sample).
        QObject *chart = bars->property("plotter").value<QObject *>();
        QObject *timeAxis = chart->property("xAxisTime").value<QObject *>();
        const auto axisFrom = [&] { return timeAxis->property("min").toDateTime(); };
        const auto axisTo = [&] { return timeAxis->property("max").toDateTime(); };
        QTRY_COMPARE(axisFrom(), start.addSecs(4));
        QCOMPARE(axisTo(), start.addSecs(54));
        const QVariantList leftSeries = bars->property("leftSeries").toList();
        const QVariantList rightSeries = bars->property("rightSeries").toList();
        QCOMPARE(leftSeries.size(), 2);
        QCOMPARE(rightSeries.size(), 2);
        QObject *leftPoints = leftSeries.at(0).value<QObject *>();
        QObject *rightPoints = rightSeries.at(0).value<QObject *>();
        QTRY_COMPARE(yValues(pointsOf(leftPoints)), leftGct);
        QTRY_COMPARE(yValues(pointsOf(rightPoints)), rightGct);
        QTRY_COMPARE(pointsOf(leftSeries.at(1).value<QObject *>()), pointsOf(leftPoints));
        QTRY_COMPARE(pointsOf(rightSeries.at(1).value<QObject *>()), pointsOf(rightPoints));
        // On the time axis: a point's x is its sample's time.
        QCOMPARE(pointsOf(leftPoints).first().x(), double(run->getSampleDateTime(600).toMSecsSinceEpoch()));
        // The overview holds both feet's contacts over the splits.
        QObject *bar = plotter->property("plotterBar").value<QObject *>();
        const QVariantList preview = bar->property("previewTrackSeries").toList();
        QCOMPARE(preview.size(), 2);
        QTRY_COMPARE(yValues(pointsOf(preview.at(0).value<QObject *>())), leftGct);
        QTRY_COMPARE(yValues(pointsOf(preview.at(1).value<QObject *>())), rightGct);
        step("processed_run_plot");

        // The report's tables hold the stored split averages, one row per interval.
        QVERIFY(m_driver.clickUntil("reportButton", [&] { return m_driver.shown("reportDialog"); }));
        // Named in the screens' language as the kit model names them.
        const QString first = ui("TempaKitModel", "Start"), last = ui("TempaKitModel", "Finish"),
                      split = ui("TempaKitModel", "Split ");
        const QStringList intervals{first + " - " + last, first + " - " + split + "1",
                                    split + "1 - " + split + "2", split + "2 - " + last};
        const auto cell = [&](const QString &name) {
            QQuickItem *item = m_driver.item(name);
            return item ? item->property("text").toString() : QStringLiteral("(no %1)").arg(name);
        };
        // A figure the run does not have is shown as missing, never as a number.
        const auto twoDecimals = [](double value) {
            return std::isnan(value) ? QStringLiteral("-") : QString::number(value, 'f', 2);
        };
        for (int i = 0; i < intervals.size(); ++i) {
            const QString row = QString::number(i);
            QTRY_COMPARE(cell("gctLabel" + row), intervals.at(i));
            QCOMPARE(cell("gctBoth" + row), twoDecimals(averages.at(i).at(0)));
            QCOMPARE(cell("gctLeft" + row), twoDecimals(averages.at(i).at(1)));
            QCOMPARE(cell("gctRight" + row), twoDecimals(averages.at(i).at(2)));
            QCOMPARE(cell("stepsLabel" + row), intervals.at(i));
            QCOMPARE(cell("stepsCount" + row), twoDecimals(averages.at(i).at(3)));
            QCOMPARE(cell("stepsRate" + row), twoDecimals(averages.at(i).at(4)));
        }
        QVERIFY(!m_driver.item("gctLabel4"));
        // Its date and time are the run's start, as the run list shows them, not the recording's
        // start five seconds before.
        const QString timeFormat = KorvanHelper::instance()->getTimeFormat();
        QCOMPARE(cell("reportTime"), QLocale().toString(start.addSecs(5).time(), timeFormat));
        QVERIFY(cell("reportTime") != QLocale().toString(start.time(), timeFormat));
        QCOMPARE(cell("reportDate"),
                 QLocale().toString(start.date(), KorvanHelper::instance()->getDateFormat()));
        step("processed_run_report");
        QMetaObject::invokeMethod(m_driver.object("reportDialog"), "close");
        QTRY_VERIFY(!m_driver.shown("reportDialog"));

        // The run's export: no track or device choice, the file layout as chosen, kept for the next time.
        exportThroughDialog("exportRunAction", false, false);

        // Zoom out step by step, then in again to the narrowest level, where it stays.
        const auto length = [&] { return plotter->property("detailRangeLength").toInt(); };
        for (int expected : {7000, 8500, 10000})
            QVERIFY2(m_driver.clickUntil("zoomOutButton", [&] { return length() == expected; }),
                     qPrintable(QString::number(expected)));
        // Around the same centre: samples -2100 to 7900 (10 ms a sample).
        QTRY_COMPARE(axisFrom(), start.addSecs(-21));
        QCOMPARE(axisTo(), start.addSecs(79));
        step("processed_run_zoomed_out");
        for (int expected : {8500, 7000, 5000})
            QVERIFY2(m_driver.clickUntil("zoomInButton", [&] { return length() == expected; }),
                     qPrintable(QString::number(expected)));
        QVERIFY(m_driver.click("zoomInButton"));
        QTest::qWait(100);
        QCOMPARE(length(), 5000);
        QTRY_COMPARE(axisFrom(), start.addSecs(4));
        QCOMPARE(axisTo(), start.addSecs(54));
        step("processed_run_zoomed");

        // A split of the side list moves the plot to it: samples 1000 to 6000 around the last one.
        QVERIFY(m_driver.click("splitRow3"));
        QTRY_COMPARE(plotter->property("centerSampleNumber").toInt(), 3500);
        QTRY_COMPARE(axisFrom(), start.addMSecs(10000));
        QCOMPARE(axisTo(), start.addMSecs(60000));
        step("processed_run_at_end");

        // The next run starts without the plot.
        QVERIFY(m_driver.clickUntil("nextRunButton", [&] { return !page->property("plotShown").toBool(); }));
        QCOMPARE(plotter->property("plotters").toList().size(), 0);
        QCOMPARE(page->property("runNumber").toInt(), 4);
        QVERIFY(m_driver.item("runSteps")->isVisible());
        step("next_run");
        QVERIFY(QMetaObject::invokeMethod(page, "forcePop"));
        QTRY_VERIFY(!m_driver.item("runPage") || !m_driver.item("runPage")->isVisible());
    }

    // "Process" offers this edition's stages and runs the one clicked; "AssignVideo" shows the
    // measurement's videos.
    void nembaProcessAndVideo()
    {
        QObject *page = m_driver.object("nembaMeasurementPage");
        QVERIFY(page->property("activeMeasurement").value<QObject *>());
        QVERIFY(QMetaObject::invokeMethod(m_driver.object("processAction"), "trigger"));
        QTRY_VERIFY(m_driver.shown("processorChooser"));
        QStringList names;
        for (const QVariant &entry : m_driver.object("processorChooser")->property("entries").toList())
            names << entry.toMap().value("name").toString();
        QStringList expectedNames;
        for (const char *name : {"StrideLength", "Goniometry", "Madgwick Quaternions", "Mahony Quaternions",
                                 "Accelerometer EarthReferenced", "Magnetometer Compensation"})
            expectedNames << QCoreApplication::translate("ProcessorChooser", name);
        QCOMPARE(names, expectedNames);
        step("process_chooser");
        QSignalSpy progress(NotificationHub::instance(), &NotificationHub::progressProcess);
        QVERIFY(m_driver.click("processorEntry4"));
        QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(1).toDouble() == 1.0, 15000);
        QMetaObject::invokeMethod(m_driver.object("processorChooser"), "close");
        QTRY_VERIFY(!m_driver.shown("processorChooser"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_driver.shown("dialogIO"), 5000);

        QVERIFY(QMetaObject::invokeMethod(m_driver.object("assignVideoAction"), "trigger"));
        QTRY_VERIFY(m_driver.shown("videoAssigner"));
        QCOMPARE(m_driver.object("videoAssigner")->property("measurmentObj").value<QObject *>(),
                 page->property("activeMeasurement").value<QObject *>());
        step("video_assigner");
        QVERIFY(m_driver.click("videoDoneButton"));
        QTRY_VERIFY(!m_driver.shown("videoAssigner"));
    }

    void feldoScreens()
    {
        // The shown id: 1 for the time master, EUI bits 8..15 for an anchor, 0..7 for a tag.
        const quint64 eui = Q_UINT64_C(0xDECA0123456789AB);
        const QString text = QString::number(eui);
        const auto shown = [&](int role) {
            return evaluate(QStringLiteral("import \"deca.js\" as Deca"),
                            QStringLiteral("Deca.shownDeviceId(%1, \"%2\")").arg(role).arg(text))
                .toInt();
        };
        QCOMPARE(shown(2), 1);
        QCOMPARE(shown(1), int((eui >> 8) & 0xff));
        QCOMPARE(shown(0), int(eui & 0xff));
        QVERIFY(openTab(4));
        QTRY_VERIFY(m_driver.item("newPlaceButton") && m_driver.item("newPlaceButton")->isEnabled());
        QVERIFY(!m_driver.item("placesMissingLabel")->isVisible());
        // "+" makes a place; cancelled without a name it is gone again, named it is listed and stored.
        auto *places = qobject_cast<QAbstractItemModel *>(
            contextObject("kitModel")->property("Places").value<QObject *>());
        QVERIFY(places);
        QAbstractItemModelTester placesTester(places, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(m_driver.clickUntil("newPlaceButton", [&] { return m_driver.shown("placeDialog"); }));
        QCOMPARE(places->rowCount(), 1);
        QVERIFY(QMetaObject::invokeMethod(m_driver.object("placeDialog"), "reject"));
        QTRY_COMPARE(places->rowCount(), 0);
        QTRY_VERIFY(!m_driver.shown("placeDialog"));
        QVERIFY(m_driver.clickUntil("newPlaceButton", [&] { return m_driver.shown("placeDialog"); }));
        const QString placeId = m_driver.object("placeDialog")->property("placeID").toString();
        m_driver.item("placeNameField")->setProperty("text", "Home pitch");
        step("new_place");
        QVERIFY(QMetaObject::invokeMethod(m_driver.object("placeDialog"), "accept"));
        QTRY_VERIFY(!m_driver.shown("placeDialog"));
        QCOMPARE(places->rowCount(), 1);
        QCOMPARE(places->data(places->index(0, 0), DecaPlacesModel::PlaceNameRole).toString(),
                 QStringLiteral("Home pitch"));
        QVERIFY(QFileInfo::exists(KorvanHelper::instance()->getBasePath() + "Places/" + placeId + ".kqpl"));
        step("places_listed");

        // The place's screen follows a change of its size in the set-up dialog, as the list does.
        QVERIFY(QMetaObject::invokeMethod(m_driver.object("locationsPage"), "openPlace",
                                          Q_ARG(QVariant, placeId)));
        QTRY_VERIFY(m_driver.item("placeScreen") && m_driver.item("placeScreen")->isVisible());
        const auto dimensions = [&] {
            QQuickItem *label = m_driver.item("placeDimensions");
            return label ? label->property("text").toString() : QStringLiteral("(no label)");
        };
        const QString caption = ui("DecaKitScreen", "Place dimensions");
        QTRY_COMPARE(dimensions(), caption + " 105 x 68m");
        QVERIFY(QMetaObject::invokeMethod(m_driver.object("placeEditAction"), "trigger"));
        QTRY_VERIFY(m_driver.shown("placeSetupDialog"));
        m_driver.itemIn("placeSetupDialog", "placeWidthField")->setProperty("text", "100");
        m_driver.itemIn("placeSetupDialog", "placeHeightField")->setProperty("text", "64");
        QVERIFY(QMetaObject::invokeMethod(m_driver.object("placeSetupDialog"), "accept"));
        QTRY_VERIFY(!m_driver.shown("placeSetupDialog"));
        QCOMPARE(places->data(places->index(0, 0), DecaPlacesModel::PlaceSizeRole).toSizeF(),
                 QSizeF(100, 64));
        QTRY_COMPARE(dimensions(), caption + " 100 x 64m");
        QCOMPARE(m_driver.item("decaKitView")->property("placeWidth").toDouble(), 100.0);
        QCOMPARE(m_driver.item("decaKitView")->property("placeHeight").toDouble(), 64.0);
        step("place_resized");
        QVERIFY(QMetaObject::invokeMethod(m_driver.object("placeScreen"), "forcePop"));
        QTRY_VERIFY(!m_driver.item("placeScreen") || !m_driver.item("placeScreen")->isVisible());
        feldoShinSensors();
        feldoFieldAndHeatMap();
    }

    // The shin sensors of the player configuration: select from the
    // unassigned devices, release, and the empty list's explanation.
    void feldoShinSensors()
    {
        QVERIFY(openTab(3));
        QTRY_VERIFY(m_driver.item("playersPage") && m_driver.item("playersPage")->isVisible());
        // A serial of all sixteen digits, as the devices have: the dialog shows it whole, on one line.
        auto *device = new PebbloDevice(Q_UINT64_C(0x4b567472d5fe0017), QString());
        // A device of this edition: the firmware's variant letter is the edition's.
        device->setFirmware(QStringLiteral("190611120000") + KorvanHelper::instance()->getFirmwareVariant());
        device->setOnline(true);
        device->setBatteryVoltage(4000);
        m_root->devicesModel()->addDevice(device);
        const QString serial = QStringLiteral("4b567472d5fe0017");
        watchSetupErrors();
        // "+" makes a new player kit and opens its configuration.
        QObject *config = m_driver.object("playerConfigDialog");
        QVERIFY(config);
        QVERIFY(m_driver.clickUntil("newPlayerButton", [&] { return m_driver.shown("playerConfigDialog"); }));
        const QString kitId = config->property("kitID").toString();
        QVERIFY(!kitId.isEmpty());
        QCOMPARE(m_driver.item("shin_left_serial")->property("text").toString(),
                 QCoreApplication::translate("PlayerConfigDialog", "(not assigned)"));
        step("player_configuration");

        QVERIFY(
            m_driver.clickUntil("shin_left_select", [&] { return m_driver.shown("shinSelectionDialog"); }));
        QTRY_VERIFY(!m_driver.shown("playerConfigDialog"));
        QTRY_VERIFY(m_driver.item("shinDevice_" + serial) &&
                    m_driver.item("shinDevice_" + serial)->isVisible());
        QVERIFY(!m_driver.item("noUnassignedShinDevices")->isVisible());
        QVERIFY(!m_driver.itemIn("shinSelectionDialog", "positiveButton")->isEnabled());
        QVERIFY(clickPastSetupErrors("shinSelectionDialog", "shinDevice_" + serial, serial, [&] {
            return m_driver.itemIn("shinSelectionDialog", "positiveButton")->isEnabled();
        }));
        // The chosen device is asked to show itself.
        QVERIFY(unreachableDeviceReported(serial));
        QVERIFY(m_driver.shown("shinSelectionDialog"));
        QTRY_VERIFY(m_driver.itemIn("shinSelectionDialog", "positiveButton")->isEnabled());
        step("shin_selection");
        QVERIFY(clickPastSetupErrors("shinSelectionDialog", "positiveButton", serial,
                                     [&] { return m_driver.shown("playerConfigDialog"); }));
        QTRY_COMPARE(m_driver.item("shin_left_serial")->property("text").toString(), serial);
        QCOMPARE(m_driver.item("shin_left_serial")->property("lineCount").toInt(), 1);
        // Assigned, it is given the side's colour.
        QVERIFY(unreachableDeviceReported(serial));
        QVERIFY(m_driver.shown("playerConfigDialog"));
        QVERIFY(m_driver.item("shin_left_release"));
        QCOMPARE(m_driver.item("shin_right_serial")->property("text").toString(),
                 QCoreApplication::translate("PlayerConfigDialog", "(not assigned)"));
        step("shin_left_assigned");

        // Accepted, the player is stored with its details and sensor and listed with them.
        m_driver.item("playerNameField")->setProperty("text", "Mara");
        QVERIFY(QMetaObject::invokeMethod(config, "accept"));
        QTRY_VERIFY(!m_driver.shown("playerConfigDialog"));
        // Closed, the dialog's sensors stop showing themselves.
        QVERIFY(unreachableDeviceReported(serial));
        QObject *kits = contextObject("kitModel");
        QVariant name, left, team;
        QVERIFY(QMetaObject::invokeMethod(kits, "getDataByID", Q_RETURN_ARG(QVariant, name),
                                          Q_ARG(QString, kitId), Q_ARG(int, DecaKitModel::KitNameRole)));
        QVERIFY(QMetaObject::invokeMethod(kits, "getDataByID", Q_RETURN_ARG(QVariant, left),
                                          Q_ARG(QString, kitId),
                                          Q_ARG(int, DecaKitModel::KitShinLeftSerialRole)));
        QVERIFY(QMetaObject::invokeMethod(kits, "getDataByID", Q_RETURN_ARG(QVariant, team),
                                          Q_ARG(QString, kitId), Q_ARG(int, DecaKitModel::KitTeamRole)));
        QCOMPARE(name.toString(), QStringLiteral("Mara"));
        QCOMPARE(left.toString(), serial);
        QCOMPARE(team.toString(), QStringLiteral("1"));
        QTRY_VERIFY(QFileInfo::exists(KorvanHelper::instance()->getKitsPath() + kitId + ".kqfk"));
        step("player_stored");
        QVERIFY(QMetaObject::invokeMethod(config, "openForKit", Q_ARG(QVariant, kitId)));
        QTRY_VERIFY(m_driver.shown("playerConfigDialog"));
        QCOMPARE(m_driver.item("shin_left_serial")->property("text").toString(), serial);
        // Opened, they show themselves again.
        QVERIFY(unreachableDeviceReported(serial));
        QVERIFY(m_driver.shown("playerConfigDialog"));

        QVERIFY(m_driver.clickUntil("shin_left_release", [&] {
            return m_driver.item("shin_left_serial")->property("text").toString() ==
                   QCoreApplication::translate("PlayerConfigDialog", "(not assigned)");
        }));
        // Released, the sensor is given its neutral colour.
        QVERIFY(unreachableDeviceReported(serial));
        QVERIFY(m_driver.shown("playerConfigDialog"));
        step("shin_left_released");

        // No device online: the selection says why the list is empty.
        device->setOnline(false);
        QVERIFY(
            m_driver.clickUntil("shin_right_select", [&] { return m_driver.shown("shinSelectionDialog"); }));
        QTRY_VERIFY(m_driver.item("noUnassignedShinDevices")->isVisible());
        step("shin_no_devices");
        QVERIFY(clickPastSetupErrors("shinSelectionDialog", "negativeButton", serial,
                                     [&] { return m_driver.shown("playerConfigDialog"); }));
        QCOMPARE(m_driver.item("shin_right_serial")->property("text").toString(),
                 QCoreApplication::translate("PlayerConfigDialog", "(not assigned)"));
        QVERIFY(QMetaObject::invokeMethod(config, "reject"));
        QTRY_VERIFY(!m_driver.shown("playerConfigDialog"));
        step("player_configuration_closed");
    }

    // A recorded measurement: one marker per player at its last position, the
    // heat map of a player on a click, and the 3-D arena's note under the
    // software renderer.
    void feldoFieldAndHeatMap()
    {
        MeasurementController *controller = m_root->measurementController();
        Measurement *m = controller->generateMeasurementOnHost();
        m->setLabelText(QStringLiteral("Match"));
        m->setMeasurementType(Edition::current().index());
        m->setStartTime(QDateTime(QDate(2026, 3, 15), QTime(15, 0)));
        m->setStopTime(QDateTime(QDate(2026, 3, 15), QTime(15, 45)));
        // Three players: one around the centre spot, one on the left wing, one a step from the first.
        const QList<QPair<quint64, QList<QPointF>>> players = {
            {0xa1, {{50, 30}, {52, 33}, {53, 34}, {52.5, 34}}},
            {0xb2, {{10, 5}, {20, 6}, {30, 6}, {40, 7}, {41, 7}}},
            {0xc3, {{60, 40}, {53, 34.5}}}};
        for (const auto &player : players) {
            m->addDevice(player.first);
            Track *track = m->addTrackForDevice(player.first, Track::DW1000_3DPOSITION, 0);
            track->setMeasurementId(m->getId());
            track->setDeviceSerial(player.first);
            quint32 sample = 0;
            for (const QPointF &p : player.second)
                track->addVectorSample(++sample, {p.x(), p.y(), 0.0});
        }
        controller->addMeasurementOnHostToList(m);
        QVERIFY(openTab(0));
        QTRY_VERIFY(m_driver.item("measurementsPage") && m_driver.item("measurementsPage")->isVisible());
        QVERIFY(QMetaObject::invokeMethod(m_driver.object("measurementsPage"), "openDetails",
                                          Q_ARG(QVariant, QVariant::fromValue<QObject *>(m))));
        QTRY_VERIFY(m_driver.item("feldoMeasurementPage") &&
                    m_driver.item("feldoMeasurementPage")->isVisible());
        QTRY_VERIFY(m_driver.item("playerMarker_a1") && m_driver.item("playerMarker_a1")->isVisible());
        QTRY_VERIFY(m_driver.item("playerMarker_b2") && m_driver.item("playerMarker_b2")->isVisible());

        // The markers stand at the last positions, in field coordinates of the place (resized to
        // 100 x 64 m above). The heat map covers the field exactly: its geometry is the field's.
        QQuickItem *heat = m_driver.item("heatMapImage");
        QQuickItem *marker = m_driver.item("playerMarker_a1");
        const QPointF centre = marker->mapToItem(heat, QPointF(marker->width() / 2, marker->height() / 2));
        QVERIFY2(qAbs(centre.x() - 52.5 / 100 * heat->width()) < 1.5,
                 qPrintable(QString::number(centre.x())));
        QVERIFY2(qAbs(centre.y() - 34.0 / 64 * heat->height()) < 1.5,
                 qPrintable(QString::number(centre.y())));
        QVERIFY(!heat->isVisible());
        // The player a step away keeps its label readable: its marker stands beside, not over, the first.
        QTRY_VERIFY(m_driver.item("playerMarker_c3") && m_driver.item("playerMarker_c3")->isVisible());
        QQuickItem *near = m_driver.item("playerMarker_c3");
        const auto sceneRect = [](QQuickItem *item) {
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        };
        QTRY_VERIFY2(!sceneRect(near).intersects(sceneRect(marker)),
                     qPrintable(QStringLiteral("%1,%2 and %3,%4")
                                    .arg(sceneRect(near).x())
                                    .arg(sceneRect(near).y())
                                    .arg(sceneRect(marker).x())
                                    .arg(sceneRect(marker).y())));
        step("field_players");

        QVERIFY(m_driver.clickUntil("playerMarker_b2", [&] { return heat->isVisible(); }));
        const QImage map = heat->property("image").value<QImage>();
        QCOMPARE(map.size(), QSize(100, 64));
        // Player b2: five positions, each in a cell of its own; none near a1.
        QVERIFY(qAlpha(map.pixel(10, 5)) > 0);
        QVERIFY(qAlpha(map.pixel(40, 7)) > 0);
        QVERIFY(qAlpha(map.pixel(52, 33)) == 0);
        step("heat_map");
        QVERIFY(m_driver.clickUntil("playerMarker_b2", [&] { return !heat->isVisible(); }));

        QVERIFY(m_driver.clickUntil("arenaToggle", [&] { return m_driver.shown("arenaUnavailableLabel"); }));
        QVERIFY(!m_driver.item("decaKitView")->isVisible());
        step("arena_software_renderer");
        QVERIFY(
            m_driver.clickUntil("arenaToggle", [&] { return m_driver.item("decaKitView")->isVisible(); }));
        QVERIFY(QMetaObject::invokeMethod(m_driver.object("feldoMeasurementPage"), "forcePop"));
        QTRY_VERIFY(!m_driver.item("feldoMeasurementPage") ||
                    !m_driver.item("feldoMeasurementPage")->isVisible());
        step("back_to_measurements");
    }

    // No shirt with the set address is known and no broker is set (the default): the view says both,
    // and Start changes nothing.
    void pulsikWithoutShirt()
    {
        QVERIFY(openTab(0));
        QTRY_VERIFY(m_driver.item("shirtStatusLabel"));
        QVERIFY(m_driver.item("shirtStatusLabel")
                    ->property("text")
                    .toString()
                    .endsWith(
                        QCoreApplication::translate(
                            "MeasurementDetails",
                            "Cardio shirt %1: not found. Switch it on and check its address in the settings.")
                            .section(QLatin1Char(':'), 1)));
        QVERIFY(
            m_driver.item("publisherStatusLabel")
                ->property("text")
                .toString()
                .contains(QCoreApplication::translate(
                    "MeasurementDetails", "No MQTT broker is set: the live data is not published. Set one "
                                          "under Settings, \"MQTT Broker\".")));
        QVERIFY(m_driver.item("noMotionSensorLabel"));
        QVERIFY(!m_driver.item("shirtMissingCard")->isVisible());
        // The set-up's error, in the screens' language.
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QRegularExpression::escape(
                QCoreApplication::translate("SetupControllerCardio",
                                            "The cardio shirt %1 is not connected. Switch it on "
                                            "and check its address in the settings.")
                    .section(QStringLiteral("%1"), 1))));
        QVERIFY(QMetaObject::invokeMethod(m_driver.object("startAction"), "trigger"));
        QVERIFY(!contextObject("cardioShirt")->property("Measurement").value<QObject *>());
        // The user is told why nothing started.
        QTRY_VERIFY(m_driver.shown("hubErrorDialog"));
        const QString told = m_driver.object("hubErrorDialog")->property("text").toString();
        QVERIFY2(
            told.contains(ui("SetupControllerCardio", "The cardio shirt %1 is not connected. Switch it on "
                                                      "and check its address in the settings.")
                              .section(QStringLiteral("%1"), 1)),
            qPrintable(told));
        step("shirt_not_found");
        QVERIFY(m_driver.clickIn("hubErrorDialog", "positiveButton"));
        QTRY_VERIFY(!m_driver.shown("hubErrorDialog"));
        // Leaving expert mode removes the tabs; the measurement fills the window.
        window()->setProperty("expertMode", false);
        QTRY_COMPARE(window()->property("basicComponents").toList().size(), 0);
        QTRY_VERIFY(m_driver.item("fillPageArea")->isVisible());
        step("measurement_fills_window");
        window()->setProperty("expertMode", true);
        QTRY_COMPARE(window()->property("sectionTitles").toStringList(), translated({"Measurement"}));
        step("expert_again");
    }

    // A broker that is not there: the view says so and why, in the screens' language (the step's
    // check finds no English in it).
    void pulsikBrokerAway()
    {
        auto *publisher = qobject_cast<LiveStreamPublisher *>(contextObject("liveStreamPublisher"));
        QVERIFY(publisher);
        quint16 closed = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            closed = probe.serverPort();
        }
        KorvanHelper::instance()->setSetting("Network/MQTTBroker",
                                             QStringLiteral("127.0.0.1:%1").arg(closed));
        publisher->reloadSettings();
        // The made measurement is the caller's; it goes once the publisher has let it go.
        std::unique_ptr<Measurement> measurement;
        const auto unset = qScopeGuard([publisher] {
            publisher->stopStream();
            publisher->setCurrentMeasurement(nullptr);
            KorvanHelper::instance()->setSetting("Network/MQTTBroker", QString());
            publisher->reloadSettings();
        });
        measurement.reset(m_root->measurementController()->generateMeasurementOnHost());
        QVERIFY(measurement);
        publisher->setCurrentMeasurement(measurement.get());
        QVERIFY(publisher->startStream());
        const QString away =
            ui("LivePublishWorker", "The MQTT broker is not connected: %1").section("%1", 0, 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            m_driver.item("publisherStatusLabel")->property("text").toString().startsWith(away), 10000);
        step("broker_away");
    }
};

int main(int argc, char *argv[])
{
    // The edition comes first; the rest are Qt Test's own arguments.
    if (argc < 2) {
        fprintf(stderr, "usage: %s <edition code name> [test options]\n", argv[0]);
        return 2;
    }
    g_edition = QString::fromLocal8Bit(argv[1]);
    for (int i = 1; i + 1 < argc; ++i)
        argv[i] = argv[i + 1];
    --argc;
    TestEnvironment environment;
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestEditionScreens test;
    return QTest::qExec(&test, argc, argv);
}

#include "gui_editionscreens.moc"
