#include "tempaedition.h"

#include "kit.h"
#include "korvanfactory.h"
#include "setupcontrollertempa.h"
#include "tempakit.h"
#include "tempakitmodel.h"

#include <QQmlEngine>

namespace {

template <typename T> void registerEnums(const char *module, const char *typeName)
{
    qmlRegisterUncreatableType<T>(module, 1, 0, typeName, QStringLiteral("only its enumerations are used"));
}

} // namespace

void registerTempaEdition()
{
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
    // The enumerations of its kits and kit model, for the screens.
    registerEnums<TempaKitModel>("TempaKitEnum", "TempaKitRole");
    registerEnums<TempaKit>("TempaKitStateEnum", "KitState");
    registerEnums<TempaKit>("TempaKitAttributeEnum", "TempaKitAttribute");
}
