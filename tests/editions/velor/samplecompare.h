/*
 * Reads a track's stored samples into a vector and checks it against an expected one, so a test
 * can hand the result of storedSamples() straight to compareSamples().
 */
#pragma once

// Bit-for-bit comparison of a stage's stored output with samples computed in one pass.

#include "velorepochs.h"
#include "velorkitfixture.h"

#include <QtTest>

#include <vector>

namespace velorfixture {

inline std::vector<VelorSample> storedSamples(Measurement *m, quint64 serial, int trackId)
{
    std::vector<VelorSample> out;
    for (const auto &s : samplesOf(m, serial, trackId))
        out.push_back({qint64(s.first), s.second});
    return out;
}

inline void compareSamples(const std::vector<VelorSample> &got, const std::vector<VelorSample> &expected,
                           const char *what)
{
    // An empty expectation fails, since two empty lists would match and prove nothing.
    QVERIFY2(!expected.empty(), what);
    // Equal sizes keep expected[i] in range below. A failing QVERIFY2 returns from this function
    // only; the calling test runs on.
    QVERIFY2(
        got.size() == expected.size(),
        qPrintable(QString("%1: %2 samples, expected %3").arg(what).arg(got.size()).arg(expected.size())));
    for (size_t i = 0; i < got.size(); ++i) {
        // Values must be exactly equal, without tolerance; 17 digits in the message keep even
        // neighbouring doubles apart.
        QVERIFY2(got[i].sampleNumber == expected[i].sampleNumber && got[i].value == expected[i].value,
                 qPrintable(QString("%1 at %2: %3 %4, expected %5 %6")
                                .arg(what)
                                .arg(i)
                                .arg(got[i].sampleNumber)
                                .arg(got[i].value, 0, 'g', 17)
                                .arg(expected[i].sampleNumber)
                                .arg(expected[i].value, 0, 'g', 17)));
    }
}

} // namespace velorfixture
