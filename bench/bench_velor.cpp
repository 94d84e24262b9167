// Counts and steps over a week of 64 Hz data held in memory, fed in windows of
// 100000 samples as the processor reads them from a track. Each is compared
// with a baseline measured in the same run: a plain pass over the same windows
// that sums |x| per 2-s epoch (the least any epoch statistic costs), reported
// as ratio_counts / ratio_steps (our rate divided by the baseline's). The
// absolute rate is reported as msamples_per_s (million samples per second).

#include "activitycounter.h"
#include "stepdetector.h"

#include "benchsupport.h"

#include <chrono>
#include <cmath>
#include <vector>

namespace {

constexpr std::size_t kWeek = 64ull * 3600 * 24 * 7; // 38.7 M samples
constexpr std::size_t kWindow = 100000;

using Clock = std::chrono::steady_clock;

struct WeekData
{
    std::vector<qint64> sampleNumbers;
    std::vector<double> values;
};

// Walking-like acceleration magnitude: 1 g, steps at 1.9 Hz, some noise.
const WeekData &week()
{
    static const WeekData data = [] {
        WeekData d;
        d.sampleNumbers.resize(kWeek);
        d.values.resize(kWeek);
        quint64 state = 7;
        for (std::size_t i = 0; i < kWeek; ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            const double noise = static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
            const double phase = std::fmod(i * 1.9 / 64.0, 1.0);
            d.sampleNumbers[i] = static_cast<qint64>(i) + 64;
            d.values[i] = 1.0 + (phase < 0.15 ? 0.8 * std::sin(M_PI * phase / 0.15) : 0.0) + 0.1 * noise;
        }
        return d;
    }();
    return data;
}

double baselineSeconds(const WeekData &d)
{
    const auto begin = Clock::now();
    std::vector<VelorSample> out;
    double sum = 0.0;
    for (std::size_t i = 0; i < kWeek; ++i) {
        sum += std::fabs(d.values[i]);
        if (i % 128 == 127) {
            out.push_back({d.sampleNumbers[i - 127], sum});
            sum = 0.0;
        }
    }
    benchmark::DoNotOptimize(out.data());
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

template <typename Stage> double stageSeconds(const WeekData &d, std::size_t &epochs)
{
    const auto begin = Clock::now();
    Stage stage;
    std::vector<VelorSample> out;
    out.reserve(kWeek / 128 + 1);
    for (std::size_t at = 0; at < kWeek; at += kWindow) {
        const std::size_t n = std::min(kWindow, kWeek - at);
        stage.process(d.sampleNumbers.data() + at, d.values.data() + at, n, out);
    }
    if constexpr (std::is_same<Stage, StepDetector>::value)
        stage.finish(out);
    benchmark::DoNotOptimize(out.data());
    epochs = out.size();
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

template <typename Stage> void runStage(benchmark::State &state, const char *ratioName)
{
    const WeekData &d = week();
    double ours = 0.0, base = 0.0;
    std::size_t epochs = 0;
    for (auto _ : state) {
        base += baselineSeconds(d);
        ours += stageSeconds<Stage>(d, epochs);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["msamples_per_s"] = kWeek * runs / ours / 1e6;
    state.counters[ratioName] = base / ours;
    state.counters["epochs"] = static_cast<double>(epochs);
}

void BM_Counts(benchmark::State &state)
{
    runStage<ActivityCounter>(state, "ratio_counts");
}

void BM_Steps(benchmark::State &state)
{
    runStage<StepDetector>(state, "ratio_steps");
}

} // namespace

BENCHMARK(BM_Counts)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Steps)->Unit(benchmark::kMillisecond)->Iterations(2);

// The kit pipeline, the four-kit run and the reports live in bench_velorkit.cpp.
void registerKitBenchmarks();

int main(int argc, char **argv)
{
    registerKitBenchmarks();
    return runQuietBenchmarks(argc, argv);
}
