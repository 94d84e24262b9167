#include "velorfilters.h"

#include "velorcoefficients.h"

#include <algorithm>
#include <cmath>

HighPassFir::HighPassFir() : m_buffer(kHistory + kBlock, 0.0) {}

void HighPassFir::process(const double *x, std::size_t n, double *y)
{
    const auto &h = VelorCoefficients::highPass;
    double *buf = m_buffer.data();
    while (n > 0) {
        const std::size_t m = std::min(n, kBlock);
        std::copy(x, x + m, buf + kHistory);
        // Output i reads buf[i .. i + 128]; the taps are symmetric, so each pair
        // of inputs shares one multiplication. The order of the additions is the
        // same for every output, whatever the block it falls in.
        const double centre = h[64];
        for (std::size_t i = 0; i < m; ++i)
            y[i] = centre * buf[i + 64];
        for (std::size_t k = 0; k < 64; ++k) {
            const double tap = h[k];
            const double *newer = buf + kHistory - k;
            const double *older = buf + k;
            for (std::size_t i = 0; i < m; ++i)
                y[i] += tap * (newer[i] + older[i]);
        }
        std::copy(buf + m, buf + m + kHistory, buf);
        x += m;
        y += m;
        n -= m;
    }
}

CountsIir::CountsIir()
{
    m_b = VelorCoefficients::countsNumerator;
    m_a = VelorCoefficients::countsDenominator;
    // Normalised form, as a designer's table with a leading coefficient other
    // than 1 would need.
    const double a0 = m_a[0];
    if (std::isfinite(a0) && a0 != 0.0 && a0 != 1.0) {
        for (std::size_t k = 0; k < m_a.size(); ++k) {
            m_a[k] /= a0;
            m_b[k] /= a0;
        }
    }
}

void CountsIir::process(double *x, std::size_t n)
{
    std::array<double, 16> z = m_z;
    for (std::size_t i = 0; i < n; ++i) {
        const double in = x[i];
        const double out = m_b[0] * in + z[0];
        for (std::size_t k = 0; k < 15; ++k)
            z[k] = m_b[k + 1] * in + z[k + 1] - m_a[k + 1] * out;
        z[15] = m_b[16] * in - m_a[16] * out;
        x[i] = out;
    }
    m_z = z;
}
