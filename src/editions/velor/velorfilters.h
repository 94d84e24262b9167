#pragma once

#include <array>
#include <cstddef>
#include <vector>

// The 129-tap high-pass of the counts and the steps as a causal filter with
// zero initial state. The last 128 inputs carry from one call to the next, so
// a signal filtered window by window gives exactly the output of one pass.
// Non-finite inputs count as 0.
class HighPassFir
{
public:
    HighPassFir();
    // y receives n outputs; it must not overlap x.
    void process(const double *x, std::size_t n, double *y);

private:
    static constexpr std::size_t kHistory = 128;
    static constexpr std::size_t kBlock = 1024;
    std::vector<double> m_buffer; // kHistory past inputs, then the block being filtered
};

// The order-16 band-pass of the counts in transposed direct form, zero initial
// state, its 16 delay elements carried between calls.
class CountsIir
{
public:
    CountsIir();
    // In place: each x[i] is replaced by its output.
    void process(double *x, std::size_t n);
    // Runs up to kLanes filters side by side, each in place over its own x[c] of n samples. Each
    // filter does exactly the arithmetic of process() in a lane of its own, so the outputs are the
    // same numbers; the lanes share the instructions, which is what makes it cheaper.
    static constexpr std::size_t kLanes = 4;
    static void processTogether(CountsIir *const *filters, double *const *x, std::size_t count,
                                std::size_t n);

private:
    std::array<double, 17> m_b;
    std::array<double, 17> m_a;
    std::array<double, 16> m_z{};
};
