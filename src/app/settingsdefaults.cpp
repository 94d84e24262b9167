#include "settingsdefaults.h"

#include "edition.h"
#include "korvanhelper.h"

#include <QDebug>
#include <QUrl>
#include <QVariant>
#include <QVector>

namespace {

enum Kind
{
    Bool,
    Int,
    Double,
    Text,
    ScrambledText,
    ForcedText,
    ReleaseBranch,
    SessionUrl
};

struct DefaultRow
{
    const char *key;
    Kind kind;
    const char *value;
};

// Server endpoints default to empty text: not configured, so nothing is
// contacted before the user names a server.
const DefaultRow kDefaults[] = {
    {"Exporter/exportEmptyLines", Bool, "true"},
    {"Exporter/exportSingleCSVFile", Bool, "true"},
    {"Exporter/exportSeparateCSVFiles", Bool, "false"},
    {"Exporter/exportSeparationChar", Text, "\t"},
    {"Exporter/exportFixedWidth", Bool, "false"},
    {"Exporter/exportSampleNr", Bool, "true"},
    {"Exporter/offsetSampleNr", Bool, "false"},
    {"Exporter/exportSampleTime", Bool, "false"},
    {"Exporter/compensateSampleNumbers", Bool, "false"},
    {"Exporter/exportSecond", Bool, "true"},
    {"Exporter/exportDate", Bool, "true"},
    {"Exporter/exportStringValues", Bool, "true"},
    {"Exporter/sampleLookupTolerance", Int, "10"},
    {"VELOR/export64HzRawData", Bool, "false"},
    {"VELOR/export2sRawData", Bool, "true"},
    {"VELOR/export60sData", Bool, "true"},
    {"VELOR/exportDailyReport", Bool, "true"},
    {"VELOR/exportStats", Bool, "false"},
    {"VELOR/export2sClass", Bool, "false"},
    {"VELOR/AutomaticMode", Bool, "true"},
    {"VELOR/PreferTargetValues", Bool, "true"},
    {"VELOR/BtleWaitInBurst", Int, "60"},
    {"VELOR/BtleBurstTries", Int, "2"},
    {"VELOR/BtleWaitBetweenBursts", Int, "120"},
    {"VELOR/BtleTimeoutAfter", Int, "20"},
    {"Network/HostAnnouncerActive", Bool, "false"},
    {"Network/WifiReceiverActive", Bool, "false"},
    {"Network/WifiReceiverInterface", Text, ""},
    {"Interfaces/AutoConnectWifi", Bool, "false"},
    {"Interfaces/AutoConnectBluetooth", Bool, "false"},
    {"Interfaces/AutoConnectUsb", Bool, "true"},
    {"Updater/RemoteBranch", ReleaseBranch, ""},
    {"Updater/FirmwareUrl", Text, ""},
    {"Updater/HostSoftwareUrl", Text, ""},
    {"Updater/AutoUpdateToLatestVersion", Bool, "false"},
    {"Updater/UpdaterActive", Bool, "false"},
    {"ExpertMode", Bool, "false"},
    {"dateFormat", Text, "dd.MM.yy"},
    {"timeFormat", Text, "hh:mm:ss"},
    {"Logging/LoggingFilter", Text, "*.debug=false\n*.info=false"},
    {"Logging/WriteCommLog", Bool, "true"},
    {"Logging/WriteInCommLog", Bool, "true"},
    {"Logging/WriteOutCommLog", Bool, "true"},
    {"Logging/LogRamUsage", Bool, "false"},
    {"Logging/WriteApplicationLog", Bool, "false"},
    {"Logging/WriteLogToStdOut", Bool, "false"},
    {"Network/WifiBridgeTcpPortData", Int, "23456"},
    {"Network/WifiBridgeTcpPortHeartBeat", Int, "23457"},
    {"Network/WifiBridgeUdpPort", Int, "45678"},
    {"Network/WifiHeartBeatInterval", Int, "2000"},
    {"Interfaces/DeviceStateRefreshInterval", Int, "10000"},
    {"Network/HostAnnouncerInterval", Int, "10000"},
    {"Gui/GuiScalingFactor", Double, "1.0"},
    {"Gui/GuiShowSplashScreen", Bool, "true"},
    {"Gui/GuiShowWelcomeScreen", Bool, "true"},
    {"Gui/GuiLanguage", Text, "en"},
    {"Gui/GuiVirtualKeyboard", Bool, "false"},
    {"Network/BeaconScannerUdpPort", Int, "23458"},
    {"Proximity/BeaconReceiverEnabled", Bool, "true"},
    {"Proximity/thresholdNextProximity", Int, "-70"},
    {"Proximity/thresholdRoomLevelProximity", Int, "-80"},
    {"Proximity/mSecsToAverage", Int, "2000"},
    {"Proximity/ThisAnchorMAC", Text, "B8:27:EB:7F:E7:3B"},
    {"selectedSession", Int, "0"},
    {"sessions", SessionUrl, ""},
    {"lastSessionPath", SessionUrl, ""},
    {"Network/lastDecaMode", Int, "0"},
    {"Network/lastDecaRoundTimeIndex", Int, "0"},
    {"Network/lastPayloadSelect", Int, "0"},
    {"Network/lastDecaPlace", Int, "0"},
    {"Network/WiFiConfigs", ScrambledText, ""},
    {"Hospital/BedSensorDevice", Text, "/dev/ttyS0"},
    {"Hospital/SensorInitPollTimeOut", Int, "1000"},
    {"Hospital/RestBaseAdress", Text, ""},
    {"Hospital/DepartmentID", Text, ""},
    {"Hospital/DepartmentName", Text, ""},
    {"Hospital/RoomId", Int, "0"},
    {"Hospital/RoomNumber", Text, "TestRoom01"},
    {"Hospital/BedId", Text, "0"},
    {"Hospital/DeviceId", Text, "-"},
    {"Hospital/DeviceName", Text, "-"},
    {"Hospital/DevicePassword", Text, ""},
    {"Hospital/nurseFilter", Text, "nurse"},
    {"Hospital/AutoSaveTimeoutMs", Int, "600000"},
    {"Hospital/DisplayTimeoutSeconds", Int, "10"},
    {"Hospital/LastVisitedNurseId", Int, "0"},
    {"Hospital/BedIdleDetectionTimeout", Int, "5000"},
    {"Hospital/LogNurses", Bool, "true"},
    {"Hospital/AbsenceUntil", Int, "0"},
    {"Hospital/BedExitAlarmEnabled", Int, "0"},
    {"Hospital/BedEdgeAlarmEnabled", Int, "0"},
    {"Hospital/MobilityAlarmTimeout", Int, "0"},
    {"Hospital/MobilityAlarmTestmode", Bool, "false"},
    {"Hospital/AlarmOutPulseLength", Int, "1000"},
    {"Hospital/RestPingInterval", Int, "30000"},
    {"Hospital/BedOccupiedForceThreshold", Int, "3500"},
    {"Hospital/CalibMaxAttempts", Int, "3"},
    {"Hospital/CalibRefreshSecs", Int, "300"},
    {"tempa/lastAthleteID", Text, ""},
    {"ShowAllDeviceTypes", Text, "false"},
    {"CloudSync/AddressFTP", Text, ""},
    {"CloudSync/AddressFTPport", Int, "21"},
    {"CloudSync/User", Text, ""},
    {"CloudSync/Password", ScrambledText, ""},
    {"CloudSync/FtpPollInterval", Int, "60000"},
    {"CloudSync/Enabled", Bool, "true"},
    {"CloudSync/UseHTTPS", Bool, "true"},
    // A pinned share certificate (SHA-256 of the leaf, hex with or without
    // colons) and a private CA file; empty: the system's trust only.
    {"CloudSync/CertificateSha256", Text, ""},
    {"CloudSync/CaFile", Text, ""},
    {"Hospital/Portname", Text, "/dev/ttyUSB0"},
    {"SignalProcessing/LiveProcessIntervalMs", Int, "500"},
    {"SignalProcessing/LiveProcessEnabled", Bool, "true"},
    {"FEELDO/UploadTags", Bool, "true"},
    {"FEELDO/UploadAnchors", Bool, "false"},
    {"Screen/NightTimeBegins", Int, "22"},
    {"Screen/NightTimeEnds", Int, "7"},
    {"Screen/BRIGHT_DAYTIME", Int, "255"},
    {"Screen/DARK_DAYTIME", Int, "200"},
    {"Screen/BRIGHT_NIGHTTIME", Int, "255"},
    {"Screen/DARK_NIGHTTIME", Int, "200"},
    {"LocalSensors/HrMac", Text, "00:00:00:00:00:00"},
    {"LocalSensors/HrEnabled", Bool, "true"},
    {"LocalSensors/ConnectionCheckInterval", Int, "5000"},
    {"Cardio/deviceAddress", ForcedText, "00:80:25:4b:4b:cf"},
    {"Network/MQTTrate", Int, "100"},
    {"Network/MQTTBroker", Text, ""},
};

struct ForcedRow
{
    const char *key;
    QVariant value;
};

struct EditionOverrides
{
    const char *codeName;
    const char *logLine;
    QVector<ForcedRow> rows;
};

const EditionOverrides *findEdition(const QString &editionCodeName)
{
    static const EditionOverrides editions[] = {
        {"NEMBA", nullptr, {{"selectedApp", 0}, {"Network/HostAnnouncerActive", false}}},
        {"TEMPA",
         nullptr,
         {{"selectedApp", 3},
          {"Exporter/exportSampleNr", true},
          {"Exporter/exportSecond", false},
          {"Exporter/exportDate", false},
          {"Exporter/exportSampleTime", true},
          {"Exporter/offsetSampleNr", true},
          {"Network/HostAnnouncerActive", false}}},
        {"FELDO",
         nullptr,
         {{"selectedApp", 2},
          {"Network/WifiReceiverActive", true},
          {"Interfaces/AutoConnectWifi", true},
          {"Network/HostAnnouncerActive", true}}},
        {"zProbe", nullptr, {{"selectedApp", 4}}},
        {"VELOR",
         " VELOR app chosen ",
         {{"Network/HostAnnouncerActive", false},
          {"Network/WifiReceiverActive", false},
          {"Interfaces/AutoConnectWifi", false},
          {"Interfaces/AutoConnectBluetooth", false},
          {"selectedApp", 1},
          {"Exporter/exportDate", true}}},
        {"WARDI",
         " Wardi 4.0 app chosen ",
         {{"Updater/UpdaterActive", true},
          {"Network/WifiReceiverActive", true},
          {"Interfaces/AutoConnectWifi", true},
          {"Interfaces/AutoConnectBluetooth", false},
          {"Hospital/BedSensorEnabled", true},
          {"Network/HostAnnouncerActive", false},
          {"selectedApp", 5}}},
        {"PULSIK",
         " PULSIK app chosen ",
         {{"Interfaces/AutoConnectBluetooth", false},
          {"selectedApp", 6},
          {"Network/HostAnnouncerActive", false}}},
    };
    for (const EditionOverrides &edition : editions) {
        if (editionCodeName == QLatin1String(edition.codeName))
            return &edition;
    }
    return nullptr;
}

// The forced values of the edition, logging its line; none for an unknown code name.
void appendEditionWrites(const QString &editionCodeName, QVector<Helper::SettingWrite> &writes)
{
    const EditionOverrides *edition = findEdition(editionCodeName);
    if (!edition)
        return;
    if (edition->logLine)
        qDebug() << edition->logLine;
    for (const ForcedRow &row : edition->rows)
        writes.append({QString::fromLatin1(row.key), row.value, false, false});
}

// The default rows; appCodeName names the edition-specific ones (release
// branch, storage folder).
void appendDefaultWrites(const QString &appCodeName, QVector<Helper::SettingWrite> &writes)
{
    for (const DefaultRow &row : kDefaults) {
        const QString key = QString::fromLatin1(row.key);
        const QString text = QString::fromLatin1(row.value);
        QVariant value;
        bool encrypted = false;
        bool onlyIfAbsent = true;
        switch (row.kind) {
        case Bool:
            value = text == QLatin1String("true");
            break;
        case Int:
            value = text.toInt();
            break;
        case Double:
            value = text.toDouble();
            break;
        case Text:
            value = text;
            break;
        case ScrambledText:
            value = text;
            encrypted = true;
            break;
        case ForcedText:
            value = text;
            onlyIfAbsent = false;
            break;
        case ReleaseBranch:
            value = QStringLiteral("release_") + appCodeName;
            break;
        case SessionUrl:
            value = QUrl::fromUserInput(Helper::defaultStorageFolder(appCodeName)).toString();
            break;
        }
        writes.append({key, value, encrypted, onlyIfAbsent});
    }
}

// The edition the defaults are written for: the one the code name forces,
// else the one the store already names.
QString defaultsCodeName(const QString &editionCodeName)
{
    if (findEdition(editionCodeName))
        return Edition::fromCodeName(editionCodeName).codeName();
    return Edition::stored().codeName();
}

} // namespace

void applyEditionSettings(const QString &editionCodeName)
{
    QVector<Helper::SettingWrite> writes;
    appendEditionWrites(editionCodeName, writes);
    if (!writes.isEmpty())
        KorvanHelper::instance()->writeSettings(writes);
}

void writeDefaultSettings()
{
    QVector<Helper::SettingWrite> writes;
    appendDefaultWrites(defaultsCodeName(QString()), writes);
    KorvanHelper::instance()->writeSettings(writes);
}

void writeStartupSettings(const QString &editionCodeName)
{
    QVector<Helper::SettingWrite> writes;
    appendEditionWrites(editionCodeName, writes);
    appendDefaultWrites(defaultsCodeName(editionCodeName), writes);
    KorvanHelper::instance()->writeSettings(writes);
}
