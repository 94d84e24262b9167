#include "veloredition.h"

#include "kit.h"
#include "korvanfactory.h"
#include "qmlenums.h"
#include "setupcontrollervelor.h"
#include "velorexporter.h"
#include "velorkit.h"
#include "velorkitmodel.h"
#include "velorparts.h"
#include "velorprocessor.h"
#include "velortaskprogress.h"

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
    registerQmlEnums<VelorKit>("VELORUserTagsEnum", "VELORUserTags");
    registerQmlEnums<VelorKit>("VelorKitAttributeEnum", "VelorKitAttribute");
    registerQmlEnums<VelorKit>("VelorKitStateEnum", "KitState");
    registerQmlEnums<VelorKit>("SoldierValueSourceEnum", "SoldierValueSource");
    registerQmlEnums<VelorKitModel>("VelorKitEnum", "VelorKitRole");
    qmlRegisterType<VelorTaskProgress>("VelorTaskProgressType", 1, 0, "VelorTaskProgress");
}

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
    initVelorResources();
    registerVelorQmlTypes();
}
