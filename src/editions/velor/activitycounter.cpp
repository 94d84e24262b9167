/*
 * Turns acceleration samples into one count per epoch: a window is filtered into m_filtered, first
 * by m_fir and then in place by m_iir, and sumEpochs adds up the absolute results. Epochs are cut
 * by m_position, the number of inputs taken so far, while the sample numbers only label the
 * output. Both entry points continue the same filter states and open sum, so a counter's windows
 * must arrive in recording order.
 */
#include "activitycounter.h"

#include <algorithm>
#include <cmath>

void ActivityCounter::process(const qint64 *sampleNumbers, const double *values, std::size_t n,
                              std::vector<VelorSample> &out)
{
    m_filtered.resize(n);
    double *y = m_filtered.data();
    m_fir.process(values, n, y);
    m_iir.process(y, n);
    sumEpochs(sampleNumbers, n, out);
}

void ActivityCounter::processTogether(const Input *inputs, std::size_t count, std::size_t n)
{
    // Groups of at most kLanes counters; the last group may be smaller. Each counter keeps its own
    // states and buffer, so the grouping decides only which filters share a pass.
    for (std::size_t start = 0; start < count; start += CountsIir::kLanes) {
        const std::size_t lanes = std::min(CountsIir::kLanes, count - start);
        CountsIir *filters[CountsIir::kLanes];
        double *filtered[CountsIir::kLanes];
        for (std::size_t c = 0; c < lanes; ++c) {
            ActivityCounter *counter = inputs[start + c].counter;
            counter->m_filtered.resize(n);
            counter->m_fir.process(inputs[start + c].values, n, counter->m_filtered.data());
            filters[c] = &counter->m_iir;
            filtered[c] = counter->m_filtered.data();
        }
        CountsIir::processTogether(filters, filtered, lanes, n);
        for (std::size_t c = 0; c < lanes; ++c) {
            const Input &in = inputs[start + c];
            in.counter->sumEpochs(in.sampleNumbers, n, *in.out);
        }
    }
}

void ActivityCounter::sumEpochs(const qint64 *sampleNumbers, std::size_t n, std::vector<VelorSample> &out)
{
    const double *y = m_filtered.data();
    std::size_t i = 0;
    while (i < n) {
        const qint64 offset = m_position % VelorEpochs::kEpoch;
        if (offset == 0) {
            // This sample is added to the sum it closes and also starts the next one, so an epoch
            // sums 129 values. At position 0 there is no epoch to close yet.
            const double boundary = std::fabs(y[i]);
            if (m_position > 0)
                m_output.add(out, m_epochStart, m_sum + boundary);
            m_epochStart = sampleNumbers[i];
            m_sum = boundary;
            ++i;
            ++m_position;
            continue;
        }
        // Stops at the next boundary or the window's end: at offset 100 with 50 samples left it
        // takes 28, and the next pass handles the boundary.
        const std::size_t run =
            std::min<std::size_t>(n - i, static_cast<std::size_t>(VelorEpochs::kEpoch - offset));
        double sum = m_sum;
        for (std::size_t j = i; j < i + run; ++j)
            sum += std::fabs(y[j]);
        m_sum = sum;
        i += run;
        m_position += static_cast<qint64>(run);
    }
}
