#pragma once

#include "csvformat.h"

// The vector forms of csv::fixedRowWriter, built for instruction sets the program may not run on:
// csvformat.cpp asks the processor before it hands one out.
namespace csv {
namespace simd {

// Whether this build holds the path and the processor running it has the instructions it needs.
bool processorHas(CellPath path);

// The row writer for `precision` on that instruction set; nullptr where it has none (a precision
// outside 1..7, or a build without it). The caller checks that the processor has the set.
FixedRowWriter avx2Row(int precision);
FixedRowWriter avx512Row(int precision);

} // namespace simd
} // namespace csv
