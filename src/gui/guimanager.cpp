/*
 * Brings up the QML front end around native objects that the caller built and keeps. initGui fixes
 * the order: process-wide Qt Quick choices come first, then the engine, the types and Material,
 * then the root context, and only then the main screen, whose bindings are evaluated while it
 * loads. The optional objects and the edition's parts are read once, when the context is filled,
 * so they have to be set before initGui. After the load, a one-shot handler on the window's first
 * frame records the timings, emits firstFrameSwapped and lets the screen do its deferred work.
 */
#include "guimanager.h"

#include "edition.h"
#include "exportchoices.h"

#include "commands.h"
#include "devicemanager.h"
#include "devicesmodel.h"
#include "editionparts.h"
#include "filtereddevicesmodel.h"
#include "filteredmeasurementsmodel.h"
#include "heartratebeltmodel.h"
#include "huberrors.h"
#include "imageitem.h"
#include "interfacemanager.h"
#include "kitmodel.h"
#include "korvanhelper.h"
#include "logcategories.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "measurementexport.h"
#include "measurementsmodel.h"
#include "notificationhub.h"
#include "pebblodevice.h"
#include "qmlenums.h"
#include "scenegraphbackend.h"
#include "track.h"
#include "uploadcontroller.h"

#include <QDebug>
#include <QFile>
#include <QFontDatabase>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSortFilterProxyModel>
#include <QUrl>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif
#include <time.h>

#include <memory>

// Stays outside any namespace: Q_INIT_RESOURCE declares an external function, and inside a
// namespace that declaration would name a function that does not exist, so linking would fail.
static void initGuiResources()
{
    // The front end is a static library: its resources are registered by hand.
    Q_INIT_RESOURCE(material);
    Q_INIT_RESOURCE(korvan_icons);
    Q_INIT_RESOURCE(korvan_qml);
    Q_INIT_RESOURCE(screens_qml);
    Q_INIT_RESOURCE(shared_qml);
    Q_INIT_RESOURCE(scenes3d_qml);
    Q_INIT_RESOURCE(edition_screens);
    Q_INIT_RESOURCE(dialogs_qml);
}

namespace {

// The ":/" form is the resource path that QFile and QFontDatabase read; the engine's URLs name the
// same resource tree as "qrc:/".
const QString kIconFont = QStringLiteral(":/qml/fonts/materialdesignicons-webfont.ttf");
const QString kIconGlyphs = QStringLiteral(":/icons/glyphs.json");

} // namespace

// Only stores pointers. No QML exists until initGui, which leaves the caller room to hand over the
// optional objects through the setters first.
GuiManager::GuiManager(DeviceManager *deviceManager, SetupControllerClass *setupController,
                       LiveControllerClass *liveController, UploadController *uploadController,
                       MeasurementController *measurementController, InterfaceManagerPC *interfaceManager,
                       ProcessorControllerClass *processorController, TestControllerClass *testController,
                       RecordControllerClass *recordController, HrBeltModel *hrBeltModel, KitModel *kitModel,
                       KitModel *kitInMeasurementModel, FirmwareUpdaterClass *firmwareUpdater,
                       PlotterBackendClass *plotterBackend)
    : m_deviceManager(deviceManager), m_setupController(setupController), m_liveController(liveController),
      m_uploadController(uploadController), m_measurementController(measurementController),
      m_interfaceManager(interfaceManager), m_processorController(processorController),
      m_testController(testController), m_recordController(recordController), m_hrBeltModel(hrBeltModel),
      m_kitModel(kitModel), m_kitInMeasurementModel(kitInMeasurementModel),
      m_firmwareUpdater(firmwareUpdater), m_plotterBackend(plotterBackend), m_helper(KorvanHelper::instance())
{
}

GuiManager::~GuiManager()
{
    // Takes the root objects and their bindings with it, so everything published in the context
    // must still be alive here. Null, and harmless to delete, if initGui never ran.
    delete m_engine;
}

void GuiManager::prepareMaterial(QQmlEngine *engine)
{
    initGuiResources();
    // Runs once per process, so later engines reuse the loaded font. A failed load gives id -1,
    // which yields no families and therefore an empty name; the setter below then leaves the
    // Theme's own font family in place.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(kIconFont);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty())
            qWarning() << "Icon font could not be loaded:" << kIconFont;
        return families.value(0);
    }();
    // Also read once per process. A file that cannot be opened and one that does not parse as a
    // JSON object both end as an empty map, which is still handed to the Theme.
    static const QVariantMap glyphs = [] {
        QFile file(kIconGlyphs);
        if (!file.open(QIODevice::ReadOnly))
            return QVariantMap();
        return QJsonDocument::fromJson(file.readAll()).object().toVariantMap();
    }();
    // Has to come before setData, which resolves "import Material" through the engine's import
    // paths.
    engine->addImportPath(QStringLiteral("qrc:/qml"));
    // The Theme is a singleton of the library's own QML: it is reached through a component.
    QQmlComponent setter(engine);
    // A QML singleton exists once per engine, so this part runs for each engine although font and
    // glyphs are shared. The URL names no real file; it serves as the base address and as the name
    // shown in error messages.
    setter.setData("import QtQml 2.15\nimport Material 0.3\n"
                   "QtObject {\n"
                   "    property var glyphs\n"
                   "    property string family\n"
                   "    Component.onCompleted: {\n"
                   "        Theme.iconGlyphs = glyphs\n"
                   "        if (family !== \"\") Theme.iconFontFamily = family\n"
                   "    }\n"
                   "}\n",
                   QUrl(QStringLiteral("qrc:/qml/iconthemesetter.qml")));
    // Initial properties are set before Component.onCompleted runs, so the handler already sees
    // both values. The handler assigns rather than binds, so the Theme keeps them after this
    // helper object is destroyed at the end of the function.
    std::unique_ptr<QObject> done(setter.createWithInitialProperties(
        {{QStringLiteral("glyphs"), glyphs}, {QStringLiteral("family"), family}}));
    if (!done)
        qWarning() << "The icon glyphs could not be given to the Material library:" << setter.errorString();
}

void GuiManager::initGui()
{
    // Read first because setContextProperties publishes it to the screens as isFirstStart.
    m_firstStart = m_helper->getSetting(QStringLiteral("Gui/GuiShowWelcomeScreen")).toBool();
    // The style is chosen once per process, before any QML imports the controls.
    static const bool styled = [] {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        return true;
    }();
    Q_UNUSED(styled);
    // Must run before the load creates a window: Qt Quick reads QSG_RENDER_LOOP once, when it sets
    // up its render loop, and ignores later changes.
    chooseRenderLoop();
    chooseSceneGraphBackend();
    m_engine = new QQmlApplicationEngine;
    registerQmlTypes();
    prepareMaterial(m_engine);
    setContextProperties(m_engine->rootContext());
    // A code name X loads qrc:/qml/Screens/X/main.qml. Resource URLs load synchronously, so the
    // root objects are there for reportFirstFrame on the next line; if the load fails, their list
    // is empty.
    m_engine->load(
        QUrl(QStringLiteral("qrc:/qml/Screens/") + m_helper->getAppCodeName() + QStringLiteral("/main.qml")));
    reportFirstFrame();
    qDebug() << "Init Gui done.";
}

void GuiManager::reportFirstFrame()
{
    // Started after the load, so the time spent loading QML is not part of the figure.
    m_sinceLoad.start();
    const QList<QObject *> roots = m_engine->rootObjects();
    // With a failed load, or a first root that is not a window, nothing is connected: firstFrameMs
    // stays -1 and firstFrameSwapped is not emitted.
    auto *window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    if (!window)
        return;
    // frameSwapped comes from the render thread: later frames may already be
    // queued when the first one arrives.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(window, &QQuickWindow::frameSwapped, this, [this, connection]() {
        // The handle is shared because connect returns it only after the lambda has captured it.
        // With this as the context object, the lambda runs in the manager's thread, not in the
        // render thread.
        disconnect(*connection);
        // Drops frames that were queued before the disconnect. Unset is -1 rather than 0 because a
        // frame within the first millisecond measures 0.
        if (m_firstFrameMs >= 0)
            return;
        m_firstFrameMs = m_sinceLoad.elapsed();
        qCDebug(lcTiming) << " Time to first frame after init Gui:" << m_firstFrameMs;
        // All threads' CPU since the process began: on one core, the start-up's real cost.
        timespec cpu{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        // Whole milliseconds, the rest cut off: 2 s and 345678901 ns give 2000 + 345 = 2345.
        qCDebug(lcTiming) << " CPU time to first frame:" << cpu.tv_sec * 1000 + cpu.tv_nsec / 1000000;
        emit firstFrameSwapped();
        // What the main screen does not need for its first picture it makes now (its own
        // choice: a screen without this function simply has nothing to defer).
        QQuickWindow *shown =
            m_engine ? qobject_cast<QQuickWindow *>(m_engine->rootObjects().value(0)) : nullptr;
        // The lookup avoids a failed call on screens without the function. The signature must
        // match exactly, with no arguments. Being queued, the call runs after this handler and any
        // directly connected listeners of firstFrameSwapped have returned.
        if (shown && shown->metaObject()->indexOfMethod("afterFirstFrame()") >= 0)
            QMetaObject::invokeMethod(shown, "afterFirstFrame", Qt::QueuedConnection);
    });
}

void GuiManager::chooseRenderLoop()
{
#ifdef Q_OS_LINUX
    // On one processor a render thread only takes turns with the GUI thread and hands every frame
    // across: render in the GUI thread there. A choice made in the environment is kept.
    if (!qEnvironmentVariableIsSet("QSG_RENDER_LOOP")) {
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        // Counts the processors this process may run on, not those installed: pinned to one core
        // of four, the count is 1 and "basic" is chosen. If the query fails, Qt's own choice
        // stands.
        if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) == 1)
            qputenv("QSG_RENDER_LOOP", "basic");
    }
#endif
}

void GuiManager::registerQmlTypes()
{
    // Per process rather than per object, since QML type registration is global: a second manager
    // adds nothing.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // The classes of the other editions' kits, the processors, the plotters
    // and the device tests register here when their layers provide them.
    registerQmlEnums<PebbloDevice>("DeviceStateEnum", "DeviceState");
    registerQmlEnums<DevicesModel>("DeviceRoleEnum", "DeviceRoles");
    // One class may appear under several names. The screens know just these strings, so renaming
    // one breaks its users at run time, not when compiling.
    registerQmlEnums<PebbloDevice>("DecaRoleEnum", "DecaRole");
    registerQmlEnums<Measurement>("RILKA_MeasurementAttributesEnum", "RILKA_MeasurementAttributes");
    registerQmlEnums<HrBeltModel>("HrEnum", "HrRole");
    registerQmlEnums<Track>("GonioVectorColumnEnum", "GonioVectorColumn");
    // Screens can create this type and the two after it. Each HubErrors made that way connects
    // itself to the hub on construction.
    qmlRegisterType<ImageItem>("ImageItemType", 1, 0, "ImageItem");
    qmlRegisterType<ExportChoices>("ExportChoicesType", 1, 0, "ExportChoices");
    qmlRegisterType<HubErrors>("HubErrorsType", 1, 0, "HubErrors");
    registerQmlEnums<HostSoftwareUpdaterClass>("UpdaterStatesEnum", "UpdaterStates");
    registerQmlEnums<SetupControllerClass>("MagnetoCalibrationEnum", "MagnetoCalibration");
    ProcessorControllerClass::registerQmlTypes();
    registerQmlEnums<KitModel>("KitStateStatusEnum", "KitStateStatus");
    registerQmlEnums<SetPowerMan>("PowerManagersEnum", "PowerManagers");
    registerQmlEnums<Track>("TrackEnum", "TrackIDs");
    registerQmlEnums<Track>("SamplingModeEnum", "SamplingMode");
    // Works from the bare meta-object; the text is the error QML gives when a screen tries to
    // create one.
    qmlRegisterUncreatableMetaObject(KorvanApp::staticMetaObject, "AppEnum", 1, 0, "KorvanApp",
                                     QStringLiteral("only its enumerations are used"));
    registerQmlEnums<Measurement>("MeasurementStateEnum", "MeasurementState");
    registerQmlEnums<Measurement>("StateStatusEnum", "StateStatus");
    registerQmlEnums<Measurement>("MeasurementStatusEnum", "MeasurementStatus");
    registerQmlEnums<GuiManager>("PlatFormEnum", "RunningPlatform");
    registerQmlEnums<TestCase>("TestCaseEnum", "TestType");
    registerQmlEnums<TestCase>("ResultCodeEnum", "ResultCode");
}

void GuiManager::setContextProperties(QQmlContext *context)
{
    // The device manager, the measurement controller and the helper are dereferenced in this
    // method, so they must not be null. The context takes no ownership of the objects it is given.
    DevicesModel *devices = m_deviceManager->getDevicesModel();
    // A copy taken now: a later change of the setting does not reach the screens.
    context->setContextProperty(QStringLiteral("isFirstStart"), m_firstStart);
    context->setContextProperty(QStringLiteral("notificationHub"), NotificationHub::instance());
    context->setContextProperty(QStringLiteral("interfaceManager"), m_interfaceManager);
    context->setContextProperty(QStringLiteral("devManager"), m_deviceManager);
    context->setContextProperty(QStringLiteral("devModel"), devices);
    context->setContextProperty(QStringLiteral("devOnlineModel"), m_deviceManager->getOnlineDevicesModel());
    context->setContextProperty(QStringLiteral("devOfflineModel"), m_deviceManager->getOfflineDevicesModel());
    context->setContextProperty(QStringLiteral("devUnassignedModel"),
                                m_deviceManager->getUnassignedDevicesModel());
    context->setContextProperty(QStringLiteral("devDecaUnassignedAnchorsModel"),
                                m_deviceManager->getDecaUnassignedAnchorsModel());
    context->setContextProperty(QStringLiteral("devDecaTagsModel"), m_deviceManager->getDecaTagsModel());
    context->setContextProperty(QStringLiteral("hrUnassignedModel"), m_deviceManager->getHrUnassignedModel());
    context->setContextProperty(QStringLiteral("kitsOnlineModel"), m_deviceManager->getKitsOnlineModel());
    context->setContextProperty(QStringLiteral("kitsAvailableModel"),
                                m_deviceManager->getKitsAvailableModel());
    context->setContextProperty(QStringLiteral("kitsFilteredModel"), m_deviceManager->getKitsFilteredModel());
    context->setContextProperty(QStringLiteral("hrBeltModel"), m_hrBeltModel);
    // May be null, as the caller allows for both kit models; screens then read null.
    context->setContextProperty(QStringLiteral("kitModel"), m_kitModel);
    context->setContextProperty(QStringLiteral("kitInMeasurementModel"), m_kitInMeasurementModel);
    context->setContextProperty(QStringLiteral("uploadController"), m_uploadController);
    context->setContextProperty(QStringLiteral("recordController"), m_recordController);
    context->setContextProperty(QStringLiteral("testController"), m_testController);
    context->setContextProperty(QStringLiteral("setupController"), m_setupController);
    context->setContextProperty(QStringLiteral("helper"), m_helper);
    context->setContextProperty(QStringLiteral("measurementController"), m_measurementController);
    context->setContextProperty(QStringLiteral("processorController"), m_processorController);
    context->setContextProperty(QStringLiteral("measurementsModel"),
                                m_measurementController->getMeasurementsModel());
    context->setContextProperty(QStringLiteral("filteredMeasurementsModel"),
                                m_measurementController->getFilteredMeasurementsModel());
    context->setContextProperty(QStringLiteral("filteredMeasurementsPendingModel"),
                                m_measurementController->getFilteredMeasurementsPendingModel());
    context->setContextProperty(QStringLiteral("filteredMeasurementsActiveModel"),
                                m_measurementController->getFilteredMeasurementsActiveModel());
    context->setContextProperty(QStringLiteral("filteredMeasurementsFinishedModel"),
                                m_measurementController->getFilteredMeasurementsFinishedModel());
    context->setContextProperty(QStringLiteral("liveController"), m_liveController);
    context->setContextProperty(QStringLiteral("fwUpdater"), m_firmwareUpdater);
    // Null unless its setter was called before this point; a later call does not update what the
    // screens see. The same holds for cloudSync and measurementExport.
    context->setContextProperty(QStringLiteral("hostUpdater"), m_hostUpdater);
    context->setContextProperty(QStringLiteral("plotterBackend"), m_plotterBackend);
    context->setContextProperty(QStringLiteral("selectedApp"), m_helper->getSelectedApp());
    // A plain number from the header's constant; the RunningPlatform enumeration has no values a
    // screen could compare it with.
    context->setContextProperty(QStringLiteral("runningPlatform"), RunningPlatformValue);
    context->setContextProperty(QStringLiteral("cloudSync"), m_cloudSync);
    context->setContextProperty(QStringLiteral("measurementExport"), m_measurementExport);
    // What any edition publishes is known to every screen: null unless the running edition has it.
    for (const QString &name : EditionParts::declaredContextProperties())
        context->setContextProperty(name, QVariant::fromValue<QObject *>(nullptr));
    // Must follow the loop: setting a name again replaces its value, so in the reverse order the
    // nulls would wipe out the edition's objects. A declared name left null can be tested in QML,
    // while an unknown one raises a reference error.
    if (m_editionParts)
        m_editionParts->setContextProperties(context);
}
