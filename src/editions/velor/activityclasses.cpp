/*
 * Sorts activity into classes in two stages and estimates the energy spent. classOfEpoch judges a
 * single epoch by fixed thresholds; MinuteClassifier collects 30 epochs and closes them into one
 * minute with class and energy. addEpoch closes full minutes by itself, while finish has to be
 * called at the end for a shorter rest. The classes of the last two minutes influence the next
 * one, so epochs must arrive in time order.
 */
#include "activityclasses.h"

#include <algorithm>

#include <utility>

// The first match wins, from the most vigorous class down: 230 counts at 2 steps a second miss
// Running and become Walking, or MarchWithBackpack from 50 backpack counts on.
int classOfEpoch(double relativeHr, double counts, double backpackCounts, double stepsPerSecond)
{
    using namespace ActivityClass;
    if (counts >= 220 && stepsPerSecond >= 2.3)
        return Running;
    if (counts >= 50 && stepsPerSecond >= 1)
        return backpackCounts >= 50 ? MarchWithBackpack : Walking;
    if (relativeHr > 50 && relativeHr < 140 && stepsPerSecond < 1 && counts < 200)
        return MaterialHandling;
    return Inactivity;
}

void EpochClassifier::classifyUpTo(qint64 last, std::vector<VelorSample> &out)
{
    // m_next outlives the call, so the next one continues where this one stopped and no epoch is
    // put out twice.
    for (; m_next <= last; m_next += VelorEpochs::kEpoch) {
        const int c = classOfEpoch(relativeHr.at(m_next), counts.at(m_next), backpackCounts.at(m_next),
                                   stepRate.at(m_next) * 0.5);
        out.push_back({m_next, static_cast<double>(c)});
    }
}

double restingEnergyExpenditure(bool male, int weightKg, int ageYears, int heightCm)
{
    const double kcalPerDay =
        9.99 * weightKg + 6.25 * heightCm - 4.92 * ageYears + (male ? 166.0 : 0.0) - 161.0;
    // From kcal a day to kJ a minute: a man of 80 kg, 30 years and 180 cm has 1781.6 kcal, about
    // 5.18 kJ a minute.
    return kcalPerDay * 4.184 / 1440.0;
}

MinuteClassifier::MinuteClassifier(double restingEnergy, SampleIntervals sports)
    : m_restingEnergy(restingEnergy), m_sports(std::move(sports))
{
}

void MinuteClassifier::addEpoch(qint64 sampleNumber, int epochClass, double counts, double relativeHr,
                                std::vector<MinuteActivity> &out)
{
    // An epoch of unknown class still counts in m_epochs and so lowers the share of every class.
    if (epochClass >= 0 && epochClass < ActivityClass::kCount)
        ++m_histogram[epochClass];
    ++m_epochs;
    m_countSum += counts;
    // Epochs without a heart rate stay out of the mean.
    if (relativeHr > 0) {
        m_hrSum += relativeHr;
        ++m_hrCount;
    }
    m_lastSample = sampleNumber;
    if (m_epochs == 30)
        close(out);
}

void MinuteClassifier::finish(std::vector<MinuteActivity> &out)
{
    if (m_epochs > 0)
        close(out);
}

void MinuteClassifier::close(std::vector<MinuteActivity> &out)
{
    using namespace ActivityClass;
    const double hrRel = m_hrCount > 0 ? m_hrSum / m_hrCount : 0.0;
    // Scaled to 30 epochs: 500 counts in 10 epochs give 1500.
    const double cpm = m_countSum / m_epochs * 30.0;
    std::array<double, kCount> f;
    for (int k = 0; k < kCount; ++k)
        f[k] = static_cast<double>(m_histogram[k]) / m_epochs;

    // A class needs a clear majority: 21 of 30 epochs (0.70) suffice, 20 (0.667) do not. Mixed
    // material handling gets by with less, but not within two minutes after running.
    int c = Inactivity;
    if (f[Walking] > 0.67)
        c = Walking;
    else if (f[MarchWithBackpack] > 0.67)
        c = MarchWithBackpack;
    else if (f[Running] > 0.67)
        c = Running;
    else if (f[MaterialHandling] > 0.35 && (f[Walking] > 0.25 || f[Running] > 0.25) &&
             m_previous1 != Running && m_previous2 != Running)
        c = MaterialHandling;
    else if (f[MaterialHandling] > 0.67 && cpm > 0)
        c = MaterialHandling;

    double energy = 0.0;
    switch (c) {
    case Walking:
        energy = 0.5859 * hrRel - 5.1508;
        break;
    case MarchWithBackpack:
        energy = 0.781 * hrRel - 15.9337;
        break;
    case MaterialHandling:
        energy = 0.0023 * cpm + 0.4485 * hrRel - 1.5166;
        break;
    case Running:
        energy = 0.7542 * hrRel - 8.78;
        break;
    default:
        energy = 0.484 * hrRel + 0.001 * cpm - 4.7964;
        break;
    }
    // Set after the energy, which keeps the formula of the class found first, and before the
    // levels below, which then no longer apply.
    if (m_sports.contains(m_lastSample))
        c = Sport;
    if (energy < 0 || hrRel == 0)
        energy = 0;
    // Splits inactivity by energy: from 2.6 low, above 10.5 moderate, above 26.2 intense.
    if (c == Inactivity && energy >= 2.6)
        c = energy > 26.2 ? IntenseActivity : energy > 10.5 ? ModerateActivity : LowActivity;

    // The formulas give energy per minute; a shorter last minute (the measurement stopped within it)
    // holds only its share, so a short measurement is not counted as a whole minute.
    const double share = std::min(1.0, m_epochs / 30.0);
    out.push_back({m_lastSample, c, energy * share, (energy + m_restingEnergy) * share});
    m_previous2 = m_previous1;
    m_previous1 = c;
    m_histogram.fill(0);
    m_epochs = 0;
    m_hrSum = 0.0;
    m_hrCount = 0;
    m_countSum = 0.0;
}

void MinuteClassifier::columns(const MinuteActivity &minute,
                               std::array<double, ActivityClass::kCount> &classes,
                               std::array<double, ActivityClass::kCount> &energy)
{
    for (int k = 0; k < ActivityClass::kCount; ++k) {
        classes[k] = minute.activityClass == k ? 1.0 : 0.0;
        energy[k] = minute.activityClass == k ? minute.activityEnergy : 0.0;
    }
}
