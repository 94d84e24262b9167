// Plotting a week-long track (64 Hz for seven days, stored in chunks), on one core.
// BM_PlotWindow: a 50,000-sample window read by the plotting back end on the thread pool and
// applied to a line series of a chart, from the request to the series holding the points.
//   frame_ms: that time, wall clock (goal: at most 16, one frame).
//   frame_cpu_ms: the process CPU time it took (the GUI thread sleeps while the pool works), which
//   is the time on an idle core when the machine is loaded.
//   ratio_frame, ratio_frame_cpu: 16 ms over those times (1 or more: within one frame).
//   ratio_memcpy: the rate of point bytes delivered over memcpy of the same bytes.
//   Argument 0: the same window again, its chunks loaded; 1: a new window each time, every chunk
//   released first (read from the stored files).
// BM_ZoomChunks: zooming through the plotter's window lengths (2,000,000 down to 100 samples) at
// positions spread over the week, each request made with every chunk released.
//   max_extra_chunks: the most chunks one request left loaded beyond those its window (and the
//   two samples next to it) lies in (goal: 0).
//   windows: requests made.

#include "../tests/gui/plotfixture.h"
#include "benchsupport.h"
#include "plotterbackend.h"
#include "velortracks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <sched.h>
#include <time.h>

#include <memory>

using namespace QtCharts;

namespace {

constexpr quint32 kRate = 64;
constexpr quint32 kWeek = 7u * 24 * 3600 * kRate;
constexpr quint32 kChunk = 99968;
const quint16 kTrackId = VelorTracks::DSP_VELOR_TOTAL_EE;

struct WeekTrack
{
    std::unique_ptr<PlotFixture> fixture;
    Track *track = nullptr;
};

WeekTrack &week()
{
    static WeekTrack w = [] {
        WeekTrack made;
        made.fixture = std::make_unique<PlotFixture>();
        made.track = made.fixture->measurement->addTrackForDevice(PlotFixture::kSerial, kTrackId, 0);
        made.track->setMeasurementId(made.fixture->measurement->getId());
        made.track->setDeviceSerial(PlotFixture::kSerial);
        std::vector<quint32> numbers(kChunk);
        std::vector<double> values(kChunk);
        for (quint32 first = 0; first < kWeek; first += kChunk) {
            const quint32 count = std::min(kChunk, kWeek - first);
            for (quint32 i = 0; i < count; ++i) {
                numbers[i] = first + i;
                values[i] = double((first + i) % 977);
            }
            made.track->addScalarSamples(numbers.data(), values.data(), int(count));
        }
        made.track->saveAndReleaseAll();
        made.track->releaseIdleChunks(0, 0, [] { return true; });
        return made;
    }();
    return w;
}

void releaseAll(Track *track)
{
    track->releaseIdleChunks(0, 0, [] { return true; });
}

PlotterBackendParameters *request(PlotterBackend &backend, QLineSeries *series, qint64 left, qint64 right)
{
    PlotterBackendParameters *params = backend.getParams();
    params->setSeries2D({QVariant::fromValue<QObject *>(series)});
    params->setMeasurementIdStr(week().fixture->idText());
    params->setDeviceIdStr(PlotFixture::serialText());
    params->setTrackId(kTrackId);
    params->setRange(int(left), int(right));
    return params;
}

// Runs the request through the pool and back until its points are in the series. The GUI
// thread sleeps in its event loop meanwhile, so process CPU time counts only the work.
void runToApplied(PlotterBackend &backend, PlotterBackendParameters *params)
{
    QEventLoop loop;
    QObject::connect(&backend, &PlotterBackend::requestDone, &loop, [&] {
        if (backend.pendingRequests() == 0)
            loop.quit();
    });
    backend.updateXYParallel(params);
    if (backend.pendingRequests() > 0)
        loop.exec();
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

void BM_PlotWindow(benchmark::State &state)
{
    WeekTrack &w = week();
    const bool cold = state.range(0) == 1;
    PlotterBackend backend(&w.fixture->controller);
    QChart chart;
    auto *series = new QLineSeries;
    chart.addSeries(series);
    chart.createDefaultAxes();
    const quint32 length = 50000;
    quint32 position = kWeek / 3;
    double seconds = 0;
    double cpuSeconds = 0;
    qint64 points = 0;
    for (auto _ : state) {
        // Cold: a new window each time, its chunks read from disk; warm: the same loaded window again.
        if (cold) {
            position = (position + 7919 * 13) % (kWeek - length - 2) + 1;
            releaseAll(w.track);
        }
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = processCpuSeconds();
        runToApplied(backend, request(backend, series, position, position + length - 1));
        cpuSeconds += processCpuSeconds() - cpuStart;
        seconds += timer.nsecsElapsed() / 1e9;
        points += series->count();
        if (series->count() < int(length))
            state.SkipWithError("window not applied");
    }
    const double perRequest = seconds / state.iterations();
    const QByteArray bytes(int(sizeof(QPointF) * length), '\1');
    const double cpuPerRequest = cpuSeconds / state.iterations();
    state.counters["frame_ms"] = perRequest * 1000;
    state.counters["frame_cpu_ms"] = cpuPerRequest * 1000;
    state.counters["ratio_frame"] = 0.016 / perRequest;
    state.counters["ratio_frame_cpu"] = 0.016 / cpuPerRequest;
    state.counters["ratio_memcpy"] = (double(points) * sizeof(QPointF) / seconds) / memcpyRate(bytes);
}

void BM_ZoomChunks(benchmark::State &state)
{
    WeekTrack &w = week();
    PlotterBackend backend(&w.fixture->controller);
    QLineSeries series;
    const int lengths[] = {2000000, 1500000, 1000000, 500000, 100000, 50000, 10000,
                           4000,    2000,    1000,    750,    500,    250,   100};
    int maxExtra = 0;
    int windows = 0;
    for (auto _ : state) {
        for (int length : lengths) {
            for (quint32 centre : {quint32(length / 2 + 1), kWeek / 2, kWeek / 2 + kChunk / 2 - 1,
                                   kWeek - quint32(length / 2) - 2}) {
                releaseAll(w.track);
                const qint64 left = qint64(centre) - length / 2;
                const qint64 right = qint64(centre) + length / 2;
                runToApplied(backend, request(backend, &series, left, right));
                const quint32 first = quint32(std::max<qint64>(left - 1, 0)) / kChunk;
                const quint32 last = quint32(std::min<qint64>(right + 1, kWeek - 1)) / kChunk;
                int extra = 0;
                for (quint32 key : w.track->getLoadedTrackChunks().keys())
                    if (key / kChunk < first || key / kChunk > last)
                        ++extra;
                maxExtra = std::max(maxExtra, extra);
                ++windows;
            }
        }
    }
    state.counters["max_extra_chunks"] = maxExtra;
    state.counters["windows"] = windows;
}

} // namespace

BENCHMARK(BM_PlotWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();
BENCHMARK(BM_ZoomChunks)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char **argv)
{
    // One core for the GUI thread and the pool alike, as the goal states.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof(one), &one);
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return runQuietBenchmarks<QApplication>(argc, argv);
}
