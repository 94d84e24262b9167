#pragma once

#include "velorepochs.h"

#include <QList>
#include <QPair>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

// Sample numbers and values of a test signal.
struct TestSignal
{
    std::vector<qint64> sampleNumbers;
    std::vector<double> values;
};

inline TestSignal makeSignal(qint64 first, std::size_t n, const std::function<double(std::size_t)> &value)
{
    TestSignal s;
    for (std::size_t i = 0; i < n; ++i) {
        s.sampleNumbers.push_back(first + static_cast<qint64>(i));
        s.values.push_back(value(i));
    }
    return s;
}

inline TestSignal fromPairs(const QList<QPair<qint64, double>> &samples)
{
    TestSignal s;
    for (const auto &p : samples) {
        s.sampleNumbers.push_back(p.first);
        s.values.push_back(p.second);
    }
    return s;
}

// Hands a signal to 'feed' window by window of 'chunk' samples.
inline void forEachChunk(const TestSignal &s, std::size_t chunk,
                         const std::function<void(const qint64 *, const double *, std::size_t)> &feed)
{
    for (std::size_t at = 0; at < s.values.size(); at += chunk)
        feed(s.sampleNumbers.data() + at, s.values.data() + at, std::min(chunk, s.values.size() - at));
}

// Feeds a signal to a stage window by window of 'chunk' samples and returns all
// it wrote; 'finish' is called at the end when the stage has one.
template <typename Stage>
std::vector<VelorSample>
runChunked(Stage &stage, const TestSignal &s, std::size_t chunk,
           const std::function<void(Stage &, std::vector<VelorSample> &)> &finish = {})
{
    std::vector<VelorSample> out;
    forEachChunk(s, chunk,
                 [&](const qint64 *sn, const double *v, std::size_t n) { stage.process(sn, v, n, out); });
    if (finish)
        finish(stage, out);
    return out;
}
