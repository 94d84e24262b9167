#pragma once

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLoggingCategory>

#include "testenvironment.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

// Bytes per second memcpy moves for a buffer of this size: the baseline the
// pipelines' ratio_memcpy figures are measured against in the same run.
inline double memcpyRate(const QByteArray &bytes)
{
    std::vector<char> dst(size_t(bytes.size()));
    for (int copies = 16;; copies *= 4) {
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
    }
}

// Seconds since start on the steady clock.
inline double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The process's peak resident memory so far, in MB.
inline double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Bytes in every file below a folder.
inline qint64 bytesBelow(const QString &folder)
{
    qint64 bytes = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
    }
    return bytes;
}

// Seconds a plain sequential write of that many bytes takes to reach the disk (written, flushed and
// synced, then removed): the baseline of the benchmarks that store files.
inline double syncedWriteSeconds(qint64 bytes, const QString &path)
{
    const QByteArray block(1 << 20, 'x');
    const auto start = std::chrono::steady_clock::now();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    for (qint64 done = 0; done < bytes; done += block.size())
        file.write(block.constData(), qMin<qint64>(block.size(), bytes - done));
    file.flush();
    fsync(file.handle());
    file.close();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    QFile::remove(path);
    return elapsed;
}

// The main of a benchmark that drives the product in a session folder of its
// own, away from the user's files, with the product's logging silenced.
// Benchmarks of screens pass QApplication.
template <class Application = QCoreApplication> inline int runQuietBenchmarks(int argc, char **argv)
{
    TestEnvironment environment;
    Application app(argc, argv);
    QLoggingCategory::setFilterRules(
        QStringLiteral("*.debug=false\n*.info=false\n*.warning=false\n*.critical=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
