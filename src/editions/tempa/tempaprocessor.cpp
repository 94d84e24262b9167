/*
 * Turns the feet's contact tracks into the results of a run, kit by kit. startProcessing copies
 * each foot's contacts into tracks under the kit's id, removes impossible ones and cuts them to
 * the run time. From these kit tracks calcGroundContactTimes derives step rate and flight time,
 * and calcSplitBasedAverages then sums up the parts between the user's tags. Each step reads what
 * the one before it stored, so their order is fixed. A kit that is done gets the processor's
 * version and is skipped until it needs processing again.
 */
#include "tempaprocessor.h"

#include "kit.h"
#include "measurement.h"
#include "quaternionprocessor.h"
#include "runlease.h"
#include "savetally.h"
#include "tempameasurement.h"
#include "track.h"
#include "trackwindows.h"

#include <QDebug>

#include <cmath>
#include <limits>

namespace {

constexpr int kTempaProcessorId = 257;
// As the end of a range it takes in every sample number a track can hold.
constexpr quint32 kTempaAllSamples = 0xFFFFFFFFu;

// Reads the serial as base 16 with or without a 0x prefix, so "1A2B" gives 6699. Empty or
// unreadable text gives 0, which startProcessing takes for a missing sensor.
quint64 footSerial(const QVariant &value)
{
    bool ok = false;
    const quint64 serial = value.toString().toULongLong(&ok, 16);
    return ok ? serial : 0;
}

} // namespace

TempaProcessor::TempaProcessor(QObject *parent) : Processor(4, parent) {}

void TempaProcessor::startProcessing()
{
    emit processingStarted();
    Measurement *m = measurement();
    // Stays empty without a measurement; both signals are still sent, so a listener waiting for
    // the end gets it.
    QList<Kit *> kits;
    if (m && m->getKits()) {
        for (Storable *s : *m->getKits())
            if (Kit *kit = qobject_cast<Kit *>(s))
                kits << kit;
    }
    for (Kit *kit : kits) {
        if (!kit->needsReprocessing(kTempaProcessorId))
            continue;
        const quint64 left = footSerial(kit->getKitAttribute(ATTR_LEFT_SERIAL));
        const quint64 right = footSerial(kit->getKitAttribute(ATTR_RIGHT_SERIAL));
        if (left == 0 || right == 0)
            continue; // not a running kit
        const quint64 kitId = kit->getId();
        // One row per foot for the plain contact tracks and one for the V2 tracks: the sensor's
        // serial, its contact values, the track giving their sample numbers, and the kit track
        // that receives them.
        const struct
        {
            quint64 serial;
            int value;
            int at;
            int out;
        } copies[] = {{left, Track::DSP_GROUND_CONTACT_TIME, Track::DSP_GROUND_CONTACT_TIME_TIME,
                       Track::DSP_GROUND_CONTACT_TIME_LEFT},
                      {right, Track::DSP_GROUND_CONTACT_TIME, Track::DSP_GROUND_CONTACT_TIME_TIME,
                       Track::DSP_GROUND_CONTACT_TIME_RIGHT},
                      {left, Track::DSP_GROUND_CONTACT_TIME_V2, Track::DSP_GROUND_CONTACT_TIME_TIME_V2,
                       Track::DSP_GROUND_CONTACT_TIME_LEFT_V2},
                      {right, Track::DSP_GROUND_CONTACT_TIME_V2, Track::DSP_GROUND_CONTACT_TIME_TIME_V2,
                       Track::DSP_GROUND_CONTACT_TIME_RIGHT_V2}};
        for (const auto &copy : copies) {
            // A sensor lacking this kind of track is passed over, so the V2 tracks can be absent
            // without stopping the rest.
            if (findTrack(copy.serial, copy.value)) {
                CopyTrackAtSampleNumbers(copy.serial, copy.value, copy.at, kitId, copy.out);
                // Has to come before the calculations below, where a contact of no length would
                // count as a step and pull the foot's mean down.
                dropImpossibleContacts(kitId, copy.out);
                trimToRunTime(kitId, copy.out);
            }
        }
        // Given the whole measurement, not just this kit's sensors. The algorithm and the
        // measurement are set before it starts.
        QuaternionProcessor orientation;
        orientation.setAttribute(QStringLiteral("quatAlgo"), QUAT_MAHONY);
        orientation.addMeasurement(m);
        orientation.startProcessing();
        // Comes before the averages, which read the filtered step rate written here.
        const bool computed = calcGroundContactTimes(kit);
        // Runs even when a foot's track was missing: the figures that need it become NaN and the
        // others are still stored.
        calcSplitBasedAverages(kit);
        // A kit whose feet had no contact tracks stays due, so a later upload of them gets processed.
        if (computed && !RunLease::currentWithdrawn())
            kit->setProcessorVersion(kTempaProcessorId);
    }
    emit AllProcessingsDone(this);
}

// Keeps the samples from run start to run stop, both included. At 500 samples a second, a run from
// 2 s to 10 s after the measurement's start has startSample 1000 and stopSample 5000: 0 to 999 and
// everything from 5001 on are removed.
void TempaProcessor::trimToRunTime(quint64 serial, int trackId)
{
    Measurement *m = measurement();
    Track *track = findTrack(serial, trackId);
    if (!m || !track)
        return;
    const QDateTime start =
        m->getAttribute(QString::number(TempaMeasurement::ATTR_TEMPA_RUN_START_TIME)).toDateTime();
    const QDateTime stop =
        m->getAttribute(QString::number(TempaMeasurement::ATTR_TEMPA_RUN_STOP_TIME)).toDateTime();
    // Without both times the run's limits are unknown, and the track stays whole.
    if (!start.isValid() || !stop.isValid())
        return;
    // 64 bits keep the products below from overflowing: three hours at 1000 samples a second
    // already make 10,800,000 * 1000.
    const qint64 rate = m->getSamplingRate();
    const qint64 startSample = m->getStartTime().msecsTo(start) * rate / 1000;
    const qint64 stopSample = m->getStartTime().msecsTo(stop) * rate / 1000;
    // A run that starts with the measurement keeps its first sample.
    if (startSample >= 1)
        track->removeSamples(0, quint32(qMin<qint64>(startSample - 1, kTempaAllSamples)));
    // Read after the front is cut, so it is the end of what remains. A stop before the measurement
    // began gives a negative stopSample and removes everything; otherwise the tail goes only if
    // the track reaches beyond the stop.
    const quint32 highest = track->getMaxSampleNumber();
    if (stopSample < 0)
        track->removeSamples(0, highest);
    else if (stopSample < qint64(highest))
        track->removeSamples(quint32(stopSample + 1), highest);
    SaveTally::note(track->saveAndReleaseAll());
}

void TempaProcessor::dropImpossibleContacts(quint64 serial, int trackId)
{
    Track *track = findTrack(serial, trackId);
    if (!track)
        return;
    // The window is read before the loop, so removing samples from the track does not shift the
    // indices used here.
    const TrackWindows::ScalarWindow contacts = TrackWindows::readScalars(track, 0, kTempaAllSamples);
    bool dropped = false;
    for (size_t i = 0; i < contacts.values.size(); ++i) {
        const double value = contacts.values[i];
        // The test for a finite value also drops NaN and infinity, not just lengths of 0 or below.
        if (std::isfinite(value) && value > 0.0)
            continue;
        track->removeSample(contacts.numbers[i]);
        dropped = true;
    }
    // Saves only when something was removed.
    if (dropped) {
        qDebug() << "dropped contacts of no length from track" << trackId;
        SaveTally::note(track->saveAndReleaseAll());
    }
}

bool TempaProcessor::calcGroundContactTimes(Kit *kit)
{
    const quint64 kitId = kit->getId();
    Track *left = findTrack(kitId, Track::DSP_GROUND_CONTACT_TIME_LEFT);
    Track *right = findTrack(kitId, Track::DSP_GROUND_CONTACT_TIME_RIGHT);
    if (!left || !right)
        return false;
    Track *rate = replaceTrack(kitId, Track::DSP_STRIDE_RATE);
    Track *flight = replaceTrack(kitId, Track::DSP_FLIGHT_TIME);
    // Merges the contacts of both feet into one sequence, so that neighbours in it are contacts
    // that followed each other.
    const QList<quint32> numbers = unionOfSampleNumbers({left, right}, 0, kTempaAllSamples);
    // Fewer than two contacts make no step, yet this is a result: true lets the kit be marked as
    // processed, unlike a missing track.
    if (numbers.size() < 2)
        return true;
    for (int i = 1; i < numbers.size(); ++i) {
        const quint32 s = numbers.at(i);
        const quint32 p = numbers.at(i - 1);
        bool exactNow = false;
        bool exactBefore = false;
        double x = 0.0;
        double c = 0.0;
        // Asks first whether the right foot has a contact at exactly s; only the flag is used. If
        // so, the contact before it must be the left foot's, otherwise the roles are swapped. When
        // both feet have one at s, the right foot wins.
        right->getScalarSample(s, &exactNow, nullptr, kTempaAllSamples);
        if (exactNow) {
            x = right->getScalarSample(s, nullptr, nullptr, kTempaAllSamples);
            c = left->getScalarSample(p, &exactBefore, nullptr, kTempaAllSamples);
        } else {
            x = left->getScalarSample(s, &exactNow, nullptr, kTempaAllSamples);
            c = right->getScalarSample(p, &exactBefore, nullptr, kTempaAllSamples);
        }
        if (!exactNow || !exactBefore)
            continue; // the same foot twice: no step between them
        // A contact that began before the previous foot's began is no step after it.
        const double span = (double(s) - x) - (double(p) - c);
        if (span <= 0.0)
            continue;
        // A contact is stored at its end, so end minus length is its beginning. With p = 1100, c =
        // 250, s = 1500 and x = 200 the contacts begin at 850 and 1300: the span is 450 and the
        // rate 1000 / 450, about 2.2. Flight runs from the end of the old contact to the beginning
        // of the new one, 400 - 200 = 200.
        rate->addScalarSample(s, 1000.0 / span);
        // Feet on the ground together (the new contact began before the last one ended) fly for none.
        flight->addScalarSample(s, qMax(0.0, double(s - p) - x));
    }
    SaveTally::note(rate->saveAndReleaseAll());
    SaveTally::note(flight->saveAndReleaseAll());
    const int sampling = measurement()->getSamplingRate();
    // Built from the tracks just filled, so it has to follow the loop.
    runningAverage(kitId, Track::DSP_STRIDE_RATE, Track::DSP_STRIDE_RATE_FILTERED, kTempaAllSamples, 4, 1,
                   sampling);
    runningAverage(kitId, Track::DSP_FLIGHT_TIME, Track::DSP_FLIGHT_TIME_FILTERED, kTempaAllSamples, 8, 1,
                   sampling);
    return true;
}

void TempaProcessor::calcSplitBasedAverages(Kit *kit)
{
    const quint64 kitId = kit->getId();
    Track *left = findTrack(kitId, Track::DSP_GROUND_CONTACT_TIME_LEFT);
    Track *right = findTrack(kitId, Track::DSP_GROUND_CONTACT_TIME_RIGHT);
    Track *rate = findTrack(kitId, Track::DSP_STRIDE_RATE_FILTERED);
    Track *tags = findTrack(kitId, Track::USER_TAG_ONE);
    QList<quint32> splits;
    if (tags) {
        tags->requestData(0, kTempaAllSamples);
        splits = tags->getVariantMapSamplePairs(0, kTempaAllSamples).first;
        tags->releaseData(0, kTempaAllSamples);
        // Each pair of neighbours becomes the two ends of a part, so the tags must be in ascending
        // order.
        std::sort(splits.begin(), splits.end());
    }
    // One tag encloses nothing. This returns before replaceTrack, so averages stored earlier are
    // left as they are.
    if (splits.size() < 2) {
        qDebug() << "too less splits for calcSplitBasedAverages. returning...";
        return;
    }
    Track *out = replaceTrack(kitId, Track::DSP_SPLIT_BASED_AVERAGES);
    // A mean over no values is no result: it is stored as NaN (shown as missing), never as 0, so
    // a foot whose contacts are missing does not read as a contact time. The mean of both feet
    // needs both.
    const auto meanOf = [&](Track *track, quint32 from, quint32 to, int *count) {
        *count = 0;
        // A null track leaves the count at 0 and so ends as NaN, like a track without values in
        // the range.
        const double mean = track ? calcAverage(track, from, to, count) : 0.0;
        return *count > 0 ? mean : std::numeric_limits<double>::quiet_NaN();
    };
    auto averages = [&](quint32 from, quint32 to) {
        int leftCount = 0, rightCount = 0, count = 0;
        const double leftMean = meanOf(left, from, to, &leftCount);
        const double rightMean = meanOf(right, from, to, &rightCount);
        const double rateMean = meanOf(rate, from, to, &count);
        // getSplitBasedModels reads these by position. NaN in either foot carries through the sum,
        // which is how the mean of both comes to need both. The fourth value is the number of step
        // rates in the range, 0 if there are none.
        return QList<double>{(leftMean + rightMean) * 0.5, leftMean, rightMean, double(count), rateMean};
    };
    // The whole run, from first to last tag, is filed under sample 0, ahead of its parts.
    out->addVectorSample(0, averages(splits.first(), splits.last()));
    // Each part is filed under the tag it starts at: for tags 500, 1500 and 4000, sample 500 holds
    // 500 to 1500 and sample 1500 holds 1500 to 4000.
    for (int i = 1; i < splits.size(); ++i)
        out->addVectorSample(splits.at(i - 1), averages(splits.at(i - 1), splits.at(i)));
    SaveTally::note(out->saveAndReleaseAll());
}
