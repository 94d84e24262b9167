// The later groups of the kit pipeline: pressure and altitude, speed and distance, 2-s and minute
// classes with energy expenditure, the minute statistics, the minutes per class and the daily
// statistics.

#include "velorprocessor.h"

#include "activityclasses.h"
#include "dailystatistics.h"
#include "logcategories.h"
#include "measurement.h"
#include "minutestatistics.h"
#include "savetally.h"
#include "track.h"
#include "velorkit.h"
#include "velorperson.h"
#include "velortrackio.h"
#include "velortracks.h"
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

// The source column reduced onto the bins of targets, read window by window.
std::vector<double> reduce(const std::vector<qint64> &targets, Track *source, const ColumnReduction &c)
{
    // One reducer lives through the whole walk, so a bin whose samples lie on both sides of a
    // window edge is still reduced as one. The callers index the result by the position of the
    // target, so finish has to give one value per target, in the order of targets.
    BinReducer reducer(targets, c.mode, c.gate, c.divisor);
    VelorTrackIo::forEachColumnWindow(source, c.sourceColumn, [&](const VelorTrackIo::Window &w) {
        reducer.process(w.numbers.data(), w.values.data(), w.size());
        return true;
    });
    return reducer.finish();
}

// Number i is written with row i, so rows must be at least as long as numbers; the length is not
// checked here.
void writeVectors(Track *track, const std::vector<qint64> &numbers, const std::vector<QList<double>> &rows)
{
    VelorTrackIo::VectorOutput output(track);
    for (size_t i = 0; i < numbers.size(); ++i)
        output.add(numbers[i], rows[i]);
}

} // namespace

// Works in three steps: the raw pressure goes through a median and an average, the filtered
// pressure becomes altitude, and altitude with the step rate gives the height walked. A missing
// input ends only what depends on it: without raw pressure a filtered track that is already there
// is still used, and without a step rate the altitude is still written.
void VelorProcessor::calcPressureAndAltitude(VelorKit *kit)
{
    const quint64 hip = kit->getHipSerial();
    // The group's progress: the filters up to 40 %, the altitude and the height walked after.
    const QString progressLabel = progressKey(hip, Track::DSP_ABOVE_SEA_LEVEL, 0);
    if (findTrack(hip, Track::MS5637_PRESS)) {
        replaceTrack(hip, Track::MS5637_PRESS_FILT);
        // The average below reads the track that this median fills, so the two calls cannot change
        // places.
        runningMedian(hip, Track::MS5637_PRESS, Track::MS5637_PRESS_MEDIAN, 640);
        setProgress(kit, progressLabel, 25);
        runningAverage(hip, Track::MS5637_PRESS_MEDIAN, Track::MS5637_PRESS_FILT, 128, 5, 1, 128);
        setProgress(kit, progressLabel, 40);
    } else {
        qCDebug(lcDsp) << " input tracks of Velor calcFilteredPressure not found, aborting.";
    }

    Track *filtered = findTrack(hip, Track::MS5637_PRESS_FILT);
    // Even the early exit reports the group through done. The stages after it do the same when an
    // input is missing, except calcOneMinuteAverages, which just returns.
    if (!filtered) {
        qCDebug(lcDsp) << " input tracks of Velor calcAboveSeaLevel not found, aborting.";
        done(kit, hip, Track::DSP_ABOVE_SEA_LEVEL);
        return;
    }
    const qint64 lastFiltered = qint64(filtered->getMaxSampleNumber());
    // Altitude and the height walked go out window by window of the filtered pressure.
    VelorTrackIo::Output altitudeOut(replaceTrack(hip, Track::DSP_ABOVE_SEA_LEVEL));
    Track *stepRate = findTrack(hip, VelorTracks::DSP_VELOR_STEPS_AVG);
    if (!stepRate)
        qCDebug(lcDsp) << " input tracks of Velor calcHeightDifferenceWalked not found, aborting.";
    // Without a step rate the three height tracks are not replaced. Their outputs are then built
    // on nullptr, and the window callback returns before it adds anything to them.
    const auto outputFor = [&](int trackId) { return stepRate ? replaceTrack(hip, trackId) : nullptr; };
    VelorTrackIo::Output differencesOut(outputFor(VelorTracks::DSP_VELOR_HEIGHTDIFF));
    VelorTrackIo::Output climbedOut(outputFor(VelorTracks::DSP_VELOR_WALKED_INCLINATION));
    VelorTrackIo::Output descendedOut(outputFor(VelorTracks::DSP_VELOR_WALKED_DECLINATION));
    VelorTrackIo::Input stepRateIn(stepRate);
    // Declared outside the callback, as the step rate fed into it and its own state must carry
    // over from one window of pressure to the next.
    HeightWalked walked;
    std::vector<double> altitudes;
    std::vector<VelorSample> differences, climbed, descended;
    VelorTrackIo::forEachWindow(filtered, [&](const VelorTrackIo::Window &w) {
        altitudes.resize(w.size());
        for (size_t i = 0; i < w.size(); ++i) {
            altitudes[i] = altitudeFromPressure(w.values[i]);
            altitudeOut.add(w.numbers[i], altitudes[i]);
        }
        // The walk covers the last 60 % of the group's progress. Halfway through the track
        // progressPercent gives 50, so the label shows 40 + 50 * 60 / 100 = 70; at the end it
        // shows 100.
        if (w.size() > 0)
            setProgress(kit, progressLabel, 40 + progressPercent(w.numbers.back(), lastFiltered) * 60 / 100);
        // The altitudes of this window are already written at this point, so returning true only
        // skips the height walked and lets the walk go on.
        if (!stepRate || w.size() == 0)
            return true;
        // The step rate has to reach the last sample of this window before process runs, because
        // process pairs the altitudes with it. Reading no further keeps the memory bound to the
        // window.
        stepRateIn.feedUpTo(walked.stepRate, w.numbers.back());
        walked.process(w.numbers.data(), altitudes.data(), w.size(), differences, climbed, descended);
        differencesOut.add(differences);
        climbedOut.add(climbed);
        descendedOut.add(descended);
        // The three vectors are reused, so they are emptied once written; otherwise samples of
        // this window could go out again with the next one.
        differences.clear();
        climbed.clear();
        descended.clear();
        return true;
    });
    done(kit, hip, Track::DSP_ABOVE_SEA_LEVEL);
}

// Walks the step rate once and turns it into speed, distance per step, distance per epoch and
// accumulated distance. It has to run before calcClassesAndEnergy replaces the 2-s classes, since
// it reads those of the earlier run.
void VelorProcessor::calcSpeed(VelorKit *kit)
{
    const quint64 hip = kit->getHipSerial();
    Track *stepRate = findTrack(hip, VelorTracks::DSP_VELOR_STEPS_AVG);
    if (!stepRate) {
        qCDebug(lcDsp) << " input tracks of Velor calc calcSpeed not found, aborting.";
        done(kit, hip, VelorTracks::DSP_VELOR_SPEED);
        return;
    }
    const qint64 lastStepRate = qint64(stepRate->getMaxSampleNumber());
    // Only the height is taken from the person. The one estimator serves all windows, so the
    // accumulated distance does not start again at a window edge.
    SpeedEstimator estimator(VelorPerson::fromKit(*kit).heightCm);
    // The 2-s classes of an earlier run, when there is one: this run's come later. Read as far as
    // each window of the step rate reaches.
    VelorTrackIo::Input earlierClasses(findTrack(hip, VelorTracks::DSP_VELOR_CLASS_2s));
    VelorTrackIo::Output speedOut(replaceTrack(hip, VelorTracks::DSP_VELOR_SPEED));
    VelorTrackIo::Output perStepOut(replaceTrack(hip, VelorTracks::DSP_VELOR_DISTANCE_PER_STEP));
    VelorTrackIo::Output perEpochOut(replaceTrack(hip, VelorTracks::DSP_VELOR_DISTANCE_PER_2S));
    VelorTrackIo::Output accumulatedOut(replaceTrack(hip, VelorTracks::DSP_VELOR_DISTANCE_ACCUMULATED));
    std::vector<SpeedEstimator::Sample> out;
    VelorTrackIo::forEachWindow(stepRate, [&](const VelorTrackIo::Window &w) {
        if (w.size() == 0)
            return true;
        earlierClasses.feedUpTo(estimator.epochClasses, w.numbers.back());
        estimator.process(w.numbers.data(), w.values.data(), w.size(), out);
        // Each estimate goes to all four tracks under the same sample number, so the tracks stay
        // aligned with one another.
        for (const auto &s : out) {
            speedOut.add(s.sampleNumber, s.speed);
            perStepOut.add(s.sampleNumber, s.perStep);
            perEpochOut.add(s.sampleNumber, s.perEpoch);
            accumulatedOut.add(s.sampleNumber, s.accumulated);
        }
        out.clear();
        setProgress(kit, progressKey(hip, VelorTracks::DSP_VELOR_SPEED, 0),
                    progressPercent(w.numbers.back(), lastStepRate));
        return true;
    });
    done(kit, hip, VelorTracks::DSP_VELOR_SPEED);
}

// The resting energy is computed and stored on the kit before the inputs are checked, so the
// attribute is set even when counts or step rate are missing. In that case the class and energy
// tracks are not replaced.
void VelorProcessor::calcClassesAndEnergy(VelorKit *kit)
{
    const quint64 hip = kit->getHipSerial();
    const VelorPerson person = VelorPerson::fromKit(*kit);
    const double ree =
        restingEnergyExpenditure(person.male, person.weightKg, person.ageYears, person.heightCm);
    // Format 'g' with 6 keeps six significant digits: 4.8765432 is stored as 4.87654, and that
    // shorter value is what the minutes are computed with.
    kit->setKitAttribute(VelorKit::ATTR_REE, QString::number(ree, 'g', 6));
    // The minutes use the value as stored (six digits), as a later run from the stored kit would.
    const double storedRee = kit->getKitAttribute(VelorKit::ATTR_REE).toString().toDouble();
    qCDebug(lcDsp).noquote() << "Resting EnergyExpenditure [kJ/min]: " + QString::number(ree) +
                                    " weight: " + QString::number(person.weightKg) +
                                    " age: " + QString::number(person.ageYears) +
                                    " size: " + QString::number(person.heightCm) +
                                    " gender (1=male) : " + QString::number(person.male ? 1 : 0);

    Track *counts = findTrack(hip, VelorTracks::DSP_VELOR_COUNTS_RELEVANT);
    Track *stepRate = findTrack(hip, VelorTracks::DSP_VELOR_STEPS_AVG);
    if (!counts || !stepRate) {
        qCDebug(lcDsp) << " input tracks of Velor 2s classes not found, aborting.";
        done(kit, hip, VelorTracks::DSP_VELOR_TOTAL_EE);
        return;
    }
    // Up to where the counts end, and never past the recording's stop.
    qint64 last = counts->getNumberOfSamples() > 0 ? qint64(counts->getMaxSampleNumber()) : -1;
    Measurement *m = measurement();
    const qint64 seconds = m->getStartTime().secsTo(m->getStopTime());
    // The limit holds only when the stop lies after the start. Qt's secsTo gives 0 for an invalid
    // time, so a recording without a valid stop is bounded by its counts alone.
    if (seconds > 0)
        last = std::min(last, seconds * VelorEpochs::kSamplesPerSecond);

    // The epochs are classed window by window of the counts; every other input is read just as far
    // as the epochs of that window need, and the classes go out as they are made.
    Track *relativeHr = findTrack(hip, VelorTracks::DSP_VELOR_HEARTRATE_RELATIVE_HR);
    VelorTrackIo::Input countsIn(counts), relativeHrIn(relativeHr),
        backpackIn(findTrack(hip, VelorTracks::DSP_VELOR_COUNTS_BACKPACK)), stepRateIn(stepRate);
    // The minute classifier pairs each epoch with its counts and relative rate once more.
    VelorTrackIo::Input countAtIn(counts), hrAtIn(relativeHr);
    EpochClassifier classifier;
    // These lookups have readers of their own because countsIn and relativeHrIn are already at the
    // end of the window when an epoch inside it asks for its values. The second pair moves forward
    // at the pace of the epochs.
    MarkLookup countAt, hrAt;
    MinuteClassifier minutes(storedRee, sportsIntervals(kit->getId()));
    VelorTrackIo::Output epochOut(replaceTrack(hip, VelorTracks::DSP_VELOR_CLASS_2s));
    VelorTrackIo::Output classOut(replaceTrack(hip, VelorTracks::DSP_VELOR_CLASS_60s));
    VelorTrackIo::Output activityOut(replaceTrack(hip, VelorTracks::DSP_VELOR_PAEE_AC_DEP));
    VelorTrackIo::Output totalOut(replaceTrack(hip, VelorTracks::DSP_VELOR_TOTAL_EE));
    std::vector<VelorSample> epochClasses;
    std::vector<MinuteActivity> out;
    // The three tracks are filled from the same list, so entry n of each belongs to the same
    // minute. calcMinutesPerActivityClass relies on this when it pairs classes and energies by
    // position.
    const auto writeMinutes = [&] {
        for (const MinuteActivity &minute : out) {
            classOut.add(minute.sampleNumber, double(minute.activityClass));
            activityOut.add(minute.sampleNumber, minute.activityEnergy);
            totalOut.add(minute.sampleNumber, minute.totalEnergy);
        }
        out.clear();
    };
    VelorTrackIo::Window window;
    while (countsIn.next(window)) {
        // An empty window has no last number, and the call to back() below would be undefined on
        // it.
        if (window.size() == 0)
            continue;
        classifier.counts.append(window.numbers.data(), window.values.data(), window.size());
        // With last at 1000, a window ending at 800 gives 800 and one ending at 1500 gives 1000,
        // so no epoch is asked for beyond the end of the recording.
        const qint64 upTo = std::min(last, window.numbers.back());
        relativeHrIn.feedUpTo(classifier.relativeHr, upTo);
        backpackIn.feedUpTo(classifier.backpackCounts, upTo);
        stepRateIn.feedUpTo(classifier.stepRate, upTo);
        // All inputs must have been fed up to upTo by now, since the epochs are classed from what
        // the classifier holds at this moment.
        classifier.classifyUpTo(upTo, epochClasses);
        epochOut.add(epochClasses);
        for (const VelorSample &e : epochClasses) {
            // Both lookups are brought up to the epoch's own sample number first, so that the at
            // calls below find its values.
            countAtIn.feedUpTo(countAt, e.sampleNumber);
            hrAtIn.feedUpTo(hrAt, e.sampleNumber);
            minutes.addEpoch(e.sampleNumber, int(e.value), countAt.at(e.sampleNumber),
                             hrAt.at(e.sampleNumber), out);
        }
        epochClasses.clear();
        writeMinutes();
        setProgress(kit, progressKey(hip, VelorTracks::DSP_VELOR_TOTAL_EE, 0), progressPercent(upTo, last));
    }
    epochOut.finish();
    // Minutes still open after the last epoch come out here. The order matters: finish first, then
    // the last writeMinutes, and only then may the three outputs be finished.
    minutes.finish(out);
    writeMinutes();
    classOut.finish();
    activityOut.finish();
    totalOut.finish();
    done(kit, hip, VelorTracks::DSP_VELOR_TOTAL_EE);
}

// Makes one row per minute class, with one value per statistic. It needs the minute classes of
// calcClassesAndEnergy, and its rows are what calcDailyStatistics later reads by column number.
// The output track is replaced before the check, so this happens even when the classes are
// missing.
void VelorProcessor::calcOneMinuteAverages(VelorKit *kit, bool preferTarget)
{
    const quint64 hip = kit->getHipSerial();
    Track *output = replaceTrack(hip, VelorTracks::DSP_VELOR_60S_STAT);
    Track *minuteClasses = findTrack(hip, VelorTracks::DSP_VELOR_CLASS_60s);
    if (!minuteClasses) {
        qCDebug(lcDsp) << " input track of calcOneMinuteAverages not found, abort.";
        return;
    }
    qCDebug(lcDsp) << "Calculate one minute averages";
    const std::vector<qint64> targets = sampleNumbersOf(VelorTrackIo::readAll(minuteClasses));
    std::vector<QList<double>> rows(targets.size(), QList<double>());
    for (QList<double> &row : rows)
        row.reserve(MinuteStatistics::kColumns);
    // Every column starts with a zero for each minute. A statistic whose source track is missing
    // therefore stays 0.0 and the rows keep their full width.
    std::vector<std::vector<double>> columns(MinuteStatistics::kColumns,
                                             std::vector<double>(targets.size(), 0.0));
    for (const ColumnReduction &c : MinuteStatistics::columns(preferTarget)) {
        Track *source = findTrack(hip, c.sourceTrack);
        if (source)
            columns[size_t(c.column)] = reduce(targets, source, c);
        // Columns above 7 share the progress key of column 7, so column 9 reports under 7. A
        // column without a source is reported as complete too.
        setProgress(kit, progressKey(hip, VelorTracks::DSP_VELOR_60S_STAT, std::min(c.column, 7)), 100);
    }
    // Turns columns into rows: the value at columns[2][5] becomes entry 2 of row 5. The order of c
    // fixes the column numbers that readers of the track use.
    for (size_t i = 0; i < targets.size(); ++i)
        for (int c = 0; c < MinuteStatistics::kColumns; ++c)
            rows[i].append(columns[size_t(c)][i]);
    writeVectors(output, targets, rows);
}

// Spreads each minute over one column per activity class, once for the class and once for its
// energy. Both output tracks are replaced before the input is looked up.
void VelorProcessor::calcMinutesPerActivityClass(VelorKit *kit)
{
    const quint64 hip = kit->getHipSerial();
    Track *classTrack = replaceTrack(hip, VelorTracks::DSP_VELOR_ACTIVITY_CLASS);
    Track *energyTrack = replaceTrack(hip, VelorTracks::DSP_VELOR_PAEE_PER_ACTIVITY);
    Track *minuteClasses = findTrack(hip, VelorTracks::DSP_VELOR_CLASS_60s);
    if (!minuteClasses) {
        qCDebug(lcDsp) << " input track of calcMinutesPerActivityClass not found, abort.";
        done(kit, hip, VelorTracks::DSP_VELOR_ACTIVITY_CLASS);
        return;
    }
    // Minute by minute as the classes are read; the energies pair with them by position.
    VelorTrackIo::Input energiesIn(findTrack(hip, VelorTracks::DSP_VELOR_PAEE_AC_DEP));
    VelorTrackIo::Window energies;
    size_t nextEnergy = 0;
    bool moreEnergies = true;
    // Gives the next energy at each call and loads a new window when the current one is used up.
    // After a window of three, the fourth call finds nextEnergy at 3, reads on and starts again at
    // 0. The loop also passes over empty windows, and once the track ends the answer is 0.0.
    const auto energy = [&] {
        while (moreEnergies && nextEnergy >= energies.size()) {
            moreEnergies = energiesIn.next(energies);
            nextEnergy = 0;
        }
        return moreEnergies ? energies.values[nextEnergy++] : 0.0;
    };
    VelorTrackIo::VectorOutput classOut(classTrack), energyOut(energyTrack);
    const qint64 lastMinute = qint64(minuteClasses->getMaxSampleNumber());
    VelorTrackIo::forEachWindow(minuteClasses, [&](const VelorTrackIo::Window &w) {
        for (size_t i = 0; i < w.size(); ++i) {
            // energy() must be called exactly once per minute, also for minutes whose class needs
            // none, or all later energies would shift to the wrong minute.
            const MinuteActivity minute{w.numbers[i], int(w.values[i]), energy(), 0.0};
            std::array<double, ActivityClass::kCount> classColumns, energyColumns;
            MinuteClassifier::columns(minute, classColumns, energyColumns);
            classOut.add(minute.sampleNumber, QList<double>(classColumns.begin(), classColumns.end()));
            energyOut.add(minute.sampleNumber, QList<double>(energyColumns.begin(), energyColumns.end()));
        }
        if (w.size() > 0)
            setProgress(kit, progressKey(hip, VelorTracks::DSP_VELOR_ACTIVITY_CLASS, 0),
                        progressPercent(w.numbers.back(), lastMinute));
        return true;
    });
    classOut.finish();
    energyOut.finish();
    done(kit, hip, VelorTracks::DSP_VELOR_ACTIVITY_CLASS);
}

// Writes the calendar marks first, then the hourly values, the daily rows and last the ratios of
// the whole measurement. The hourly part depends on the rows of calcOneMinuteAverages; without
// them it runs on an empty list of minutes.
void VelorProcessor::calcDailyStatistics(VelorKit *kit)
{
    const quint64 hip = kit->getHipSerial();
    Measurement *m = measurement();

    // Day and hour marks of the recording's calendar.
    const DayAndHourMarks marks = dayAndHourMarks(m->getStartTime(), m->getStopTime());
    std::vector<VelorSample> hourTrack, dayTrack;
    for (size_t i = 0; i < marks.hours.size(); ++i)
        hourTrack.push_back({qint64(i), double(marks.hours[i])});
    // Here the sample number is the end of the day and the value is the day's number counted from
    // 1, while the hour marks above are numbered by position from 0.
    for (size_t n = 0; n < marks.dayEnds.size(); ++n)
        dayTrack.push_back({marks.dayEnds[n], double(n + 1)});
    writeTrack(hip, VelorTracks::DSP_VELOR_DAILY_HOURS, hourTrack);
    writeTrack(hip, VelorTracks::DSP_VELOR_DAY_CHANGE, dayTrack);

    Track *output = replaceTrack(hip, VelorTracks::DSP_VELOR_DAILY_STAT);
    qCDebug(lcDsp) << "Calculate daily stats";

    // Per hour of the charts.
    std::vector<MinuteSummary> minutes;
    if (Track *minuteStats = findTrack(hip, VelorTracks::DSP_VELOR_60S_STAT)) {
        const auto column = [&](int c) { return VelorTrackIo::readColumn(minuteStats, c); };
        const auto hr = column(0), distance = column(2), x = column(3), y = column(4), z = column(5);
        // The columns are indexed together, which holds because every row was written with the
        // full set of columns. The last field is the sum of columns 3 to 5: 10, 20 and 5 give 35.
        for (size_t i = 0; i < hr.size(); ++i)
            minutes.push_back(
                {hr[i].sampleNumber, hr[i].value, distance[i].value, x[i].value + y[i].value + z[i].value});
    }
    const HourStatistics hours = hourStatistics(marks.hours, minutes);
    std::vector<VelorSample> distancePerHour, activityPerHour, hrPerHour;
    // Hours are numbered from 1, so entry 0 is written as hour 1. The other two lists are read at
    // the same index and must be as long as distance.
    for (size_t i = 0; i < hours.distance.size(); ++i) {
        const qint64 hour = qint64(i + 1);
        distancePerHour.push_back({hour, hours.distance[i]});
        activityPerHour.push_back({hour, hours.activeShare[i]});
        hrPerHour.push_back({hour, hours.heartRateShare[i]});
    }
    writeTrack(hip, VelorTracks::DSP_VELOR_DISTANCE_PER_HOUR, distancePerHour);
    writeTrack(hip, VelorTracks::DSP_VELOR_ACTIVITY_PER_HOUR, activityPerHour);
    writeTrack(hip, VelorTracks::DSP_VELOR_VALID_HR_PER_HOUR, hrPerHour);
    done(kit, hip, VelorTracks::DSP_VELOR_DAILY_STAT, 29);

    // Per day.
    const std::vector<qint64> &days = marks.dayEnds;
    std::vector<std::vector<double>> columns(DailyStatistics::kColumns,
                                             std::vector<double>(days.size(), 0.0));
    for (const ColumnReduction &c : DailyStatistics::columns()) {
        if (Track *source = findTrack(hip, c.sourceTrack))
            columns[size_t(c.column)] = reduce(days, source, c);
    }
    // Each call starts a fresh counter on the same day ends, so the counts and the heart rate are
    // tallied apart from each other.
    const auto validMinutes = [&](int trackId) {
        ValidMinutesCounter counter(days);
        VelorTrackIo::forEachWindow(findTrack(hip, trackId), [&](const VelorTrackIo::Window &w) {
            counter.process(w.numbers.data(), w.values.data(), w.size());
            return true;
        });
        return counter.minutesPerDay();
    };
    // Set after the loop over the reductions, so these two columns hold the valid minutes whatever
    // the loop left in them. The ratios below are computed from them.
    columns[DailyStatistics::kValidCountsColumn] = validMinutes(VelorTracks::DSP_VELOR_COUNTS_RELEVANT);
    columns[DailyStatistics::kValidHeartRateColumn] =
        validMinutes(VelorTracks::DSP_VELOR_HEARTRATE_INTERPOLATION);
    done(kit, hip, VelorTracks::DSP_VELOR_DAILY_STAT, 30);

    std::vector<QList<double>> rows(days.size());
    for (size_t d = 0; d < days.size(); ++d)
        for (int c = 0; c < DailyStatistics::kColumns; ++c)
            rows[d].append(columns[size_t(c)][d]);
    writeVectors(output, days, rows);

    const std::array<double, 3> ratios = measurementRatios(columns[DailyStatistics::kValidCountsColumn],
                                                           columns[DailyStatistics::kValidHeartRateColumn]);
    // Without a day there is nothing to relate the ratios to, so the measurement's track is left
    // as it is. Otherwise it gets a single sample, number 1, holding all three ratios.
    if (!days.empty()) {
        Track *stats = replaceTrack(hip, VelorTracks::DSP_VELOR_MEASUREMENT_STATS);
        if (stats) {
            stats->addVectorSample(1, {ratios[0], ratios[1], ratios[2]});
            SaveTally::note(stats->saveAndReleaseAll());
        }
    }
    done(kit, hip, VelorTracks::DSP_VELOR_DAILY_STAT, 31);
}
