// Track storage speed and memory, each against a baseline measured in the same run:
// - appending scalar samples in sample order (items per second);
// - saving and loading a full chunk against a raw sequential write / read of
//   the same bytes (ratio_save, ratio_load; the raw write is made durable the
//   same way the save file makes a chunk durable);
// - memory held by a loaded chunk per payload byte (mem_overhead) for scalar
//   and 3-column vector chunks, counting the arrays kept in mappings of their own;
// - many files made durable one by one or in one batch, against one sequential synced write of
//   the same bytes (ratio_sequential).

#include "mappingpool.h"
#include "savebatch.h"
#include "track.h"
#include "trackchunk.h"
#include "trackfactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr quint32 kChunk = 99968;
constexpr quint64 kSerial = 0xbe;
QString g_root;
quint64 g_nextMid = 1;

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

std::unique_ptr<Track> makeTrack(quint16 trackId)
{
    std::unique_ptr<Track> track(TrackFactory::createTrack(trackId));
    track->setDataRoot(g_root);
    track->setMeasurementId(g_nextMid++);
    track->setDeviceSerial(kSerial);
    return track;
}

// A track whose first chunk holds `samples` samples, saved and not in memory.
std::unique_ptr<Track> storedTrack(quint16 trackId, quint32 samples, int columns)
{
    std::unique_ptr<Track> track = makeTrack(trackId);
    QList<double> vector;
    for (int c = 0; c < columns; ++c)
        vector << c * 0.5;
    for (quint32 n = 0; n < samples; ++n) {
        if (columns == 0) {
            track->addScalarSample(n, std::sin(n * 0.01));
        } else {
            vector[0] = n;
            track->addVectorSample(n, vector);
        }
    }
    track->saveAndReleaseAll();
    TrackChunk *chunk = track->getTrackChunks().value(0);
    chunk->releaseData();
    return track;
}

// Bytes of anonymous mappings: the allocator's large blocks and the sample arrays that live in
// mappings of their own (which mallinfo2 does not see).
size_t anonymousMappedBytes()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return 0;
    size_t bytes = 0;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // range perms offset device inode [path]: anonymous ones have inode 0 and no path.
        if (fields.size() != 5 || fields.at(4) != "0")
            continue;
        const QList<QByteArray> range = fields.at(0).split('-');
        bytes += size_t(range.value(1).toULongLong(nullptr, 16) - range.value(0).toULongLong(nullptr, 16));
    }
    return bytes;
}

// Memory the process holds for data: the heap in use plus the anonymous mappings, less the spare
// mappings of released arrays kept for reuse (no chunk holds those).
size_t memoryInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + anonymousMappedBytes() - MappingPool::bytesHeld();
}

void rawWrite(const QString &path, const QByteArray &bytes, bool sync)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    file.flush();
    if (sync)
        ::fdatasync(file.handle());
    file.close();
}

QByteArray rawRead(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// ---------------------------------------------------------------- append

// Appends `samples` scalars one by one to a fresh track per run.
void appendScalars(benchmark::State &state, quint32 samples)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Track> track = makeTrack(Track::MPU9250_ACC_X_RAW);
        state.ResumeTiming();
        for (quint32 n = 0; n < samples; ++n)
            track->addScalarSample(n, double(n));
        state.PauseTiming();
        track->clearSamples();
        track.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * samples);
}

void BM_AppendScalar(benchmark::State &state)
{
    // Ten chunks per run, each saved (and synced to disk) when full.
    appendScalars(state, 10 * kChunk);
}
BENCHMARK(BM_AppendScalar)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AppendScalarInMemory(benchmark::State &state)
{
    // The append path alone: one chunk, not yet full, nothing written.
    appendScalars(state, kChunk - 1);
}
BENCHMARK(BM_AppendScalarInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AppendScalarBatchInMemory(benchmark::State &state)
{
    // The batch hand-over of the record parser and processing stages: one
    // lock per 1024 samples, within one chunk.
    const quint32 samples = kChunk - 1;
    std::vector<quint32> numbers(samples);
    std::vector<double> values(samples);
    for (quint32 n = 0; n < samples; ++n) {
        numbers[n] = n;
        values[n] = n;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Track> track = makeTrack(Track::MPU9250_ACC_X_RAW);
        state.ResumeTiming();
        for (quint32 n = 0; n < samples; n += 1024)
            track->addScalarSamples(numbers.data() + n, values.data() + n,
                                    int(std::min<quint32>(1024, samples - n)));
        state.PauseTiming();
        track->clearSamples();
        track.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * samples);
}
BENCHMARK(BM_AppendScalarBatchInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------- save and load

void saveChunk(benchmark::State &state, quint16 trackId, int columns)
{
    std::unique_ptr<Track> track = makeTrack(trackId);
    QList<double> vector;
    for (int c = 0; c < columns; ++c)
        vector << c;
    for (quint32 n = 0; n < kChunk - 1; ++n) {
        if (columns == 0) {
            track->addScalarSample(n, n * 0.5);
        } else {
            vector[0] = n;
            track->addVectorSample(n, vector);
        }
    }
    TrackChunk *chunk = track->getTrackChunks().value(0);
    chunk->saveToDisk();
    const QString path = chunk->getAbsoluteFileName();
    const QByteArray bytes = rawRead(path);
    const QString rawPath = g_root + QStringLiteral("raw_save.bin");

    Clock::duration ours{}, raw{}, unsynced{};
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!chunk->saveToDisk())
            state.SkipWithError("save failed");
        ours += Clock::now() - start;
        state.PauseTiming();
        const auto rawStart = Clock::now();
        rawWrite(rawPath, bytes, true);
        raw += Clock::now() - rawStart;
        const auto unsyncedStart = Clock::now();
        rawWrite(rawPath, bytes, false);
        unsynced += Clock::now() - unsyncedStart;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
    // The save file syncs its data before it replaces the old file; so does
    // the raw write it is compared with. The unsynced figure is for reference.
    state.counters["ratio_save"] = seconds(raw) / seconds(ours);
    state.counters["ratio_save_unsynced"] = seconds(unsynced) / seconds(ours);
    state.counters["file_bytes"] = double(bytes.size());
    track->clearSamples();
}

void BM_SaveScalarChunk(benchmark::State &state)
{
    saveChunk(state, Track::MPU9250_ACC_X_RAW, 0);
}
BENCHMARK(BM_SaveScalarChunk)->Unit(benchmark::kMillisecond);

void BM_SaveVectorChunk(benchmark::State &state)
{
    saveChunk(state, Track::MPU9250_ACC_XYZ_RAW, 3);
}
BENCHMARK(BM_SaveVectorChunk)->Unit(benchmark::kMillisecond);

// A load of a chunk, and its raw read even more, takes well under a millisecond: on a busy machine
// a sum of them swung by a quarter from run to run with what else ran. Each load is paired with a
// raw read right after it, under the same conditions, and the ratio is the median of the pairs'
// ratios, which a time slice lost to another process does not move.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

void loadChunk(benchmark::State &state, quint16 trackId, int columns)
{
    std::unique_ptr<Track> track = storedTrack(trackId, kChunk, columns);
    TrackChunk *chunk = track->getTrackChunks().value(0);
    const QString path = chunk->getAbsoluteFileName();
    const qint64 fileBytes = QFileInfo(path).size();
    const double payload = double(kChunk) * (4 + 8 * std::max(columns, 1));

    std::vector<double> ours, raw;
    size_t heldAfterLoad = 0;
    for (auto _ : state) {
        const size_t before = memoryInUse();
        const auto start = Clock::now();
        if (!chunk->loadFromDisk())
            state.SkipWithError("load failed");
        ours.push_back(seconds(Clock::now() - start));
        state.PauseTiming();
        heldAfterLoad = memoryInUse() - before;
        chunk->releaseData();
        const auto rawStart = Clock::now();
        const QByteArray bytes = rawRead(path);
        raw.push_back(seconds(Clock::now() - rawStart));
        benchmark::DoNotOptimize(bytes.constData());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * fileBytes);
    std::vector<double> pairs;
    for (size_t i = 0; i < ours.size(); ++i)
        if (ours[i] > 0)
            pairs.push_back(raw[i] / ours[i]);
    state.counters["ratio_load"] = median(pairs);
    // Memory the load kept (arrays, in the heap or mappings of their own, and allocator overhead)
    // per payload byte.
    state.counters["mem_overhead"] = double(heldAfterLoad) / payload;
    track->clearSamples();
}

void BM_LoadScalarChunk(benchmark::State &state)
{
    loadChunk(state, Track::MPU9250_ACC_X_RAW, 0);
}
BENCHMARK(BM_LoadScalarChunk)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LoadVectorChunk(benchmark::State &state)
{
    loadChunk(state, Track::MPU9250_ACC_XYZ_RAW, 3);
}
BENCHMARK(BM_LoadVectorChunk)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---------------------------------------------------------------- memory of written chunks

void writtenChunkMemory(benchmark::State &state, quint16 trackId, int columns)
{
    // A chunk filled by appending (the write path) and closed when full.
    double overhead = 0.0;
    for (auto _ : state) {
        std::unique_ptr<Track> track = makeTrack(trackId);
        QList<double> vector;
        for (int c = 0; c < columns; ++c)
            vector << c;
        for (quint32 n = 0; n < kChunk; ++n) {
            if (columns == 0) {
                track->addScalarSample(n, n);
            } else {
                vector[0] = n;
                track->addVectorSample(n, vector);
            }
        }
        TrackChunk *chunk = track->getTrackChunks().value(0);
        overhead = double(chunk->bytesHeld()) / (double(kChunk) * (4 + 8 * std::max(columns, 1)));
        track->clearSamples();
    }
    state.counters["mem_overhead"] = overhead;
}

void BM_WrittenScalarChunkMemory(benchmark::State &state)
{
    writtenChunkMemory(state, Track::MPU9250_ACC_X_RAW, 0);
}
BENCHMARK(BM_WrittenScalarChunkMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WrittenVectorChunkMemory(benchmark::State &state)
{
    writtenChunkMemory(state, Track::MPU9250_ACC_XYZ_RAW, 3);
}
BENCHMARK(BM_WrittenVectorChunkMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---------------------------------------------------------------- durable files

// Many files made durable, as a stage or an upload stores its chunks: each written through its own
// save file (write, sync, rename; arg 2 = 0, what every single save does) or all in one SaveBatch
// (arg 2 = 1), against one sequential synced write of the same bytes in the same run
// (ratio_sequential: its time over ours). Args: files, bytes per file, way.
void BM_DurableFiles(benchmark::State &state)
{
    const int files = int(state.range(0));
    const QByteArray bytes(int(state.range(1)), 'k');
    const bool batched = state.range(2) != 0;
    const QString folder = g_root + QStringLiteral("durable/");
    QDir().mkpath(folder);
    const QString rawPath = g_root + QStringLiteral("durable_raw.bin");
    double ours = 0.0;
    double raw = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        SaveBatch batch;
        for (int i = 0; i < files; ++i) {
            const QString path = folder + QString::number(i) + QStringLiteral(".kqtc");
            if (batched) {
                if (!batch.add(path, bytes))
                    state.SkipWithError("batch write failed");
                continue;
            }
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
                state.SkipWithError("save failed");
        }
        if (!batch.commit())
            state.SkipWithError("batch commit failed");
        const double elapsed = seconds(Clock::now() - start);
        state.SetIterationTime(elapsed);
        ours += elapsed;
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const auto rawStart = Clock::now();
        QFile file(rawPath);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (int i = 0; i < files; ++i)
            file.write(bytes);
        file.flush();
        ::fdatasync(file.handle());
        file.close();
        raw += seconds(Clock::now() - rawStart);
        QFile::remove(rawPath);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * files * bytes.size());
    state.counters["ratio_sequential"] = raw / ours;
    state.counters["ms_per_file"] = ours * 1000.0 / double(state.iterations()) / files;
    QDir(folder).removeRecursively();
}
// A stage's output chunks (1.2 MB each), and an upload's closing files (a few small ones).
BENCHMARK(BM_DurableFiles)
    ->Args({96, 1200000, 0})
    ->Args({96, 1200000, 1})
    ->Args({12, 65536, 0})
    ->Args({12, 65536, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Never touch the user's settings or documents: a private home for the run.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    g_root = home.path() + QStringLiteral("/Data/");
    QDir().mkpath(g_root);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
