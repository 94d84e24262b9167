// CSV export speed against a synced sequential write of the same bytes, measured in the same run:
// a day of 64 Hz data in ten scalar tracks of one device, exported with the default settings
// (TAB, SampleNr, Second, Date, one file, rows at the union of the sample numbers).
// ratio_write: our CSV bytes per second over the raw write's (goal: at least 0.5). user_s and
// sys_s: the export's CPU seconds in user space (formatting) and in the kernel (the writes), in all
// threads of the program (the file is written by a thread of its own).
// ratio_format (BM_ExportDayToMemory): the same export with its file in memory, over the same raw
// write: the most ratio_write can be while formatting costs what it does.

#include "exporter.h"
#include "exportfixtures.h"
#include "korvanfactory.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "track.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr quint64 kSerial = 0xda7;
constexpr quint32 kDay = 24u * 3600u * 64u;
constexpr int kTracks = 10;

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// CPU seconds of the program so far: in user space (formatting) and in the kernel (the writes),
// to tell which of them bounds the export.
void processCpu(double *user, double *system)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    *user = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6;
    *system = usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

Measurement *dayMeasurement()
{
    auto *m = new Measurement(nullptr, 0xbe7c);
    m->setLabelText(QStringLiteral("Bench"));
    m->setStartTime(QDateTime(QDate(2026, 1, 15), QTime(0, 0), Qt::UTC));
    m->setStopTime(QDateTime(QDate(2026, 1, 16), QTime(0, 0), Qt::UTC));
    m->setSamplingRate(64);
    std::vector<quint32> numbers(kDay);
    std::vector<double> values(kDay);
    // Ten scalar tracks of one device, each with a sample on every row.
    const quint16 ids[kTracks] = {Track::MPU9250_ACC_X_RAW, Track::MPU9250_ACC_Y_RAW,
                                  Track::MPU9250_ACC_Z_RAW, Track::MPU9250_GYR_X_RAW,
                                  Track::MPU9250_GYR_Y_RAW, Track::MPU9250_GYR_Z_RAW,
                                  Track::MPU9250_MAG_X_RAW, Track::MPU9250_MAG_Y_RAW,
                                  Track::MPU9250_MAG_Z_RAW, Track::MS5637_PRESS};
    for (int t = 0; t < kTracks; ++t) {
        Track *track = m->addTrackForDevice(kSerial, ids[t], 0);
        for (quint32 s = 0; s < kDay; ++s) {
            numbers[s] = s;
            values[s] = std::sin(s * 0.001 * (t + 1)) * (t + 1) * 3.7;
        }
        track->addScalarSamples(numbers.data(), values.data(), int(kDay));
    }
    return m;
}

void rawSyncedWrite(const QString &path, qint64 size)
{
    const QByteArray block(1 << 20, 'x');
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (qint64 left = size; left > 0; left -= block.size())
        file.write(block.constData(), qMin<qint64>(left, block.size()));
    file.flush();
    ::fdatasync(file.handle());
    file.close();
}

qint64 exportedBytes(const QString &directory, QString *path)
{
    QDirIterator it(directory, QDir::Files);
    qint64 bytes = 0;
    while (it.hasNext()) {
        *path = it.next();
        bytes += it.fileInfo().size();
    }
    return bytes;
}

// Writes its file into memory (a RAM-backed folder): what formatting alone costs, the floor of the
// export on this machine.
class MemoryExporter : public Exporter
{
public:
    MemoryExporter(Measurement *measurement, const QString &directory)
        : Exporter(nullptr, measurement), m_directory(directory)
    {
    }

protected:
    QString exportDirectory() override { return m_directory; }

private:
    QString m_directory;
};

// Exports the day with `exporter`'s file going to `directory` and compares its rate with a synced
// sequential write of the same bytes to the disk, under `ratioName`.
template <class MakeExporter>
void exportDay(benchmark::State &state, const QString &directory, const char *ratioName, MakeExporter make)
{
    std::unique_ptr<Measurement> m(dayMeasurement());
    const QString raw = QDir::tempPath() + QStringLiteral("/bench_export_raw.bin");
    double ours = 0, baseline = 0, user = 0, system = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        QDir(directory).removeRecursively();
        std::unique_ptr<Exporter> exporter(make(m.get()));
        exporter->setSampleLookupTolerance(10);
        exporter->setSamplingMode(Exporter::SamplingUnion);
        double user0, system0, user1, system1;
        processCpu(&user0, &system0);
        const auto start = Clock::now();
        const bool ok = exporter->exportDevice(kSerial);
        const double exportSeconds = seconds(Clock::now() - start);
        processCpu(&user1, &system1);
        user += user1 - user0;
        system += system1 - system0;
        if (!ok) {
            state.SkipWithError("export failed");
            break;
        }
        QString file;
        bytes = exportedBytes(directory, &file);
        const auto rawStart = Clock::now();
        rawSyncedWrite(raw, bytes);
        const double rawSeconds = seconds(Clock::now() - rawStart);
        QFile::remove(raw);
        QFile::remove(file);
        ours += bytes / exportSeconds;
        baseline += bytes / rawSeconds;
        state.SetIterationTime(exportSeconds);
    }
    QDir(directory).removeRecursively();
    state.SetBytesProcessed(int64_t(bytes) * state.iterations());
    state.counters["csv_MBps"] = ours / state.iterations() / 1e6;
    state.counters["raw_MBps"] = baseline / state.iterations() / 1e6;
    state.counters[ratioName] = ours / baseline;
    state.counters["user_s"] = user / state.iterations();
    state.counters["sys_s"] = system / state.iterations();
    m->unloadAllData();
}

void BM_ExportDay(benchmark::State &state)
{
    exportDay(state, KorvanHelper::instance()->getExportsPath(), "ratio_write",
              [](Measurement *m) { return new Exporter(nullptr, m); });
}
BENCHMARK(BM_ExportDay)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The floor: the same export into memory against the same synced disk write (ratio_format).
void BM_ExportDayToMemory(benchmark::State &state)
{
    const QString memory = QStringLiteral("/dev/shm");
    if (!QFileInfo(memory).isDir() || !QFileInfo(memory).isWritable()) {
        state.SkipWithError("no RAM-backed folder");
        return;
    }
    const QString directory =
        memory + QStringLiteral("/bench_export_") + QString::number(QCoreApplication::applicationPid());
    exportDay(state, directory, "ratio_format",
              [&directory](Measurement *m) { return new MemoryExporter(m, directory); });
}
BENCHMARK(BM_ExportDayToMemory)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Never touch the user's settings or documents: a private home for the run.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    exportfixtures::applyExportSettings();
    QThread trackThread;
    KorvanFactory::instance()->setThread(&trackThread, QStringLiteral("TrackThread"));
    trackThread.start();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    trackThread.quit();
    trackThread.wait();
    return 0;
}
