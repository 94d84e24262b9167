#pragma once

#include <QtGlobal>

#include <cstddef>
#include <vector>

// Reduces a track onto bins that end at given target sample numbers: the bin
// of a target holds the source samples after the previous target up to the
// target itself (the first bin everything up to its target); samples after the
// last target are in no bin. A bin without samples gives 0. Fed window by
// window in sample order.
class BinReducer
{
public:
    enum Mode
    {
        Sum,
        Mean
    };
    // gate: values of 0 and below are left out; divisor: a sum is divided by it
    // (a divisor of 0 or below gives 0).
    BinReducer(std::vector<qint64> targets, Mode mode, bool gate = false, double divisor = 1.0);

    void process(const qint64 *sampleNumbers, const double *values, std::size_t n);
    // One result per target.
    std::vector<double> finish();

private:
    void closeBin();

    std::vector<qint64> m_targets;
    Mode m_mode;
    bool m_gate;
    double m_divisor;
    std::vector<double> m_results;
    double m_sum = 0.0;
    qint64 m_count = 0;
};
