/*
 * Pairs each set-up controller class value with a function that builds the matching controller
 * type, all through one template.
 */
#include "setupcontrollermakers.h"

#include "korvanfactory.h"
#include "setupcontrollercardio.h"
#include "setupcontrollerdeca.h"
#include "setupcontrollernemba.h"
#include "setupcontrollertempa.h"
#include "setupcontrollervelor.h"

namespace {

template <typename Controller> void registerMaker(Edition::SetupControllerClass controllerClass)
{
    KorvanFactory::registerSetupControllerMaker(
        controllerClass,
        [](DeviceManager *devices, MeasurementController *measurements) -> SetupController * {
            // The lambda captures nothing: the template argument fixes the type at compile time.
            // Controller must therefore convert to SetupController and have a constructor that
            // takes these two pointers.
            return new Controller(devices, measurements);
        });
}

} // namespace

void registerSetupControllerMakers()
{
    registerMaker<SetupController>(Edition::SetupControllerClass::Plain);
    registerMaker<SetupControllerTempa>(Edition::SetupControllerClass::Tempa);
    registerMaker<SetupControllerNemba>(Edition::SetupControllerClass::Nemba);
    registerMaker<SetupControllerCardio>(Edition::SetupControllerClass::Cardio);
    registerMaker<SetupControllerDeca>(Edition::SetupControllerClass::Deca);
    registerMaker<SetupControllerVelor>(Edition::SetupControllerClass::Velor);
}
