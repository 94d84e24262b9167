/*
 * Hands the generic layers what they need to run the cardio edition: makers for its kit model,
 * set-up controller and parts, two names for the screens, and its settings. The makers build
 * nothing here; each object comes into being when a registry calls its lambda, so
 * registerPulsikEdition() has to run before any of them is asked for.
 */
#include "pulsikedition.h"

#include "korvanfactory.h"
#include "pulsikparts.h"
#include "settingsdefaults.h"
#include "setupcontrollercardio.h"
#include "velorkitmodel.h"

// The edition's library is static: its screens' resources are registered by hand, outside any namespace.
static void initPulsikResources()
{
    Q_INIT_RESOURCE(pulsik_screens);
}

void registerPulsikEdition()
{
    initPulsikResources();
    KorvanFactory::registerKitModelMaker(
        Edition::Pulsik,
        [](bool inMeasurement, DevicesModel *devices, MeasurementController *controller) -> KitModel * {
            return new VelorKitModel(devices, controller, inMeasurement ? 1 : 0);
        });
    KorvanFactory::registerSetupControllerMaker(
        Edition::Pulsik,
        [](DeviceManager *devices, MeasurementController *measurements) -> SetupController * {
            return new SetupControllerCardio(devices, measurements);
        });
    EditionParts::registerMaker(Edition::Pulsik, [] { return std::make_unique<PulsikParts>(); });
    // This name and the next are the ones PulsikParts::setContextProperties() sets; a rename has
    // to reach both places and the screens.
    EditionParts::declareContextProperty(QStringLiteral("cardioShirt"));
    EditionParts::declareContextProperty(QStringLiteral("liveStreamPublisher"));
    // The defaults of its own settings, and what its program forces at every start.
    registerSettingDefaults({
        {"Cardio/deviceAddress", SettingDefault::ForcedText, "00:80:25:4b:4b:cf"},
    });
    registerForcedSettings(Edition::Pulsik, " PULSIK app chosen ",
                           {
                               {"Interfaces/AutoConnectBluetooth", false},
                               {"selectedApp", 6},
                               {"Network/HostAnnouncerActive", false},
                           });
}
