// The heart-rate group of the kit pipeline: 2-s averages, bridged gaps, relative heart rate, the
// person's resting and maximum rate, zones and variability.

#include "velorprocessor.h"

#include "heartrateaverager.h"
#include "heartrategapfiller.h"
#include "heartratevariability.h"
#include "heartratezones.h"
#include "logcategories.h"
#include "measurement.h"
#include "restingheartrate.h"
#include "savetally.h"
#include "track.h"
#include "tracklist.h"
#include "velorkit.h"
#include "velortrackio.h"
#include "velortracks.h"

#include <algorithm>

namespace {

double personValue(const QJsonObject &value)
{
    return value.value(QStringLiteral("value")).toDouble();
}

} // namespace

void VelorProcessor::calcHeartRate(VelorKit *kit)
{
    const quint64 hip = kit->getHipSerial();
    Measurement *m = measurement();
    Track *beltRate = findTrack(hip, Track::BLE_HEARTRATE);
    if (!beltRate) {
        // The later stages still run: they see empty heart-rate tracks and fall back.
        qCDebug(lcDsp)
            << " input tracks of Velor calc HR Average not found, adding empty track for remainder "
               "of classification to work.";
        if (TrackList *list = trackList(hip, true))
            list->getTrack(Track::BLE_HEARTRATE, true);
    }

    // The 2-s rate, its bridged and final forms, the relative rate and the resting estimate are
    // made window by window from the belt's rate as it is read.
    const SampleIntervals tagged = userTagIntervals(hip);
    const double restBefore = personValue(kit->getRestingHrValue());
    qCDebug(lcDsp) << " Resting heart rate for calculating relative heart rate: " << restBefore;
    VelorTrackIo::Output averagedOut(replaceTrack(hip, VelorTracks::DSP_VELOR_HEARTRATE_AVG_2s));
    VelorTrackIo::Output filledOut(replaceTrack(hip, VelorTracks::DSP_VELOR_HEARTRATE_INTERPOLATION));
    VelorTrackIo::Output finalOut(replaceTrack(hip, VelorTracks::DSP_VELOR_HEARTRATE_CALC_FINAL));
    VelorTrackIo::Output relativeOut(replaceTrack(hip, VelorTracks::DSP_VELOR_HEARTRATE_RELATIVE_HR));
    HeartRateAverager averager;
    HeartRateGapFiller gapFiller(tagged);
    RestingHeartRate resting(tagged);
    std::vector<VelorSample> averaged, filled, final, relative;
    std::vector<qint64> numbers;
    std::vector<double> values;
    const auto passOn = [&] {
        VelorTrackIo::split(averaged, numbers, values);
        gapFiller.process(numbers.data(), values.data(), numbers.size(), filled, final);
        VelorTrackIo::split(final, numbers, values);
        relativeHeartRate(numbers.data(), values.data(), numbers.size(), restBefore, relative);
        resting.process(numbers.data(), values.data(), numbers.size());
        filledOut.add(filled);
        finalOut.add(final);
        relativeOut.add(relative);
        for (auto *done : {&averaged, &filled, &final, &relative})
            done->clear();
    };
    // The group's progress: the belt's rate up to 40 %, the zones to 50 %, the variability after
    // (it compares every beat with the last 10 min of beats and takes most of the group's time).
    const QString progressLabel = progressKey(hip, VelorTracks::DSP_VELOR_HEARTRATE_AVG_2s, 0);
    const qint64 lastRate = beltRate ? qint64(beltRate->getMaxSampleNumber()) : 0;
    VelorTrackIo::forEachWindow(beltRate, [&](const VelorTrackIo::Window &w) {
        averager.process(w.numbers.data(), w.values.data(), w.size(), averaged);
        averagedOut.add(averaged);
        passOn();
        if (w.size() > 0)
            setProgress(kit, progressLabel, progressPercent(w.numbers.back(), lastRate) * 40 / 100);
        return true;
    });
    averager.finish(averaged);
    averagedOut.add(averaged);
    passOn();
    averagedOut.finish();
    qCDebug(lcDsp) << "*** totally interpolated " << gapFiller.interpolated() << " samples ";
    filledOut.finish();
    finalOut.finish();
    relativeOut.finish();

    const RestingHeartRate::Result estimate = resting.finish();
    if (estimate.valid) {
        kit->setKitAttribute(VelorKit::ATTR_RESTING_HR_SYSTEM,
                             estimate.resting > 0 ? QVariant(estimate.resting) : QVariant(0));
        kit->setKitAttribute(VelorKit::ATTR_MAX_HEART_RATE_SYSTEM, QVariant(estimate.maximum));
        const double r = personValue(kit->getRestingHrValue());
        const qint64 seconds = m->getStartTime().secsTo(m->getStopTime());
        std::vector<VelorSample> restTrack{{0, r}};
        if (seconds > 0)
            restTrack.push_back({seconds * VelorEpochs::kSamplesPerSecond, r});
        writeTrack(hip, VelorTracks::DSP_VELOR_HEARTRATE_RESTING_HR, restTrack);
    } else {
        qCDebug(lcDsp)
            << " number of samples of ble heart rate track too low, calcRestingHeartRate aborting.";
    }

    // The zones need this run's resting and maximum rate: a second walk over the final rate.
    const HeartRateZones zones(personValue(kit->getRestingHrValue()), personValue(kit->getMaxHrValue()));
    if (!zones.isPlausible())
        qCInfo(lcDsp).noquote() << "Kit " + kit->getKitName() +
                                       ": maximum heart rate below resting heart rate, no heart-rate zones.";
    VelorTrackIo::Output zonesOut(replaceTrack(hip, VelorTracks::DSP_VELOR_HR_ZONES));
    std::vector<VelorSample> zoneSamples;
    Track *finalRate = findTrack(hip, VelorTracks::DSP_VELOR_HEARTRATE_CALC_FINAL);
    const qint64 lastFinal = finalRate ? qint64(finalRate->getMaxSampleNumber()) : 0;
    VelorTrackIo::forEachWindow(finalRate, [&](const VelorTrackIo::Window &w) {
        zones.process(w.numbers.data(), w.values.data(), w.size(), zoneSamples);
        zonesOut.add(zoneSamples);
        zoneSamples.clear();
        if (w.size() > 0)
            setProgress(kit, progressLabel, 40 + progressPercent(w.numbers.back(), lastFinal) * 10 / 100);
        return true;
    });
    zonesOut.finish();

    Track *rr = findTrack(hip, Track::BLE_RR_INTERVAL);
    if (!rr) {
        qCDebug(lcDsp) << " input tracks of calcHeartRateVariability not found, aborting.";
        setProgress(kit, progressLabel, 100);
        return;
    }
    Track *variability = replaceTrack(hip, VelorTracks::DSP_VELOR_HR_VARIABILITY);
    if (!variability)
        return;
    HeartRateVariability hrv;
    std::vector<HeartRateVariability::Sample> out;
    const qint64 lastInterval = qint64(rr->getMaxSampleNumber());
    VelorTrackIo::forEachWindow(rr, [&](const VelorTrackIo::Window &w) {
        // A window of beats takes long: it goes in slices, each followed by the progress and, once
        // aborted, by the end of the walk.
        constexpr size_t kSlice = 4096;
        for (size_t from = 0; from < w.size(); from += kSlice) {
            if (!checkAbort())
                return false;
            const size_t n = std::min(kSlice, w.size() - from);
            out.clear();
            hrv.process(w.numbers.data() + from, w.values.data() + from, n, out);
            for (const auto &s : out)
                variability->addVectorSample(quint32(s.sampleNumber), {s.difference, s.deviation, s.rmssd});
            setProgress(kit, progressLabel,
                        50 + progressPercent(w.numbers[from + n - 1], lastInterval) * 50 / 100);
        }
        return true;
    });
    SaveTally::note(variability->saveAndReleaseAll());
    setProgress(kit, progressLabel, 100);
}
