// The later groups of the kit pipeline: pressure and altitude, speed and distance, 2-s and minute
// classes with energy expenditure, the minute statistics, the minutes per class and the daily
// statistics.

#include "velorprocessor.h"

#include "activityclasses.h"
#include "dailystatistics.h"
#include "logcategories.h"
#include "measurement.h"
#include "minutestatistics.h"
#include "track.h"
#include "velorkit.h"
#include "velorperson.h"
#include "velortrackio.h"
#include "walking.h"

#include <algorithm>

namespace {

std::vector<qint64> sampleNumbersOf(const std::vector<VelorSample> &samples)
{
    std::vector<qint64> numbers;
    numbers.reserve(samples.size());
    for (const VelorSample &s : samples)
        numbers.push_back(s.sampleNumber);
    return numbers;
}

void feed(MarkLookup &lookup, const std::vector<VelorSample> &samples)
{
    std::vector<qint64> numbers;
    std::vector<double> values;
    VelorTrackIo::split(samples, numbers, values);
    lookup.append(numbers.data(), values.data(), numbers.size());
}

// Condenses a whole source into the bins given by targets. Callers index the result by target
// position, so it needs one value for each target, in the same order.
std::vector<double> reduce(const std::vector<qint64> &targets, const std::vector<VelorSample> &source,
                           BinReducer::Mode mode, bool gate, double divisor)
{
    BinReducer reducer(targets, mode, gate, divisor);
    std::vector<qint64> numbers;
    std::vector<double> values;
    VelorTrackIo::split(source, numbers, values);
    reducer.process(numbers.data(), values.data(), numbers.size());
    return reducer.finish();
}

// Row i belongs to numbers[i], so rows must be at least as long as numbers. A null track means
// nothing to write, which lets callers pass on what replaceTrack returned unchecked.
void writeVectors(Track *track, const std::vector<qint64> &numbers, const std::vector<QList<double>> &rows)
{
    if (!track)
        return;
    for (size_t i = 0; i < numbers.size(); ++i)
        track->addVectorSample(quint32(numbers[i]), rows[i]);
    track->saveAndReleaseAll();
}

} // namespace

// Each stage feeds the next: raw pressure, running median, running average, altitude, height
// walked. A missing step rate stops it after the altitude track has been written.
void VelorProcessor::calcPressureAndAltitude(VelorKit *kit)
{
    const quint64 hip = kit->getHipSerial();
    if (findTrack(hip, Track::MS5637_PRESS)) {
        // The filtered track is replaced only when raw pressure is there to rebuild it. Without
        // raw pressure, one that already exists is still used for the altitude below.
        replaceTrack(hip, Track::MS5637_PRESS_FILT);
        runningMedian(hip, Track::MS5637_PRESS, Track::MS5637_PRESS_MEDIAN, 640);
        runningAverage(hip, Track::MS5637_PRESS_MEDIAN, Track::MS5637_PRESS_FILT, 128, 5, 1, 128);
    } else {
        qCDebug(lcDsp) << " input tracks of Velor calcFilteredPressure not found, aborting.";
    }

    Track *filtered = findTrack(hip, Track::MS5637_PRESS_FILT);
    if (!filtered) {
        qCDebug(lcDsp) << " input tracks of Velor calcAboveSeaLevel not found, aborting.";
        return;
    }
    std::vector<VelorSample> altitude = VelorTrackIo::readAll(filtered);
    for (VelorSample &s : altitude)
        s.value = altitudeFromPressure(s.value);
    writeTrack(hip, Track::DSP_ABOVE_SEA_LEVEL, altitude);

    Track *stepRate = findTrack(hip, Track::DSP_VELOR_STEPS_AVG);
    if (!stepRate) {
        qCDebug(lcDsp) << " input tracks of Velor calcHeightDifferenceWalked not found, aborting.";
        return;
    }
    HeightWalked walked;
    feed(walked.stepRate, VelorTrackIo::readAll(stepRate));
    std::vector<qint64> numbers;
    std::vector<double> values;
    VelorTrackIo::split(altitude, numbers, values);
    std::vector<VelorSample> differences, climbed, descended;
    walked.process(numbers.data(), values.data(), numbers.size(), differences, climbed, descended);
    writeTrack(hip, Track::DSP_VELOR_HEIGHTDIFF, differences);
    writeTrack(hip, Track::DSP_VELOR_WALKED_INCLINATION, climbed);
    writeTrack(hip, Track::DSP_VELOR_WALKED_DECLINATION, descended);
}

// Estimates speed and distance from the average step rate and the body height. Without a step-rate
// track it returns before writing, so the four output tracks are left as they were.
void VelorProcessor::calcSpeed(VelorKit *kit)
{
    const quint64 hip = kit->getHipSerial();
    Track *stepRate = findTrack(hip, Track::DSP_VELOR_STEPS_AVG);
    if (!stepRate) {
        qCDebug(lcDsp) << " input tracks of Velor calc calcSpeed not found, aborting.";
        return;
    }
    SpeedEstimator estimator(VelorPerson::fromKit(*kit).heightCm);
    // The 2-s classes of an earlier run, when there is one: this run's come later.
    feed(estimator.epochClasses, readTrack(hip, Track::DSP_VELOR_CLASS_2s));
    std::vector<qint64> numbers;
    std::vector<double> values;
    VelorTrackIo::split(VelorTrackIo::readAll(stepRate), numbers, values);
    std::vector<SpeedEstimator::Sample> out;
    estimator.process(numbers.data(), values.data(), numbers.size(), out);
    std::vector<VelorSample> speed, perStep, perEpoch, accumulated;
    for (const auto &s : out) {
        speed.push_back({s.sampleNumber, s.speed});
        perStep.push_back({s.sampleNumber, s.perStep});
        perEpoch.push_back({s.sampleNumber, s.perEpoch});
        accumulated.push_back({s.sampleNumber, s.accumulated});
    }
    writeTrack(hip, Track::DSP_VELOR_SPEED, speed);
    writeTrack(hip, Track::DSP_VELOR_DISTANCE_PER_STEP, perStep);
    writeTrack(hip, Track::DSP_VELOR_DISTANCE_PER_2S, perEpoch);
    writeTrack(hip, Track::DSP_VELOR_DISTANCE_ACCUMULATED, accumulated);
}

// Works in two passes: the first classifies the 2-s epochs, the second gathers them into minutes
// and adds energy. The resting expenditure is worked out first because the minute pass needs it,
// and the kit attribute is set even when the input tracks are missing.
void VelorProcessor::calcClassesAndEnergy(VelorKit *kit)
{
    const quint64 hip = kit->getHipSerial();
    const VelorPerson person = VelorPerson::fromKit(*kit);
    const double ree =
        restingEnergyExpenditure(person.male, person.weightKg, person.ageYears, person.heightCm);
    // Stored with six significant digits (5.1234567 becomes "5.12346"), while the minute pass
    // below uses the full value.
    kit->setKitAttribute(VelorKit::ATTR_REE, QString::number(ree, 'g', 6));
    qCDebug(lcDsp).noquote() << "Resting EnergyExpenditure [kJ/min]: " + QString::number(ree) +
                                    " weight: " + QString::number(person.weightKg) +
                                    " age: " + QString::number(person.ageYears) +
                                    " size: " + QString::number(person.heightCm) +
                                    " gender (1=male) : " + QString::number(person.male ? 1 : 0);

    Track *counts = findTrack(hip, Track::DSP_VELOR_COUNTS_RELEVANT);
    Track *stepRate = findTrack(hip, Track::DSP_VELOR_STEPS_AVG);
    // Counts and step rate are required. Relative heart rate and backpack counts are optional:
    // they are read through readTrack without a check. done is called on this way out too.
    if (!counts || !stepRate) {
        qCDebug(lcDsp) << " input tracks of Velor 2s classes not found, aborting.";
        done(kit, hip, Track::DSP_VELOR_TOTAL_EE);
        return;
    }
    const std::vector<VelorSample> countSamples = VelorTrackIo::readAll(counts);
    const std::vector<VelorSample> relativeHr = readTrack(hip, Track::DSP_VELOR_HEARTRATE_RELATIVE_HR);
    EpochClassifier classifier;
    feed(classifier.counts, countSamples);
    feed(classifier.relativeHr, relativeHr);
    feed(classifier.backpackCounts, readTrack(hip, Track::DSP_VELOR_COUNTS_BACKPACK));
    feed(classifier.stepRate, VelorTrackIo::readAll(stepRate));
    // Up to where the counts end, and never past the recording's stop.
    qint64 last = countSamples.empty() ? -1 : countSamples.back().sampleNumber;
    Measurement *m = measurement();
    const qint64 seconds = m->getStartTime().secsTo(m->getStopTime());
    // A stop time equal to or before the start gives no limit, and the end of the counts stands
    // alone. Without counts, last is -1 and stays so, since the limit is positive.
    if (seconds > 0)
        last = std::min(last, seconds * VelorEpochs::kSamplesPerSecond);
    std::vector<VelorSample> epochClasses;
    classifier.classifyUpTo(last, epochClasses);
    writeTrack(hip, Track::DSP_VELOR_CLASS_2s, epochClasses);

    MinuteClassifier minutes(ree, sportsIntervals(kit->getId()));
    MarkLookup countAt, hrAt;
    feed(countAt, countSamples);
    feed(hrAt, relativeHr);
    std::vector<MinuteActivity> out;
    for (const VelorSample &e : epochClasses)
        minutes.addEpoch(e.sampleNumber, int(e.value), countAt.at(e.sampleNumber), hrAt.at(e.sampleNumber),
                         out);
    // Called after the last epoch, as it can still append to out; building the tracks earlier
    // could miss the end of the recording.
    minutes.finish(out);
    std::vector<VelorSample> classes, activityEnergy, totalEnergy;
    // The three tracks get one entry for each minute, in the same order.
    // calcMinutesPerActivityClass relies on that when it pairs classes and energies by index.
    for (const MinuteActivity &minute : out) {
        classes.push_back({minute.sampleNumber, double(minute.activityClass)});
        activityEnergy.push_back({minute.sampleNumber, minute.activityEnergy});
        totalEnergy.push_back({minute.sampleNumber, minute.totalEnergy});
    }
    writeTrack(hip, Track::DSP_VELOR_CLASS_60s, classes);
    writeTrack(hip, Track::DSP_VELOR_PAEE_AC_DEP, activityEnergy);
    writeTrack(hip, Track::DSP_VELOR_TOTAL_EE, totalEnergy);
    done(kit, hip, Track::DSP_VELOR_TOTAL_EE);
}

// Builds a table with a row for each minute and a column for each statistic. Needs the minute
// classes from calcClassesAndEnergy, whose sample numbers set the rows.
void VelorProcessor::calcOneMinuteAverages(VelorKit *kit, bool preferTarget)
{
    const quint64 hip = kit->getHipSerial();
    Track *output = replaceTrack(hip, Track::DSP_VELOR_60S_STAT);
    Track *minuteClasses = findTrack(hip, Track::DSP_VELOR_CLASS_60s);
    if (!minuteClasses) {
        qCDebug(lcDsp) << " input track of calcOneMinuteAverages not found, abort.";
        return;
    }
    qCDebug(lcDsp) << "Calculate one minute averages";
    const std::vector<qint64> targets = sampleNumbersOf(VelorTrackIo::readAll(minuteClasses));
    std::vector<QList<double>> rows(targets.size(), QList<double>());
    for (QList<double> &row : rows)
        row.reserve(MinuteStatistics::kColumns);
    // Filled with zeros, so a column whose source track is missing reads 0 and each row still has
    // kColumns values. calcDailyStatistics picks columns by fixed index and needs that.
    std::vector<std::vector<double>> columns(MinuteStatistics::kColumns,
                                             std::vector<double>(targets.size(), 0.0));
    for (const ColumnReduction &c : MinuteStatistics::columns(preferTarget)) {
        Track *source = findTrack(hip, c.sourceTrack);
        if (source)
            columns[size_t(c.column)] =
                reduce(targets, VelorTrackIo::readColumn(source, c.sourceColumn), c.mode, c.gate, c.divisor);
        // Reported even when the source is missing. Columns above 7 share the key of 7: column 9
        // would give min(9, 7) = 7.
        setProgress(kit, progressKey(hip, Track::DSP_VELOR_60S_STAT, std::min(c.column, 7)), 100);
    }
    // Turns columns into rows: columns[c][i] becomes value c of row i. Appending in ascending c
    // keeps each value at its column index.
    for (size_t i = 0; i < targets.size(); ++i)
        for (int c = 0; c < MinuteStatistics::kColumns; ++c)
            rows[i].append(columns[size_t(c)][i]);
    writeVectors(output, targets, rows);
}

// Spreads each minute over one column per activity class, in one table for the class and one for
// its energy. Has to run after calcClassesAndEnergy, which writes both inputs.
void VelorProcessor::calcMinutesPerActivityClass(VelorKit *kit)
{
    const quint64 hip = kit->getHipSerial();
    Track *classTrack = replaceTrack(hip, Track::DSP_VELOR_ACTIVITY_CLASS);
    Track *energyTrack = replaceTrack(hip, Track::DSP_VELOR_PAEE_PER_ACTIVITY);
    Track *minuteClasses = findTrack(hip, Track::DSP_VELOR_CLASS_60s);
    if (!minuteClasses) {
        qCDebug(lcDsp) << " input track of calcMinutesPerActivityClass not found, abort.";
        done(kit, hip, Track::DSP_VELOR_ACTIVITY_CLASS);
        return;
    }
    const std::vector<VelorSample> classes = VelorTrackIo::readAll(minuteClasses);
    const std::vector<VelorSample> energies = readTrack(hip, Track::DSP_VELOR_PAEE_AC_DEP);
    std::vector<qint64> numbers;
    std::vector<QList<double>> classRows, energyRows;
    for (size_t i = 0; i < classes.size(); ++i) {
        // Class and energy are paired by position, not by sample number. With 10 classes and 8
        // energies, minutes 8 and 9 (counted from 0) get an energy of 0. The total energy is
        // passed as 0.
        MinuteActivity minute{classes[i].sampleNumber, int(classes[i].value),
                              i < energies.size() ? energies[i].value : 0.0, 0.0};
        // Left uninitialised, so MinuteClassifier::columns has to set every element of both.
        std::array<double, ActivityClass::kCount> classColumns, energyColumns;
        MinuteClassifier::columns(minute, classColumns, energyColumns);
        numbers.push_back(minute.sampleNumber);
        classRows.emplace_back(classColumns.begin(), classColumns.end());
        energyRows.emplace_back(energyColumns.begin(), energyColumns.end());
    }
    writeVectors(classTrack, numbers, classRows);
    writeVectors(energyTrack, numbers, energyRows);
    done(kit, hip, Track::DSP_VELOR_ACTIVITY_CLASS);
}

// Works at three scales: calendar marks, hourly values for the charts and a table with a row for
// each day. The marks come first because the hourly and daily parts are both built on them. The
// hourly part reads the table of calcOneMinuteAverages, so that must have run.
void VelorProcessor::calcDailyStatistics(VelorKit *kit)
{
    const quint64 hip = kit->getHipSerial();
    Measurement *m = measurement();

    // Day and hour marks of the recording's calendar.
    const DayAndHourMarks marks = dayAndHourMarks(m->getStartTime(), m->getStopTime());
    std::vector<VelorSample> hourTrack, dayTrack;
    // Here the index serves as sample number and the hour mark as value. For days it is the
    // reverse: the mark is the sample number and the value counts from 1, so the second day end is
    // stored as {dayEnds[1], 2}.
    for (size_t i = 0; i < marks.hours.size(); ++i)
        hourTrack.push_back({qint64(i), double(marks.hours[i])});
    for (size_t n = 0; n < marks.dayEnds.size(); ++n)
        dayTrack.push_back({marks.dayEnds[n], double(n + 1)});
    writeTrack(hip, Track::DSP_VELOR_DAILY_HOURS, hourTrack);
    writeTrack(hip, Track::DSP_VELOR_DAY_CHANGE, dayTrack);

    Track *output = replaceTrack(hip, Track::DSP_VELOR_DAILY_STAT);
    qCDebug(lcDsp) << "Calculate daily stats";

    // Per hour of the charts.
    std::vector<MinuteSummary> minutes;
    if (Track *minuteStats = findTrack(hip, Track::DSP_VELOR_60S_STAT)) {
        const auto column = [&](int c) { return VelorTrackIo::readColumn(minuteStats, c); };
        // The numbers are column positions in the table written by calcOneMinuteAverages and must
        // follow any reordering there. All come from one track, so hr.size() can bound the loop
        // for the others; x, y and z are added into a single value.
        const auto hr = column(0), distance = column(2), x = column(3), y = column(4), z = column(5);
        for (size_t i = 0; i < hr.size(); ++i)
            minutes.push_back(
                {hr[i].sampleNumber, hr[i].value, distance[i].value, x[i].value + y[i].value + z[i].value});
    }
    const HourStatistics hours = hourStatistics(marks.hours, minutes);
    std::vector<VelorSample> distancePerHour, activityPerHour, hrPerHour;
    // hours.distance sets the loop length; the two shares are indexed with it and must be as long.
    // Hours are stored from 1, so index 0 becomes hour 1.
    for (size_t i = 0; i < hours.distance.size(); ++i) {
        const qint64 hour = qint64(i + 1);
        distancePerHour.push_back({hour, hours.distance[i]});
        activityPerHour.push_back({hour, hours.activeShare[i]});
        hrPerHour.push_back({hour, hours.heartRateShare[i]});
    }
    writeTrack(hip, Track::DSP_VELOR_DISTANCE_PER_HOUR, distancePerHour);
    writeTrack(hip, Track::DSP_VELOR_ACTIVITY_PER_HOUR, activityPerHour);
    writeTrack(hip, Track::DSP_VELOR_VALID_HR_PER_HOUR, hrPerHour);

    // Per day.
    const std::vector<qint64> &days = marks.dayEnds;
    std::vector<std::vector<double>> columns(DailyStatistics::kColumns,
                                             std::vector<double>(days.size(), 0.0));
    for (const ColumnReduction &c : DailyStatistics::columns()) {
        if (Track *source = findTrack(hip, c.sourceTrack))
            columns[size_t(c.column)] =
                reduce(days, VelorTrackIo::readColumn(source, c.sourceColumn), c.mode, c.gate, c.divisor);
    }
    // Goes through the track window by window, so the counter must carry its state from one window
    // to the next.
    const auto validMinutes = [&](int trackId) {
        ValidMinutesCounter counter(days);
        VelorTrackIo::forEachWindow(findTrack(hip, trackId), [&](const VelorTrackIo::Window &w) {
            counter.process(w.numbers.data(), w.values.data(), w.size());
            return true;
        });
        return counter.minutesPerDay();
    };
    // Assigned after the reductions, so these two columns hold the counted minutes whatever the
    // loop put there. Both need one entry for each day, as the row loop below indexes them by day.
    columns[DailyStatistics::kValidCountsColumn] = validMinutes(Track::DSP_VELOR_COUNTS_RELEVANT);
    columns[DailyStatistics::kValidHeartRateColumn] = validMinutes(Track::DSP_VELOR_HEARTRATE_INTERPOLATION);
    for (int sub : {29, 30, 31})
        done(kit, hip, Track::DSP_VELOR_DAILY_STAT, sub);

    std::vector<QList<double>> rows(days.size());
    for (size_t d = 0; d < days.size(); ++d)
        for (int c = 0; c < DailyStatistics::kColumns; ++c)
            rows[d].append(columns[size_t(c)][d]);
    writeVectors(output, days, rows);

    const std::array<double, 3> ratios = measurementRatios(columns[DailyStatistics::kValidCountsColumn],
                                                           columns[DailyStatistics::kValidHeartRateColumn]);
    // A recording without a day end gets no ratios written. Otherwise the ratios form a single
    // row, under sample number 1, for the whole measurement.
    if (!days.empty()) {
        Track *stats = replaceTrack(hip, Track::DSP_VELOR_MEASUREMENT_STATS);
        if (stats) {
            stats->addVectorSample(1, {ratios[0], ratios[1], ratios[2]});
            stats->saveAndReleaseAll();
        }
    }
}
