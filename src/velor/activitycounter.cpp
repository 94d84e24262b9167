/*
 * Filters a stream of samples and hands m_output one sum of absolute values per epoch; position
 * and sum carry over, so a call may end anywhere in an epoch.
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

    std::size_t i = 0;
    while (i < n) {
        const qint64 offset = m_position % VelorEpochs::kEpoch;
        if (offset == 0) {
            const double boundary = std::fabs(y[i]);
            // A boundary sample counts in both epochs: it closes the one before and opens the
            // next. At position 0 there is nothing to close.
            if (m_position > 0)
                m_output.add(out, m_epochStart, m_sum + boundary);
            m_epochStart = sampleNumbers[i];
            m_sum = boundary;
            ++i;
            ++m_position;
            continue;
        }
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
