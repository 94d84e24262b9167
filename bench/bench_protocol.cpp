// Frames composed and answers parsed per second, each against memcpy of the
// same bytes measured in the same run (counter ratio_memcpy: our byte rate
// divided by memcpy's).
#include "commands.h"
#include "queries.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

// Bytes per second that memcpy moves in chunks of chunkSize.
double memcpyRate(size_t chunkSize)
{
    std::vector<char> src(chunkSize, 'x');
    std::vector<char> dst(chunkSize);
    size_t copies = 1 << 16;
    for (;;) {
        const auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < copies; ++i) {
            src[i % chunkSize] = char(i);
            std::memcpy(dst.data(), src.data(), chunkSize);
            benchmark::DoNotOptimize(dst.data());
            benchmark::ClobberMemory();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds > 0.05)
            return double(copies * chunkSize) / seconds;
        copies *= 4;
    }
}

// Runs the measured loop and reports items, bytes and ratio_memcpy. The
// ratio needs our own byte rate, which Google Benchmark computes only after
// the run, so the loop is timed here as well.
template <typename F> void timedLoop(benchmark::State &state, size_t bytesPerItem, F &&body)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        body();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations() * bytesPerItem));
    const double ours = double(state.iterations() * bytesPerItem) / seconds;
    state.counters["ratio_memcpy"] = ours / memcpyRate(bytesPerItem);
}

void BM_ComposeSetCommand(benchmark::State &state)
{
    SetMeasurementId message(0x4b56000000000001ULL, 0x1122334455667788ULL);
    const size_t size = size_t(message.composeFrame().size());
    timedLoop(state, size, [&] { benchmark::DoNotOptimize(message.composeFrame()); });
}

void BM_ComposeQuery(benchmark::State &state)
{
    GetFirmware message(0x4b56000000000002ULL);
    const size_t size = size_t(message.composeFrame().size());
    timedLoop(state, size, [&] { benchmark::DoNotOptimize(message.composeFrame()); });
}

void BM_ParseQueryAnswer(benchmark::State &state)
{
    GetFirmware message(0x4b56000000000003ULL);
    const QByteArray request = message.composeFrame();
    const QByteArray answer = QByteArray("<msg>") + request.at(5) + "<SndFirmware>190611120000V8RU</msg>\r\n";
    timedLoop(state, size_t(answer.size()), [&] {
        if (!message.tryToParseAnswer(answer))
            state.SkipWithError("answer not accepted");
    });
}

void BM_ParsePageAnswer(benchmark::State &state)
{
    // A 2048-byte flash page, the largest answer the devices send.
    TestMessage message(0x4b56000000000004ULL, "<GetFlashPage>", "<SndFlashPage>", QByteArray(4, '\0'), 2048);
    const QByteArray request = message.composeFrame();
    QByteArray page(2048, '\0');
    for (int i = 0; i < page.size(); ++i)
        page[i] = char(i * 7);
    const QByteArray answer = QByteArray("<msg>") + request.at(5) + "<SndFlashPage>" + page + "</msg>\r\n";
    timedLoop(state, size_t(answer.size()), [&] {
        if (!message.tryToParseAnswer(answer))
            state.SkipWithError("answer not accepted");
    });
}

} // namespace

BENCHMARK(BM_ComposeSetCommand);
BENCHMARK(BM_ComposeQuery);
BENCHMARK(BM_ParseQueryAnswer);
BENCHMARK(BM_ParsePageAnswer);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Logging is off in a measured run, as in the application's default filter.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
