// The big-data device test, run through the test controller as from the command line: a week of a
// kit's synthetic data (KORVAN_BENCH_BIGDATA_DAYS days, default 7) built and stored.
// - BM_BigDataTest: the test's own duration (seconds), the samples it stored per second, the
//   process's peak resident memory and how much the run raised it, and the bytes it left on disk.
//   Baseline: a synced sequential write of the same number of bytes in the same folder;
//   ratio_write = baseline time / test time (1 = storing as fast as the disk takes plain bytes).

#include "benchsupport.h"

#include "devicesmodel.h"
#include "edition.h"
#include "korvanhelper.h"
#include "measurementcontroller.h"
#include "testbigdataprocessing.h"
#include "testcontroller.h"
#include "utils.h"
#include "veloredition.h"
#include "velorkitmodel.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

void BM_BigDataTest(benchmark::State &state)
{
    bool ok = false;
    const int days = qEnvironmentVariable("KORVAN_BENCH_BIGDATA_DAYS").toInt(&ok);
    const quint32 samples =
        ok && days > 0 ? quint32(days) * 86400u * 64u : TestBigDataProcessing::DefaultSampleCount;
    registerVelorEdition();
    Edition::setCurrent(Edition::fromIndex(Edition::Velor));
    MeasurementController measurements;
    DevicesModel devices;
    VelorKitModel kits(&devices, &measurements, 0);
    kits.createKit(QStringLiteral("Bench"), idToHexString(0xb1), idToHexString(0xb2), QString(), QString(),
                   QString());
    TestController controller(nullptr, &measurements, nullptr, nullptr, nullptr, nullptr, &kits);
    controller.setExitHandler([](int) {});
    const QString data = KorvanHelper::instance()->getDataPath();

    double ours = 0, base = 0, growth = 0;
    qint64 stored = 0;
    for (auto _ : state) {
        QDir(data).removeRecursively();
        QDir().mkpath(data);
        auto *test = new TestBigDataProcessing(&controller, &controller);
        test->setSampleCount(samples);
        int result = 0;
        QObject::connect(test, &TestCase::testEnded, [&result, test] { result = int(test->resultCode()); });
        const double rssBefore = peakRssMb();
        const auto start = Clock::now();
        controller.startTestCase(test);
        const double elapsed = secondsSince(start);
        growth = peakRssMb() - rssBefore;
        delete test;
        if (result != TestCase::RESULT_PASS)
            state.SkipWithError("the big-data test did not pass");
        state.SetIterationTime(elapsed);
        ours += elapsed;
        stored = bytesBelow(data);
        base += syncedWriteSeconds(stored, data + QStringLiteral("/baseline.bin"));
    }
    const double runs = double(state.iterations());
    // Six raw tracks of every sample number and the heart rate at every 128th.
    const double storedSamples = 6.0 * samples + (samples + 127) / 128;
    state.counters["seconds"] = ours / runs;
    state.counters["msamples_per_s"] = storedSamples * runs / ours / 1e6;
    state.counters["peak_rss_mb"] = peakRssMb();
    state.counters["rss_growth_mb"] = growth;
    state.counters["stored_mb"] = double(stored) / 1e6;
    state.counters["ratio_write"] = base / ours;
}

} // namespace

BENCHMARK(BM_BigDataTest)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char **argv)
{
    return runQuietBenchmarks(argc, argv);
}
