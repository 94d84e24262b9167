#include "peaktracker.h"

#include <algorithm>
#include <cmath>

PeakTracker::PeakTracker(double minHeight, qint64 minDistance)
    : m_minHeight(minHeight), m_minDistance(minDistance)
{
}

void PeakTracker::process(const double *y, std::size_t n, std::vector<qint64> &peaks)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < n; ++i, ++m_position) {
        const bool infinite = y[i] == inf;
        // An infinite sample is a peak of its own and, for the search of local
        // maxima, a gap (NaN).
        const double v = infinite ? std::numeric_limits<double>::quiet_NaN() : y[i];
        const bool sameRun = v == m_current || (std::isnan(v) && std::isnan(m_current));
        if (!sameRun) {
            // Comparisons with NaN are false, so runs next to a gap never qualify.
            if (m_current > m_previous && v < m_current && m_current > m_minHeight)
                addCandidate(m_currentStart, m_current, peaks);
            m_previous = m_current;
            m_current = v;
            m_currentStart = m_position;
        }
        if (infinite)
            addCandidate(m_position, inf, peaks);
        if (!m_chain.empty() &&
            nextCandidatePosition(m_position + 1) > m_chain.back().position + m_minDistance)
            resolve(peaks);
    }
}

void PeakTracker::finish(std::vector<qint64> &peaks)
{
    // The virtual gap after the last value: the current run is no maximum.
    resolve(peaks);
    m_finished = true;
}

qint64 PeakTracker::decidedBefore() const
{
    if (m_finished)
        return std::numeric_limits<qint64>::max();
    const qint64 next = nextCandidatePosition(m_position);
    return m_chain.empty() ? next : std::min(next, m_chain.front().position);
}

qint64 PeakTracker::nextCandidatePosition(qint64 nextValue) const
{
    // A rising current run high enough may still turn out a maximum at its
    // start (a long flat stretch after a rise would otherwise hold up every
    // epoch behind it); any other candidate comes from a value yet to be fed.
    return m_current > m_previous && m_current > m_minHeight ? m_currentStart : nextValue;
}

void PeakTracker::addCandidate(qint64 position, double value, std::vector<qint64> &peaks)
{
    if (!m_chain.empty() && position > m_chain.back().position + m_minDistance)
        resolve(peaks);
    m_chain.push_back({position, value});
}

void PeakTracker::resolve(std::vector<qint64> &peaks)
{
    const std::size_t count = m_chain.size();
    if (count == 0)
        return;
    m_order.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        m_order[i] = i;
    std::stable_sort(m_order.begin(), m_order.end(),
                     [this](std::size_t l, std::size_t r) { return m_chain[l].value > m_chain[r].value; });
    m_deleted.assign(count, 0);
    if (m_minDistance != 0) {
        for (std::size_t idx : m_order) {
            if (m_deleted[idx])
                continue;
            const qint64 at = m_chain[idx].position;
            for (std::size_t j = idx; j-- > 0 && at - m_chain[j].position <= m_minDistance;)
                m_deleted[j] = 1;
            for (std::size_t j = idx + 1; j < count && m_chain[j].position - at <= m_minDistance; ++j)
                m_deleted[j] = 1;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!m_deleted[i])
            peaks.push_back(m_chain[i].position);
    }
    m_chain.clear();
}
