// The root object in this process: the QML vocabulary it publishes (context
// properties, modules and their enumerations) and the command-line test list.
#include "edition.h"
#include "editions.h"
#include "guimanager.h"
#include "kitmodel.h"
#include "korvan.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "pebblodevice.h"
#include "processor.h"
#include "resultstaging.h"
#include "stagingplan.h"
#include "testenvironment.h"
#include "timescale.h"
#include "track.h"
#include "velorkit.h"
#include "velorkitmodel.h"
#include "warningcollector.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QtTest>

#include <memory>

// Starts one real Korvan root object in the test process and checks what that start leaves behind,
// from files on disk to windows, QML names and the test queue. initTestCase first puts settings
// and a half-finished commit in place, then builds the root, so the start has to act on both. The
// slots share that single root through m_root and QtTest runs them in the order they are declared.
// The early ones look at recovery, splash and welcome, the middle ones compile small QML snippets
// against the live engine, and the last one queues a test and waits for its result.
class TestKorvan : public QObject
{
    Q_OBJECT

    std::unique_ptr<Korvan> m_root;

    // Borrowed from the root: usable only after initTestCase has built m_root and before
    // cleanupTestCase resets it.
    QQmlEngine *engine() const { return m_root->guiManager()->engine(); }

    // Finds the splash by its title among the top-level windows and gives null while there is
    // none. The title is the only link to the QML, so a changed title looks the same as a splash
    // that never came.
    static QWindow *splashWindow()
    {
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (window->title() == QLatin1String("Splash Window"))
                return window;
        }
        return nullptr;
    }
    // Written once the main window's first frame is swapped, by the lambda connected in
    // initTestCase. It is false before that too, so it says something only after the first frame
    // is known to have come.
    bool m_splashAtFirstFrame = false;

    // A processing run's commit killed between two moves: one new result in place (its stored one
    // aside), the other still staged.
    static void plantKilledCommit()
    {
        // File names are appended to this path directly, so it has to end with a separator.
        const QString data = KorvanHelper::instance()->getDataPath();
        const QString staging = data + ResultStaging::kFolderPrefix + QStringLiteral("7e57_5eed/");
        // QFile does not create missing folders, so the parent path is made first. A failed open
        // and a short write both come back as false, which the QVERIFY around each call reports.
        const auto write = [](const QString &path, const QByteArray &bytes) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        // Each file gets its own bytes, so that killedCommitIsUndoneAtTheStart can tell from the
        // content alone which version ended up in place.
        QVERIFY(write(data + QStringLiteral("7e57/a1/first.trk"), "new first"));
        QVERIFY(write(staging + QStringLiteral("previous/a1/first.trk"), "earlier first"));
        QVERIFY(write(staging + QStringLiteral("7e57/a1/second.trk"), "new second"));
        StagingPlan::Plan plan;
        // The same number as the folder name 7e57 used in the paths above, which is its
        // hexadecimal form; the two must be changed together.
        plan.measurementId = 0x7e57;
        plan.entries = QStringList{QStringLiteral("a1/first.trk"), QStringLiteral("a1/second.trk")};
        // Only the first file has an earlier result to bring back. The second is in entries alone,
        // because no stored file stood in its place before the run.
        plan.replacing = QStringList{QStringLiteral("a1/first.trk")};
        QVERIFY(StagingPlan::writePlan(staging, plan));
    }

private slots:
    // The order matters: settings and planted files must be there before the Korvan constructor
    // runs, since the start is what reads them. When a check in here fails, QtTest skips the test
    // slots.
    void initTestCase()
    {
        // The 3000 ms test start delay shrinks to 30 ms.
        TimeScale::setFactor(0.01);
        // Later slots depend on these values: the welcome and the splash are waited for, and
        // velorKitModels expects automatic mode to be off.
        KorvanHelper::instance()->setSetting("Gui/GuiShowWelcomeScreen", true);
        KorvanHelper::instance()->setSetting("VELOR/AutomaticMode", false);
        KorvanHelper::instance()->setSetting("Gui/GuiShowSplashScreen", true);
        // Installed before the editions are registered and the root is built, so that the check at
        // the end of this method covers warnings from both.
        WarningCollector::install();
        registerEditions();
        plantKilledCommit();
        m_root = std::make_unique<Korvan>();
        // The engine has no root objects when its main QML document failed to load; the later
        // slots would then have no window to look at.
        QVERIFY(!m_root->guiManager()->engine()->rootObjects().isEmpty());
        // Nothing is drawn before the event loop runs: every frame is seen from here on.
        connect(m_root->guiManager(), &GuiManager::firstFrameSwapped, this,
                [this]() { m_splashAtFirstFrame = splashWindow() != nullptr; });
        // The collected warnings are joined into the failure message, so a failing start shows
        // their texts and not just that there were some.
        QVERIFY2(WarningCollector::warnings().isEmpty(), qPrintable(WarningCollector::warnings().join('\n')));
    }

    // The root goes first, while the collector is still installed, so messages from taking down
    // the QML still reach the collector.
    void cleanupTestCase()
    {
        m_root.reset();
        WarningCollector::uninstall();
    }

    // The start undid the commit a kill left before anything read the measurement: the earlier
    // result is back, the new ones and the run's folder are gone.
    void killedCommitIsUndoneAtTheStart()
    {
        const QString data = KorvanHelper::instance()->getDataPath();
        QFile first(data + QStringLiteral("7e57/a1/first.trk"));
        QVERIFY(first.open(QIODevice::ReadOnly));
        // "earlier first" is what plantKilledCommit laid into the previous folder; "new first"
        // here would mean the interrupted move was kept.
        QCOMPARE(first.readAll(), QByteArray("earlier first"));
        QVERIFY(!QFileInfo::exists(data + QStringLiteral("7e57/a1/second.trk")));
        // Without QDir::Hidden a leftover folder with a hidden name would be missing from the list
        // and would pass as removed.
        QVERIFY(QDir(data)
                    .entryList({ResultStaging::kFolderPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden)
                    .isEmpty());
    }

    // The splash is a window of its own: it comes once the main window has its first frame, so
    // the main window's first picture does not wait for a second window to be drawn.
    void splashComesAfterTheMainWindowsFirstFrame()
    {
        // This wait has to come before the flag is checked: until the first frame the flag is
        // false anyway, and the last check would hold without having shown anything.
        QTRY_VERIFY(m_root->guiManager()->firstFrameMs() >= 0);
        QTRY_VERIFY(splashWindow() != nullptr);
        QVERIFY(!m_splashAtFirstFrame);
    }

    // A first start greets with the VELOR welcome; with no sample-data archive installed
    // beside the program, no import is offered.
    void firstStartShowsTheVelorWelcome()
    {
        const auto roots = m_root->guiManager()->engine()->rootObjects();
        QVERIFY(!roots.isEmpty());
        QObject *window = roots.first();
        // A lambda, so that QTRY_VERIFY searches again on each try; the object may be created only
        // after the event loop has run for a while.
        const auto find = [window] { return window->findChild<QObject *>(QStringLiteral("firstStart")); };
        QTRY_VERIFY(find());
        QObject *welcome = find();
        // The object can exist before it is open, so this is a second wait of its own.
        QTRY_VERIFY(welcome->property("opened").toBool());
        QCOMPARE(welcome->property("title").toString(), QStringLiteral("Welcome to Korvan VELOR"));
        QObject *text = welcome->findChild<QObject *>(QStringLiteral("welcomeText"));
        QVERIFY(text);
        // Only the beginning is compared, so text after these sentences can change freely. The
        // text actually shown is printed on failure.
        QVERIFY2(text->property("text").toString().startsWith(
                     "Congratulations on your Korvan VELOR installation!\nKorvan VELOR collects precise and "
                     "relevant soldier activity data with minimum effort for the operator."),
                 qPrintable(text->property("text").toString()));
        // States the condition for the next check: an archive beside the test program would make
        // the expected value a different one.
        QVERIFY(!QFileInfo::exists(QCoreApplication::applicationDirPath() + "/sampledata.zip"));
        QObject *samples = welcome->findChild<QObject *>(QStringLiteral("importSamples"));
        QVERIFY(samples);
        QCOMPARE(samples->property("visible").toBool(), false);
    }

    // QtTest pairs this with the slot of the same name without "_data". Each name is a row of its
    // own, so one missing property fails alone and is named in the output.
    void contextPropertiesArePublished_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"isFirstStart",
                                 "notificationHub",
                                 "interfaceManager",
                                 "devManager",
                                 "devModel",
                                 "devOnlineModel",
                                 "devOfflineModel",
                                 "devUnassignedModel",
                                 "devDecaUnassignedAnchorsModel",
                                 "devDecaTagsModel",
                                 "hrUnassignedModel",
                                 "kitsOnlineModel",
                                 "kitsAvailableModel",
                                 "kitsFilteredModel",
                                 "hrBeltModel",
                                 "kitModel",
                                 "kitInMeasurementModel",
                                 "uploadController",
                                 "recordController",
                                 "testController",
                                 "setupController",
                                 "helper",
                                 "measurementController",
                                 "processorController",
                                 "measurementsModel",
                                 "filteredMeasurementsModel",
                                 "filteredMeasurementsPendingModel",
                                 "filteredMeasurementsActiveModel",
                                 "filteredMeasurementsFinishedModel",
                                 "liveController",
                                 "fwUpdater",
                                 "hostUpdater",
                                 "plotterBackend",
                                 "selectedApp",
                                 "decaNetworkStatsModel",
                                 "runningPlatform",
                                 "cloudSync"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void contextPropertiesArePublished()
    {
        QFETCH(QString, name);
        // An unknown name gives an invalid QVariant, which is how a property that was never
        // published is told from one holding a null object.
        const QVariant value = engine()->rootContext()->contextProperty(name);
        QVERIFY2(value.isValid(), qPrintable(name));
        // Plain values such as selectedApp are done at this point. Objects must also not be null,
        // except decaNetworkStatsModel, whose null is expected in contextValues.
        if (value.canConvert<QObject *>() && name != QLatin1String("decaNetworkStatsModel"))
            QVERIFY2(value.value<QObject *>() != nullptr, qPrintable(name));
    }

    // The edition's kit model class: the library and the kits of the open measurement.
    void velorKitModels()
    {
        // The cast gives null when the root built a kit model of another class, so both pointers
        // are checked before they are used.
        auto *library = qobject_cast<VelorKitModel *>(m_root->kitModel());
        auto *ofMeasurement = qobject_cast<VelorKitModel *>(m_root->kitInMeasurementModel());
        QVERIFY(library && ofMeasurement);
        QVERIFY(!library->isKitsOfMeasurement());
        QVERIFY(ofMeasurement->isKitsOfMeasurement());
        QVERIFY(!ofMeasurement->isAutomaticMode()); // the setting this test starts with
    }

    // Compares the published objects with those the root's own accessors return: a second instance
    // under the right name would pass contextPropertiesArePublished but fail here. The casts give
    // both sides of QCOMPARE the same type.
    void contextValues()
    {
        QQmlContext *context = engine()->rootContext();
        QCOMPARE(context->contextProperty("selectedApp").toInt(), int(KorvanApp::VELOR));
        QCOMPARE(context->contextProperty("runningPlatform").toInt(), 2);
        QCOMPARE(context->contextProperty("isFirstStart").toBool(), true);
        QCOMPARE(context->contextProperty("decaNetworkStatsModel").value<QObject *>(),
                 static_cast<QObject *>(nullptr));
        QCOMPARE(context->contextProperty("kitModel").value<QObject *>(),
                 static_cast<QObject *>(m_root->kitModel()));
        QCOMPARE(context->contextProperty("hostUpdater").value<QObject *>(),
                 static_cast<QObject *>(m_root->hostSoftwareUpdater()));
        QCOMPARE(context->contextProperty("cloudSync").value<QObject *>(),
                 static_cast<QObject *>(m_root->cloudSync()));
        QCOMPARE(context->contextProperty("helper").value<QObject *>(),
                 static_cast<QObject *>(KorvanHelper::instance()));
    }

    // A screen imports each module and reads values of its enumeration.
    void modulesGiveTheirEnumerations_data()
    {
        // Columns are the module to import, the expression as a screen writes it, and the number
        // expected. Most rows take that number from the C++ enumerator, so renumbering it needs no
        // change here; the plain numbers 170, 8 and 1 do.
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("expression");
        QTest::addColumn<int>("expected");
        QTest::newRow("DeviceStateEnum") << "DeviceStateEnum"
                                         << "DeviceState.STATE_RUNNING" << int(PebbloDevice::STATE_RUNNING);
        QTest::newRow("TrackEnum") << "TrackEnum"
                                   << "TrackIDs.MPU9250_ACC_X_RAW" << int(Track::MPU9250_ACC_X_RAW);
        QTest::newRow("AppEnum") << "AppEnum"
                                 << "KorvanApp.PULSIK" << int(KorvanApp::PULSIK);
        QTest::newRow("SoldierDefaultsEnum") << "SoldierDefaultsEnum"
                                             << "SoldierDefaults.DEFAULT_SOLDIER_HEIGHT" << 170;
        QTest::newRow("MeasurementStateEnum")
            << "MeasurementStateEnum"
            << "MeasurementState.STATE_UPLOADED" << int(Measurement::STATE_UPLOADED);
        QTest::newRow("VelorKitAttributeEnum")
            << "VelorKitAttributeEnum"
            << "VelorKitAttribute.ATTR_HIP_SERIAL" << int(VelorKit::ATTR_HIP_SERIAL);
        QTest::newRow("UpdaterStatesEnum") << "UpdaterStatesEnum"
                                           << "UpdaterStates.UpdaterConnected" << 8;
        QTest::newRow("PowerManagersEnum") << "PowerManagersEnum"
                                           << "PowerManagers.BIKE_POWER_MANAGER" << 1;
        QTest::newRow("QuaternionAlgoEnum") << "QuaternionAlgoEnum"
                                            << "QuaternionAlgo.QUAT_MAHONY" << int(Processor::QUAT_MAHONY);
    }
    // Turns each row into a tiny document. The AppEnum row, for example, imports AppEnum 1.0 and
    // binds value to KorvanApp.PULSIK. A missing module makes create() fail, while a wrong value
    // name shows only in the final comparison.
    void modulesGiveTheirEnumerations()
    {
        QFETCH(QString, module);
        QFETCH(QString, expression);
        QFETCH(int, expected);
        QQmlComponent component(engine());
        component.setData(
            QStringLiteral("import QtQml 2.15\nimport %1 1.0\nQtObject { property int value: %2 }\n")
                .arg(module, expression)
                .toUtf8(),
            QUrl());
        // create() hands ownership to the caller and returns null on an error, whose text
        // errorString() then gives.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("value").toInt(), expected);
    }

    // Every module a screen may import loads, the platform one without values.
    void everyModuleImports()
    {
        const QStringList modules{"DeviceStateEnum",
                                  "DeviceRoleEnum",
                                  "TEMPA_MeasurementAttributesEnum",
                                  "RILKA_MeasurementAttributesEnum",
                                  "VELORUserTagsEnum",
                                  "VelorKitAttributeEnum",
                                  "VelorKitStateEnum",
                                  "HrEnum",
                                  "VELORvectorColumnDailyStatEnum",
                                  "VelorTrackEnum",
                                  "SoldierDefaultsEnum",
                                  "SoldierValueSourceEnum",
                                  "GonioVectorColumnEnum",
                                  "ImageItemType",
                                  "UpdaterStatesEnum",
                                  "KitStateStatusEnum",
                                  "PowerManagersEnum",
                                  "VelorKitEnum",
                                  "TrackEnum",
                                  "SamplingModeEnum",
                                  "AppEnum",
                                  "MeasurementStateEnum",
                                  "StateStatusEnum",
                                  "MeasurementStatusEnum",
                                  "ProcessorEnum",
                                  "QuaternionAlgoEnum",
                                  "PlatFormEnum",
                                  "TestCaseEnum",
                                  "ResultCodeEnum",
                                  "NembaKitEnum",
                                  "NembaKitStateEnum",
                                  "NembaKitAttributeEnum",
                                  "TempaKitEnum",
                                  "TempaKitStateEnum",
                                  "TempaKitAttributeEnum"};
        // All imports go into one document, so this also shows that the modules load side by side.
        // The error string names a module that does not.
        QString imports;
        for (const QString &module : modules)
            imports += QStringLiteral("import %1 1.0\n").arg(module);
        QQmlComponent component(engine());
        component.setData(
            ("import QtQml 2.15\n" + imports + "QtObject { property var none: RunningPlatform.Nothing }\n")
                .toUtf8(),
            QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        // Undefined in a var property can reach C++ as an invalid or as a null QVariant, so both
        // are accepted.
        QVERIFY(!object->property("none").isValid() || object->property("none").isNull());
    }

    // The test screen schedules by test number and colours by result code.
    void testEnumsInQml()
    {
        QQmlComponent component(engine());
        component.setData("import QtQml 2.15\nimport TestCaseEnum 1.0\nimport ResultCodeEnum 1.0\n"
                          "QtObject { property int test: TestType.TcSetupRecordUpload;"
                          " property int fail: ResultCode.RESULT_FAIL }\n",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        // Compared with the plain number because the command-line list names tests by number: this
        // is the 5 that scheduleTests passes.
        QCOMPARE(object->property("test").toInt(), 5);
        QCOMPARE(object->property("fail").toInt(), -1);
    }

    // Follows a list from its text to its outcome: the string is split at the commas, known
    // numbers are queued, and the runner later signals a result that also sets the failed list and
    // the exit status.
    void scheduleTests()
    {
        TestControllerClass *tests = m_root->testController();
        // Empty: nothing scheduled, and the exit flag is not passed on.
        m_root->scheduleTests(QString(), true);
        QVERIFY(tests->testQueue().isEmpty());
        QCOMPARE(tests->exitAfterTest(), false);

        // Pieces that are no number count as test 0, which does not exist.
        QTest::ignoreMessage(QtDebugMsg, "No such TestCaseID: 0.");
        // One expected message for each bad piece of "5,,x", the empty one and the "x". They must
        // be announced before the call, and QtTest fails the slot if one of them does not come.
        QTest::ignoreMessage(QtDebugMsg, "No such TestCaseID: 0.");
        // Created before scheduling, so that no result signal can be missed.
        QSignalSpy results(tests, &TestController::testCaseSignal);
        m_root->scheduleTests("5,,x", false);
        // The list keeps the pieces as they were typed, empty one included, while the queue takes
        // only tests that exist: three pieces, one queued test.
        QCOMPARE(m_root->testList(), (QStringList{"5", "", "x"}));
        QCOMPARE(tests->testQueue().size(), 1);
        QCOMPARE(int(tests->testQueue().first()->testType()), int(TestCase::TcSetupRecordUpload));
        // The runner starts after the (scaled) delay; without a device the
        // test ends at its preconditions, undecided, and counts as failed.
        QTRY_VERIFY_WITH_TIMEOUT(!results.isEmpty(), 5000);
        // The signal carries the test number first, then the result code.
        QCOMPARE(results.last(),
                 (QList<QVariant>{int(TestCase::TcSetupRecordUpload), int(TestCase::RESULT_INDETERMINATE)}));
        QCOMPARE(tests->failedTests(), QStringList{QStringLiteral("TestSetupRecordUpload_5; ")});
        QCOMPARE(tests->requestedExitStatus(), -1);
    }
};

// The class is defined in this source file, so the moc output for its Q_OBJECT is included below,
// after the full definition.
KORVAN_TEST_MAIN_IMPL(TestKorvan, QApplication)
#include "gui_korvan.moc"
