#include "zprobeedition.h"

#include "edition.h"
#include "korvanfactory.h"
#include "settingsdefaults.h"
#include "setupcontrollervelor.h"

void registerZProbeEdition()
{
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
