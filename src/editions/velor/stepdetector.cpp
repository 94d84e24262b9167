#include "stepdetector.h"

#include <algorithm>
#include <cmath>

StepDetector::StepDetector(double samplingRate)
    : m_epochLength(std::max<qint64>(1, static_cast<qint64>(2.0 * samplingRate))),
      m_peaks(0.25, static_cast<qint64>(samplingRate * 0.25))
{
}

void StepDetector::process(const qint64 *sampleNumbers, const double *values, std::size_t n,
                           std::vector<VelorSample> &out)
{
    m_filtered.resize(n);
    m_fir.process(values, n, m_filtered.data());
    // Open the epochs starting in this window before their peaks arrive.
    qint64 first = (m_position + m_epochLength - 1) / m_epochLength * m_epochLength;
    for (qint64 p = first; p < m_position + static_cast<qint64>(n); p += m_epochLength)
        m_open.push_back({sampleNumbers[p - m_position], 0.0});
    m_position += static_cast<qint64>(n);

    m_decided.clear();
    m_peaks.process(m_filtered.data(), n, m_decided);
    countPeaks();
    emitDecided(out, m_peaks.decidedBefore());
}

void StepDetector::finish(std::vector<VelorSample> &out)
{
    m_decided.clear();
    m_peaks.finish(m_decided);
    countPeaks();
    emitDecided(out, m_position);
}

void StepDetector::countPeaks()
{
    for (qint64 at : m_decided) {
        const qint64 epoch = at / m_epochLength;
        m_open[static_cast<std::size_t>(epoch - m_firstOpen)].steps += 1.0;
        // A step on a boundary also closes the epoch before it.
        if (at % m_epochLength == 0 && epoch > m_firstOpen)
            m_open[static_cast<std::size_t>(epoch - 1 - m_firstOpen)].steps += 1.0;
    }
}

void StepDetector::emitDecided(std::vector<VelorSample> &out, qint64 decidedBefore)
{
    // An epoch is complete when its last sample (the next one's first) was fed.
    while (!m_open.empty()) {
        const qint64 last = (m_firstOpen + 1) * m_epochLength;
        if (last >= m_position || last >= decidedBefore)
            break;
        m_output.add(out, m_open.front().start, m_open.front().steps);
        m_open.pop_front();
        ++m_firstOpen;
    }
}
