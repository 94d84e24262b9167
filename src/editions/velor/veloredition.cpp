/*
 * Enters the classes of this edition into the registries of the generic layers, which then create
 * them by edition id through the makers given here. registerVelorEdition() is the only entry: it
 * registers track types, kits, models, controllers and device tests, then the settings, and last
 * the resources and QML types. It has to run before the QML engine loads a screen that imports one
 * of these types.
 */
#include "veloredition.h"

#include "kit.h"
#include "korvanfactory.h"
#include "qmlenums.h"
#include "settingsdefaults.h"
#include "setupcontrollervelor.h"
#include "soldierdefaults.h"
#include "velordevicetests.h"
#include "velorexporter.h"
#include "velorkit.h"
#include "velorkitmodel.h"
#include "velorparts.h"
#include "velorprocessor.h"
#include "velortaskprogress.h"
#include "velortracks.h"

#include <QQmlEngine>

// The edition is a static library: its screens' resources are registered by hand, outside any
// namespace (Q_INIT_RESOURCE declares the resource's function where it stands).
static void initVelorResources()
{
    Q_INIT_RESOURCE(velor_screens);
}

// What the soldier screens import of the kits, their model and the task sheet.
static void registerVelorQmlTypes()
{
    // The first text is the module a screen imports, the second the name it uses there. One class
    // appears under several modules, so the texts must match the imports in the QML files.
    registerQmlEnums<VelorKit>("VELORUserTagsEnum", "VELORUserTags");
    registerQmlEnums<VelorKit>("VelorKitAttributeEnum", "VelorKitAttribute");
    registerQmlEnums<VelorKit>("VelorKitStateEnum", "KitState");
    registerQmlEnums<VelorKit>("SoldierValueSourceEnum", "SoldierValueSource");
    registerQmlEnums<VelorKitModel>("VelorKitEnum", "VelorKitRole");
    // The one type here that a screen can create itself. The uncreatable ones below only offer
    // their enumerations, and an attempt to create one reports the given text.
    qmlRegisterType<VelorTaskProgress>("VelorTaskProgressType", 1, 0, "VelorTaskProgress");
    qmlRegisterUncreatableMetaObject(VelorProcessors::staticMetaObject, "VelorProcessorEnum", 1, 0,
                                     "VelorProcessors", QStringLiteral("only its enumerations are used"));
    qmlRegisterUncreatableMetaObject(VelorTracks::staticMetaObject, "VelorTrackEnum", 1, 0, "VelorTracks",
                                     QStringLiteral("only its enumerations are used"));
    // The same meta object as above under a second module and name, so its enumerations can be
    // reached through either import.
    qmlRegisterUncreatableMetaObject(VelorTracks::staticMetaObject, "VELORvectorColumnDailyStatEnum", 1, 0,
                                     "VELORvectorColumnDailyStat",
                                     QStringLiteral("only its enumerations are used"));
}

#include <QQmlEngine>

void registerVelorEdition()
{
    VelorTracks::registerTrackTypes();
    // Makes an empty-handed kit from its id alone, for code that knows only the edition.
    Kit::registerKitClass(Edition::Velor, [](quint64 id) -> Kit * { return new VelorKit(id); });
    // The lambdas capture nothing and get all they need as arguments, so they can be called at any
    // time after this function has returned.
    KorvanFactory::registerKitModelMaker(
        Edition::Velor,
        [](bool inMeasurement, DevicesModel *devices, MeasurementController *controller) -> KitModel * {
            // The model takes a number where the maker gets a bool: 1 for a model inside a
            // measurement, 0 otherwise.
            return new VelorKitModel(devices, controller, inMeasurement ? 1 : 0);
        });
    KorvanFactory::registerSetupControllerMaker(
        Edition::Velor, [](DeviceManager *devices, MeasurementController *measurements) -> SetupController * {
            return new SetupControllerVelor(devices, measurements);
        });
    EditionParts::registerMaker(Edition::Velor, [] { return std::make_unique<VelorParts>(); });
    VelorProcessor::registerWithController();
    VelorExporter::registerWithExport();
    registerVelorDeviceTests();
    qmlRegisterUncreatableMetaObject(SoldierDefaults::staticMetaObject, "SoldierDefaultsEnum", 1, 0,
                                     "SoldierDefaults", QStringLiteral("only its enumerations are used"));
    // The defaults of its own settings, and what its program forces at every start.
    registerSettingDefaults({
        {"VELOR/export64HzRawData", SettingDefault::Bool, "false"},
        {"VELOR/export2sRawData", SettingDefault::Bool, "true"},
        {"VELOR/export60sData", SettingDefault::Bool, "true"},
        {"VELOR/exportDailyReport", SettingDefault::Bool, "true"},
        {"VELOR/exportStats", SettingDefault::Bool, "false"},
        {"VELOR/export2sClass", SettingDefault::Bool, "false"},
        {"VELOR/AutomaticMode", SettingDefault::Bool, "true"},
        {"VELOR/PreferTargetValues", SettingDefault::Bool, "true"},
        {"VELOR/BtleWaitInBurst", SettingDefault::Int, "60"},
        {"VELOR/BtleBurstTries", SettingDefault::Int, "2"},
        {"VELOR/BtleWaitBetweenBursts", SettingDefault::Int, "120"},
        {"VELOR/BtleTimeoutAfter", SettingDefault::Int, "20"},
    });
    // Bound to this edition's id, unlike the defaults above. The values carry their own types
    // here, while a default is a text with its type named beside it.
    registerForcedSettings(Edition::Velor, " VELOR app chosen ",
                           {
                               {"Network/HostAnnouncerActive", false},
                               {"Network/WifiReceiverActive", false},
                               {"Interfaces/AutoConnectWifi", false},
                               {"Interfaces/AutoConnectBluetooth", false},
                               {"selectedApp", 1},
                               {"Exporter/exportDate", true},
                           });
    // The linker may drop the resource initializer of a static library when nothing refers to it;
    // this call is the reference that keeps the screens available.
    initVelorResources();
    registerVelorQmlTypes();
}
