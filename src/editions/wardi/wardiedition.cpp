/*
 * Connects the bed monitoring edition to the shared layers by filling their registries, all from
 * one function. The factory gets makers for the kit model and the set-up controller, the export
 * gets its plan, and the settings get defaults and forced values. Nothing is built here except
 * what the makers build when they are called.
 */
#include "wardiedition.h"

#include "korvanfactory.h"
#include "settingsdefaults.h"
#include "setupcontroller.h"
#include "wardiexporter.h"

// The edition's library is static: its screens' resources are registered by hand, outside any namespace.
static void initWardiResources()
{
    // The macro refers to a function in the generated resource code. Without that reference the
    // linker may leave the object out of the program, and the screens would not be found at run
    // time. Inside a namespace the macro would declare a different function and linking would
    // fail.
    Q_INIT_RESOURCE(wardi_screens);
}

// Defaults are given as text with a type beside them, so a number or a flag is quoted too, as in
// "1000" or "true". Forced values further down are written as plain bool and int instead.
void registerWardiEdition()
{
    // Comes first so that the screens' files are in place before anything registered below can ask
    // for them.
    initWardiResources();
    // The bed sensors need no kits of their own nor a set-up beyond the plain one.
    KorvanFactory::registerKitModelMaker(Edition::Wardi, KorvanFactory::plainKitModelMaker());
    // The maker is stored under the edition's key and run later, so the device and measurement
    // controllers arrive as arguments and nothing is captured.
    KorvanFactory::registerSetupControllerMaker(
        Edition::Wardi, [](DeviceManager *devices, MeasurementController *measurements) -> SetupController * {
            // Each call makes a new controller, and the lambda keeps no pointer to it.
            return new SetupController(devices, measurements);
        });
    WardiExporter::registerWithExport();
    // The defaults of its own settings, and what its program forces at every start.
    registerSettingDefaults({
        {"Hospital/BedSensorDevice", SettingDefault::Text, "/dev/ttyS0"},
        {"Hospital/SensorInitPollTimeOut", SettingDefault::Int, "1000"},
        {"Hospital/RestBaseAdress", SettingDefault::Text, ""},
        {"Hospital/DepartmentID", SettingDefault::Text, ""},
        {"Hospital/DepartmentName", SettingDefault::Text, ""},
        {"Hospital/RoomId", SettingDefault::Int, "0"},
        {"Hospital/RoomNumber", SettingDefault::Text, "TestRoom01"},
        {"Hospital/BedId", SettingDefault::Text, "0"},
        {"Hospital/DeviceId", SettingDefault::Text, "-"},
        {"Hospital/DeviceName", SettingDefault::Text, "-"},
        {"Hospital/DevicePassword", SettingDefault::Text, ""},
        {"Hospital/nurseFilter", SettingDefault::Text, "nurse"},
        {"Hospital/AutoSaveTimeoutMs", SettingDefault::Int, "600000"},
        {"Hospital/DisplayTimeoutSeconds", SettingDefault::Int, "10"},
        {"Hospital/LastVisitedNurseId", SettingDefault::Int, "0"},
        {"Hospital/BedIdleDetectionTimeout", SettingDefault::Int, "5000"},
        {"Hospital/LogNurses", SettingDefault::Bool, "true"},
        {"Hospital/AbsenceUntil", SettingDefault::Int, "0"},
        {"Hospital/BedExitAlarmEnabled", SettingDefault::Int, "0"},
        {"Hospital/BedEdgeAlarmEnabled", SettingDefault::Int, "0"},
        {"Hospital/MobilityAlarmTimeout", SettingDefault::Int, "0"},
        {"Hospital/MobilityAlarmTestmode", SettingDefault::Bool, "false"},
        {"Hospital/AlarmOutPulseLength", SettingDefault::Int, "1000"},
        {"Hospital/RestPingInterval", SettingDefault::Int, "30000"},
        {"Hospital/BedOccupiedForceThreshold", SettingDefault::Int, "3500"},
        {"Hospital/CalibMaxAttempts", SettingDefault::Int, "3"},
        {"Hospital/CalibRefreshSecs", SettingDefault::Int, "300"},
        {"Hospital/Portname", SettingDefault::Text, "/dev/ttyUSB0"},
    });
    // None of these keys has an entry in the defaults above. A setting that users should be able
    // to change for good belongs there, since values listed here are set again at every start.
    registerForcedSettings(Edition::Wardi, " Wardi 4.0 app chosen ",
                           {
                               {"Updater/UpdaterActive", true},
                               {"Network/WifiReceiverActive", true},
                               {"Interfaces/AutoConnectWifi", true},
                               {"Interfaces/AutoConnectBluetooth", false},
                               {"Hospital/BedSensorEnabled", true},
                               {"Network/HostAnnouncerActive", false},
                               {"selectedApp", 5},
                           });
}
