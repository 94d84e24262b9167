/*
 * Fills the registries that map an edition to its classes, starting with a plain SetupController
 * for the unknown edition and then calling each edition's own registration function.
 */
#include "editions.h"

#include "feldoedition.h"
#include "korvanfactory.h"
#include "nembaedition.h"
#include "pulsikedition.h"
#include "setupcontroller.h"
#include "tempaedition.h"
#include "veloredition.h"
#include "wardiedition.h"
#include "zprobeedition.h"

#include <mutex>

void registerEditions()
{
    // The flag is shared by all callers: a second thread calling meanwhile waits until the
    // registration is complete, and a call that ends in an exception does not count as done.
    static std::once_flag once;
    std::call_once(once, [] {
        // The set-up controller where no edition is known.
        KorvanFactory::registerSetupControllerMaker(
            Edition::Unknown,
            [](DeviceManager *devices, MeasurementController *measurements) -> SetupController * {
                return new SetupController(devices, measurements);
            });
        registerNembaEdition();
        registerVelorEdition();
        registerFeldoEdition();
        registerTempaEdition();
        registerZProbeEdition();
        registerWardiEdition();
        registerPulsikEdition();
    });
}
