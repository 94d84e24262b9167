// Upload speed, memory and the GUI thread's freedom, each against a floor measured in the same run.
// BM_PagePipeline: data pages per second from the bytes a link delivers to samples stored in tracks:
// frame cutting, the data-page reader's answer parsing, the sample-record parser and the tracks'
// storage, for a recording of three tracks made by the simulator. Two sizes: 400 pages, whose bytes
// stay in the caches, and 16384 pages (32 MiB of flash, a few hours of recording).
//   ratio_bound: our rate over the rate of the work no pipeline can skip, measured right after it
//   over the same bytes: one CRC pass over every page byte plus writing the stored form of the
//   samples into memory the way the tracks do (into spare mappings of released chunks where there
//   are some; goal at 16384 pages: at least 0.5). ratio_memcpy is kept for reference.
// BM_Crc16Floor and BM_StoreFloor: the two parts of that bound on their own.
// BM_UploadOverPty: a whole upload against a simulated device on a pseudo-terminal, from the
// allocation table to the track files swapped into the measurement: pages per second.
//   ratio_pty: our rate over a raw transfer of the same answer frames through a pseudo-terminal
//   (writer thread to blocking reader) in the same run (goal: at least 0.3). Each upload is
//   followed by four raw transfers; each side's time is the mean of its runs without the fastest
//   and the slowest fifth. round_trip_ms: the median exchange of a short request and answer over a
//   pseudo-terminal, round_trips: the exchanges where the protocol makes the host wait,
//   ratio_pty_floor: the ratio an upload would reach that cost only the raw transfer plus those
//   waits.
// BM_UploadMemory: peak_rss_growth_mb, how much more the peak RSS grows during a 65536-page upload
// than during a 1000-page one (goal: at most 256), and rss_after_mb, the RSS left above the start
// after the large upload and a chunk-registry pass (goal: at most 64).
// BM_GuiGapDuringUpload: gui_gap_ms, the longest gap between ticks of a 5 ms timer on the GUI thread
// during a 16384-page upload (goal: at most 16); gui_gap_busy_ms, how much of that gap the GUI
// thread itself ran; gui_gap_at, where in the upload that gap ended (0 start, 1 end);
// gui_gap_end_ms, the time from the last tick to the end of the upload (the swap of the uploaded
// data into the measurement and the saving of its record run there).
// The upload benchmarks run with the tracks in "TrackThread" and the chunk registry in its own
// thread, as the application wires them.
#include "../tests/control/ptyuploadrig.h"
#include "../tests/control/uploadrig.h"
#include "benchsupport.h"
#include "datathreads.h"
#include "devicesimulator.h"
#include "framecutter.h"
#include "korvanfactory.h"
#include "podarray.h"
#include "testenvironment.h"
#include "track.h"
#include "trackchunkregistry.h"
#include "uploaddatapages.h"
#include "utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <pty.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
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

// One CRC-16 pass over every page byte of the stream: seconds.
double crcPassSeconds(const PageStream &stream)
{
    quint32 sum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int at : stream.pageAt)
        sum += crc16(stream.stream.constData() + at, qsizetype(2048));
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Writing the stored bytes of each page, page by page, into arrays of one chunk's size (a track
// keeps its samples in chunks of 99968), held until the pass ends and then freed, as the pipeline's
// tracks are: seconds. Spare mappings of the previous pass are taken as the tracks take them.
double storePassSeconds(int pages, const std::vector<double> &page)
{
    constexpr size_t kChunkValues = 99968;
    const auto start = std::chrono::steady_clock::now();
    std::vector<PodArray<double>> chunks(1);
    chunks.back().reserve(kChunkValues);
    for (int i = 0; i < pages; ++i) {
        for (size_t at = 0; at < page.size();) {
            PodArray<double> *chunk = &chunks.back();
            if (chunk->size() == chunk->capacity()) {
                chunks.emplace_back();
                chunk = &chunks.back();
                chunk->reserve(kChunkValues);
            }
            const size_t count = std::min(page.size() - at, chunk->capacity() - chunk->size());
            chunk->append(page.data() + at, count);
            at += count;
        }
    }
    benchmark::DoNotOptimize(chunks.back().data());
    chunks.clear();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<double> storedPage(const std::vector<std::unique_ptr<Track>> &tracks, int pages)
{
    return std::vector<double>(size_t(storedBytes(tracks) / pages / sizeof(double)), 1.5);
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
    double boundSeconds = 0;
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
        const std::vector<double> page = storedPage(tracks, pages);
        tracks.clear();
        // The bound, right after, over the same bytes.
        boundSeconds += crcPassSeconds(stream) + storePassSeconds(pages, page);
        state.ResumeTiming();
    }
    reportAgainstMemcpy(state, pages, stream.stream, seconds);
    state.counters["ratio_bound"] = boundSeconds / seconds;
    state.counters["samples_per_page"] = double(samples) / pages;
    state.counters["stored_bytes_per_page"] = stored / pages;
}
BENCHMARK(BM_PagePipeline)->Arg(400)->Arg(16384)->Unit(benchmark::kMillisecond);

// The floor under any page pipeline: every byte of a data page is covered by a CRC-16 (flags and
// records), so checking them costs at least one CRC pass over the page bytes.
void BM_Crc16Floor(benchmark::State &state)
{
    const int pages = int(state.range(0));
    const PageStream stream = makePageStream(pages);
    if (!stream.ok) {
        state.SkipWithError("recording failed");
        return;
    }
    double seconds = 0;
    for (auto _ : state)
        seconds += crcPassSeconds(stream);
    reportAgainstMemcpy(state, pages, stream.stream, seconds);
}
BENCHMARK(BM_Crc16Floor)->Arg(400)->Arg(16384)->Unit(benchmark::kMillisecond);

// The other floor: the stored form of the samples (as many bytes per page as BM_PagePipeline
// stores from this recording) must be written into memory.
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
    const std::vector<double> page = storedPage(tracks, pages);
    tracks.clear();
    double seconds = 0;
    for (auto _ : state)
        seconds += storePassSeconds(pages, page);
    reportAgainstMemcpy(state, pages, stream.stream, seconds);
    state.counters["stored_bytes_per_page"] = double(page.size() * sizeof(double));
}
BENCHMARK(BM_StoreFloor)->Arg(400)->Arg(16384)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- whole uploads

// Waits in the event loop (blocking, no polling) for ms milliseconds.
void waitEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs one upload of the measurement and waits for its end in the event loop: seconds, or -1 when
// it did not complete.
double runUpload(PtyUploadRig &rig, Measurement *measurement)
{
    QEventLoop loop;
    int outcome = -1;
    const auto connection = QObject::connect(rig.upload.get(), &UploadController::uploadsFinished, &loop,
                                             [&](int result, const QString &) {
                                                 outcome = result;
                                                 loop.quit();
                                             });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    const auto start = std::chrono::steady_clock::now();
    rig.upload->uploadMeasurement(measurement);
    loop.exec();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    QObject::disconnect(connection);
    return outcome == UploadController::UploadComplete ? seconds : -1;
}

// Raw transfers timed after each upload: a raw transfer takes about a fifth of an upload's time
// and varies about twice as much on a busy machine, so this many of them pin its mean down about
// as well as one upload pins down the upload's.
constexpr int kRawTransfersPerUpload = 4;

// The mean of the values with the lowest and highest fifth left out.
double trimmedMean(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t cut = values.size() / 5;
    double sum = 0;
    for (size_t i = cut; i < values.size() - cut; ++i)
        sum += values[i];
    return sum / double(values.size() - 2 * cut);
}

// A pseudo-terminal pair whose serial side is in raw mode, as a USB serial port is opened.
bool openRawPty(int *master, int *slave)
{
    if (::openpty(master, slave, nullptr, nullptr, nullptr) != 0)
        return false;
    termios attributes;
    ::tcgetattr(*slave, &attributes);
    ::cfmakeraw(&attributes);
    ::tcsetattr(*slave, TCSANOW, &attributes);
    return true;
}

// The link's own floor: the same answer frames through a pseudo-terminal in raw mode, written
// frame by frame by one thread as the device writes them, read by a blocking reader: seconds.
double rawPtySeconds(const PageStream &pages)
{
    int master = -1;
    int slave = -1;
    if (!openRawPty(&master, &slave))
        return -1;
    const QByteArray &bytes = pages.stream;
    const auto start = std::chrono::steady_clock::now();
    std::thread writer([&]() {
        for (int i = 0; i < pages.numberAt.size(); ++i) {
            const int from = pages.numberAt[i] - 5;
            const int to = i + 1 < pages.numberAt.size() ? pages.numberAt[i + 1] - 5 : bytes.size();
            for (int at = from; at < to;) {
                const ssize_t n = ::write(master, bytes.constData() + at, size_t(to - at));
                if (n <= 0)
                    return;
                at += int(n);
            }
        }
    });
    std::vector<char> buffer(65536);
    qint64 received = 0;
    while (received < bytes.size()) {
        const ssize_t n = ::read(slave, buffer.data(), buffer.size());
        if (n <= 0)
            break;
        received += n;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    writer.join();
    ::close(slave);
    ::close(master);
    return received == bytes.size() ? seconds : -1;
}

// The part of an upload no host can skip beyond the bytes themselves: the exchanges where the
// protocol makes the host wait for an answer before it may ask again. The allocation table (its
// entry page and the empty page that ends it), the communication-test feature, the header page and
// one request per 40 data pages.
int requiredRoundTrips(int pages)
{
    return 2 + 1 + 1 + (pages + 39) / 40;
}

// Median seconds of one exchange over a pseudo-terminal in raw mode: a short request written by
// one side, read by a blocking reader on the other, which answers with a short frame the first
// side reads back (blocking).
double rawPtyRoundTripSeconds(int exchanges)
{
    int master = -1;
    int slave = -1;
    if (!openRawPty(&master, &slave))
        return -1;
    const QByteArray request =
        QByteArrayLiteral("<msg>\x05<GetFlashPages>\x00\x00\x04\x01\x00\x00\x04\x28</msg>\r\n");
    const QByteArray answer = QByteArrayLiteral("<msg>\x05<OK></msg>\r\n");
    // Reads exactly n bytes (blocking); false on an error or end of file.
    const auto readAll = [](int fd, int n) {
        char buffer[256];
        for (int got = 0; got < n;) {
            const ssize_t r = ::read(fd, buffer, size_t(qMin(n - got, int(sizeof buffer))));
            if (r <= 0)
                return false;
            got += int(r);
        }
        return true;
    };
    std::thread device([&]() {
        for (int i = 0; i < exchanges; ++i) {
            if (!readAll(master, request.size()) ||
                ::write(master, answer.constData(), size_t(answer.size())) != answer.size())
                return;
        }
    });
    std::vector<double> times;
    for (int i = 0; i < exchanges; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (::write(slave, request.constData(), size_t(request.size())) != request.size() ||
            !readAll(slave, answer.size()))
            break;
        times.push_back(secondsSince(start));
    }
    device.join();
    ::close(slave);
    ::close(master);
    if (int(times.size()) != exchanges)
        return -1;
    std::nth_element(times.begin(), times.begin() + exchanges / 2, times.end());
    return times[size_t(exchanges / 2)];
}

// A simulated device on a pseudo-terminal, connected, holding a recording of `pages` pages, and
// the host measurement to upload it into.
struct PreparedUpload
{
    PtyUploadRig rig;
    Measurement *measurement = nullptr;

    explicit PreparedUpload(int pages)
    {
        if (rig.flash()->addRecording(benchRecording(pages)).ok && rig.connect())
            measurement = UploadRig::hostMeasurement(rig.measurements, rig.serial(), kMeasurementId);
    }
    // Seconds of one upload, or -1 when it did not complete.
    double upload() { return runUpload(rig, measurement); }
};

void BM_UploadOverPty(benchmark::State &state)
{
    const int pages = int(state.range(0));
    const PageStream frames = makePageStream(pages);
    DataThreads threads;
    PreparedUpload prepared(pages);
    if (!frames.ok || !prepared.measurement) {
        state.SkipWithError("device not connected");
        return;
    }
    // One untimed round first: the first upload of a process also pays for starting its threads
    // and filling caches, which made the first of five repetitions twice as slow as the others.
    if (prepared.upload() < 0 || rawPtySeconds(frames) < 0) {
        state.SkipWithError("warm-up upload did not complete");
        return;
    }
    // On a busy machine a raw transfer of 1000 pages takes anywhere from 10 to 80 ms and an upload
    // from 100 to 300 ms (with stalls of seconds now and then), each largely independently of the
    // other, so the median of 40 pairs' ratios moved by a fifth and more between runs. Each upload
    // is followed by several raw transfers, so both sample the same stretch of the machine's load,
    // and each side is averaged without its fastest and slowest fifth: stalls do not move it, and it
    // still averages over most runs, which a median does not.
    std::vector<double> ours, raws;
    for (auto _ : state) {
        const double seconds = prepared.upload();
        if (seconds < 0) {
            state.SkipWithError("upload did not complete");
            return;
        }
        ours.push_back(seconds);
        for (int i = 0; i < kRawTransfersPerUpload; ++i) {
            const double rawSeconds = rawPtySeconds(frames);
            if (rawSeconds < 0) {
                state.SkipWithError("raw pty transfer failed");
                return;
            }
            raws.push_back(rawSeconds);
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(int64_t(pages) * state.iterations());
    state.SetBytesProcessed(int64_t(pages) * 2048 * state.iterations());
    const double raw = trimmedMean(raws);
    state.counters["ratio_pty"] = raw / trimmedMean(ours);
    // The protocol's waits on top of the raw transfer, measured in the same run: what the ratio
    // would be for an upload that costs nothing but the bytes and those waits.
    const double roundTrip = rawPtyRoundTripSeconds(200);
    if (roundTrip > 0) {
        const double waits = roundTrip * requiredRoundTrips(pages);
        state.counters["round_trip_ms"] = roundTrip * 1000.0;
        state.counters["round_trips"] = requiredRoundTrips(pages);
        state.counters["ratio_pty_floor"] = raw / (raw + waits);
    }
}
// A 1000-page upload takes about 150 ms and its raw transfer about 30: over three of them the ratio
// swung by half from run to run, so the small one runs a hundred rounds (about 30 s on a busy
// machine), which keeps the ratio's own sampling error to a few percent.
BENCHMARK(BM_UploadOverPty)->Arg(1000)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadOverPty)->Arg(16384)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

qint64 statusKb(const char *key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Lets the peak RSS (VmHWM) start again from the current RSS.
bool resetPeakRss()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
}

struct MemoryRun
{
    double peakGrowthMb = -1; // peak RSS during the upload above the RSS before it
    double afterMb = -1;      // RSS after the upload and a registry pass above the RSS before it
};

MemoryRun uploadMemory(int pages)
{
    MemoryRun run;
    PreparedUpload prepared(pages);
    if (!prepared.measurement)
        return run;
    // The simulated flash is the device's memory, not the host's: it is counted in the start.
    const qint64 startKb = statusKb("VmRSS");
    if (!resetPeakRss() || prepared.upload() < 0)
        return run;
    const qint64 peakKb = statusKb("VmHWM");
    // Chunks released by the end of the upload count as idle after the registry's idle limit.
    waitEvents(TrackChunkRegistry::kIdleLimitMs + 100);
    registryPassInItsThread();
    run.peakGrowthMb = double(peakKb - startKb) / 1024.0;
    run.afterMb = double(statusKb("VmRSS") - startKb) / 1024.0;
    return run;
}

void BM_UploadMemory(benchmark::State &state)
{
    DataThreads threads;
    MemoryRun small;
    MemoryRun large;
    for (auto _ : state) {
        small = uploadMemory(1000);
        large = uploadMemory(65536);
        if (small.peakGrowthMb < 0 || large.peakGrowthMb < 0) {
            state.SkipWithError("upload did not complete (or peak RSS cannot be reset)");
            return;
        }
    }
    state.counters["peak_rss_growth_mb"] = large.peakGrowthMb - small.peakGrowthMb;
    state.counters["rss_after_mb"] = large.afterMb;
    state.counters["peak_growth_1000_mb"] = small.peakGrowthMb;
    state.counters["peak_growth_65536_mb"] = large.peakGrowthMb;
}
BENCHMARK(BM_UploadMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

qint64 threadCpuNs()
{
    timespec now;
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void BM_GuiGapDuringUpload(benchmark::State &state)
{
    const int pages = int(state.range(0));
    DataThreads threads;
    PreparedUpload prepared(pages);
    if (!prepared.measurement) {
        state.SkipWithError("device not connected");
        return;
    }
    qint64 worstNs = 0;
    qint64 worstBusyNs = 0;
    double worstAt = 0.0;
    qint64 endGapNs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 last = -1;
        qint64 lastCpu = 0;
        qint64 worstAtNs = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&]() {
            const qint64 now = clock.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            if (last >= 0 && now - last > worstNs) {
                worstNs = now - last;
                worstBusyNs = cpu - lastCpu;
                worstAtNs = now;
            }
            lastCpu = cpu;
            last = now;
        });
        qint64 finishedNs = 0;
        const auto finished = QObject::connect(prepared.rig.upload.get(), &UploadController::uploadsFinished,
                                               [&]() { finishedNs = clock.nsecsElapsed(); });
        clock.start();
        tick.start();
        const double seconds = prepared.upload();
        tick.stop();
        QObject::disconnect(finished);
        if (finishedNs > 0) {
            endGapNs = qMax(endGapNs, finishedNs - last);
            worstAt = double(worstAtNs) / double(finishedNs);
        }
        if (seconds < 0) {
            state.SkipWithError("upload did not complete");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["gui_gap_ms"] = double(worstNs) / 1e6;
    // The GUI thread's own CPU time within that gap: the rest it waited (for a core, a lock or the disk).
    state.counters["gui_gap_busy_ms"] = double(worstBusyNs) / 1e6;
    state.counters["gui_gap_at"] = worstAt;
    state.counters["gui_gap_end_ms"] = double(endGapNs) / 1e6;
}
BENCHMARK(BM_GuiGapDuringUpload)->Arg(16384)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runQuietBenchmarks(argc, argv);
}
