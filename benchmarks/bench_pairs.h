// SPDX-License-Identifier: MIT
// bench_pairs.h - registration of side-by-side benchmark cases.
//
// Every case is registered twice under one name: "<case>/ours" runs the
// library, "<case>/peer" runs what a C++ developer would use instead, on
// identical work. The `compare` script pairs the two by dropping that
// component. A case with only an "ours" or only a "peer" half is a reference
// measurement (an allocation floor, for instance) and is listed on its own.
#ifndef TEVRIN_BENCH_PAIRS_H
#define TEVRIN_BENCH_PAIRS_H

#include <benchmark/benchmark.h>

#include <string>  // std::string

namespace tevrin_bench {

using Body = void (*)(benchmark::State&);
using Shape = void (*)(benchmark::internal::Benchmark*);

// Registers "<name>/ours" and "<name>/peer"; `shape` (arguments, ranges)
// is applied to both halves so that they run the same sizes.
inline int RegisterPair(const std::string& name, Body ours, Body peer, Shape shape = nullptr) {
  benchmark::internal::Benchmark* halves[] = {benchmark::RegisterBenchmark((name + "/ours").c_str(), ours),
                                              benchmark::RegisterBenchmark((name + "/peer").c_str(), peer)};
  for (benchmark::internal::Benchmark* half : halves)
    if (shape != nullptr) shape(half);
  return 0;
}

// Registers a reference measurement with no counterpart.
inline int RegisterSingle(const std::string& name, Body body, Shape shape = nullptr) {
  benchmark::internal::Benchmark* single = benchmark::RegisterBenchmark(name.c_str(), body);
  if (shape != nullptr) shape(single);
  return 0;
}

}  // namespace tevrin_bench

#define TEVRIN_BENCH_CONCAT2(a, b) a##b
#define TEVRIN_BENCH_CONCAT(a, b) TEVRIN_BENCH_CONCAT2(a, b)

/// TEVRIN_PAIR("Case", ours, peer[, shape]): a side-by-side case.
#define TEVRIN_PAIR(...) \
  static const int TEVRIN_BENCH_CONCAT(tevrinPair_, __LINE__) = ::tevrin_bench::RegisterPair(__VA_ARGS__)
/// TEVRIN_SINGLE("Case/ours", body[, shape]): a reference measurement.
#define TEVRIN_SINGLE(...) \
  static const int TEVRIN_BENCH_CONCAT(tevrinSingle_, __LINE__) = ::tevrin_bench::RegisterSingle(__VA_ARGS__)

#endif  // TEVRIN_BENCH_PAIRS_H
