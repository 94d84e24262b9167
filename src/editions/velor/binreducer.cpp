/*
 * Reduces a track to one sum or mean per target as windows stream in. The open bin's index is
 * m_results.size(), so closeBin both stores a result and moves on to the next target, and finish
 * closes the bins still open.
 */
#include "binreducer.h"

#include <utility>

BinReducer::BinReducer(std::vector<qint64> targets, Mode mode, bool gate, double divisor)
    : m_targets(std::move(targets)), m_mode(mode), m_gate(gate), m_divisor(divisor)
{
    m_results.reserve(m_targets.size());
}

void BinReducer::process(const qint64 *sampleNumbers, const double *values, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        // One sample can pass several targets: with targets 10, 20 and 30, a first sample at 25
        // closes two empty bins and then counts towards 30.
        while (m_results.size() < m_targets.size() && sampleNumbers[i] > m_targets[m_results.size()])
            closeBin();
        if (m_results.size() == m_targets.size())
            return;
        if (m_gate && !(values[i] > 0))
            continue;
        m_sum += values[i];
        ++m_count;
    }
}

std::vector<double> BinReducer::finish()
{
    while (m_results.size() < m_targets.size())
        closeBin();
    return m_results;
}

void BinReducer::closeBin()
{
    double result = 0.0;
    if (m_count > 0)
        result = m_mode == Mean  ? m_sum / static_cast<double>(m_count)
                 : m_divisor > 0 ? m_sum / m_divisor
                                 : 0.0;
    m_results.push_back(result);
    m_sum = 0.0;
    m_count = 0;
}
