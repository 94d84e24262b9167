#pragma once

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QLoggingCategory>

#include "testenvironment.h"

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

// The main of a benchmark that drives the product in a session folder of its
// own, away from the user's files, with the product's logging silenced.
// Benchmarks of screens pass QApplication.
template <class Application = QCoreApplication>
inline int runQuietBenchmarks(int argc, char **argv)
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
