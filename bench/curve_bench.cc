/*
 * Times the meter's curve against a std::map yardstick on tables of 2 to a million points. Each
 * iteration takes the next of 65536 float-precision inputs that span the keys and a little beyond.
 */
#include <benchmark/benchmark.h>

#include <map>

#include "bench/bench_data.h"
#include "bench/reference.h"
#include "meter/curve.h"

namespace {

constexpr std::size_t kInputs = 1 << 16;

void BM_EvaluateCurve(benchmark::State& state) {
  const auto points = bench::MakePoints(static_cast<std::size_t>(state.range(0)));
  meter::CalibrationTable table;
  table.InsertOrReplace(points);
  const auto inputs = bench::MakeInputs(points, kInputs);
  std::size_t i = 0;
  for (auto _ : state) {
    // kInputs is a power of two, so the mask wraps the index: after input 65535, i & 65535 is 0
    // again.
    benchmark::DoNotOptimize(meter::EvaluateCurve(table, inputs[i++ & (kInputs - 1)]));
  }
}

void BM_MapCurve(benchmark::State& state) {
  const auto points = bench::MakePoints(static_cast<std::size_t>(state.range(0)));
  const std::map<double, double> table(points.begin(), points.end());
  const auto inputs = bench::MakeInputs(points, kInputs);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(bench::MapCurve(table, inputs[i++ & (kInputs - 1)]));
  }
}

BENCHMARK(BM_EvaluateCurve)->Arg(2)->Arg(16)->Arg(1024)->Arg(1000000);
BENCHMARK(BM_MapCurve)->Arg(2)->Arg(16)->Arg(1024)->Arg(1000000);

}  // namespace
