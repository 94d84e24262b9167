#pragma once

#include "velorepochs.h"

#include <cstddef>
#include <deque>

// The value of a track at marks asked in rising order: its sample at the mark,
// or else its last sample before the mark when that lies less than 'reach'
// sample numbers away; 0 when there is none. The track is fed window by window
// in sample order and must have been fed up to a mark before the mark is asked.
// This pairs two tracks by sample number, not by position in a window.
class MarkLookup
{
public:
    explicit MarkLookup(qint64 reach = VelorEpochs::kEpoch) : m_reach(reach) {}

    void append(const qint64 *sampleNumbers, const double *values, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            m_pending.push_back({sampleNumbers[i], values[i]});
    }
    double at(qint64 mark)
    {
        while (!m_pending.empty() && m_pending.front().sampleNumber <= mark) {
            m_last = m_pending.front();
            m_haveLast = true;
            m_pending.pop_front();
        }
        return m_haveLast && mark - m_last.sampleNumber < m_reach ? m_last.value : 0.0;
    }

private:
    qint64 m_reach;
    std::deque<VelorSample> m_pending;
    VelorSample m_last{0, 0.0};
    bool m_haveLast = false;
};
