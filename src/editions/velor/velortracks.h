/*
 * Gives numeric ids to the derived tracks, and column numbers to the one among them that holds a
 * day's statistics. Both are unscoped enums in one namespace, so a value is written as
 * VelorTracks::DSP_VELOR_STEPS and converts to an integer without a cast. Both are also known to
 * Qt's meta-object system, which can turn a number back into its name at run time.
 */
#pragma once

#include <QObject>

// The soldier edition's derived track types. Their ids are stored in its measurements and
// never change; the edition enters their descriptions into the track type catalogue.
namespace VelorTracks {
// Q_ENUM_NS works only in a namespace that carries this macro: it declares the staticMetaObject
// that moc fills in for this header.
Q_NAMESPACE

enum TrackIDs {
    // The ids all lie above 32767, so they fit an unsigned 16-bit number but turn negative in a
    // signed one: 32944 would read as -32592.
    DSP_VELOR_COUNTS_X = 32944,
    DSP_VELOR_COUNTS_Y = 32945,
    DSP_VELOR_COUNTS_Z = 32946,
    DSP_VELOR_STEPS = 32947,
    DSP_VELOR_HEARTRATE_AVG_2s = 32948,
    DSP_VELOR_HEARTRATE_RESTING_HR = 32949,
    DSP_VELOR_HEARTRATE_RELATIVE_HR = 32950,
    DSP_VELOR_SPEED = 32951,
    DSP_VELOR_DISTANCE_PER_STEP = 32952,
    // 32953 is left out, as are 32976 to 32982 and 32989 further down. With every value written
    // out, adding or removing a line cannot shift the ids behind it.
    DSP_VELOR_CLASS_2s = 32954,
    DSP_VELOR_DISTANCE_ACCUMULATED = 32955,
    DSP_VELOR_DAILY_STAT = 32956,
    DSP_VELOR_HR_HISTOGRAMM = 32957,
    DSP_VELOR_COUNTS_VEC_MAG = 32958,
    DSP_VELOR_COUNTS_BACKPACK = 32959,
    DSP_VELOR_CLASS_60s = 32960,
    DSP_VELOR_PAEE_AC_DEP = 32961,
    DSP_VELOR_60S_STAT = 32962,
    DSP_VELOR_DISTANCE_PER_2S = 32963,
    DSP_VELOR_TOTAL_EE = 32964,
    DSP_VELOR_DAY_CHANGE = 32965,
    DSP_VELOR_ACTIVITY_CLASS = 32966,
    DSP_VELOR_PAEE_PER_ACTIVITY = 32967,
    DSP_VELOR_STEPS_AVG = 32968,
    DSP_VELOR_HR_ZONES = 32969,
    DSP_VELOR_COUNTS_X_TARGET = 32970,
    DSP_VELOR_COUNTS_Y_TARGET = 32971,
    DSP_VELOR_COUNTS_Z_TARGET = 32972,
    DSP_VELOR_STEPS_TARGET = 32973,
    DSP_VELOR_COUNTS_RELEVANT = 32974,
    DSP_VELOR_HR_VARIABILITY = 32975,
    DSP_VELOR_DAILY_HOURS = 32983,
    DSP_VELOR_DISTANCE_PER_HOUR = 32984,
    DSP_VELOR_HEARTRATE_INTERPOLATION = 32985,
    DSP_VELOR_ACTIVITY_PER_HOUR = 32986,
    DSP_VELOR_VALID_HR_PER_HOUR = 32987,
    DSP_VELOR_MEASUREMENT_STATS = 32988,
    DSP_VELOR_HEIGHTDIFF = 32990,
    DSP_VELOR_HEARTRATE_CALC_FINAL = 32991,
    DSP_VELOR_WALKED_INCLINATION = 32992,
    DSP_VELOR_WALKED_DECLINATION = 32993,
};
Q_ENUM_NS(TrackIDs)

// The columns of the daily statistics (DSP_VELOR_DAILY_STAT).
enum VELORvectorColumnDailyStat {
    // The three per-class blocks have nine columns each, in class order: class c has its own
    // column at 2 + c, its average at 11 + c and its sum at 20 + c. Class 3 therefore uses columns
    // 5, 14 and 23.
    VELORValidCountsDayColumn = 0,
    VELORValidHRPerDayColumn = 1,
    VELORActivityClass0PerDayColumn = 2,
    VELORActivityClass1PerDayColumn = 3,
    VELORActivityClass2PerDayColumn = 4,
    VELORActivityClass3PerDayColumn = 5,
    VELORActivityClass4PerDayColumn = 6,
    VELORActivityClass5PerDayColumn = 7,
    VELORActivityClass6PerDayColumn = 8,
    VELORActivityClass7PerDayColumn = 9,
    VELORActivityClass8PerDayColumn = 10,
    VELORAvgPAEEperActivityClass0PerDayColumn = 11,
    VELORAvgPAEEperActivityClass1PerDayColumn = 12,
    VELORAvgPAEEperActivityClass2PerDayColumn = 13,
    VELORAvgPAEEperActivityClass3PerDayColumn = 14,
    VELORAvgPAEEperActivityClass4PerDayColumn = 15,
    VELORAvgPAEEperActivityClass5PerDayColumn = 16,
    VELORAvgPAEEperActivityClass6PerDayColumn = 17,
    VELORAvgPAEEperActivityClass7PerDayColumn = 18,
    VELORAvgPAEEperActivityClass8PerDayColumn = 19,
    VELORSumPAEEperActivityClass0PerDayColumn = 20,
    VELORSumPAEEperActivityClass1PerDayColumn = 21,
    VELORSumPAEEperActivityClass2PerDayColumn = 22,
    VELORSumPAEEperActivityClass3PerDayColumn = 23,
    VELORSumPAEEperActivityClass4PerDayColumn = 24,
    VELORSumPAEEperActivityClass5PerDayColumn = 25,
    VELORSumPAEEperActivityClass6PerDayColumn = 26,
    VELORSumPAEEperActivityClass7PerDayColumn = 27,
    VELORSumPAEEperActivityClass8PerDayColumn = 28,
    // The blocks leave no gap before this column, so a tenth activity class would not fit without
    // renumbering.
    VELORdistancePerDayColumn = 29,
    VELORPaeePerDayColumn = 30,
    VELORTotaleePerDayColumn = 31,
    VELORTotalInclinationColumn = 32,
    VELORTotalDeclinationColumn = 33
};
Q_ENUM_NS(VELORvectorColumnDailyStat)

// Enters the types above into the track type catalogue (once is enough, again changes nothing).
void registerTrackTypes();

} // namespace VelorTracks
