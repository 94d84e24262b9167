#include "velorfilters.h"

#include "velorcoefficients.h"

#include <algorithm>
#include <cmath>
#include <cstring>

HighPassFir::HighPassFir() : m_buffer(kHistory + kBlock, 0.0) {}

namespace {

// Output i reads buf[i .. i + 128]: the centre tap first, then the symmetric
// tap pairs from the outside in. Every output sums in this order, the grouped
// vector code below included, so an output is the same number whatever group
// or block it falls in (no fused multiply-add is used).
inline double firOutput(const double *h, const double *buf, std::size_t i)
{
    double acc = h[64] * buf[i + 64];
    for (std::size_t k = 0; k < 64; ++k)
        acc += h[k] * (buf[i + 128 - k] + buf[i + k]);
    return acc;
}

typedef double Vec2 __attribute__((vector_size(16)));
typedef double Vec4 __attribute__((vector_size(32)));
typedef double Vec8 __attribute__((vector_size(64)));

// Groups of outputs in vector registers, one accumulator per register.
// Returns the number of outputs done.
template <typename Vec, std::size_t Registers>
__attribute__((always_inline)) inline std::size_t firGroups(const double *h, const double *buf, double *y,
                                                            std::size_t m)
{
    constexpr std::size_t lanes = sizeof(Vec) / sizeof(double);
    constexpr std::size_t group = lanes * Registers;
    std::size_t i = 0;
    for (; i + group <= m; i += group) {
        // The register loops are unrolled, so the accumulators stay in registers instead of being
        // loaded and stored for every tap.
        Vec acc[Registers];
#pragma GCC unroll 8
        for (std::size_t r = 0; r < Registers; ++r) {
            Vec centre;
            std::memcpy(&centre, buf + i + 64 + lanes * r, sizeof(Vec));
            acc[r] = h[64] * centre;
        }
        for (std::size_t k = 0; k < 64; ++k) {
            const double *newer = buf + i + 128 - k;
            const double *older = buf + i + k;
#pragma GCC unroll 8
            for (std::size_t r = 0; r < Registers; ++r) {
                Vec a, b;
                std::memcpy(&a, newer + lanes * r, sizeof(Vec));
                std::memcpy(&b, older + lanes * r, sizeof(Vec));
                acc[r] += h[k] * (a + b);
            }
        }
#pragma GCC unroll 8
        for (std::size_t r = 0; r < Registers; ++r) {
            const Vec out = acc[r];
            std::memcpy(y + i + lanes * r, &out, sizeof(Vec));
        }
    }
    return i;
}

// One sample of the band-pass in transposed direct form, its 16 delay elements in z: x is the input,
// replaced by the output. T is a double, or a vector of them with one filter per lane. Unrolled, the
// states live in registers instead of going through memory for every sample.
template <typename T>
__attribute__((always_inline)) inline void iirStep(const double *b, const double *a, T *z, T &x)
{
    const T in = x;
    const T out = b[0] * in + z[0];
#pragma GCC unroll 16
    for (std::size_t k = 0; k < 15; ++k)
        z[k] = b[k + 1] * in + z[k + 1] - a[k + 1] * out;
    z[15] = b[16] * in - a[16] * out;
    x = out;
}

// The band-pass of CountsIir::process for up to one filter per lane of V, each in place over its
// x[c]: the samples are interleaved block by block, lane c holding filter c, and every lane does the
// scalar filter's operations in the scalar order.
template <typename V>
__attribute__((always_inline)) inline void iirLanes(const double *b, const double *a, V *state,
                                                    double *const *x, std::size_t count, std::size_t n)
{
    constexpr std::size_t lanes = sizeof(V) / sizeof(double);
    constexpr std::size_t kInterleaved = 256;
    static const double unused[kInterleaved] = {};
    V buf[kInterleaved];
    V z[16];
#pragma GCC unroll 16
    for (std::size_t k = 0; k < 16; ++k)
        z[k] = state[k];
    for (std::size_t start = 0; start < n; start += kInterleaved) {
        const std::size_t m = std::min(kInterleaved, n - start);
        const double *src[lanes];
        for (std::size_t c = 0; c < lanes; ++c)
            src[c] = c < count ? x[c] + start : unused;
        for (std::size_t i = 0; i < m; ++i)
#pragma GCC unroll 8
            for (std::size_t c = 0; c < lanes; ++c)
                buf[i][c] = src[c][i];
        for (std::size_t i = 0; i < m; ++i)
            iirStep(b, a, z, buf[i]);
        for (std::size_t c = 0; c < count; ++c) {
            double *y = x[c] + start;
            for (std::size_t i = 0; i < m; ++i)
                y[i] = buf[i][c];
        }
    }
#pragma GCC unroll 16
    for (std::size_t k = 0; k < 16; ++k)
        state[k] = z[k];
}

// The vector code relies on the file being built without contracting a * b + c into one fused
// operation (see the build files): a fused result is rounded once, the defining sums twice.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx512f"))) std::size_t firGroupsAvx512(const double *h, const double *buf, double *y,
                                                               std::size_t m)
{
    return firGroups<Vec8, 8>(h, buf, y, m);
}
__attribute__((target("avx2"))) std::size_t firGroupsAvx2(const double *h, const double *buf, double *y,
                                                          std::size_t m)
{
    return firGroups<Vec4, 8>(h, buf, y, m);
}
__attribute__((target("avx2"))) void iirLanesAvx2(const double *b, const double *a, Vec4 *state,
                                                  double *const *x, std::size_t count, std::size_t n)
{
    iirLanes(b, a, state, x, count, n);
}
const bool g_avx512 = __builtin_cpu_supports("avx512f");
const bool g_avx2 = __builtin_cpu_supports("avx2");
#endif

std::size_t firGroupsBest(const double *h, const double *buf, double *y, std::size_t m)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (g_avx512)
        return firGroupsAvx512(h, buf, y, m);
    if (g_avx2)
        return firGroupsAvx2(h, buf, y, m);
#endif
    return firGroups<Vec2, 8>(h, buf, y, m);
}

void iirLanesBest(const double *b, const double *a, Vec4 *state, double *const *x, std::size_t count,
                  std::size_t n)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (g_avx2) {
        iirLanesAvx2(b, a, state, x, count, n);
        return;
    }
#endif
    iirLanes(b, a, state, x, count, n);
}

} // namespace

void HighPassFir::process(const double *x, std::size_t n, double *y)
{
    const double *h = VelorCoefficients::highPass.data();
    double *buf = m_buffer.data();
    while (n > 0) {
        const std::size_t m = std::min(n, kBlock);
        // The state carries through the whole recording, so one non-finite
        // input (no sensor gives one) would spoil every later output: it counts as 0.
        for (std::size_t i = 0; i < m; ++i)
            buf[kHistory + i] = std::isfinite(x[i]) ? x[i] : 0.0;
        for (std::size_t i = firGroupsBest(h, buf, y, m); i < m; ++i)
            y[i] = firOutput(h, buf, i);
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
    // Local copies: the stores into x could alias the members, which would make the compiler reload
    // every coefficient and state after each sample.
    const std::array<double, 17> b = m_b;
    const std::array<double, 17> a = m_a;
    std::array<double, 16> z = m_z;
    for (std::size_t i = 0; i < n; ++i)
        iirStep(b.data(), a.data(), z.data(), x[i]);
    m_z = z;
}

void CountsIir::processTogether(CountsIir *const *filters, double *const *x, std::size_t count, std::size_t n)
{
    static_assert(kLanes == sizeof(Vec4) / sizeof(double), "one lane per filter");
    if (count == 0)
        return;
    if (count == 1) {
        filters[0]->process(x[0], n);
        return;
    }
    // Every filter is built from the same table, so the first one's coefficients are everyone's.
    const std::array<double, 17> b = filters[0]->m_b;
    const std::array<double, 17> a = filters[0]->m_a;
    count = std::min(count, kLanes);
    Vec4 state[16];
    for (std::size_t k = 0; k < 16; ++k)
        for (std::size_t c = 0; c < kLanes; ++c)
            state[k][c] = c < count ? filters[c]->m_z[k] : 0.0;
    iirLanesBest(b.data(), a.data(), state, x, count, n);
    for (std::size_t c = 0; c < count; ++c)
        for (std::size_t k = 0; k < 16; ++k)
            filters[c]->m_z[k] = state[k][c];
}
