// The USB scan's listing of the system's serial ports (it runs every few
// seconds for as long as the program runs), against the serial port module's
// own enumeration on the same machine in the same run (counter ratio_module:
// the module's time per listing divided by ours).
#include "serialportlist.h"

#include <QSerialPortInfo>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

double secondsPerModuleListing()
{
    for (int listings = 4;; listings *= 2) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < listings; ++i)
            benchmark::DoNotOptimize(QSerialPortInfo::availablePorts());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds > 0.2)
            return seconds / listings;
    }
}

void BM_SystemPorts(benchmark::State &state)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(SerialPortList::systemPorts());
    const double ours =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    state.counters["ports"] = double(SerialPortList::systemPorts().size());
    state.counters["ratio_module"] = secondsPerModuleListing() / ours;
}
BENCHMARK(BM_SystemPorts)->Unit(benchmark::kMicrosecond);

void BM_ModulePorts(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QSerialPortInfo::availablePorts());
    state.counters["ports"] = double(QSerialPortInfo::availablePorts().size());
}
BENCHMARK(BM_ModulePorts)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
