// The orientation stage against a plain Madgwick update loop over the same samples, in the same run:
// the stage reads its nine inputs from stored tracks and writes one quaternion sample per sample
// number; the baseline runs the same filter over arrays already in memory and writes to an array.
// ratio_plain_loop = the stage's updates per second / the plain loop's (goal: at least 0.5).
// The floor of the stage: reading and decoding the inputs' chunk files with nothing of the track
// machinery (read_floor_ms), the plain loop, and writing files of the output's sizes durably
// (write_floor_ms). ratio_plain_over_floor = the plain loop's time / the sum of the three: the most
// ratio_plain_loop can reach while the stage reads and stores its tracks one after the other.

#include "benchsupport.h"
#include "chunkfloors.h"
#include "korvanfactory.h"
#include "measurement.h"
#include "orientationfilter.h"
#include "quaternionprocessor.h"
#include "track.h"
#include "tracklist.h"

#include <cmath>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;
constexpr quint64 kSerial = 0xbf;
constexpr quint32 kSamples = 2000000;
quint64 g_nextMid = 0x9400;

double inputValue(int slot, quint32 n)
{
    return std::sin(0.001 * n * (slot + 1)) * (slot < 3 ? 1.0 : 30.0) + (slot == 2 ? 1.0 : 0.0);
}

const int kInputs[] = {Track::MPU9250_ACC_X_RAW, Track::MPU9250_ACC_Y_RAW, Track::MPU9250_ACC_Z_RAW,
                       Track::DSP_GYR_X_COMP,    Track::DSP_GYR_Y_COMP,    Track::DSP_GYR_Z_COMP,
                       Track::MPU9250_GYR_X_RAW, Track::MPU9250_GYR_Y_RAW, Track::MPU9250_GYR_Z_RAW};

std::unique_ptr<Measurement> storedInputs()
{
    std::unique_ptr<Measurement> m(new Measurement(nullptr, g_nextMid++));
    m->setSamplingRate(100);
    TrackList *list = m->getTrackList(kSerial);
    constexpr quint32 kBatch = 1 << 16;
    std::vector<quint32> numbers(kBatch);
    std::vector<double> values(kBatch);
    for (int slot = 0; slot < 9; ++slot) {
        Track *track = list->AddTrack(KorvanFactory::createTrack(kInputs[slot]), true);
        track->setReleaseFullChunksOnceSaved(true);
        for (quint32 first = 0; first < kSamples; first += kBatch) {
            const quint32 count = qMin(kBatch, kSamples - first);
            for (quint32 i = 0; i < count; ++i) {
                numbers[i] = first + i;
                values[i] = inputValue(slot % 6, first + i);
            }
            track->addScalarSamples(numbers.data(), values.data(), int(count));
        }
        track->saveAndReleaseAll();
    }
    return m;
}

double plainLoopSeconds()
{
    std::vector<double> in[6];
    for (int slot = 0; slot < 6; ++slot) {
        in[slot].resize(kSamples);
        for (quint32 n = 0; n < kSamples; ++n)
            in[slot][n] = inputValue(slot, n);
    }
    std::vector<double> out(size_t(kSamples) * 4);
    OrientationFilter filter;
    const auto start = Clock::now();
    for (quint32 n = 0; n < kSamples; ++n) {
        filter.madgwickUpdateIMU(in[3][n] / 60.0, in[4][n] / 60.0, in[5][n] / 60.0, in[0][n], in[1][n], in[2][n]);
        out[4 * n] = filter.q0;
        out[4 * n + 1] = filter.q1;
        out[4 * n + 2] = -filter.q2;
        out[4 * n + 3] = -filter.q3;
    }
    benchmark::DoNotOptimize(out.data());
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_OrientationStage(benchmark::State &state)
{
    std::unique_ptr<Measurement> m = storedInputs();
    QuaternionProcessor processor;
    processor.addMeasurement(m.get());
    QList<Track *> read;
    for (int slot = 0; slot < 6; ++slot)
        read.append(m->getTrackList(kSerial)->getTrack(kInputs[slot]));
    double ours = 0.0;
    double plain = 0.0;
    double readFloor = 0.0;
    double writeFloor = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!processor.calcQuaternions(kSerial))
            state.SkipWithError("orientation failed");
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
        ours += elapsed;
        plain += plainLoopSeconds();
        size_t decoded = 0;
        readFloor += readFloorSeconds(read, &decoded);
        if (decoded != size_t(kSamples) * 6)
            state.SkipWithError("the floor did not read every input sample");
        writeFloor += writeFloorSeconds(m->getTrackList(kSerial)->getTrack(Track::DSP_QUAT_MADGWICK));
    }
    const double runs = double(state.iterations());
    state.counters["updates_per_second"] = double(kSamples) * runs / ours;
    state.counters["plain_updates_per_second"] = double(kSamples) * runs / plain;
    state.counters["ratio_plain_loop"] = plain / ours;
    state.counters["read_floor_ms"] = readFloor * 1000.0 / runs;
    state.counters["write_floor_ms"] = writeFloor * 1000.0 / runs;
    state.counters["ratio_plain_over_floor"] = plain / (readFloor + plain + writeFloor);
    m->getTrackList(kSerial)->clearTracks();
}
BENCHMARK(BM_OrientationStage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    return runQuietBenchmarks(argc, argv);
}
