/*
 * Answers what the samples of a track id mean: name, unit, scale, signedness and, for vectors, the
 * column layout. A lookup starts from placeholder names, searches a constant table sorted by id,
 * and turns to a lock-guarded hash of registered types when the table has no row. Some ids are
 * first redirected to the row of another id, and those ids cannot be registered. Registration must
 * run before the first lookups of its ids, which otherwise get the placeholders. A separate
 * function derives scales from a device configuration index and uses neither the table nor the
 * hash.
 */
#include "tracktypeinfo.h"

#include "track.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QReadWriteLock>
#include <QSet>

#include <algorithm>
#include <iterator>

namespace {

// A 24-bit ECG reading of a 2.4 V reference, in millivolts.
constexpr double kEcgScale = 2.4 / 8388608.0 * 1000.0;

// Column sets of the vector entries.
enum class Columns {
    // For entries whose samples are not vectors; buildColumns returns an empty list for it. In
    // kEntries the SampleVector rows each name one of the other sets, and the remaining rows name
    // this one.
    None,
    Xyz,              // "X", "Y", "Z": 2 bytes, signed, the entry's scale and unit
    Quaternion,       // device quaternions "a", "x", "y", "z": 4 bytes, signed
    FilterQuaternion, // the orientation filters' quaternions, the same columns
    DecaStats,
    DecaToa,
    TagPosition,
    NetworkStats,
    BedSensors,
    BedSummary,
    SplitAverages,
    Gonio,
    Sprints // one sample per sprint: start, end, top and mean speed, duration
};

// One row of the built-in catalogue. Its strings are literals and the table is constant, so
// findEntry can hand out pointers to rows and threads can read them without a lock.
struct Entry
{
    // Search key of findEntry. The rows must stay in ascending order of this value: a row out of
    // place can hide itself or its neighbours from the binary search, and no error is reported.
    int id;
    // Latin-1 text. Where translated is set it is also the key into the translation, so rewording
    // a name loses the translations made for the old wording.
    const char *longName;
    const char *shortName; // nullptr: the default short name
    // Xyz columns take this unit over. Other sets bring their own: the row of DW1000_3DPOSITION
    // says "3D Position" while its columns say "m".
    const char *unit;
    int kind;
    bool isSigned;
    // Factor from the stored number to the unit. With 0.01 a stored pressure of 101325 reads
    // 1013.25 mbar.
    double scale;
    // Handed through to TrackTypeInfo without being interpreted here. The rows use -1, 0, 50 and
    // 3000.
    int maxSampleDistance;
    bool translated; // the long name passes through the translation
    // Names a layout instead of holding it, so rows that share one, such as the 3D position
    // tracks, stay in step, and the list is built only when a lookup asks for it.
    Columns columns;
};

// Sorted by id. The names of the tracks a data logger is set up to record are shown on its
// screens (in the catalogue's context "TrackNames"); exported files keep them in English.
const Entry kEntries[] = {
    {Track::MPU9250_ACC_X_RAW, QT_TRANSLATE_NOOP("TrackNames", "Acc. X"), "AccX", "g", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::MPU9250_ACC_Y_RAW, QT_TRANSLATE_NOOP("TrackNames", "Acc. Y"), "AccY", "g", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::MPU9250_ACC_Z_RAW, QT_TRANSLATE_NOOP("TrackNames", "Acc. Z"), "AccZ", "g", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::MPU9250_ACC_XYZ_RAW, "Acceleration", nullptr, "g", SampleVector, true, 1.0, -1, true, Columns::Xyz},
    {Track::MPU9250_GYR_X_RAW, QT_TRANSLATE_NOOP("TrackNames", "Gyr. X"), "GyrX", "deg/s", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::MPU9250_GYR_Y_RAW, QT_TRANSLATE_NOOP("TrackNames", "Gyr. Y"), "GyrY", "deg/s", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::MPU9250_GYR_Z_RAW, QT_TRANSLATE_NOOP("TrackNames", "Gyr. Z"), "GyrZ", "deg/s", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::MPU9250_GYR_XYZ_RAW, "Rotation", nullptr, "deg/s", SampleVector, true, 1.0, -1, true, Columns::Xyz},
    {Track::MPU9250_MAG_X_RAW, QT_TRANSLATE_NOOP("TrackNames", "Mag. X"), "MagX", "uT", SampleScalar, true, 0.15, -1, true, Columns::None},
    {Track::MPU9250_MAG_Y_RAW, QT_TRANSLATE_NOOP("TrackNames", "Mag. Y"), "MagY", "uT", SampleScalar, true, 0.15, -1, true, Columns::None},
    {Track::MPU9250_MAG_Z_RAW, QT_TRANSLATE_NOOP("TrackNames", "Mag. Z"), "MagZ", "uT", SampleScalar, true, 0.15, -1, true, Columns::None},
    {Track::MPU9250_MAG_XYZ_RAW, "Magnetic Field", nullptr, "uT", SampleVector, true, 0.15, -1, true, Columns::Xyz},
    {Track::MPU9250_FUS_Q_DMP, QT_TRANSLATE_NOOP("TrackNames", "Quat 6 Axis DMP"), "Quat6DMP", "-", SampleVector, true, 1.0, -1, true, Columns::Quaternion},
    {Track::MPU9250_FUS_Q_FUS, QT_TRANSLATE_NOOP("TrackNames", "Quat 9 Axis MPL"), "Quat9MPL", "-", SampleVector, true, 1.0, -1, true, Columns::Quaternion},
    {Track::MPU9250_ACC_X_MPL, "Acc. X MPL", "AccX", "g", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::MPU9250_ACC_Y_MPL, "Acc. Y MPL", "AccY", "g", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::MPU9250_ACC_Z_MPL, "Acc. Z MPL", "AccZ", "g", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::MPU9250_ACC_XYZ_MPL, "Acceleration MPL", nullptr, "g", SampleVector, true, 1.0, -1, true, Columns::Xyz},
    {Track::MPU9250_GYR_X_MPL, "Gyr. X MPL", "GyrX", "deg/s", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::MPU9250_GYR_Y_MPL, "Gyr. Y MPL", "GyrY", "deg/s", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::MPU9250_GYR_Z_MPL, "Gyr. Z MPL", "GyrZ", "deg/s", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::MPU9250_GYR_XYZ_MPL, "Rotation MPL", nullptr, "deg/s", SampleVector, true, 1.0, -1, true, Columns::Xyz},
    {Track::MPU9250_MAG_X_MPL, "Mag. X MPL", "MagX", "uT", SampleScalar, true, 0.15, -1, true, Columns::None},
    {Track::MPU9250_MAG_Y_MPL, "Mag. Y MPL", "MagY", "uT", SampleScalar, true, 0.15, -1, true, Columns::None},
    {Track::MPU9250_MAG_Z_MPL, "Mag. Z MPL", "MagZ", "uT", SampleScalar, true, 0.15, -1, true, Columns::None},
    {Track::MPU9250_MAG_XYZ_MPL, "Magnetic Field MPL", nullptr, "uT", SampleVector, true, 0.15, -1, true, Columns::Xyz},
    {Track::MPU9250_FUS_MAD, "Quat Mad 6 Axis MPU", "Quat6MPU_MAD", "-", SampleVector, true, 1.0, -1, true, Columns::Quaternion},
    {Track::MPU9250_FUS_MAH, "Quat Mah 6 Axis MPU", "Quat6MPU_MAH", "-", SampleVector, true, 1.0, -1, true, Columns::Quaternion},
    {Track::MS5637_PRESS, QT_TRANSLATE_NOOP("TrackNames", "Pressure"), "pressure", "mbar", SampleScalar, true, 0.01, -1, true, Columns::None},
    {Track::MS5637_TEMP, QT_TRANSLATE_NOOP("TrackNames", "Temperature"), "temperature", "celsius", SampleScalar, true, 0.01, -1, true, Columns::None},
    {Track::MS5637_ASL, QT_TRANSLATE_NOOP("TrackNames", "Altitude"), "altitude", "m asl", SampleScalar, true, 0.01, -1, true, Columns::None},
    {Track::MS5637_PRESS_MEDIAN, "Pressure Median", "pressure median", "mbar", SampleScalar, true, 0.01, -1, true, Columns::None},
    {Track::MS5637_PRESS_FILT, "Pressure Filt", "pressure", "mbar", SampleScalar, true, 0.01, -1, true, Columns::None},
    {Track::GPIO_BATT_VOLT, "Battery Voltage", "battVoltage", "mV", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::GPIO_CHARGE_STATE, "Charging State", "chargeState", "isCharging", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::GPIO_CHARGE_CURRENT, "Battery Charge Current", "chargeCurrent", "mA", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::GPIO_ADC_CH3, "ADC Value Channel 3", "ADCvalueCH3", "value@3V3ref", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::GPIO_ADC_CH4, "ADC Value Channel 4", "ADCvalueCH4", "value@3V3ref", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::GPIO_FRQ_CH0, "Freq Chnl0", "Frq0", "Hz", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::GPIO_FRQ_CH1, "Freq Chnl1", "Frq1", "Samples", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::GPIO_FRQ_CH2, "Freq Chnl2", "Frq2", "Samples", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::DW1000_RANGE, "DecaRange", "Range", "m", SampleScalar, true, 1.0, -1, false, Columns::None},
    {Track::DW1000_DECA_STATS, "UWB Stats", "DecaStats", "dBm", SampleVector, true, 1.0, -1, true, Columns::DecaStats},
    {Track::DW1000_TOA, "Decawave TOA", "DecaTOA", "Time Of Arrival", SampleVector, true, 1.0, -1, true, Columns::DecaToa},
    {Track::DW1000_TDOA, "TDOA", "TDOA", "-", SampleScalar, true, 1.0, -1, false, Columns::None},
    {Track::DW1000_3DPOSITION, "Decawave Position", "DecaPosition", "3D Position", SampleVector, true, 1.0, -1, true, Columns::TagPosition},
    {Track::DW1000_3DPOSITION_MEDIAN, "Decawave Position Median", "DecaPositionMedian", "3D Position", SampleVector, true, 1.0, -1, true, Columns::TagPosition},
    {Track::DW1000_TOA_PAYLOAD, "Payload", "DecaTOApayload", "Raw Payload", SampleRawPayload, true, 1.0, -1, true, Columns::None},
    {Track::DW1000_NETWORK_STATS, "Decawave Network Stats", "DecawaveNetworkStats", "", SampleVector, true, 1.0, -1, true, Columns::NetworkStats},
    {Track::DW1000_3DPOSITION_REF1, "Decawave Position Ref 1", "DecaPosition", "3D Position", SampleVector, true, 1.0, -1, true, Columns::TagPosition},
    {Track::DW1000_3DPOSITION_REF2, "Decawave Position Ref 2", "DecaPosition", "3D Position", SampleVector, true, 1.0, -1, true, Columns::TagPosition},
    {Track::DW1000_3DPOSITION_REF3, "Decawave Position Ref 3", "DecaPosition", "3D Position", SampleVector, true, 1.0, -1, true, Columns::TagPosition},
    {Track::DW1000_3DPOSITION_REF4, "Decawave Position Ref 4", "DecaPosition", "3D Position", SampleVector, true, 1.0, -1, true, Columns::TagPosition},
    {Track::DW1000_3DPOSITION_REF5, "Decawave Position Ref 5", "DecaPosition", "3D Position", SampleVector, true, 1.0, -1, true, Columns::TagPosition},
    {Track::DW1000_3DPOSITION_REF6, "Decawave Position Ref 6", "DecaPosition", "3D Position", SampleVector, true, 1.0, -1, true, Columns::TagPosition},
    {Track::DW1000_3DPOSITION_MEDIAN_REF1, "Decawave Position Median Ref 1", "DecaPositionMedian", "3D Position", SampleVector, true, 1.0, -1, true, Columns::TagPosition},
    {Track::DW1000_3DPOSITION_MEDIAN_REF2, "Decawave Position Median Ref 2", "DecaPositionMedian", "3D Position", SampleVector, true, 1.0, -1, true, Columns::TagPosition},
    {Track::DW1000_3DPOSITION_MEDIAN_REF3, "Decawave Position Median Ref 3", "DecaPositionMedian", "3D Position", SampleVector, true, 1.0, -1, true, Columns::TagPosition},
    {Track::DW1000_3DPOSITION_MEDIAN_REF4, "Decawave Position Median Ref 4", "DecaPositionMedian", "3D Position", SampleVector, true, 1.0, -1, true, Columns::TagPosition},
    {Track::DW1000_3DPOSITION_MEDIAN_REF5, "Decawave Position Median Ref 5", "DecaPositionMedian", "3D Position", SampleVector, true, 1.0, -1, true, Columns::TagPosition},
    {Track::DW1000_3DPOSITION_MEDIAN_REF6, "Decawave Position Median Ref 6", "DecaPositionMedian", "3D Position", SampleVector, true, 1.0, -1, true, Columns::TagPosition},
    {Track::DW1000_SPEED, "Speed Calculation Deca", "SpeedFromDecaPosition", "m/s", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::DW1000_SPRINTS, "Sprints Detection Deca", "SprintsDetection", "m/s", SampleVector, true, 1.0, -1, true, Columns::Sprints},
    {Track::DW1000_3DPOSITION_MEDIAN_ALL_REF, "Decawave Position All references", "DecaPosition", "3D Position", SampleVector, true, 1.0, -1, true, Columns::TagPosition},
    {Track::DW1000_3DPOSITION_SMOOTH_MEDIAN, "Decawave Position smoothed median", "DecaPosition", "3D Position", SampleVector, true, 1.0, -1, true, Columns::TagPosition},
    {Track::DW1000_3DPOSITION_SMOOTH_MEDIAN_AVG, "Decawave Position smoothed median average", "DecaPosition", "3D Position", SampleVector, true, 1.0, -1, true, Columns::TagPosition},
    {Track::BLE_HEARTRATE, "Heart Rate", "HeartRate", "bpm", SampleScalar, false, 1.0, -1, false, Columns::None},
    {Track::BLE_RR_INTERVAL, "RR Interval", "RRInterval", "ms", SampleScalar, false, 1.0, -1, false, Columns::None},
    {Track::W40_BED_SENSOR_TRACK_RAW, "W40 BedSensor Raw", "W40BedSensor", "", SampleVector, true, 1.0, 0, true, Columns::BedSensors},
    {Track::W40_BED_SENSOR_TRACK, "W40 BedSensor", "W40BedSensor", "", SampleVector, true, 1.0, 0, true, Columns::BedSensors},
    {Track::W40_POSITION, "Position, COM x", "CenterOfMassX", "mm", SampleScalar, true, 1.0, 50, true, Columns::None},
    {Track::W40_POSITION_MEAN, "Position Mean", "PositionMean", "-", SampleScalar, true, 1.0, 50, true, Columns::None},
    {Track::W40_POSITION_VARIANCE, "Position Variance", "PositionVariance", "-", SampleScalar, true, 1.0, 50, true, Columns::None},
    {Track::W40_TOTAL_FORCE, "Total Force", "TotalForce", "-", SampleScalar, true, 1.0, 50, true, Columns::None},
    {Track::W40_FORCE_MEAN, "Force Mean", "PositionMean", "-", SampleScalar, true, 1.0, 50, true, Columns::None},
    {Track::W40_FORCE_VARIANCE, "Force Variance", "PositionVariance", "-", SampleScalar, true, 1.0, 50, true, Columns::None},
    {Track::W40_POSITION_MEAN_60s, "Position Mean 60s", "PositionMean60s", "-", SampleScalar, true, 1.0, 3000, true, Columns::None},
    {Track::W40_POSITION_VARIANCE_60s, "Position Variance 60s", "PositionVariance60s", "-", SampleScalar, true, 1.0, 3000, true, Columns::None},
    {Track::W40_FORCE_MEAN_60s, "Force Mean 60s", "PositionMean60s", "-", SampleScalar, true, 1.0, 3000, true, Columns::None},
    {Track::W40_FORCE_VARIANCE_60s, "Force Variance 60s", "PositionVariance60s", "-", SampleScalar, true, 1.0, 3000, true, Columns::None},
    {Track::W40_STATE_GREEN, "State green", "StateGreen", "-", SampleScalar, true, 1.0, 3000, true, Columns::None},
    {Track::W40_STATE_ORANGE, "State orange", "StateOrange", "-", SampleScalar, true, 1.0, 3000, true, Columns::None},
    {Track::W40_STATE_RED, "State red", "StateRed", "-", SampleScalar, true, 1.0, 3000, true, Columns::None},
    {Track::W40_STATE, "State", "State", "-", SampleScalar, true, 1.0, 3000, true, Columns::None},
    {Track::W40_STATE_BED_EMPTY, "Bed Empty", "BedEmpty", "-", SampleScalar, true, 1.0, 3000, true, Columns::None},
    {Track::W40_RELEVANT_MOVEMENTS, "Relevant Movements", "RelevantMovements", "-", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::W40_IRRELEVANT_MOVEMENTS, "Irrelevant Movements", "IrrelevantMovements", "-", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::W40_STATE_SYSTEM_ERROR, "System Error", "System Error", "-", SampleScalar, true, 1.0, 3000, true, Columns::None},
    {Track::W40_SUMMARY_1s, "W40", "W40", "-", SampleVector, true, 1.0, 3000, false, Columns::BedSummary},
    {Track::W40_SUMMARY_60s, "W40", "W40", "-", SampleVector, true, 1.0, 3000, false, Columns::BedSummary},
    {Track::USER_TAG_ONE, "User Tag One", "UserTagOne", "-", SampleVariantMap, true, 1.0, 0, false, Columns::None},
    {Track::USER_TAG_ONE_STAT, "Statistic user tag one", "StatUserTagOne", "-", SampleVariantMap, true, 1.0, 0, false, Columns::None},
    {Track::CC_ECG_CHANNEL_1, "ECG Channel1", "EcgChannel1", "mv", SampleScalar, true, kEcgScale, -1, false, Columns::None},
    {Track::CC_ECG_CHANNEL_2, "ECG Channel2", "EcgChannel2", "mv", SampleScalar, true, kEcgScale, -1, false, Columns::None},
    {Track::CC_ECG_CHANNEL_3, "ECG Channel3", "EcgChannel3", "mv", SampleScalar, true, kEcgScale, -1, false, Columns::None},
    {Track::CC_ECG_CHANNEL_4, "ECG Channel4", "EcgChannel4", "mv", SampleScalar, true, kEcgScale, -1, false, Columns::None},
    {Track::CC_ECG_CHANNEL_5, "ECG Channel5", "EcgChannel5", "mv", SampleScalar, true, kEcgScale, -1, false, Columns::None},
    {Track::MOBILE_ACC_X, "Acc. X", "AccX", "g", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::MOBILE_ACC_Y, "Acc. Y", "AccY", "g", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::MOBILE_ACC_Z, "Acc. Z", "AccZ", "g", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::MOBILE_ACC_VEC, "Acceleration Vector Magnitude", "AccVecMag", "-", SampleScalar, true, 1.0, -1, false, Columns::None},
    {Track::MOBILE_GYR_X, "Gyr. X", "GyrX", "deg/s", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::MOBILE_GYR_Y, "Gyr. Y", "GyrY", "deg/s", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::MOBILE_GYR_Z, "Gyr. Z", "GyrZ", "deg/s", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::MOBILE_MAG_X, "Mag. X", "MagX", "uT", SampleScalar, true, 0.15, -1, true, Columns::None},
    {Track::MOBILE_MAG_Y, "Mag. Y", "MagY", "uT", SampleScalar, true, 0.15, -1, true, Columns::None},
    {Track::MOBILE_MAG_Z, "Mag. Z", "MagZ", "uT", SampleScalar, true, 0.15, -1, true, Columns::None},
    {Track::MOBILE_GPS_LONG, "Position Longitude", "gpsLong", "-", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::MOBILE_GPS_LAT, "Position Latitude", "gpsLat", "-", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::MOBILE_GPS_SPEED, "Position Speed", "gpsSpeed", "-", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::MOBILE_GPS_ALTITUDE, "Position Altitude", "gpsAlt", "-", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::MOBILE_HR, "Heart Rate", "HeartRate", "bpm", SampleScalar, false, 1.0, -1, false, Columns::None},
    {Track::DSP_CHANNEL0, "UserAlgo0", "UsrAlgoChnl0", "?", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::DSP_CHANNEL1, "UserAlgo1", "UsrAlgoChnl1", "?", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::DSP_CHANNEL2, "UserAlgo2", "UsrAlgoChnl2", "?", SampleScalar, true, 0.00048828125, -1, true, Columns::None},
    {Track::DSP_SQUAT_JUMP_TIME, "Jump Height", "JumpHeight", "cm", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::DSP_SQUAT_JUMP_STATE, "Jump State", "JumpState", "State", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::DSP_GROUND_CONTACT_TIME, "Ground Contact Time", "GCT", "ms", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::DSP_GROUND_CONTACT_STATE, "Ground Contact Time State", "GCTState", "State", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::DSP_GROUND_CONTACT_TIME_TIME, "Ground Contact Time Time", "GCTTime", "s", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::DSP_STRIDE_LENGTH, "Stride Length Device", "SL_Dev", "m", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::DSP_STRIDE_LENGTH_LEFT, "Stride Length Left", "SL_L", "m", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::DSP_STRIDE_LENGTH_RIGHT, "Stride Length Right", "SL_R", "m", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::DSP_STRIDE_LENGTH_UNITED, "Stride Length", "SL", "m", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::DSP_SPLIT_BASED_AVERAGES, "Split Based Values", "", "-", SampleVector, true, 1.0, -1, true, Columns::SplitAverages},
    {Track::DSP_GROUND_CONTACT_TOE_OFF, "Toe Off", "ToeOff", "-", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::DSP_GROUND_CONTACT_IMPACT, "Impact", "Impact", "-", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::DSP_GROUND_CONTACT_TIME_LEFT, "Ground Contact Time Left", "GCT Left", "ms", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::DSP_GROUND_CONTACT_TIME_RIGHT, "Ground Contact Time Right", "GCT Right", "ms", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::DSP_GROUND_CONTACT_TIME_V2, "Ground Contact Time V2", "GCT", "ms", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::DSP_GROUND_CONTACT_STATE_V2, "Ground Contact Time State V2", "GCTState", "State", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::DSP_GROUND_CONTACT_TIME_TIME_V2, "Ground Contact Time Time V2", "GCTTime", "s", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::DSP_CADENCE, "Cadence", "Cadence", "rpm", SampleScalar, true, 1.0, -1, false, Columns::None},
    {Track::DSP_TORQUE, "Torque", "Torque", "Nm", SampleScalar, true, 1.0, -1, false, Columns::None},
    {Track::DSP_SPEED, "Speed", "Speed", "km/h", SampleScalar, true, 1.0, -1, false, Columns::None},
    {Track::DSP_POWER, "Power", "Power", "watt", SampleScalar, true, 1.0, -1, false, Columns::None},
    {Track::DSP_POWER_AVG_PER_ROT, "Average Power per rotation", "AvgPowerPerRotation", "watt", SampleScalar, true, 1.0, -1, false, Columns::None},
    {Track::MAG_X_COMP, "Mag. X comp.", "MagX", "uT", SampleScalar, true, 0.15, -1, true, Columns::None},
    {Track::MAG_Y_COMP, "Mag. Y comp.", "MagY", "uT", SampleScalar, true, 0.15, -1, true, Columns::None},
    {Track::MAG_Z_COMP, "Mag. Z comp.", "MagZ", "uT", SampleScalar, true, 0.15, -1, true, Columns::None},
    {Track::MAG_X_IDEAL, "Mag. X ideal", "MagZideal", "uT", SampleScalar, true, 0.15, -1, true, Columns::None},
    {Track::MAG_Y_IDEAL, "Mag. Y ideal", "MagYideal", "uT", SampleScalar, true, 0.15, -1, true, Columns::None},
    {Track::MAG_Z_IDEAL, "Mag. Z ideal", "MagZideal", "uT", SampleScalar, true, 0.15, -1, true, Columns::None},
    {Track::ACC_X_EARTH_REF, "Acc. X earth ref.", "AccXEarthRef", "g", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::ACC_Y_EARTH_REF, "Acc. Y earth ref.", "AccYEarthRef", "g", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::ACC_Z_EARTH_REF, "Acc. Z earth ref.", "AccZEarthRef", "g", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::GYR_X_EARTH_REF, "Gyr. X earth ref.", "GyrXearthRef", "deg/s", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::GYR_Y_EARTH_REF, "Gyr. Y earth ref.", "GyrYearthRef", "deg/s", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::GYR_Z_EARTH_REF, "Gyr. Z earth ref.", "GyrZearthRef", "deg/s", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::MAG_X_EARTH_REF, "Mag. X earth ref.", "MagXearthRef", "uT", SampleScalar, true, 0.15, -1, true, Columns::None},
    {Track::MAG_Y_EARTH_REF, "Mag. Y earth ref.", "MagYearthRef", "uT", SampleScalar, true, 0.15, -1, true, Columns::None},
    {Track::MAG_Z_EARTH_REF, "Mag. Z earth ref.", "MagZearthRef", "uT", SampleScalar, true, 0.15, -1, true, Columns::None},
    {Track::MAG_EARTH_ANGLE, "Mag. field angle", "MagAngle", "-", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::FOOTBALL_BALL_CONTACT_INDEX, "BallContact Index", "BallContactIndex", "-", SampleScalar, true, 1.0, 0, false, Columns::None},
    {Track::RUNNING_SPEED_ESTIMATION, "Speed Estination", "SpeedEstimation", "m/s", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::RUNNING_SPEED_ESTIMATION_RAW, "Speed Estination raw", "SpeedEstimation Raw", "m/s", SampleScalar, true, 1.0, -1, true, Columns::None},
    {Track::FOOTBALL_BALL_CONTACT_UNIFY, "BallContact All Players", "BallContactAllPlayers", "-", SampleScalar, true, 1.0, 0, false, Columns::None},
    {Track::FOOTBALL_BALL_CONTACT_UNIFY_PLAYER, "BallContact Player Code", "BallContactPlayerCode", "-", SampleScalar, true, 1.0, 0, false, Columns::None},
    {Track::DSP_GONIO_FOOT, "Goniometry Foot", "GoniometryFoot", "degrees", SampleScalar, true, 1.0, -1, false, Columns::None},
    {Track::DSP_GONIO_KNEE, "Goniometry Knee", "GoniometryKnee", "degrees", SampleScalar, true, 1.0, -1, false, Columns::None},
    {Track::DSP_GONIO_X, "Goniometry X", "GoniometryX", "degrees", SampleScalar, true, 1.0, -1, false, Columns::None},
    {Track::DSP_GONIO_VEC, "GonioMetryVector", "GonioVec", "-", SampleVector, true, 1.0, -1, false, Columns::Gonio},
    {Track::DSP_GONIO_Y, "Goniometry Y", "GoniometryY", "degrees", SampleScalar, true, 1.0, -1, false, Columns::None},
    {Track::DSP_GONIO_PITCH, "gonio pitch", "GoniometryPitch", "degrees", SampleScalar, true, 1.0, -1, false, Columns::None},
    {Track::DSP_GONIO_YAW, "gonio yaw", "GoniometryYaw", "degrees", SampleScalar, true, 1.0, -1, false, Columns::None},
    {Track::DSP_GONIO_ROLL, "gonio roll", "GoniometryRoll", "degrees", SampleScalar, true, 1.0, -1, false, Columns::None},
    // The gyroscope less its resting offset, as the orientation stages take it.
    {Track::DSP_GYR_X_COMP, "Gyr. X comp.", "GyrXComp", "deg/s", SampleScalar, true, 1.0, -1, false, Columns::None},
    {Track::DSP_GYR_Y_COMP, "Gyr. Y comp.", "GyrYComp", "deg/s", SampleScalar, true, 1.0, -1, false, Columns::None},
    {Track::DSP_GYR_Z_COMP, "Gyr. Z comp.", "GyrZComp", "deg/s", SampleScalar, true, 1.0, -1, false, Columns::None},
    {Track::DSP_TEST, "Test Track", "TestTrack", "-", SampleScalar, true, 1.0, -1, false, Columns::None},
    {Track::DSP_QUAT_MADGWICK, "Quat 9 Axis Madgwick", "Quat9Mgw", "-", SampleVector, true, 1.0, -1, true, Columns::FilterQuaternion},
    {Track::DSP_QUAT_MAHONY, "Quat 9 Axis Mahony", "Quat9Mhy", "-", SampleVector, true, 1.0, -1, true, Columns::FilterQuaternion},
    {Track::DSP_VEC_MAG_ACC, "Acceleration Vector Magnitude", "AccVecMag", "-", SampleScalar, true, 1.0, -1, false, Columns::None},
    {Track::DSP_VEC_MAG_MAGNETOMETER, "Magnetometer raw Vector Magnitude", "AccVecMagRaw", "-", SampleScalar, true, 1.0, -1, false, Columns::None},
    {Track::DSP_VEC_MAG_COMP_MAGNETOMETER, "Magnetometer compensated Vector Magnitude", "AccVecMagComp", "-", SampleScalar, true, 1.0, -1, false, Columns::None},
    {Track::DSP_ABOVE_SEA_LEVEL, "Altitude", "altitude", "m asl", SampleScalar, true, 0.01, -1, true, Columns::None},
};

// Ids that share the entry of another id.
int entryIdFor(int trackId)
{
    // The redirection is a single step: none of the returned ids is itself a case, so the result
    // can be searched for directly. Editing the row of a target also changes what the redirected
    // ids report, and adding a case here makes registerTrackTypes refuse that id.
    switch (trackId) {
    case Track::MOBILE_ACC_X:
        return Track::MPU9250_ACC_X_RAW;
    case Track::MOBILE_ACC_Y:
        return Track::MPU9250_ACC_Y_RAW;
    case Track::MOBILE_ACC_Z:
        return Track::MPU9250_ACC_Z_RAW;
    case Track::MOBILE_GYR_X:
        return Track::MPU9250_GYR_X_RAW;
    case Track::MOBILE_GYR_Y:
        return Track::MPU9250_GYR_Y_RAW;
    case Track::MOBILE_GYR_Z:
        return Track::MPU9250_GYR_Z_RAW;
    case Track::MOBILE_MAG_X:
        return Track::MPU9250_MAG_X_RAW;
    case Track::MOBILE_MAG_Y:
        return Track::MPU9250_MAG_Y_RAW;
    case Track::MOBILE_MAG_Z:
        return Track::MPU9250_MAG_Z_RAW;
    case Track::MOBILE_HR:
        return Track::BLE_HEARTRATE;
    case Track::MOBILE_ACC_VEC:
        return Track::DSP_VEC_MAG_ACC;
    // Ids without a row pass through here too; findEntry is what rejects them.
    default:
        return trackId;
    }
}

// Returns the row for an id after redirection, or nullptr when there is none. The pointer stays
// valid for the whole run of the program. forTrackId takes a miss as the cue to try the registered
// types, and registerTrackTypes takes it as the sign that the built-in table leaves the id free.
const Entry *findEntry(int trackId)
{
    const int id = entryIdFor(trackId);
    const Entry *end = std::end(kEntries);
    // Finds the first row whose id is not less than the wanted one. With rows 10, 20 and 30, a
    // search for 20 stops at 20, one for 25 stops at 30, and one for 31 ends at the end pointer.
    const Entry *found =
        std::lower_bound(std::begin(kEntries), end, id, [](const Entry &e, int value) { return e.id < value; });
    // The end test must come first, because the end pointer may not be dereferenced. The id test
    // then rejects a mere neighbour, such as the row 30 found for 25.
    return (found != end && found->id == id) ? found : nullptr;
}

// Builds one column, so that a layout below reads as a list of calls. The width is in bytes; the
// widest used here is 8.
TrackColumnInfo column(qint8 width, bool isSigned, double scale, const QString &name, const QString &unit)
{
    TrackColumnInfo info;
    info.width = width;
    info.isSigned = isSigned;
    info.scale = scale;
    info.name = name;
    info.unit = unit;
    return info;
}

// Turns a set into its list of columns, where the position in the list is the column index. The
// scale and unit arguments reach the columns of Xyz only. The other sets fix their own, so
// changing the scale in a table row has no effect on their columns.
QVector<TrackColumnInfo> buildColumns(Columns set, double scale, const QString &unit)
{
    QVector<TrackColumnInfo> c;
    // Mark for columns that have no unit, the same one the table rows use.
    const QString none = QStringLiteral("-");
    // There is no default label, so a compiler that checks switches over enums can report a new
    // set without a case. Such a set would come out as an empty list.
    switch (set) {
    case Columns::None:
        break;
    case Columns::Xyz:
        // For MPU9250_MAG_XYZ_RAW the row's 0.15 and "uT" go into all three columns, so a stored
        // 200 in "Y" means 30 uT. The three columns take 6 bytes.
        for (const char *axis : {"X", "Y", "Z"})
            c << column(2, true, scale, QString::fromLatin1(axis), unit);
        break;
    case Columns::Quaternion:
        // The scale stays at 1.0 whatever the row says. For MPU9250_FUS_MAD and MPU9250_FUS_MAH
        // the fixed-point factor comes from scaleForConfigIndex instead.
        for (const char *part : {"a", "x", "y", "z"})
            c << column(4, true, 1.0, QString::fromLatin1(part), none);
        break;
    case Columns::FilterQuaternion:
        // Gives the same list as the case above, but is written out separately, so a change to the
        // device layout does not touch the filters' layout.
        for (const char *part : {"a", "x", "y", "z"})
            c << column(4, true, 1.0, QString::fromLatin1(part), none);
        break;
    case Columns::DecaStats:
        // Powers are stored in hundredths and signed, since dBm values can be below zero: -7950
        // reads -79.5 dBm. The noise level and the tag id are unsigned and unscaled.
        c << column(2, true, 0.01, QStringLiteral("RX Power"), QStringLiteral("dBm"))
          << column(2, true, 0.01, QStringLiteral("FP Power"), QStringLiteral("dBm"))
          << column(2, false, 1.0, QStringLiteral("Noise Level"), none)
          << column(2, false, 1.0, QStringLiteral("TAG id"), none);
        break;
    case Columns::DecaToa:
        // Five bytes hold 40 bits, up to 1099511627775, which does not fit a 32-bit integer; code
        // that reads this column needs a 64-bit one. The three columns add up to 8 bytes.
        c << column(5, false, 1.0, QStringLiteral("Anchor RX Timestamp"), none)
          << column(1, false, 1.0, QStringLiteral("Tag ID"), none)
          << column(2, false, 1.0, QStringLiteral("Sequence Number"), none);
        break;
    case Columns::TagPosition:
        for (const char *axis : {"TAG POSITION X", "TAG POSITION Y", "TAG POSITION Z"})
            c << column(2, true, 1.0, QString::fromLatin1(axis), QStringLiteral("m"));
        break;
    case Columns::NetworkStats:
        // The overall figure takes index 0, so that in the loop below the tag number equals the
        // column index: tag 1 is column 1 and tag 22 is column 22. That makes 23 columns of one
        // byte, each able to show at most 255 packets/s.
        c << column(1, false, 1.0, QStringLiteral("TM Stats"), QStringLiteral("packets/s"));
        for (int tag = 1; tag <= 22; ++tag)
            c << column(1, false, 1.0, QStringLiteral("Tag ") + QString::number(tag) + QStringLiteral(" Stats"),
                        QStringLiteral("packets/s"));
        break;
    case Columns::BedSensors:
        // The column index equals the sensor number, 0 to 7. Three signed bytes cover -8388608 to
        // 8388607 and need sign extension when widened to an int. One sample takes 24 bytes.
        for (int sensor = 0; sensor <= 7; ++sensor)
            c << column(3, true, 1.0, QStringLiteral("Sensor") + QString::number(sensor), none);
        break;
    case Columns::BedSummary: {
        // The columns of this set are all unsigned with scale 1.0, so a row needs only the three
        // members that differ.
        struct Field
        {
            const char *name;
            qint8 width;
            const char *unit;
        };
        // The order here is the column order, so inserting a row shifts the index of those after
        // it. Seven columns of 2 bytes and fifteen of 1 byte make 29 bytes. Some units carry a
        // factor of their own: "Mass" counts steps of 10 g, so a stored 7500 means 75 kg.
        static const Field fields[] = {
            {"Time", 2, "s"},
            {"BedExitFunctionSetting", 1, "on/off"},
            {"BedExitAlert", 1, "-"},
            {"BedExitCall", 1, "-"},
            {"BedExitConfirmation", 1, "-"},
            {"MobilityFunctionEnabled", 1, "on/off"},
            {"MobilityFunctionSettings", 1, "-"},
            {"MobilityAlert", 1, "on/off"},
            {"MobilityCall", 2, "s"},
            {"MobilityUserInput", 1, "-"},
            {"AcousticAlert", 1, "-"},
            {"LockStatus", 1, "on/off"},
            {"ControlSignal", 1, "g/o/r"},
            {"BedEmptySince", 1, "s"},
            {"IsRelevantMovement", 1, "yes/no"},
            {"Displacement", 2, "mm"},
            {"Variance", 2, "-"},
            {"LastActivity", 2, "s"},
            {"Position", 2, "mm"},
            {"Mass", 2, "10g"},
            {"Error", 1, "-"},
            {"ErrorTimer", 1, "-"},
        };
        for (const Field &f : fields)
            c << column(f.width, false, 1.0, QString::fromLatin1(f.name), QString::fromLatin1(f.unit));
        break;
    }
    case Columns::Sprints:
        // One sprint takes five unsigned columns of 4 bytes, 20 bytes in all. Start and end carry
        // no unit, while the duration is in seconds.
        c << column(4, false, 1.0, QStringLiteral("Start"), none) << column(4, false, 1.0, QStringLiteral("End"), none)
          << column(4, false, 1.0, QStringLiteral("Top Speed"), QStringLiteral("km/h"))
          << column(4, false, 1.0, QStringLiteral("Mean Speed"), QStringLiteral("km/h"))
          << column(4, false, 1.0, QStringLiteral("Duration"), QStringLiteral("s"));
        break;
    case Columns::SplitAverages:
        // Six signed columns of 4 bytes, 24 bytes in all. They carry no unit, not even the step
        // length and the contact times, so whoever shows them has to know it.
        for (const char *name :
             {"GCT AVG Both", "GCT AVG Left", "GCT AVG Right", "Steps Count", "Steps Freq.", "Step Length"})
            c << column(4, true, 1.0, QString::fromLatin1(name), none);
        break;
    case Columns::Gonio: {
        // The order fixes the column indexes: five angles at 0 to 4, then quaternions as W, X, Y,
        // Z for the foot at 5 to 8, the shin at 9 to 12 and the upper leg at 13 to 16. At 8 bytes
        // a column, one sample takes 136 bytes.
        static const char *const names[] = {"AlphaFoot",     "AlphaShin",     "AlphaUpperLeg", "AlphaDiffFootShin",
                                            "DiffShinUpperLeg", "quatFootW",  "quatFootX",     "quatFootY",
                                            "quatFootZ",     "quatShinW",     "quatShinX",     "quatShinY",
                                            "quatShinZ",     "quatUpperLegW", "quatUpperLegX", "quatUpperLegY",
                                            "quatUpperLegZ"};
        // The bound must equal the number of names above. With a larger bound the loop would read
        // past the array, and with a smaller one the last columns would be missing.
        for (int i = 0; i < 17; ++i) {
            // Relies on the angles coming first: indexes 0 to 4 are in degrees, the quaternion
            // parts have no unit.
            QString columnUnit = i < 5 ? QStringLiteral("degrees") : none;
            // These two columns get the mark with spaces around it, so comparing their unit with
            // "-" finds no match. The indexes come from Track and have to move along if the names
            // are reordered.
            if (i == Track::QuatShinZCol || i == Track::QuatUpperLegZCol)
                columnUnit = QStringLiteral(" - ");
            c << column(8, true, 1.0, QString::fromLatin1(names[i]), columnUnit);
        }
        break;
    }
    }
    return c;
}

} // namespace

namespace {

// The types editions entered, by id: written at start-up, read from any thread.
struct RegisteredTypes
{
    // Guards entries: lookups share it for reading, registerTrackTypes holds it alone for writing.
    QReadWriteLock lock;
    // Keyed by the id that each entry also carries. References to its elements hold only while the
    // lock is held, since an insert can move them.
    QHash<int, TrackTypeEntry> entries;
};

// Hands out the one shared instance. It takes no lock itself, so callers must do that before they
// touch entries.
RegisteredTypes &registeredTypes()
{
    // Created on the first call, which the language makes thread-safe. It therefore also exists in
    // time for a registration that runs during the static initialisation of another source file.
    static RegisteredTypes types;
    return types;
}

// Copies what built-in and registered entries have in common. The values come one by one because
// the two kinds of entry are separate types. The placeholders must already be in info, since the
// short name may be left as it is; the columns are the caller's task.
void fillFrom(TrackTypeInfo &info, int kind, bool isSigned, double scale, const char *unit, const char *longName,
              bool translated, const char *shortName, int maxSampleDistance)
{
    info.kind = kind;
    info.isSigned = isSigned;
    info.scale = scale;
    info.unit = QString::fromLatin1(unit);
    // Translated at each lookup, so a language change shows in later lookups but not in infos
    // already returned. Without a matching translation, translate() gives back the source text.
    // The "TrackNames" marks in the table belong to a different context and play no part here.
    info.longName = translated ? QCoreApplication::translate("QObject", longName) : QString::fromLatin1(longName);
    // A null short name keeps the placeholder. MPU9250_ACC_XYZ_RAW, for instance, has the long
    // name "Acceleration" but the short name "UnkownTrack_" followed by its id.
    if (shortName)
        info.shortName = QString::fromLatin1(shortName);
    info.maxSampleDistance = maxSampleDistance;
}

} // namespace

// Gives a usable result for any id: the built-in row if there is one, else the registered entry,
// else the placeholders with the default values of the other members. Each call builds a new
// object, so the caller may change it freely.
TrackTypeInfo TrackTypeInfo::forTrackId(int trackId)
{
    TrackTypeInfo info;
    // Keeps the id that was asked for, also when it is redirected: MOBILE_ACC_X gets the name and
    // unit of MPU9250_ACC_X_RAW but still reports itself as MOBILE_ACC_X.
    info.trackId = trackId;
    // Set before the search because these names are the answer for an unknown id: 9999, if nobody
    // entered it, reads "Unknown Track (ID=9999)".
    info.longName = QStringLiteral("Unknown Track (ID=") + QString::number(trackId) + QStringLiteral(")");
    info.shortName = QStringLiteral("UnkownTrack_") + QString::number(trackId);

    // The table never changes, so this path takes no lock, and built-in types are served without
    // touching the shared hash.
    if (const Entry *entry = findEntry(trackId)) {
        fillFrom(info, entry->kind, entry->isSigned, entry->scale, entry->unit, entry->longName, entry->translated,
                 entry->shortName, entry->maxSampleDistance);
        // Must follow fillFrom, which sets the info.unit passed on here.
        info.columns = buildColumns(entry->columns, entry->scale, info.unit);
        return info;
    }
    RegisteredTypes &types = registeredTypes();
    // Held until the method returns, because found and entry below point into the hash. The locker
    // releases it on both return paths.
    QReadLocker locker(&types.lock);
    // constFind leaves the hash untouched. A non-const find may detach implicitly shared data,
    // which would be a write under a lock taken for reading.
    const auto found = types.entries.constFind(trackId);
    if (found == types.entries.constEnd())
        return info;
    const TrackTypeEntry &entry = found.value();
    fillFrom(info, entry.kind, entry.isSigned, entry.scale, entry.unit, entry.longName, entry.translated,
             entry.shortName, entry.maxSampleDistance);
    // The function receives neither scale nor unit, so unlike buildColumns it must put both into
    // the columns itself. It runs with the read lock held: if it called registerTrackTypes, the
    // write lock would wait forever for this very reader.
    if (entry.columns)
        info.columns = entry.columns();
    // This and the next member can be set only by registered entries; built-in types keep the
    // defaults of TrackTypeInfo.
    info.valueCeiling = entry.valueCeiling;
    info.valuesAreActivityClasses = entry.valuesAreActivityClasses;
    return info;
}

// Enters a list as a whole or not at all: the first loop only checks, the second only stores. A
// refused list is logged with the first offending id and returns false. An empty list returns true
// and changes nothing.
bool registerTrackTypes(const QVector<TrackTypeEntry> &entries)
{
    // Ids seen so far in this list, to catch repeats within it: with 900, 901, 900 the third entry
    // fails and none of the three is stored.
    QSet<int> ids;
    for (const TrackTypeEntry &entry : entries) {
        // findEntry already follows the redirection and so finds the row of the target. The second
        // test refuses a redirected id whether or not its target has a row. None of the three
        // tests reads the shared hash, so no lock is needed yet.
        if (findEntry(entry.id) || entryIdFor(entry.id) != entry.id || ids.contains(entry.id)) {
            qWarning() << "Track type" << entry.id << "is in the catalogue already: none of its list entered";
            return false;
        }
        ids.insert(entry.id);
    }
    RegisteredTypes &types = registeredTypes();
    // One lock spans the whole loop, so a lookup in another thread finds either none or all of the
    // list. It is taken after the checks, so a refused list does not hold up readers.
    QWriteLocker locker(&types.lock);
    for (const TrackTypeEntry &entry : entries)
        types.entries.insert(entry.id, entry);
    return true;
}

// Gives the factor for tracks whose scale depends on the device configuration. On true *scale has
// been written, so it must point to a double; on false it is untouched and the caller's value
// stands. The id is compared as it is, without entryIdFor, so MOBILE_ACC_X gets false although it
// shares the row of MPU9250_ACC_X_RAW.
bool TrackTypeInfo::scaleForConfigIndex(int trackId, quint8 configIndex, double *scale)
{
    // The range tests take the ids from X to XYZ as one unbroken block. An unrelated id numbered
    // in between would be scaled as an accelerometer.
    const bool accelerometer = (trackId >= Track::MPU9250_ACC_X_RAW && trackId <= Track::MPU9250_ACC_XYZ_RAW)
        || (trackId >= Track::MPU9250_ACC_X_MPL && trackId <= Track::MPU9250_ACC_XYZ_MPL);
    // The gyroscope blocks do not overlap the accelerometer ones, so at most one flag is true and
    // the order of the branches below does not matter.
    const bool gyroscope = (trackId >= Track::MPU9250_GYR_X_RAW && trackId <= Track::MPU9250_GYR_XYZ_RAW)
        || (trackId >= Track::MPU9250_GYR_X_MPL && trackId <= Track::MPU9250_GYR_XYZ_MPL);
    if (accelerometer) {
        // The modes are listed by name, so this choice does not depend on how they are numbered,
        // unlike the gyroscope's below.
        switch (configIndex) {
        // A signed 16-bit reading spans 32768 counts each way, and 32768 / 2048 = 16. At this
        // range 1 g reads 2048 counts.
        case Track::MODE_LOSPEED_HIRANGE:
        case Track::MODE_HISPEED_HIRANGE:
        case Track::MODE_CUSTOMSPEED_HIRANGE:
            *scale = 1.0 / 2048.0; // +-16 g
            break;
        // Here 32768 / 16384 = 2, so 1 g reads 16384 counts and a raw 8192 means 0.5 g. Taking the
        // factor of the other range would put readings off by eight times.
        case Track::MODE_LOSPEED_LORANGE:
        case Track::MODE_HISPEED_LORANGE:
        case Track::MODE_MPUFUSION_6AXIS:
        case Track::MODE_MPLFUSION_9AXIS:
            *scale = 1.0 / 16384.0; // +-2 g
            break;
        // An unlisted mode leaves the raw counts unscaled. The method still returns true, so the
        // caller cannot tell this case from a listed mode by the result.
        default:
            *scale = 1.0;
            break;
        }
        return true;
    }
    if (gyroscope) {
        // Depends on the numbering of the modes: values up to MODE_HISPEED_LORANGE use the first
        // range, those above it up to MODE_CUSTOMSPEED_HIRANGE the second, so renumbering them
        // changes the scale. A raw 1640 means 50 deg/s in the first and 100 deg/s in the second.
        if (configIndex <= Track::MODE_HISPEED_LORANGE)
            *scale = 1.0 / 32.8; // +-1000 deg/s
        else if (configIndex <= Track::MODE_CUSTOMSPEED_HIRANGE)
            *scale = 1.0 / 16.4; // +-2000 deg/s
        else
            *scale = 1.0;
        return true;
    }
    // The configuration index plays no part for these two: 65536 always stands for 1.0, and a raw
    // 32768 reads 0.5.
    if (trackId == Track::MPU9250_FUS_MAD || trackId == Track::MPU9250_FUS_MAH) {
        *scale = 1.0 / 65536.0; // Q16 fixed point
        return true;
    }
    // The remaining ids, among them the magnetometer and MPU9250_FUS_Q_DMP, have no scale that
    // depends on the configuration, so the one from forTrackId applies.
    return false;
}
