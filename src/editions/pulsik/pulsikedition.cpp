#include "pulsikedition.h"

#include "korvanfactory.h"
#include "pulsikparts.h"
#include "setupcontrollercardio.h"
#include "velorkitmodel.h"

void registerPulsikEdition()
{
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
    EditionParts::declareContextProperty(QStringLiteral("cardioShirt"));
    EditionParts::declareContextProperty(QStringLiteral("liveStreamPublisher"));
}
