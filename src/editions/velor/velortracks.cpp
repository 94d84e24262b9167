/*
 * Describes the tracks of the kit pipeline to the track type registry: their names, unit, scalar
 * or vector shape and, for a vector track, the columns of a row. registerTrackTypes() keeps one
 * table with a row per track type and hands it over in a single call. Vector rows point to one of
 * the column builders above it, scalar rows hold null there. A column is known by its position in
 * the builder's list, so that order has to match the order in which a stage writes the values of a
 * row.
 */
#include "velortracks.h"

#include "korvanhelper.h"
#include "tracktypeinfo.h"

#include <limits>

namespace VelorTracks {

namespace {

// Infinity means no ceiling, as no finite value lies above it. The table rows are filled by
// position, so the 2-s and 60-s class tracks have to spell it out to reach the flag after it; the
// other rows without a ceiling simply end earlier.
constexpr double kNoCeiling = std::numeric_limits<double>::infinity();
// Counts above this from the target are faults; they are stored as the ceiling.
constexpr double kCountsCeiling = 1000.0;

// Sets five fields and leaves whatever else the type has at its defaults. The calls in this file
// all pass width 4 and scale 1.0; the RR differences are the one signed column.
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

// The name is looked up when a builder runs, not when the table is made, so the helper has to be
// usable by then.
QString activityClassName(int activityClass)
{
    return KorvanHelper::instance()->getActivityClassName(activityClass);
}

// One row per day has 34 columns: 0 and 1 the valid minutes, 2 to 10 the minutes per class, 11 to
// 19 the average PAEE per class, 20 to 28 its sum per class, 29 to 33 the day's totals. Inserting
// a column anywhere but at the end shifts all that follow.
QVector<TrackColumnInfo> dailyStatColumns()
{
    QVector<TrackColumnInfo> c;
    c << column(4, false, 1.0, QStringLiteral("Valid Counts"), QStringLiteral("min/day"))
      << column(4, false, 1.0, QStringLiteral("Valid Heart Rate"), QStringLiteral("min/day"));
    // Class i lands in column 2 + i here, 11 + i in the averages and 20 + i in the sums, so class
    // 3 is found at 5, 14 and 23. The number of classes, 9, is repeated in each class loop of this
    // file and has to change in all of them together.
    for (int i = 0; i < 9; ++i)
        c << column(4, false, 1.0, activityClassName(i), QStringLiteral("min/class"));
    for (int i = 0; i < 9; ++i)
        c << column(4, false, 1.0, QStringLiteral("PAEE avg ") + activityClassName(i),
                    QStringLiteral("kJ/min"));
    for (int i = 0; i < 9; ++i)
        c << column(4, false, 1.0, QStringLiteral("PAEE sum ") + activityClassName(i), QStringLiteral("kJ"));
    // The totals come last, so their indexes, from 29 for the distance, depend on the number of
    // classes above.
    c << column(4, false, 1.0, QStringLiteral("Distance per Day"), QStringLiteral("m/day"))
      << column(4, false, 1.0, QStringLiteral("PAEE"), QStringLiteral("kJ/day"))
      << column(4, false, 1.0, QStringLiteral("Total Energy Expenditure"), QStringLiteral("kJ/day"))
      << column(4, false, 1.0, QStringLiteral("Walked Inclination"), QStringLiteral("m/day"))
      << column(4, false, 1.0, QStringLiteral("Walked Declination"), QStringLiteral("m/day"));
    return c;
}

QVector<TrackColumnInfo> minuteStatColumns()
{
    QVector<TrackColumnInfo> c;
    struct Field
    {
        const char *name;
        const char *unit;
    };
    // The order gives the column index, from 0 for the heart rate to 10 for the walked
    // declination; the three hip axes are 3 to 5 and the backpack sum is 6.
    static const Field fields[] = {
        {"Heart Rate", "bpm"},
        {"Speed", "m/s"},
        {"Distance", "m"},
        {"Counts Hip X", "cpm"},
        {"Counts Hip Y", "cpm"},
        {"Counts Hip Z", "cpm"},
        {"Counts Backpack Vector Sum", "cpm"},
        {"Step Frequency", "steps/2s"},
        {"Altitude", "m asl"},
        {"Walked Inclination", "m"},
        {"Walked Declination", "m"},
    };
    // QStringLiteral accepts only a literal, so names held as pointers are converted at run time;
    // they have to stay within Latin-1.
    for (const Field &f : fields)
        c << column(4, false, 1.0, QString::fromLatin1(f.name), QString::fromLatin1(f.unit));
    return c;
}

// Here the column index is the class number itself, without the offset of 2 that the same names
// and unit have in the daily row.
QVector<TrackColumnInfo> activityClassColumns()
{
    QVector<TrackColumnInfo> c;
    for (int i = 0; i < 9; ++i)
        c << column(4, false, 1.0, activityClassName(i), QStringLiteral("min/class"));
    return c;
}

QVector<TrackColumnInfo> paeePerClassColumns()
{
    QVector<TrackColumnInfo> c;
    // The prefix keeps these names apart from the plain class names, which the activity class
    // track uses for minutes.
    for (int i = 0; i < 9; ++i)
        c << column(4, false, 1.0, QStringLiteral("PAEE per Class ") + activityClassName(i),
                    QStringLiteral("kJ/min"));
    return c;
}

// Matches the rows calcHeartRate() writes: difference, deviation, rmssd. The first is signed
// because an interval can be shorter than the one before it; a standard deviation and a root mean
// square cannot fall below zero.
QVector<TrackColumnInfo> hrVariabilityColumns()
{
    QVector<TrackColumnInfo> c;
    c << column(4, true, 1.0, QStringLiteral("RR Differences"), QStringLiteral("ms"))
      << column(4, false, 1.0, QStringLiteral("SDNN"), QStringLiteral("ms"))
      << column(4, false, 1.0, QStringLiteral("RMSSD"), QStringLiteral("ms"));
    return c;
}

QVector<TrackColumnInfo> kitStatisticsColumns()
{
    QVector<TrackColumnInfo> c;
    // The same dash marks a missing unit in the table below.
    const QString none = QStringLiteral("-");
    for (const char *name : {"Active Rato", "Hr to Active Rato", "Days OK"})
        c << column(4, false, 1.0, QString::fromLatin1(name), none);
    return c;
}

} // namespace

// The table is a function-local static, built on the first call and reused by later ones. A new
// vector track needs both SampleVector and a column builder in its row, a scalar one null. The
// leading :: at the end names the global function that takes the table, not this one of the same
// name.
void registerTrackTypes()
{
    // Sorted by id; a long name passes through the translation where marked so.
    // clang-format off
    static const QVector<TrackTypeEntry> entries{
        {DSP_VELOR_COUNTS_X, "Counts Hip X", "CountsHipX", "cp2s", SampleScalar, true, 1.0, -1, false, nullptr},
        {DSP_VELOR_COUNTS_Y, "Counts Hip Y", "CountsHipY", "cp2s", SampleScalar, true, 1.0, -1, false, nullptr},
        {DSP_VELOR_COUNTS_Z, "Counts Hip Z", "CountsHipZ", "cp2s", SampleScalar, true, 1.0, -1, false, nullptr},
        {DSP_VELOR_STEPS, "Steps per 2s", "StepsPer2s", "steps/2s", SampleScalar, true, 1.0, -1, false, nullptr},
        {DSP_VELOR_HEARTRATE_AVG_2s, "Heart Rate", "HeartRate2sAvg", "bpm", SampleScalar, false, 1.0, -1, false, nullptr},
        {DSP_VELOR_HEARTRATE_RESTING_HR, "Minimum Heart Rate", "RestingHeartRate", "bpm", SampleScalar, false, 1.0, -1, false, nullptr},
        {DSP_VELOR_HEARTRATE_RELATIVE_HR, "Relative Heart Rate", "RelativeHeartRate", "bpm", SampleScalar, false, 1.0, -1, false, nullptr},
        {DSP_VELOR_SPEED, "Speed", "Speed", "m/s", SampleScalar, false, 1.0, -1, false, nullptr},
        {DSP_VELOR_DISTANCE_PER_STEP, "Distance per Step", "DistancePerStep", "m", SampleScalar, false, 1.0, -1, false, nullptr},
        {DSP_VELOR_CLASS_2s, "Class 2s", "Class2s", "-", SampleScalar, false, 1.0, -1, false, nullptr, kNoCeiling, true},
        {DSP_VELOR_DISTANCE_ACCUMULATED, "Distance Accumulated", "DistanceAccumulated", "m", SampleScalar, false, 1.0, -1, false, nullptr},
        {DSP_VELOR_DAILY_STAT, "", "DailyStat", "-", SampleVector, true, 1.0, -1, false, dailyStatColumns},
        {DSP_VELOR_HR_HISTOGRAMM, "HeartRate Histogramm", "HeartRate Histogramm", "-", SampleScalar, true, 1.0, -1, false, nullptr},
        {DSP_VELOR_COUNTS_VEC_MAG, "Counts Vector Magnitude", "CountsVectorMagnitude", "cp2s", SampleScalar, true, 1.0, -1, false, nullptr},
        {DSP_VELOR_COUNTS_BACKPACK, "Counts Backpack Vector Sum", "CountsBackPack", "cp2s", SampleScalar, true, 1.0, -1, false, nullptr},
        {DSP_VELOR_CLASS_60s, "Class 60s", "Class60s", "-", SampleScalar, false, 1.0, -1, false, nullptr, kNoCeiling, true},
        {DSP_VELOR_PAEE_AC_DEP, "PAEE Activity Dependent", "PaeeAcDep.", "kJ/min", SampleScalar, true, 1.0, -1, false, nullptr},
        {DSP_VELOR_60S_STAT, "", "60sStat", "-", SampleVector, true, 1.0, -1, false, minuteStatColumns},
        {DSP_VELOR_DISTANCE_PER_2S, "Distance", "DistancePer2s", "m", SampleScalar, false, 1.0, -1, false, nullptr},
        {DSP_VELOR_TOTAL_EE, "Total Energy Expenditure", "TotalEnergyExpenditure", "kJ/min", SampleScalar, true, 1.0, -1, false, nullptr},
        {DSP_VELOR_DAY_CHANGE, "DayChange", "DayChange", "day number", SampleScalar, true, 1.0, -1, false, nullptr},
        {DSP_VELOR_ACTIVITY_CLASS, "Activity Class", "ActivityClass", "-", SampleVector, true, 1.0, -1, false, activityClassColumns},
        {DSP_VELOR_PAEE_PER_ACTIVITY, "PAEE per Activity", "PAEEperActivity", "-", SampleVector, true, 1.0, -1, false, paeePerClassColumns},
        {DSP_VELOR_STEPS_AVG, "Step Frequency", "StepsPer2sAvg", "steps/2s", SampleScalar, true, 1.0, -1, false, nullptr},
        {DSP_VELOR_HR_ZONES, "HeartRate Zones", "HeartRate Zones", "-", SampleScalar, true, 1.0, -1, false, nullptr},
        {DSP_VELOR_COUNTS_X_TARGET, "Counts Hip X Target", "CountsHipXTarget", "cp2s", SampleScalar, false, 1.0, -1, false, nullptr, kCountsCeiling},
        {DSP_VELOR_COUNTS_Y_TARGET, "Counts Hip Y Target", "CountsHipYTarget", "cp2s", SampleScalar, false, 1.0, -1, false, nullptr, kCountsCeiling},
        {DSP_VELOR_COUNTS_Z_TARGET, "Counts Hip Z Target", "CountsHipZTarget", "cp2s", SampleScalar, false, 1.0, -1, false, nullptr, kCountsCeiling},
        {DSP_VELOR_STEPS_TARGET, "Steps per 2s Target", "StepsPer2sTarget", "steps/2s", SampleScalar, true, 1.0, -1, false, nullptr},
        {DSP_VELOR_COUNTS_RELEVANT, "Counts Hip", "CountsHipRelevant", "cp2s", SampleScalar, false, 1.0, -1, false, nullptr},
        {DSP_VELOR_HR_VARIABILITY, "HR Variability", "HR Variability", "-", SampleVector, true, 1.0, -1, false, hrVariabilityColumns},
        {DSP_VELOR_DAILY_HOURS, "MeasurementHours", "MeasurementHours", "h", SampleScalar, true, 1.0, -1, false, nullptr},
        {DSP_VELOR_DISTANCE_PER_HOUR, "DistanceHours", "DistanceHours", "m/h", SampleScalar, true, 1.0, -1, false, nullptr},
        {DSP_VELOR_HEARTRATE_INTERPOLATION, "HR Interpolated", "HR Interpolated", "bpm", SampleScalar, false, 1.0, -1, false, nullptr},
        {DSP_VELOR_MEASUREMENT_STATS, "Kit Statistics", "KitStats", "-", SampleVector, true, 1.0, -1, false, kitStatisticsColumns},
        {DSP_VELOR_HEIGHTDIFF, "Vertical Height Diff", "verticalHeightDiff", "m", SampleScalar, true, 1.0, -1, true, nullptr},
        {DSP_VELOR_HEARTRATE_CALC_FINAL, "HR Final", "HR Final", "bpm", SampleScalar, false, 1.0, -1, false, nullptr},
        {DSP_VELOR_WALKED_INCLINATION, "Walked Inclination", "WalkedInclination", "m", SampleScalar, true, 1.0, -1, true, nullptr},
        {DSP_VELOR_WALKED_DECLINATION, "Walked Declination", "WalkedDeclination", "m", SampleScalar, true, 1.0, -1, true, nullptr},
    };
    // clang-format on
    ::registerTrackTypes(entries);
}

} // namespace VelorTracks
