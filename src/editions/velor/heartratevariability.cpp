/*
 * Derives beat-to-beat differences and two spread measures from RR intervals. Each new beat joins
 * m_window, old ones drop out, and the sums are taken afresh over what remains, so no rounding
 * error builds up.
 */
#include "heartratevariability.h"

#include <cmath>

namespace {
constexpr qint64 kWindow = 38400; // 10 min
} // namespace

void HeartRateVariability::process(const qint64 *sampleNumbers, const double *values, std::size_t n,
                                   std::vector<Sample> &out)
{
    for (std::size_t i = 0; i < n; ++i) {
        const double rr = values[i];
        // The first value, or one after a value of 0 or below, gives no output and only becomes
        // the predecessor.
        if (m_previous > 0) {
            const double diff = rr - m_previous;
            m_window.push_back({sampleNumbers[i], rr, diff});
            // The new beat is already in the window, so it never runs empty and the count below is
            // at least 1.
            while (m_window.back().sampleNumber - m_window.front().sampleNumber > kWindow)
                m_window.pop_front();
            const double count = static_cast<double>(m_window.size());
            double sum = 0.0, squares = 0.0;
            for (const Beat &b : m_window) {
                sum += b.rr;
                squares += b.difference * b.difference;
            }
            double deviation = 0.0;
            if (m_window.size() > 1) {
                const double mean = sum / count;
                double spread = 0.0;
                for (const Beat &b : m_window)
                    spread += (mean - b.rr) * (mean - b.rr);
                deviation = std::sqrt(spread / (count - 1));
            }
            // For 800, 820, 810 the last output has difference -10, deviation 7.07 from 820 and
            // 810, and rmssd sqrt(500 / 2) = 15.8.
            out.push_back({sampleNumbers[i], diff, deviation, std::sqrt(squares / count)});
        }
        m_previous = rr;
    }
}
