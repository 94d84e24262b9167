#include "zprobeedition.h"

#include "edition.h"
#include "korvanfactory.h"
#include "settingsdefaults.h"
#include "setupcontrollervelor.h"

// The edition's library is static: its screens' resources are registered by hand, outside any namespace.
static void initZProbeResources()
{
    Q_INIT_RESOURCE(zprobe_screens);
}

void registerZProbeEdition()
{
    initZProbeResources();
    // It tests devices, not kits: the plain kit model lists none.
    KorvanFactory::registerKitModelMaker(Edition::ZProbe, KorvanFactory::plainKitModelMaker());
    KorvanFactory::registerSetupControllerMaker(
        Edition::ZProbe,
        [](DeviceManager *devices, MeasurementController *measurements) -> SetupController * {
            return new SetupControllerVelor(devices, measurements);
        });
    // What its program forces at every start.
    registerForcedSettings(Edition::ZProbe, nullptr,
                           {
                               {"selectedApp", 4},
                           });
}
