// Upload speed.
// BM_PagePipeline: data pages per second from the bytes a link delivers to samples stored in tracks:
// frame cutting, the data-page reader's answer parsing, the sample-record parser and the tracks'
// storage, for a recording of three tracks made by the simulator. ratio_memcpy is our byte rate
// divided by memcpy's over the same answer bytes, measured in the same run (goal: at least 0.25).
// Two sizes: 400 pages, whose bytes stay in the caches (memcpy runs at cache speed there), and
// 16384 pages (32 MiB of flash, a few hours of recording), where memcpy runs at memory speed.
// BM_Crc16Floor and BM_StoreFloor measure, over the same bytes, the two parts of that work that no
// pipeline can skip: one CRC pass over every page byte, and writing the stored form of the samples
// into fresh memory. Their ratios bound what the whole pipeline can reach.
// BM_UploadOverPty: a whole upload against a simulated device on a pseudo-terminal, from the
// allocation table to the track files swapped into the measurement: pages per second.
#include "../tests/control/ptyuploadrig.h"
#include "../tests/control/uploadrig.h"
#include "devicesimulator.h"
#include "framecutter.h"
#include "korvanfactory.h"
#include "podarray.h"
#include "testenvironment.h"
#include "track.h"
#include "uploaddatapages.h"
#include "utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr quint64 kSerial = 0xB0A0000000000001ULL;
constexpr quint64 kMeasurementId = 0xB0A0000000000002ULL;
constexpr int kLinkChunk = 4096; // bytes a serial link hands over at a time

devsim::RecordingSpec benchRecording(int pages)
{
    devsim::RecordingSpec spec;
    spec.measurementId = kMeasurementId;
    spec.seed = 99;
    spec.dataPages = pages;
    spec.tracks = {{Track::MPU9250_ACC_XYZ_RAW, 6, 1, 0},
                   {Track::MS5637_PRESS, 4, 4, 0},
                   {Track::BLE_HEARTRATE, 2, 2, 0}};
    return spec;
}

double memcpyRate(const QByteArray &bytes)
{
    std::vector<char> dst(size_t(bytes.size()));
    int copies = 16;
    for (;;) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < copies; ++i) {
            std::memcpy(dst.data(), bytes.constData(), size_t(bytes.size()));
            benchmark::DoNotOptimize(dst.data());
            benchmark::ClobberMemory();
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds > 0.1)
            return double(copies) * bytes.size() / seconds;
        copies *= 4;
    }
}

// The answer frames of a recording's data pages, as the device sends them.
struct PageStream
{
    QByteArray stream;
    QVector<int> numberAt; // where each frame's message number lies
    QVector<int> pageAt;   // where each frame's page bytes start
    FlashAddress first;
    FlashAddress stop;
    bool ok = false;
};

PageStream makePageStream(int pages)
{
    PageStream result;
    devsim::DeviceFlash flash(kSerial);
    const devsim::RecordingInfo info = flash.addRecording(benchRecording(pages));
    if (!info.ok)
        return result;
    const QByteArray tag("<SndFlashPage>");
    quint32 page = info.headerPage;
    for (int i = 0; i < pages; ++i) {
        page = devsim::FlashImage::nextPage(page);
        result.stream += QByteArray("<msg>");
        result.numberAt << result.stream.size();
        result.stream += QByteArray(1, '\0') + tag;
        result.pageAt << result.stream.size();
        result.stream += flash.image().readPage(page) + QByteArray("</msg>\r\n");
    }
    result.first = FlashAddress::fromPacked(info.headerPage);
    result.first.nextPage();
    result.stop = FlashAddress::fromPacked(info.stopPage);
    result.ok = true;
    return result;
}

std::vector<std::unique_ptr<Track>> makeTracks()
{
    std::vector<std::unique_ptr<Track>> tracks;
    for (const devsim::RecordedTrack &t : benchRecording(0).tracks) {
        tracks.emplace_back(KorvanFactory::createTrack(t.trackId));
        tracks.back()->setTrackWidth(t.width);
    }
    return tracks;
}

// Bytes of the stored form the tracks' samples take: per sample its number, and its values as
// doubles (a vector sample also the start of its values).
double storedBytes(const std::vector<std::unique_ptr<Track>> &tracks)
{
    double bytes = 0;
    for (const auto &track : tracks) {
        const bool vector = track->getSampleKind() == SampleVector;
        const int columns = vector ? track->getNumberOfColumns() : 1;
        bytes += double(track->getNumberOfSamples()) * (4 + (vector ? 4 : 0) + 8 * columns);
    }
    return bytes;
}

// Runs the pipeline over the stream (numbering its frames for this run) into fresh tracks;
// returns the seconds it took, or -1 when pages were lost.
double runPipeline(PageStream &pages, std::vector<std::unique_ptr<Track>> &tracks, qint64 *samples)
{
    tracks = makeTracks();
    auto reader = std::make_unique<UploadDataPages>(kSerial, kMeasurementId, pages.first, pages.stop);
    reader->setSlotWidths(QVector<quint8>{6, 4, 2});
    for (int slot = 0; slot < 3; ++slot)
        reader->setSlotSink(slot, tracks[size_t(slot)].get());
    quint8 number = Message::peekMessageNumber(kSerial);
    for (int at : pages.numberAt)
        pages.stream[at] = char(number++);
    const int count = pages.numberAt.size();

    const auto start = std::chrono::steady_clock::now();
    int sent = 0;
    QByteArray linkBuffer;
    while (!reader->isDone() && !reader->isFailed()) {
        reader->composeFrame();
        const int from = pages.numberAt[sent] - 5;
        sent += reader->pagesInRequest();
        const int to = sent < count ? pages.numberAt[sent] - 5 : pages.stream.size();
        for (int at = from; at < to; at += kLinkChunk) {
            linkBuffer.append(pages.stream.constData() + at, qMin(kLinkChunk, to - at));
            for (const QByteArray &piece : FrameCutter::cut(linkBuffer))
                reader->tryToParseAnswer(piece);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (samples)
        *samples = reader->samplesStored();
    return reader->pagesReceived() == count ? seconds : -1;
}

void reportAgainstMemcpy(benchmark::State &state, int pages, const QByteArray &stream, double seconds)
{
    const double bytes = double(stream.size()) * double(state.iterations());
    state.SetItemsProcessed(int64_t(pages) * state.iterations());
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["ratio_memcpy"] = (bytes / seconds) / memcpyRate(stream);
}

void BM_PagePipeline(benchmark::State &state)
{
    const int pages = int(state.range(0));
    PageStream stream = makePageStream(pages);
    if (!stream.ok) {
        state.SkipWithError("recording failed");
        return;
    }
    double seconds = 0;
    qint64 samples = 0;
    double stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<Track>> tracks;
        state.ResumeTiming();
        const double run = runPipeline(stream, tracks, &samples);
        state.PauseTiming();
        if (run < 0)
            state.SkipWithError("pages lost");
        seconds += run;
        stored = storedBytes(tracks);
        tracks.clear();
        state.ResumeTiming();
    }
    reportAgainstMemcpy(state, pages, stream.stream, seconds);
    state.counters["samples_per_page"] = double(samples) / pages;
    state.counters["stored_bytes_per_page"] = stored / pages;
}
BENCHMARK(BM_PagePipeline)->Arg(400)->Arg(16384)->Unit(benchmark::kMillisecond);

// The floor under any page pipeline: every byte of a data page is covered by a CRC-16 (flags and
// records), so checking them costs at least one CRC pass over the page bytes. This runs just that
// pass, page by page, over the same answer stream as BM_PagePipeline.
void BM_Crc16Floor(benchmark::State &state)
{
    const int pages = int(state.range(0));
    const PageStream stream = makePageStream(pages);
    if (!stream.ok) {
        state.SkipWithError("recording failed");
        return;
    }
    quint32 sum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int at : stream.pageAt)
            sum += crc16(stream.stream.constData() + at, qsizetype(2048));
        benchmark::DoNotOptimize(sum);
    }
    reportAgainstMemcpy(state, pages, stream.stream,
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}
BENCHMARK(BM_Crc16Floor)->Arg(400)->Arg(16384)->Unit(benchmark::kMillisecond);

// The other floor: the stored form of the samples (as many bytes per page as BM_PagePipeline
// stores from this recording) must be written into memory that new tracks take fresh. This
// appends that many bytes, page by page, to a new sample array and frees it.
void BM_StoreFloor(benchmark::State &state)
{
    const int pages = int(state.range(0));
    PageStream stream = makePageStream(pages);
    if (!stream.ok) {
        state.SkipWithError("recording failed");
        return;
    }
    std::vector<std::unique_ptr<Track>> tracks;
    if (runPipeline(stream, tracks, nullptr) < 0) {
        state.SkipWithError("pages lost");
        return;
    }
    const std::vector<double> page(size_t(storedBytes(tracks) / pages / sizeof(double)), 1.5);
    tracks.clear();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        PodArray<double> stored;
        for (int i = 0; i < pages; ++i) {
            if (stored.size() + page.size() > stored.capacity())
                stored.reserve(std::max(stored.capacity() * 2, size_t(1024)));
            stored.append(page.data(), page.size());
        }
        benchmark::DoNotOptimize(stored.data());
    }
    reportAgainstMemcpy(state, pages, stream.stream,
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.counters["stored_bytes_per_page"] = double(page.size() * sizeof(double));
}
BENCHMARK(BM_StoreFloor)->Arg(400)->Arg(16384)->Unit(benchmark::kMillisecond);

void BM_UploadOverPty(benchmark::State &state)
{
    const int pages = int(state.range(0));
    PtyUploadRig rig;
    const devsim::RecordingInfo info = rig.flash()->addRecording(benchRecording(pages));
    if (!info.ok || !rig.connect()) {
        state.SkipWithError("device not connected");
        return;
    }
    Measurement *measurement = UploadRig::hostMeasurement(rig.measurements, rig.serial(), kMeasurementId);
    for (auto _ : state) {
        bool finished = false;
        int outcome = -1;
        const auto connection = QObject::connect(rig.upload.get(), &UploadController::uploadsFinished,
                                                 [&](int result, const QString &) {
                                                     finished = true;
                                                     outcome = result;
                                                 });
        const auto start = std::chrono::steady_clock::now();
        rig.upload->uploadMeasurement(measurement);
        QElapsedTimer guard;
        guard.start();
        while (!finished && guard.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        QObject::disconnect(connection);
        if (outcome != UploadController::UploadComplete) {
            state.SkipWithError("upload did not complete");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(int64_t(pages) * state.iterations());
    state.SetBytesProcessed(int64_t(pages) * 2048 * state.iterations());
}
BENCHMARK(BM_UploadOverPty)->Arg(1000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    TestEnvironment environment; // a session folder of its own, away from the user's files
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false\n*.critical=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
