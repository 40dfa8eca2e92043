// ctest runs every benchmark once so that none stops building or running
// unnoticed; it sets TAVRIN_BENCH_ONCE, and a benchmark with a fixed count
// or time of its own asks here for the count to use.
#pragma once

#include <cstdlib>

inline bool BenchOnce() { return std::getenv("TAVRIN_BENCH_ONCE") != nullptr; }
inline long BenchIterations(long measured) { return BenchOnce() ? 1 : measured; }
inline double BenchMinTime(double measured) { return BenchOnce() ? 0.001 : measured; }
