#pragma once

#include <array>
#include <cstddef>

// Filter coefficients of the activity counts and the step detection. They are
// constants of the program: read-only data shared by every thread.
namespace VelorCoefficients {

constexpr std::size_t kHighPassTaps = 129;
constexpr std::size_t kCountsIirTaps = 17;

extern const std::array<double, kHighPassTaps> highPass;
extern const std::array<double, kCountsIirTaps> countsNumerator;
extern const std::array<double, kCountsIirTaps> countsDenominator;

} // namespace VelorCoefficients
