// The soldier kit pipeline over stored chunks, against baselines measured in the same run:
// - BM_KitPipeline: one kit (hip and backpack, 3 axes of 64 Hz acceleration each, heart rate once a
//   second; KORVAN_BENCH_VELOR_DAYS days, default 7) processed from its raw data on the calling thread.
//   Baseline: one plain pass over the same raw samples in memory summing |x| per 2-s epoch (the least
//   an epoch statistic costs); ratio_kit = baseline time / pipeline time. Also seconds, million raw
//   samples per second, the process's peak RSS after the pipeline and how much the pipeline raised it.
// - BM_FourKits: four one-day kits in one run (four pipelines in the pool) against one such kit alone;
//   ratio_parallel = 4 x (one kit's time) / (four kits' time).
// - BM_KitReports: the default reports (2-s, 60-s, daily) of the processed kit against a synced write
//   of the same bytes; ratio_write = write time / export time. Each export starts with none of the
//   kit's chunks in memory and no spare mapping, as after processing. Also the export's wall and CPU
//   time, the fresh pages it faulted in, and its floor: the synced write plus faulting in the least
//   the reports must hold at once (one chunk of each track of the largest report); ratio_write_floor =
//   write time / floor time is the most ratio_write can reach on this machine in this run.

#include "benchsupport.h"
#include "edition.h"
#include "korvanfactory.h"
#include "korvanhelper.h"
#include "mappingpool.h"
#include "measurement.h"
#include "processorcontroller.h"
#include "track.h"
#include "trackchunk.h"
#include "tracklist.h"
#include "veloredition.h"
#include "velorexporter.h"
#include "velorkit.h"
#include "velorprocessor.h"
#include "velortracks.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

int envDays(const char *name, int fallback)
{
    bool ok = false;
    const int days = qEnvironmentVariable(name).toInt(&ok);
    return ok && days > 0 ? days : fallback;
}

quint64 g_nextId = 0xbe000;

// Walking-like swing with noise on every axis of a sensor, stored chunk by chunk.
void storeRaw(Measurement *m, quint64 serial, quint32 samples)
{
    constexpr quint32 kBatch = 1 << 16;
    std::vector<quint32> numbers(kBatch);
    std::vector<double> values(kBatch);
    int axis = 0;
    for (int id : {Track::MPU9250_ACC_X_RAW, Track::MPU9250_ACC_Y_RAW, Track::MPU9250_ACC_Z_RAW}) {
        Track *track = m->getTrackList(serial)->AddTrack(KorvanFactory::createTrack(id), true);
        track->setReleaseFullChunksOnceSaved(true);
        quint64 state = 7 + quint64(axis);
        for (quint32 first = 0; first < samples; first += kBatch) {
            const quint32 count = qMin(kBatch, samples - first);
            for (quint32 i = 0; i < count; ++i) {
                const quint32 n = first + i;
                state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                const double noise = double(state >> 11) / 9007199254740992.0 - 0.5;
                numbers[i] = n;
                values[i] =
                    (axis == 2 ? 1.0 : 0.0) + 0.4 * std::sin(n * 2 * M_PI * 1.9 / 64.0) + 0.05 * noise;
            }
            track->addScalarSamples(numbers.data(), values.data(), int(count));
        }
        track->saveAndReleaseAll();
        ++axis;
    }
}

void storeHeartRate(Measurement *m, quint64 serial, quint32 samples)
{
    std::vector<quint32> numbers;
    std::vector<double> values;
    for (quint32 n = 0; n < samples; n += 64) {
        numbers.push_back(n);
        values.push_back(80.0 + 30.0 * std::sin(n / 64.0 / 3600.0));
    }
    Track *track = m->getTrackList(serial)->AddTrack(KorvanFactory::createTrack(Track::BLE_HEARTRATE), true);
    track->addScalarSamples(numbers.data(), values.data(), int(numbers.size()));
    track->saveAndReleaseAll();
}

struct KitData
{
    std::unique_ptr<Measurement> measurement;
    QList<VelorKit *> kits;
    quint32 samples = 0;
};

KitData makeKits(int kitCount, int days)
{
    registerVelorEdition();
    Edition::setCurrent(Edition::fromIndex(int(KorvanApp::VELOR)));
    KorvanHelper *helper = KorvanHelper::instance();
    helper->setSetting(QStringLiteral("VELOR/PreferTargetValues"), false);
    // The reports a default installation writes.
    for (const char *key : {"VELOR/export2sRawData", "VELOR/export60sData", "VELOR/exportDailyReport"})
        helper->setSetting(QLatin1String(key), true);
    for (const char *key : {"VELOR/export64HzRawData", "VELOR/export2sClass"})
        helper->setSetting(QLatin1String(key), false);
    KitData data;
    data.samples = quint32(days) * 86400u * 64u;
    data.measurement.reset(new Measurement(nullptr, g_nextId++));
    Measurement *m = data.measurement.get();
    m->setMeasurementType(KorvanApp::VELOR);
    m->setSamplingRate(64);
    m->setLabelText(QStringLiteral("Bench"));
    const QDateTime start(QDate(2026, 3, 2), QTime(0, 0));
    m->setStartTime(start);
    m->setStopTime(start.addSecs(qint64(days) * 86400));
    for (int k = 0; k < kitCount; ++k) {
        const quint64 hip = 0x100 + quint64(k) * 2, backpack = hip + 1;
        VelorKit kit(0x500 + quint64(k));
        kit.setKitAttribute(VelorKit::ATTR_KIT_NAME, QStringLiteral("Kit %1").arg(k));
        kit.setKitAttribute(VelorKit::ATTR_HIP_SERIAL, QString::number(hip, 16));
        kit.setKitAttribute(VelorKit::ATTR_BACKPACK_SERIAL, QString::number(backpack, 16));
        kit.setKitAttribute(VelorKit::ATTR_KIT_STATE, int(VelorKit::STATE_UPLOADED));
        data.kits << qobject_cast<VelorKit *>(m->addKitCopy(&kit));
        storeRaw(m, hip, data.samples);
        storeRaw(m, backpack, data.samples);
        storeHeartRate(m, hip, data.samples);
    }
    return data;
}

// Sum of |x| per epoch over the same number of samples, in memory.
double epochBaselineSeconds(quint64 samples)
{
    constexpr size_t kBlock = 1 << 20;
    std::vector<double> values(kBlock);
    for (size_t i = 0; i < kBlock; ++i)
        values[i] = std::sin(double(i));
    std::vector<double> epochs;
    epochs.reserve(kBlock / 128 + 1);
    const auto start = Clock::now();
    for (quint64 done = 0; done < samples; done += kBlock) {
        epochs.clear();
        double sum = 0;
        for (size_t i = 0; i < kBlock; ++i) {
            sum += std::fabs(values[i]);
            if ((i & 127) == 127) {
                epochs.push_back(sum);
                sum = 0;
            }
        }
        benchmark::DoNotOptimize(epochs.data());
    }
    return secondsSince(start);
}

void processOnThisThread(Measurement *m, VelorKit *kit)
{
    VelorProcessor processor;
    processor.addMeasurement(m);
    processor.startProcessKit(true, QString::number(kit->getId(), 16));
}

KitData &weekKit()
{
    static KitData data = makeKits(1, envDays("KORVAN_BENCH_VELOR_DAYS", 7));
    return data;
}

void BM_KitPipeline(benchmark::State &state)
{
    KitData &data = weekKit();
    const quint64 rawSamples = quint64(data.samples) * 6;
    double ours = 0, base = 0;
    const double rssBefore = peakRssMb();
    double rssAfter = rssBefore;
    for (auto _ : state) {
        const auto start = Clock::now();
        processOnThisThread(data.measurement.get(), data.kits.first());
        const double elapsed = secondsSince(start);
        // Taken before the baseline, whose own arrays would otherwise count as the pipeline's.
        rssAfter = peakRssMb();
        state.SetIterationTime(elapsed);
        ours += elapsed;
        base += epochBaselineSeconds(rawSamples);
    }
    if (data.kits.first()->getKitAttribute(VelorKit::ATTR_KIT_STATE).toInt() != VelorKit::STATE_PROCESSED)
        state.SkipWithError("kit not processed");
    const double runs = double(state.iterations());
    state.counters["seconds"] = ours / runs;
    state.counters["msamples_per_s"] = double(rawSamples) * runs / ours / 1e6;
    state.counters["ratio_kit"] = base / ours;
    state.counters["peak_rss_mb"] = rssAfter;
    state.counters["rss_growth_mb"] = rssAfter - rssBefore;
}

void BM_FourKits(benchmark::State &state)
{
    const int days = envDays("KORVAN_BENCH_VELOR_PARALLEL_DAYS", 1);
    KitData one = makeKits(1, days);
    KitData four = makeKits(4, days);
    double single = 0, parallel = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        processOnThisThread(one.measurement.get(), one.kits.first());
        single += secondsSince(start);
        VelorProcessor processor;
        processor.addMeasurement(four.measurement.get());
        start = Clock::now();
        processor.scheduleKits(true);
        processor.waitForRuns();
        const double elapsed = secondsSince(start);
        parallel += elapsed;
        state.SetIterationTime(elapsed);
    }
    state.counters["one_kit_seconds"] = single / double(state.iterations());
    state.counters["four_kits_seconds"] = parallel / double(state.iterations());
    state.counters["ratio_parallel"] = 4.0 * single / parallel;
}

// Each export starts as one after processing does, or after a pass of the chunk registry: no chunk
// of the kit in memory and no spare mapping to take.
void releaseLoadedChunks(Measurement *m, quint64 serial)
{
    TrackList *list = m->findTrackList(serial);
    for (quint16 id : list->getTrackIds()) {
        Track *track = list->getTrack(id, false);
        for (TrackChunk *chunk : track->getLoadedTrackChunks())
            track->releaseChunk(chunk);
    }
    MappingPool::trim();
}

// The bytes the default reports must hold in memory at once at the least: one chunk of every track
// a report shows (its largest; numbers and values as chunks keep them), for the largest report.
qint64 leastHeldBytes(Measurement *m, quint64 hip)
{
    const QList<QList<int>> reports{
        {VelorTracks::DSP_VELOR_COUNTS_X, VelorTracks::DSP_VELOR_COUNTS_Y, VelorTracks::DSP_VELOR_COUNTS_Z,
         VelorTracks::DSP_VELOR_COUNTS_BACKPACK, VelorTracks::DSP_VELOR_STEPS_AVG,
         VelorTracks::DSP_VELOR_STEPS, VelorTracks::DSP_VELOR_HEARTRATE_CALC_FINAL,
         VelorTracks::DSP_VELOR_HEARTRATE_RELATIVE_HR, VelorTracks::DSP_VELOR_SPEED,
         VelorTracks::DSP_VELOR_DISTANCE_PER_2S, VelorTracks::DSP_VELOR_COUNTS_X_TARGET,
         VelorTracks::DSP_VELOR_COUNTS_Y_TARGET, VelorTracks::DSP_VELOR_COUNTS_Z_TARGET,
         VelorTracks::DSP_VELOR_STEPS_TARGET, VelorTracks::DSP_VELOR_HR_ZONES, Track::BLE_RR_INTERVAL,
         VelorTracks::DSP_VELOR_HR_VARIABILITY},
        {VelorTracks::DSP_VELOR_CLASS_60s, VelorTracks::DSP_VELOR_PAEE_AC_DEP,
         VelorTracks::DSP_VELOR_TOTAL_EE, VelorTracks::DSP_VELOR_60S_STAT},
        {VelorTracks::DSP_VELOR_DAILY_STAT}};
    TrackList *list = m->findTrackList(hip);
    qint64 most = 0;
    for (const QList<int> &ids : reports) {
        qint64 held = 0;
        for (int id : ids) {
            Track *track = list->containsTrack(quint16(id)) ? list->getTrack(quint16(id), false) : nullptr;
            if (!track)
                continue;
            const qint64 perSample =
                qint64(sizeof(quint32)) + qint64(sizeof(double)) * qMax(1, int(track->getNumberOfColumns()));
            quint32 largest = 0;
            for (TrackChunk *chunk : track->getTrackChunks())
                largest = qMax(largest, chunk->getNumberOfSamples());
            held += perSample * largest;
        }
        most = qMax(most, held);
    }
    return most;
}

// Seconds to fault in that many bytes of fresh pages (in one call per mapping, then written once and
// handed back), in mappings of a chunk's size: the least a load into memory the process does not
// hold yet costs.
double freshPagesSeconds(qint64 bytes)
{
    constexpr size_t kPiece = size_t(99968) * 12;
    const auto start = Clock::now();
    for (qint64 done = 0; done < bytes; done += qint64(kPiece)) {
        const size_t length = size_t(qMin<qint64>(qint64(kPiece), bytes - done));
        void *block = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            return 0;
#if defined(MADV_POPULATE_WRITE)
        ::madvise(block, length, MADV_POPULATE_WRITE);
#else
        ::madvise(block, length, 23);
#endif
        std::memset(block, 1, length);
        benchmark::DoNotOptimize(block);
        ::munmap(block, length);
    }
    return secondsSince(start);
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

long threadMinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

void BM_KitReports(benchmark::State &state)
{
    KitData &data = weekKit();
    VelorKit *kit = data.kits.first();
    if (kit->getKitAttribute(VelorKit::ATTR_KIT_STATE).toInt() != VelorKit::STATE_PROCESSED)
        processOnThisThread(data.measurement.get(), kit);
    const QString exports = KorvanHelper::instance()->getExportsPath();
    const qint64 held = leastHeldBytes(data.measurement.get(), kit->getHipSerial());
    double ours = 0, base = 0, fresh = 0, cpu = 0;
    long faults = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        QDir(exports).removeRecursively();
        releaseLoadedChunks(data.measurement.get(), kit->getHipSerial());
        VelorExporter exporter(nullptr, data.measurement.get());
        exporter.setKit(kit);
        exporter.setExportTime(QDateTime::currentDateTime());
        const long faultsBefore = threadMinorFaults();
        const double cpuBefore = threadCpuSeconds();
        const auto start = Clock::now();
        if (!exporter.exportDevice(kit->getHipSerial()))
            state.SkipWithError("export failed");
        const double elapsed = secondsSince(start);
        cpu += threadCpuSeconds() - cpuBefore;
        faults += threadMinorFaults() - faultsBefore;
        state.SetIterationTime(elapsed);
        ours += elapsed;
        bytes = bytesBelow(exports);
        base += syncedWriteSeconds(bytes, exports + QStringLiteral("/baseline.bin"));
        fresh += freshPagesSeconds(held);
    }
    const double runs = double(state.iterations());
    state.counters["report_mb"] = double(bytes) / 1e6;
    state.counters["ratio_write"] = base / ours;
    state.counters["export_ms"] = ours / runs * 1e3;
    state.counters["export_cpu_ms"] = cpu / runs * 1e3;
    state.counters["write_ms"] = base / runs * 1e3;
    // Fresh pages the export faulted in, and the least it must hold: ratio_write_floor is what
    // ratio_write would be if the export cost no more than the synced write plus faulting in those.
    state.counters["fresh_mb"] = double(faults) * double(sysconf(_SC_PAGESIZE)) / runs / 1e6;
    state.counters["held_mb"] = double(held) / 1e6;
    state.counters["fresh_held_ms"] = fresh / runs * 1e3;
    state.counters["ratio_write_floor"] = base / (base + fresh);
}

} // namespace

void registerKitBenchmarks()
{
    benchmark::RegisterBenchmark("BM_KitPipeline", BM_KitPipeline)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_FourKits", BM_FourKits)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_KitReports", BM_KitReports)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(2);
}
