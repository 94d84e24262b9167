// The filtering routines of the processor: down-sampling onto target sample numbers, running median
// and running average. Each walks its input once, window by window, carrying its state across windows.

#include "processor.h"

#include "logcategories.h"
#include "runningwindow.h"
#include "savetally.h"
#include "track.h"
#include "trackwindows.h"

#include <QDebug>

#include <deque>

using namespace TrackWindows;

namespace {

constexpr quint32 kAllSamples = 0xFFFFFFFFu;

struct Sample
{
    quint32 number;
    double value;
};

// The samples of one window of the input, the value taken from a column for vector tracks.
std::vector<Sample> readColumnWindow(Track *input, quint32 first, quint32 last, quint8 column)
{
    std::vector<Sample> samples;
    if (input->getSampleKind() == SampleScalar) {
        const ScalarWindow data = readScalars(input, first, last);
        samples.reserve(data.numbers.size());
        for (size_t i = 0; i < data.numbers.size(); ++i)
            samples.push_back({data.numbers[i], data.values[i]});
        return samples;
    }
    input->requestData(first, last);
    if (input->getSampleKind() == SampleVector) {
        const auto pairs = input->getVectorSamplePairs(first, last);
        // The shorter list sets the end, so a number without its row is dropped. A row too short
        // for `column` counts as 0.0.
        for (int i = 0; i < pairs.first.size() && i < pairs.second.size(); ++i)
            samples.push_back({pairs.first.at(i), pairs.second.at(i).value(column, 0.0)});
    } else {
        // Other sample kinds keep their numbers with a value of 0.0, so they still open and close
        // bins in downSample().
        for (quint32 n : input->getSampleNumbers(first, last))
            samples.push_back({n, 0.0});
    }
    input->releaseData(first, last);
    return samples;
}

void writeBin(Track *output, quint32 number, quint8 column, double value)
{
    if (output->getSampleKind() == SampleVector)
        output->setVectorSampleColumn(number, column, value);
    else
        output->addScalarSample(number, value);
}

} // namespace

// Bin i takes the samples above target i-1 up to and including target i, and its result is stored
// under target i. The targets must ascend, as `i` only moves forward. With targets 10, 20, 30, 40
// and samples at 5, 12, 35, the sample 5 falls into 10 and 12 into 20; 30 gets 0.0, and 35, being
// the last, closes 40.
void Processor::downSample(Kit *kit, quint64 serial, const QList<quint32> &targetSamples, int outTrack,
                           int inTrack, int mode, int gate, quint8 outColumn, double factor, quint8 inColumn,
                           bool save)
{
    const QString progressLabel = progressKey(serial, outTrack, outColumn);
    Track *input = findTrack(serial, inTrack);
    Track *output = findTrack(serial, outTrack);
    // An output that exists is kept with its samples, so a vector track can be filled column by
    // column over several calls.
    if (!output && input)
        output = replaceTrack(serial, outTrack);
    if (!input || !output) {
        qCCritical(lcDsp) << " Input tracks of downSample not found, aborting. ";
        setProgress(kit, progressLabel, 100);
        return;
    }
    const quint64 total = input->getNumberOfSamples();
    // An empty input has to leave here because `total` is a divisor below. This exit sets the
    // progress to 100 like the others.
    if (total == 0 || targetSamples.isEmpty()) {
        if (total == 0)
            qCCritical(lcDsp) << " Source sample numbers of downSample are empty, aborting. ";
        setProgress(kit, progressLabel, 100);
        return;
    }
    const int targets = targetSamples.size();
    const quint32 lastSource = input->getMaxSampleNumber();
    double sum = 0.0;
    double previousResult = 0.0;
    int count = 0;
    int i = 0;
    bool gateOpen = true;
    quint64 j = 0;
    int lastPercent = -1;

    auto closeBin = [&](quint32 target) {
        // Four samples summing to 30 give 30 in mode 0, 7.5 in mode 1 and, with a factor of 5, 6
        // in mode 2. No counted sample in mode 1, or a factor not above 0 in mode 2, gives 0.0
        // instead of a division by zero.
        double result = previousResult;
        if (mode == 0)
            result = sum;
        else if (mode == 1)
            result = count > 0 ? sum / count : 0.0;
        else if (mode == 2)
            result = factor > 0 ? sum / factor : 0.0;
        previousResult = result;
        qCDebug(lcDsp) << "DS " << input->getName() << " DestSampleNumber: " << target
                       << " result:  " << result << " sumValues: " << sum << " numberOfSamples: " << count;
        writeBin(output, target, outColumn, result);
    };
    // Gate 0 counts each sample, gate 1 just those above 0: the values 4, -2, 0, 6 then give a sum
    // of 10 and a count of 2.
    auto addToBin = [&](double w) {
        if (gate == 0)
            gateOpen = true;
        else if (gate == 1)
            gateOpen = w > 0;
        if (gateOpen) {
            sum += w;
            ++count;
        }
    };

    bool done = false;
    for (const auto &window : chunkWindows(input)) {
        if (done)
            break;
        for (const Sample &sample : readColumnWindow(input, window.first, window.second, inColumn)) {
            if (i >= targets) {
                done = true;
                break;
            }
            const quint32 u = sample.number;
            const double w = sample.value;
            if (u > targetSamples.at(i)) {
                closeBin(targetSamples.at(i));
                // Targets passed without a sample get 0.0. The walk stops at the first target at
                // or above `u`, the bin this sample belongs to.
                int next = i + 1;
                for (; next < targets && targetSamples.at(next) < u; ++next)
                    writeBin(output, targetSamples.at(next), outColumn, 0.0);
                i = next;
                // The sample that closes a bin starts the next one by the gate state before it.
                sum = gateOpen ? w : 0.0;
                count = gateOpen ? 1 : 0;
            } else {
                addToBin(w);
            }
            // The last source sample is in the open bin by now: close that bin too, or its samples
            // (the last epoch of a recording) would be lost.
            if (u == lastSource && i < targets) {
                closeBin(targetSamples.at(i));
                ++i;
            }
            ++j;
            // Only a change of the percent takes the progress lock, not every sample.
            const int percent = int((j * 100) / total);
            if (percent != lastPercent) {
                lastPercent = percent;
                setProgress(kit, progressLabel, percent);
            }
        }
    }
    input->releaseData(0, kAllSamples);
    if (save)
        SaveTally::note(output->saveAndReleaseAll());
    setProgress(kit, progressLabel, 100);
    qDebug() << " dest track in downsample: " << output;
}

// The window is measured in sample numbers, not in samples: a `window` of 5 gives a `half` of 2,
// so number 10 gets the median of the samples numbered 8 to 12, however many exist. The input must
// come in ascending numbers.
void Processor::runningMedian(quint64 serial, int inTrack, int outTrack, quint32 window)
{
    Track *input = findTrack(serial, inTrack);
    // An empty output, made apart where the run keeps its results apart.
    Track *output = replaceTrack(serial, outTrack);
    if (!input || !output)
        return;
    const quint32 half = window / 2;
    ScalarReader reader(input);
    // The samples from the oldest one still in the window to the newest one read; `centre` and `left`
    // count from the first sample read, `base` is the index of the deque's front.
    std::deque<Sample> buffer;
    // The order base <= left <= right <= base + buffer.size() holds throughout. The samples from
    // `left` up to, but not including, `right` are the ones in `median`; index n sits at buffer[n
    // - base].
    quint64 base = 0;
    quint64 left = 0;
    quint64 right = 0;
    bool inputEnded = false;
    SlidingMedian median;
    {
        ScalarWriter writer(output);
        for (quint64 centre = 0;; ++centre) {
            while (base + buffer.size() <= centre && !inputEnded) {
                Sample s;
                if (reader.next(&s.number, &s.value))
                    buffer.push_back(s);
                else
                    inputEnded = true;
            }
            // The input has ended and each sample has had its turn as centre. An empty input stops
            // here at once.
            if (base + buffer.size() <= centre)
                break;
            const quint32 e = buffer[size_t(centre - base)].number;
            // The window is clipped at both ends of the sample-number range.
            const quint32 high = e > kAllSamples - half ? kAllSamples : e + half;
            // Both bounds are compared before they are calculated because quint32 wraps: with a
            // half of 2, number 1 would otherwise get a low of 0xFFFFFFFF.
            const quint32 low = e >= half ? e - half : 0;
            for (;;) {
                if (right == base + buffer.size()) {
                    Sample s;
                    if (inputEnded || !reader.next(&s.number, &s.value)) {
                        inputEnded = true;
                        break;
                    }
                    buffer.push_back(s);
                }
                // A sample beyond the window stays in the buffer, not yet in the median, and is
                // the first one tried for the next centre.
                const Sample &candidate = buffer[size_t(right - base)];
                if (candidate.number > high)
                    break;
                median.insert(candidate.value);
                ++right;
            }
            // Each sample enters the median once and leaves it once. Leaving needs the value it
            // entered with, so the buffer must keep a sample until then.
            while (left < right && buffer[size_t(left - base)].number < low) {
                median.erase(buffer[size_t(left - base)].value);
                ++left;
            }
            // Only samples that have left the median are dropped, which keeps the buffer near the
            // size of one window on a long input.
            while (base < left && base < centre) {
                buffer.pop_front();
                ++base;
            }
            if (!median.empty())
                writer.add(e, median.median());
        }
    }
    SaveTally::note(output->saveAndReleaseAll());
}

// Writes one output sample for each input sample. Outside a staged run the two ids must differ,
// because replaceTrack() clears the samples already stored under the output id.
bool Processor::runningAverage(quint64 serial, int inTrack, int outTrack, quint32 gap, int window, int type,
                               int step)
{
    Track *input = findTrack(serial, inTrack);
    Track *output = replaceTrack(serial, outTrack);
    if (!input || !output) {
        qCCritical(lcDsp) << "Input track not found or outputtrack could not be created for runningAverage "
                             "processing, abort.";
        return false;
    }
    RunningMean mean(gap, window, type, step);
    {
        ScalarWriter writer(output);
        ScalarReader reader(input);
        quint32 number = 0;
        double value = 0.0;
        while (reader.next(&number, &value)) {
            quint32 outNumber = 0;
            double outValue = 0.0;
            // The mean sets the sample number as well as the value, so the result goes to
            // `outNumber`, not to `number`.
            mean.add(number, value, &outNumber, &outValue);
            writer.add(outNumber, outValue);
        }
    }
    SaveTally::note(output->saveAndReleaseAll());
    return true;
}
