// Processing routines against baselines measured in the same run:
// - calcVecMagFast over a week of 64 Hz data read from stored chunks (38.7 M samples per axis; set
//   KORVAN_BENCH_VECMAG_SAMPLES for a shorter run) against memcpy of the same sample bytes
//   (ratio_memcpy: the routine's byte rate over memcpy's), and against the floor of reading and
//   decoding the same chunk files with nothing of the track machinery (read_floor_ms; ratio_read_floor:
//   the floor's time over the routine's; ratio_memcpy_floor: the floor's byte rate over memcpy's),
//   and against the floor of writing the output's chunk files durably (files of the same sizes
//   written and synced in one batch: write_floor_ms; ratio_floor: both floors' time over the
//   routine's, which can pass 1 since the routine's saves overlap its reading and computing);
// - the running median of 641 over a day of 64 Hz data: samples per second, and the rate with a window
//   of 641 over the rate with 41 (ratio_window_641_vs_41; a median that sorts its window per sample
//   falls with the window, one with O(log w) per sample barely moves).

#include "chunkfloors.h"
#include "korvanfactory.h"
#include "measurement.h"
#include "processor.h"
#include "testenvironment.h"
#include "track.h"
#include "tracklist.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr quint64 kSerial = 0xbe;
quint64 g_nextMid = 0x9000;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

quint32 vecMagSamples()
{
    bool ok = false;
    const quint32 n = qEnvironmentVariable("KORVAN_BENCH_VECMAG_SAMPLES").toUInt(&ok);
    return ok && n > 0 ? n : 64u * 86400u * 7u;
}

// A measurement whose device has the given scalar tracks, each stored to its chunk files and released.
std::unique_ptr<Measurement> storedMeasurement(const QList<int> &trackIds, quint32 samples,
                                               double (*value)(int track, quint32 n))
{
    std::unique_ptr<Measurement> m(new Measurement(nullptr, g_nextMid++));
    TrackList *list = m->getTrackList(kSerial);
    constexpr quint32 kBatch = 1 << 16;
    std::vector<quint32> numbers(kBatch);
    std::vector<double> values(kBatch);
    for (int id : trackIds) {
        Track *track = list->AddTrack(KorvanFactory::createTrack(id), true);
        track->setReleaseFullChunksOnceSaved(true);
        for (quint32 first = 0; first < samples; first += kBatch) {
            const quint32 count = qMin(kBatch, samples - first);
            for (quint32 i = 0; i < count; ++i) {
                numbers[i] = first + i;
                values[i] = value(id, first + i);
            }
            track->addScalarSamples(numbers.data(), values.data(), int(count));
        }
        track->saveAndReleaseAll();
    }
    return m;
}

// memcpy of `bytes` in blocks that fit no cache, as the routine streams its windows.
double memcpySeconds(size_t bytes)
{
    constexpr size_t kBlock = size_t(64) << 20;
    std::vector<char> from(kBlock, 1);
    std::vector<char> to(kBlock, 0);
    const auto start = Clock::now();
    for (size_t done = 0; done < bytes; done += kBlock) {
        std::memcpy(to.data(), from.data(), qMin(kBlock, bytes - done));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    return seconds(Clock::now() - start);
}

void BM_VecMagWeek(benchmark::State &state)
{
    const quint32 samples = vecMagSamples();
    const QList<int> axes{Track::MPU9250_ACC_X_RAW, Track::MPU9250_ACC_Y_RAW, Track::MPU9250_ACC_Z_RAW};
    std::unique_ptr<Measurement> m = storedMeasurement(
        axes, samples, [](int track, quint32 n) { return double((n + quint32(track)) % 512); });
    Processor processor;
    processor.addMeasurement(m.get());
    // Sample number and value of each sample of the three inputs.
    const size_t bytes = size_t(samples) * 3 * (sizeof(quint32) + sizeof(double));
    QList<Track *> inputs;
    for (int id : axes)
        inputs.append(m->getTrackList(kSerial)->getTrack(id));
    double ours = 0.0;
    double baseline = 0.0;
    double floor = 0.0;
    double writeFloor = 0.0;
    for (auto _ : state) {
        size_t decoded = 0;
        floor += readFloorSeconds(inputs, &decoded);
        if (decoded != size_t(samples) * 3)
            state.SkipWithError("the floor did not read every sample");
        processor.replaceTrack(kSerial, Track::DSP_VEC_MAG_ACC);
        const auto start = Clock::now();
        const bool ok =
            processor.calcVecMagFast(kSerial, axes[0], axes[1], axes[2], Track::DSP_VEC_MAG_ACC, nullptr);
        const double elapsed = seconds(Clock::now() - start);
        if (!ok)
            state.SkipWithError("vector magnitude failed");
        state.SetIterationTime(elapsed);
        ours += elapsed;
        baseline += memcpySeconds(bytes);
        writeFloor += writeFloorSeconds(m->getTrackList(kSerial)->getTrack(Track::DSP_VEC_MAG_ACC));
    }
    state.counters["samples_per_axis"] = samples;
    state.counters["ratio_memcpy"] = baseline / ours;
    state.counters["read_floor_ms"] = floor * 1000.0 / double(state.iterations());
    state.counters["ratio_read_floor"] = floor / ours;
    state.counters["ratio_memcpy_floor"] = baseline / floor;
    state.counters["write_floor_ms"] = writeFloor * 1000.0 / double(state.iterations());
    state.counters["ratio_floor"] = (floor + writeFloor) / ours;
    state.SetBytesProcessed(int64_t(bytes) * state.iterations());
    m->getTrackList(kSerial)->clearTracks();
}
BENCHMARK(BM_VecMagWeek)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

double medianSeconds(Processor &processor, quint32 window)
{
    const auto start = Clock::now();
    processor.runningMedian(kSerial, Track::MS5637_PRESS, Track::MS5637_PRESS_MEDIAN, window);
    return seconds(Clock::now() - start);
}

void BM_RunningMedianDay(benchmark::State &state)
{
    const quint32 samples = 64u * 86400u;
    std::unique_ptr<Measurement> m = storedMeasurement({Track::MS5637_PRESS}, samples, [](int, quint32 n) {
        return 95000.0 + double((n * 2654435761u) % 2000u) * 0.25;
    });
    Processor processor;
    processor.addMeasurement(m.get());
    double wide = 0.0;
    double narrow = 0.0;
    for (auto _ : state) {
        const double elapsed = medianSeconds(processor, 641);
        state.SetIterationTime(elapsed);
        wide += elapsed;
        narrow += medianSeconds(processor, 41);
    }
    state.counters["samples_per_second"] = double(samples) * double(state.iterations()) / wide;
    state.counters["ratio_window_641_vs_41"] = narrow / wide;
    m->getTrackList(kSerial)->clearTracks();
}
BENCHMARK(BM_RunningMedianDay)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    // The session, settings and documents of the run lie in a private temporary home.
    TestEnvironment environment;
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
