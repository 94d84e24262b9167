/*
 * Plugs the team-sport edition into the generic registries. Functions that make its kits, kit
 * model, set-up controller and parts are stored under Edition::Feldo and run only when the generic
 * layers ask for such an object, so nothing of these is built here. Setting defaults, forced
 * settings and the QML types are registered directly. It has to run before those layers use the
 * registries and before a screen using these types is loaded.
 */
#include "feldoedition.h"

#include "decakit.h"
#include "decakitmodel.h"
#include "decaplace.h"
#include "decaplacesmodel.h"
#include "feldoparts.h"
#include "kit.h"
#include "korvanfactory.h"
#include "playerpositionsmodel.h"
#include "qmlenums.h"
#include "settingsdefaults.h"
#include "setupcontrollerdeca.h"

#include <QQmlEngine>

// The edition's library is static: its screens' resources are registered by hand, outside any namespace.
static void initFeldoResources()
{
    // This reference makes the linker keep the resource object of the static library; without it
    // the screens might not be found at run time.
    Q_INIT_RESOURCE(feldo_screens);
}

void registerFeldoEdition()
{
    initFeldoResources();
    Kit::registerKitClass(Edition::Feldo, [](quint64 id) -> Kit * { return new DecaKit(id); });
    KorvanFactory::registerKitModelMaker(
        Edition::Feldo,
        [](bool inMeasurement, DevicesModel *devices, MeasurementController *controller) -> KitModel * {
            return new DecaKitModel(devices, controller, inMeasurement ? 1 : 0);
        });
    KorvanFactory::registerSetupControllerMaker(
        Edition::Feldo, [](DeviceManager *devices, MeasurementController *measurements) -> SetupController * {
            return new SetupControllerDeca(devices, measurements);
        });
    EditionParts::registerMaker(Edition::Feldo, [] { return std::make_unique<FeldoParts>(); });
    // Only the names are declared here; FeldoParts::setContextProperties() sets the objects under
    // them, so the texts in both places must agree.
    EditionParts::declareContextProperty(QStringLiteral("decaNetworkStatsModel"));
    EditionParts::declareContextProperty(QStringLiteral("decaLiveFeed"));
    // The defaults of its own settings, and what its program forces at every start.
    registerSettingDefaults({
        {"Network/lastDecaMode", SettingDefault::Int, "0"},
        {"Network/lastDecaRoundTimeIndex", SettingDefault::Int, "0"},
        {"Network/lastPayloadSelect", SettingDefault::Int, "0"},
        {"Network/lastDecaPlace", SettingDefault::Int, "0"},
        {"FEELDO/UploadTags", SettingDefault::Bool, "true"},
        {"FEELDO/UploadAnchors", SettingDefault::Bool, "false"},
    });
    registerForcedSettings(Edition::Feldo, nullptr,
                           {
                               {"selectedApp", 2},
                               {"Network/WifiReceiverActive", true},
                               {"Interfaces/AutoConnectWifi", true},
                               {"Network/HostAnnouncerActive", true},
                           });
    // The enumerations of its kits, kit model and places, and the players' positions, for the screens.
    registerQmlEnums<DecaKitModel>("DecaKitEnum", "DecaKitRole");
    registerQmlEnums<DecaKit>("DecaKitAttributeEnum", "DecaKitAttribute");
    registerQmlEnums<DecaPlace>("DecaAnchorPositionEnum", "DecaAnchorPosition");
    registerQmlEnums<DecaPlacesModel>("DecaPlaceRoleEnum", "DecaPlaceRole");
    // Unlike the enumerations above, this is a type the screens create themselves, which is why
    // its constructor must work with the parent alone.
    qmlRegisterType<PlayerPositionsModel>("PlayerPositionsType", 1, 0, "PlayerPositionsModel");
}
