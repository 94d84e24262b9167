#include "nembaedition.h"

#include "kit.h"
#include "korvanfactory.h"
#include "nembakit.h"
#include "nembakitmodel.h"
#include "qmlenums.h"
#include "settingsdefaults.h"
#include "setupcontrollernemba.h"

// The edition's library is static: its screens' resources are registered by hand, outside any namespace.
static void initNembaResources()
{
    Q_INIT_RESOURCE(nemba_screens);
}

void registerNembaEdition()
{
    initNembaResources();
    Kit::registerKitClass(Edition::Nemba, [](quint64 id) -> Kit * { return new NembaKit(id); });
    KorvanFactory::registerKitModelMaker(
        Edition::Nemba,
        [](bool inMeasurement, DevicesModel *devices, MeasurementController *controller) -> KitModel * {
            return new NembaKitModel(devices, controller, inMeasurement ? 1 : 0);
        });
    KorvanFactory::registerSetupControllerMaker(
        Edition::Nemba, [](DeviceManager *devices, MeasurementController *measurements) -> SetupController * {
            return new SetupControllerNemba(devices, measurements);
        });
    // The enumerations of its kits and kit model, for the screens.
    registerQmlEnums<NembaKitModel>("NembaKitEnum", "NembaKitRole");
    registerQmlEnums<NembaKit>("NembaKitStateEnum", "KitState");
    registerQmlEnums<NembaKit>("NembaKitAttributeEnum", "NembaKitAttribute");
    // What its program forces at every start.
    registerForcedSettings(Edition::Nemba, nullptr,
                           {
                               {"selectedApp", 0},
                               {"Network/HostAnnouncerActive", false},
                           });
}
