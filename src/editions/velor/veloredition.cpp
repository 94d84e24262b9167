#include "veloredition.h"

#include "kit.h"
#include "korvanfactory.h"
#include "setupcontrollervelor.h"
#include "velordevicetests.h"
#include "velorexporter.h"
#include "velorkit.h"
#include "velorkitmodel.h"
#include "velorparts.h"
#include "velorprocessor.h"

void registerVelorEdition()
{
    Kit::registerKitClass(Edition::Velor, [](quint64 id) -> Kit * { return new VelorKit(id); });
    KorvanFactory::registerKitModelMaker(
        Edition::Velor,
        [](bool inMeasurement, DevicesModel *devices, MeasurementController *controller) -> KitModel * {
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
}
