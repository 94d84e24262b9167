#pragma once

#include "marklookup.h"
#include "sampleintervals.h"
#include "velorepochs.h"

#include <array>
#include <vector>

// Activity classes of the charts: 0 inactivity, 1 low activity, 2 walking,
// 3 march with backpack, 4 material handling, 5 moderate activity, 6 running,
// 7 sport, 8 intense activity. The 2-s classes use 0, 2, 3, 4 and 6.
namespace ActivityClass {
constexpr int kCount = 9;
enum
{
    Inactivity = 0,
    LowActivity = 1,
    Walking = 2,
    MarchWithBackpack = 3,
    MaterialHandling = 4,
    ModerateActivity = 5,
    Running = 6,
    Sport = 7,
    IntenseActivity = 8
};
} // namespace ActivityClass

// The class of one 2-s epoch from its relative heart rate, relevant counts,
// backpack counts and steps per second.
int classOfEpoch(double relativeHr, double counts, double backpackCounts, double stepsPerSecond);

// The 2-s classes on one epoch grid (0, 128, 256, ...) over the whole
// recording, up to where its input tracks end (not the planned stop time). The inputs are fed into the
// lookups window by window; then classifyUpTo(s) classes the marks up to s, which all inputs must have
// reached.
class EpochClassifier
{
public:
    MarkLookup relativeHr;
    MarkLookup counts;
    MarkLookup backpackCounts;
    MarkLookup stepRate; // steps per 2-s epoch

    void classifyUpTo(qint64 last, std::vector<VelorSample> &out);

private:
    qint64 m_next = 0;
};

// Resting energy expenditure (Mifflin-St Jeor, kcal per day) in kJ per minute.
double restingEnergyExpenditure(bool male, int weightKg, int ageYears, int heightCm);

// One minute of the minute classifier.
struct MinuteActivity
{
    qint64 sampleNumber; // of the minute's last epoch
    int activityClass;
    double activityEnergy; // kJ/min
    double totalEnergy;    // kJ/min, resting energy included
};

// Minute classes and energy from 30 consecutive 2-s classes each (the last
// minute may be shorter). A running minute blocks the mixed material-handling
// rule for the next two minutes; a minute inside a sports lesson is sport,
// its energy following the class it had before.
class MinuteClassifier
{
public:
    MinuteClassifier(double restingEnergy, SampleIntervals sports = {});

    void addEpoch(qint64 sampleNumber, int epochClass, double counts, double relativeHr,
                  std::vector<MinuteActivity> &out);
    // The recording ended: closes a shorter last minute, whose energies are its share of a minute.
    void finish(std::vector<MinuteActivity> &out);

    // The minute's class as one column per class (1 in its own), and its
    // activity energy in its class's column.
    static void columns(const MinuteActivity &minute, std::array<double, ActivityClass::kCount> &classes,
                        std::array<double, ActivityClass::kCount> &energy);

private:
    void close(std::vector<MinuteActivity> &out);

    double m_restingEnergy;
    SampleIntervals m_sports;
    std::array<int, ActivityClass::kCount> m_histogram{};
    int m_epochs = 0;
    double m_hrSum = 0.0;
    int m_hrCount = 0;
    double m_countSum = 0.0;
    qint64 m_lastSample = 0;
    int m_previous1 = 0;
    int m_previous2 = 0;
};
