/*
 * Turns the default and forced settings into one list of writes and passes it to
 * KorvanHelper::writeSettings. The generic defaults sit in a constant table; editions add their
 * own defaults and forced values to a registry shared by the whole process and guarded by its
 * mutex. Each public write function builds a fresh list from what is registered at that moment, so
 * a registration made afterwards has no effect on it. Every entry carries its key, its typed value
 * and two flags: whether it is encrypted and whether it applies only to an absent key.
 */
#include "settingsdefaults.h"

#include "edition.h"
#include "korvanhelper.h"

#include <QDebug>
#include <QHash>
#include <QMutex>
#include <QUrl>
#include <QVariant>
#include <QVector>

namespace {

using Kind = SettingDefault::Kind;
// Short names for the table rows. ForcedText has none because no generic row uses it; a registered
// row may, so appendDefaultWrite handles it under its full name.
constexpr Kind Bool = SettingDefault::Bool;
constexpr Kind Int = SettingDefault::Int;
constexpr Kind Double = SettingDefault::Double;
constexpr Kind Text = SettingDefault::Text;
constexpr Kind ScrambledText = SettingDefault::ScrambledText;
constexpr Kind ReleaseBranch = SettingDefault::ReleaseBranch;
constexpr Kind SessionUrl = SettingDefault::SessionUrl;

// The defaults every edition shares (each edition registers those of its own keys).
// Server endpoints default to empty text: not configured, so nothing is
// contacted before the user names a server.
const SettingDefault kDefaults[] = {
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
    {"Network/WiFiConfigs", ScrambledText, ""},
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
    {"SignalProcessing/LiveProcessIntervalMs", Int, "500"},
    {"SignalProcessing/LiveProcessEnabled", Bool, "true"},
    {"Screen/NightTimeBegins", Int, "22"},
    {"Screen/NightTimeEnds", Int, "7"},
    {"Screen/BRIGHT_DAYTIME", Int, "255"},
    {"Screen/DARK_DAYTIME", Int, "200"},
    {"Screen/BRIGHT_NIGHTTIME", Int, "255"},
    {"Screen/DARK_NIGHTTIME", Int, "200"},
    {"LocalSensors/HrMac", Text, "00:00:00:00:00:00"},
    {"LocalSensors/HrEnabled", Bool, "true"},
    {"LocalSensors/ConnectionCheckInterval", Int, "5000"},
    {"Network/MQTTrate", Int, "100"},
    {"Network/MQTTBroker", Text, ""},
};

struct EditionForced
{
    // Null when there is nothing to log. Only the pointer is kept, so the text must live as long
    // as the registry, as a string literal does.
    const char *logLine;
    QVector<ForcedSetting> values;
};

// What the editions registered. Registration happens once, before any start-up write; the lock
// keeps a late one (a test's) safe all the same.
struct EditionSettingsRegistry
{
    QMutex mutex;
    QVector<SettingDefault> defaults;
    // Keyed by the edition's number: registration uses int(Edition::Id) and the lookup uses
    // Edition::index(), so the two must agree.
    QHash<int, EditionForced> forced;
};

EditionSettingsRegistry &editionSettings()
{
    // Built on the first call, so a registration that runs during static initialisation in another
    // source still finds a constructed registry.
    static EditionSettingsRegistry r;
    return r;
}

// The forced values of the code name's edition, if it registered any.
bool findForced(const QString &editionCodeName, EditionForced *out)
{
    const Edition edition = Edition::fromCodeName(editionCodeName);
    if (!edition.isKnown())
        return false;
    EditionSettingsRegistry &r = editionSettings();
    // Held until the entry has been copied to *out. The caller then works on its own copy, which a
    // later registration cannot change. When the result is false, *out is left untouched.
    QMutexLocker lock(&r.mutex);
    const auto it = r.forced.constFind(edition.index());
    if (it == r.forced.constEnd())
        return false;
    *out = *it;
    return true;
}

// The forced values of the edition, logging its line; none for an unknown code name.
void appendEditionWrites(const QString &editionCodeName, QVector<Helper::SettingWrite> &writes)
{
    EditionForced edition;
    if (!findForced(editionCodeName, &edition))
        return;
    if (edition.logLine)
        qDebug() << edition.logLine;
    // The copy shares its data with the registry, and qAsConst keeps the loop from detaching it.
    // Both flags are false: the value is written plain, and also over a key that already exists.
    for (const ForcedSetting &row : qAsConst(edition.values))
        writes.append({QString::fromLatin1(row.key), row.value, false, false});
}

// One default row.
void appendDefaultWrite(const SettingDefault &row, const QString &appCodeName,
                        QVector<Helper::SettingWrite> &writes)
{
    const QString key = QString::fromLatin1(row.key);
    const QString text = QString::fromLatin1(row.value);
    QVariant value;
    bool encrypted = false;
    // Holds for every kind except ForcedText, the one case that clears it.
    bool onlyIfAbsent = true;
    switch (row.kind) {
    case Bool:
        // Only the exact text "true" counts; "True" or "1" would give false.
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
    // The text leaves here still plain; only the flag marks it for encryption.
    case ScrambledText:
        value = text;
        encrypted = true;
        break;
    case SettingDefault::ForcedText:
        value = text;
        onlyIfAbsent = false;
        break;
    // The row's own text is ignored: code name "abc" gives "release_abc".
    case ReleaseBranch:
        value = QStringLiteral("release_") + appCodeName;
        break;
    case SessionUrl:
        value = QUrl::fromUserInput(Helper::defaultStorageFolder(appCodeName)).toString();
        break;
    }
    writes.append({key, value, encrypted, onlyIfAbsent});
}

// The generic default rows, then the editions'; appCodeName names the
// edition-specific values (release branch, storage folder).
void appendDefaultWrites(const QString &appCodeName, QVector<Helper::SettingWrite> &writes)
{
    for (const SettingDefault &row : kDefaults)
        appendDefaultWrite(row, appCodeName, writes);
    EditionSettingsRegistry &r = editionSettings();
    // Stays locked while the registered rows are converted. The mutex is not recursive, so nothing
    // called from this loop may register settings or look up forced ones, or it would deadlock.
    QMutexLocker lock(&r.mutex);
    for (const SettingDefault &row : qAsConst(r.defaults))
        appendDefaultWrite(row, appCodeName, writes);
}

// The edition the defaults are written for: the one the code name forces,
// else the one the store already names.
QString defaultsCodeName(const QString &editionCodeName)
{
    EditionForced forced;
    // Used only as a test of whether the edition has registered forced values; the copy itself is
    // dropped. A known edition that registered none falls through to the stored one.
    if (findForced(editionCodeName, &forced))
        return Edition::fromCodeName(editionCodeName).codeName();
    return Edition::stored().codeName();
}

} // namespace

void registerSettingDefaults(const QVector<SettingDefault> &defaults)
{
    EditionSettingsRegistry &r = editionSettings();
    QMutexLocker lock(&r.mutex);
    // Appends without looking for duplicates, so registering the same rows twice puts them in
    // every later list twice.
    r.defaults += defaults;
}

void registerForcedSettings(Edition::Id edition, const char *logLine, const QVector<ForcedSetting> &values)
{
    EditionSettingsRegistry &r = editionSettings();
    QMutexLocker lock(&r.mutex);
    // Replaces an earlier entry for the same edition, so all its forced values must come in one
    // call; a second call does not add to the first.
    r.forced.insert(int(edition), {logLine, values});
}

void applyEditionSettings(const QString &editionCodeName)
{
    QVector<Helper::SettingWrite> writes;
    appendEditionWrites(editionCodeName, writes);
    // With nothing forced, the store is not touched at all.
    if (!writes.isEmpty())
        KorvanHelper::instance()->writeSettings(writes);
}

void writeDefaultSettings()
{
    QVector<Helper::SettingWrite> writes;
    appendDefaultWrites(defaultsCodeName(QString()), writes);
    // Needs no check for an empty list, because the generic table alone fills it.
    KorvanHelper::instance()->writeSettings(writes);
}

void writeStartupSettings(const QString &editionCodeName)
{
    QVector<Helper::SettingWrite> writes;
    appendEditionWrites(editionCodeName, writes);
    // The forced values are so far only in the list, not in the store, so the code name is passed
    // on: reading the stored edition here could still give the one from before this start. Coming
    // after the forced values also keeps a default for the same key behind them in the list.
    appendDefaultWrites(defaultsCodeName(editionCodeName), writes);
    KorvanHelper::instance()->writeSettings(writes);
}
