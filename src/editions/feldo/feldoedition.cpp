#include "feldoedition.h"

#include "decakit.h"
#include "decakitmodel.h"
#include "feldoparts.h"
#include "kit.h"
#include "korvanfactory.h"
#include "settingsdefaults.h"
#include "setupcontrollerdeca.h"

void registerFeldoEdition()
{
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
}
