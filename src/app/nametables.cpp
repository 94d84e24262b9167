// Name tables of KorvanHelper: fixed texts for the codes of the device
// protocol and of the activity analysis. Texts shown on screens are
// translated (contexts "KorvanHelper" and "QObject"); the others are the
// firmware's own vocabulary and stay as they are.
#include "korvanhelper.h"

#include <QCoreApplication>

namespace {

// N is deduced from the array, so the bound follows the table when entries are added. The qint64
// index holds any quint32 or negated qint32 without wrapping. For kMpuModes N is 2: index 1 gives
// "Sampling", while 2 and -1 give nullptr, which each caller turns into its own fallback.
template <size_t N>
const char *lookup(const char *const (&table)[N], qint64 index)
{
    return index >= 0 && index < qint64(N) ? table[index] : nullptr;
}

// The position is the state code, so 2 is "Idle"; inserting an entry in the middle would shift
// every later code. The macro only marks the text for the translation tools, and
// deviceStateToString translates it at run time.
const char *const kDeviceStates[] = {
    QT_TRANSLATE_NOOP("KorvanHelper", "Initializing"),
    QT_TRANSLATE_NOOP("KorvanHelper", "Hardware Error"),
    QT_TRANSLATE_NOOP("KorvanHelper", "Idle"),
    QT_TRANSLATE_NOOP("KorvanHelper", "Waiting To Record"),
    QT_TRANSLATE_NOOP("KorvanHelper", "Running"),
    QT_TRANSLATE_NOOP("KorvanHelper", "Paused"),
    QT_TRANSLATE_NOOP("KorvanHelper", "Low Battery"),
    QT_TRANSLATE_NOOP("KorvanHelper", "Not Connected"),
};
// Kept in the same context as the table, because deviceStateToString translates both with one
// call.
const char *const kUnknownDeviceState = QT_TRANSLATE_NOOP("KorvanHelper", "Unknown Device State");

// The position is the feature number, from 0 for FEATURE_TIMED_IDENTIFY to 31 for
// FEATURE_LOW_POWER_MODE.
const char *const kFeatures[] = {
    "FEATURE_TIMED_IDENTIFY",     "FEATURE_IDLE_SHUTDOWN",     "FEATURE_SENSOR_TEST",
    "FEATURE_DEBUG_MESSAGES",     "FEATURE_LIVE_USB",          "FEATURE_LIVE_BT",
    "FEATURE_RECORD",             "FEATURE_ENTER_BT_OTA_MODE", "FEATURE_FREQ_MEAS",
    "FEATURE_EVENT_LOGGER",       "FEATURE_LED_ALIVE_DEVCOLOR", "FEATURE_LED_RECORDING",
    "FEATURE_LED_SAMPLING",       "FEATURE_LED_ALIVE_BLINK",   "FEATURE_LED_BT_ACTIVITY",
    "FEATURE_LED_IDENTIFY",       "FEATURE_REC_ON_TIME",       "FEATURE_DISABLE_CHARGING",
    "FEATURE_BTLE_ADVERTISING",   "FEATURE_BT_ENABLED",        "FEATURE_RECORDING_PAUSABLE",
    "FEATURE_BTLE_HR_SLEEPABLE",  "FEATURE_COM_TEST",          "FEATURE_POWER_MANAGER",
    "FEATURE_SAMPLE",             "FEATURE_STREAM_TIMEOUT",    "FEATURE_DECA_ALWAYS_ACTIVE",
    "FEATURE_DECA_ROLE",          "FEATURE_DECA_TIMEMASTER",   "FEATURE_SYNC_ON_START",
    "FEATURE_CHARGE_ANIMATION",   "FEATURE_LOW_POWER_MODE",
};

// Indexed by the negated result code.
const char *const kCommandResults[] = {
    "COMMAND_RESULT_SUCCESS",
    "ERROR_ALREADY_RECORDING",
    "ERROR_PARTLY_FAILED",
    "ERROR_BASE_FREQ_INVALID",
    "ERROR_NOT_SAMPLING",
    "ERROR_TRACK_NOT_ADDED",
    "ERROR_LOW_BATTERY",
    "ERROR_DELETE_FLASH_PAGE",
    "ERROR_GET_FLASH_PAGE",
    "ERROR_COMMAND_NOT_IMPLEMENTED",
    "ERROR_READ_SETTINGS_FAILED",
    "ERROR_TRACK_DATA_NOT_AVAILABLE",
    "ERROR_FLASH_ADDRESS",
    "ERROR_ALREADY_UPLOADING",
    "ERROR_INCORRECT_ARGUMENT_LENGTH",
    "ERROR_NO_MESSAGE_FOUND",
    "ERROR_ALREADY_SAMPLING",
    "ERROR_INVALID_POWERMAN_ID",
    "ERROR_BTLE_NOT_IDLE",
    "ERROR_START_TIME_INVALID",
    "ERROR_DEVICE_NOT_IDLE",
    "ERROR_MESSAGE_NOT_UNDERSTOOD",
};

// Indexed by the bit number of the event id.
const char *const kDeviceEvents[] = {
    "Device Booted", "Hardware test finished", "Recording changed", "PowerState changed", "BTLE State",
    "Battery Voltage", "MPU mode changed", "GPIO Interrupt", "SPI Event",
};

// Indexed directly by the state, so 3 is "DeepSleep".
const char *const kActivityStates[] = {"Sleeping", "Active", "AboutToSleep", "DeepSleep"};
const char *const kMpuModes[] = {"Motion IRQ", "Sampling"};

// Marked in the context "QObject", unlike the other translated tables here; getActivityClassName
// has to ask for the same context or the translations are not found.
const char *const kActivityClasses[] = {
    QT_TRANSLATE_NOOP("QObject", "Inactivity"),
    QT_TRANSLATE_NOOP("QObject", "Low Activity"),
    QT_TRANSLATE_NOOP("QObject", "Walking"),
    QT_TRANSLATE_NOOP("QObject", "March With Backpack"),
    QT_TRANSLATE_NOOP("QObject", "Material Handling"),
    QT_TRANSLATE_NOOP("QObject", "Moderate Activity"),
    QT_TRANSLATE_NOOP("QObject", "Running"),
    QT_TRANSLATE_NOOP("QObject", "Sport"),
    QT_TRANSLATE_NOOP("QObject", "Intense Activity"),
};

// Zone 0 is "Resting" and zone 5 is "Maximum".
const char *const kHrZones[] = {
    QT_TRANSLATE_NOOP("KorvanHelper", "Resting"),
    QT_TRANSLATE_NOOP("KorvanHelper", "Very Light"),
    QT_TRANSLATE_NOOP("KorvanHelper", "Light"),
    QT_TRANSLATE_NOOP("KorvanHelper", "Moderate"),
    QT_TRANSLATE_NOOP("KorvanHelper", "Hard"),
    QT_TRANSLATE_NOOP("KorvanHelper", "Maximum"),
};
const char *const kUnknownHrZone = QT_TRANSLATE_NOOP("KorvanHelper", "Unknown");

} // namespace

// Translates at each call, so the text follows the translators installed at that moment.
QString KorvanHelper::deviceStateToString(qint32 state)
{
    const char *text = lookup(kDeviceStates, state);
    return QCoreApplication::translate("KorvanHelper", text ? text : kUnknownDeviceState);
}

// The number widens to qint64 in lookup, so large values stay positive and simply miss the table.
QString KorvanHelper::featureToString(quint32 feature)
{
    const char *text = lookup(kFeatures, feature);
    return QString::fromLatin1(text ? text : "UNKNOWN_FEATURE");
}

// Negative numbers are sorted out before the cast, which would wrap -1 to 4294967295.
QString KorvanHelper::featureIndexToString(qint32 index) const
{
    return index < 0 ? QStringLiteral("UNKNOWN_FEATURE") : featureToString(quint32(index));
}

// Codes are zero or negative: -6 becomes index 6, "ERROR_LOW_BATTERY". A positive code, or one
// below the table's end, is put into the fallback text as a number, so 5 reads "ERROR CODE 5 NOT
// UNDERSTOOD".
QString KorvanHelper::commandResultToString(qint32 result)
{
    // Widening comes before the negation because the smallest qint32 has no positive counterpart
    // in 32 bits.
    const char *text = result <= 0 ? lookup(kCommandResults, -qint64(result)) : nullptr;
    if (text)
        return QString::fromLatin1(text);
    return QStringLiteral("ERROR CODE %1 NOT UNDERSTOOD").arg(result);
}

// The id is a bit mask value, not an index: 8 is bit 3, "PowerState changed". Zero, negative ids
// and combinations such as 6 (6 & 5 = 4) give "Unknown Event".
QString KorvanHelper::deviceEventToString(qint32 event)
{
    // Exactly one bit set: the event's bit number indexes the table.
    if (event > 0 && (event & (event - 1)) == 0) {
        int bit = 0;
        // Ends for certain because event is positive with a single bit, so the shift meets it at
        // bit 30 at the latest.
        while ((1 << bit) != event)
            ++bit;
        // A single bit can still lie past the table: 512 is bit 9, but the last entry is bit 8.
        if (const char *text = lookup(kDeviceEvents, bit))
            return QString::fromLatin1(text);
    }
    return QStringLiteral("Unknown Event");
}

QString KorvanHelper::activityStateToString(qint32 state)
{
    const char *text = lookup(kActivityStates, state);
    return QString::fromLatin1(text ? text : "Unknown Activity State");
}

// An unknown mode keeps its number in the text, so it can still be identified from the output.
QString KorvanHelper::mpuModeToString(qint32 mode)
{
    if (const char *text = lookup(kMpuModes, mode))
        return QString::fromLatin1(text);
    return QStringLiteral("Unknown MPU mode: %1").arg(mode);
}

// An unknown class gives a null string rather than a fallback text, so callers can test it with
// isEmpty.
QString KorvanHelper::getActivityClassName(qint32 activityClass) const
{
    const char *text = lookup(kActivityClasses, activityClass);
    return text ? QCoreApplication::translate("QObject", text) : QString();
}

// Zone 6 and above give the translated "Unknown"; being unsigned, the zone cannot be negative.
QString KorvanHelper::hrZoneString(quint8 zone) const
{
    const char *text = lookup(kHrZones, zone);
    return QCoreApplication::translate("KorvanHelper", text ? text : kUnknownHrZone);
}
