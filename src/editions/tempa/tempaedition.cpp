#include "tempaedition.h"

#include "kit.h"
#include "korvanfactory.h"
#include "processorcontroller.h"
#include "qmlenums.h"
#include "settingsdefaults.h"
#include "setupcontrollertempa.h"
#include "tempaexporter.h"
#include "tempakit.h"
#include "tempakitmodel.h"
#include "tempaprocessor.h"

// The edition's library is static: its screens' resources are registered by hand, outside any namespace.
static void initTempaResources()
{
    Q_INIT_RESOURCE(tempa_screens);
}

void registerTempaEdition()
{
    initTempaResources();
    Kit::registerKitClass(Edition::Tempa, [](quint64 id) -> Kit * { return new TempaKit(id); });
    KorvanFactory::registerKitModelMaker(
        Edition::Tempa,
        [](bool inMeasurement, DevicesModel *devices, MeasurementController *controller) -> KitModel * {
            return new TempaKitModel(devices, controller, inMeasurement ? 1 : 0);
        });
    KorvanFactory::registerSetupControllerMaker(
        Edition::Tempa, [](DeviceManager *devices, MeasurementController *measurements) -> SetupController * {
            return new SetupControllerTempa(devices, measurements);
        });
    TempaExporter::registerWithExport();
    ProcessorController::registerProcessorMaker(ProcessorController::KTempaProcessor,
                                                [](int) -> Processor * { return new TempaProcessor(); });
    // The enumerations of its kits and kit model, for the screens.
    registerQmlEnums<TempaKitModel>("TempaKitEnum", "TempaKitRole");
    registerQmlEnums<TempaKit>("TempaKitStateEnum", "KitState");
    registerQmlEnums<TempaKit>("TempaKitAttributeEnum", "TempaKitAttribute");
    // The defaults of its own settings, and what its program forces at every start.
    registerSettingDefaults({
        {"tempa/lastAthleteID", SettingDefault::Text, ""},
    });
    registerForcedSettings(Edition::Tempa, nullptr,
                           {
                               {"selectedApp", 3},
                               {"Exporter/exportSampleNr", true},
                               {"Exporter/exportSecond", false},
                               {"Exporter/exportDate", false},
                               {"Exporter/exportSampleTime", true},
                               {"Exporter/offsetSampleNr", true},
                               {"Network/HostAnnouncerActive", false},
                           });
}
