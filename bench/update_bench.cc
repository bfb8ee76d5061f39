#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <string>

#include "bench/alloc_counter.h"
#include "bench/bench_data.h"
#include "bench/reference.h"
#include "meter/curve.h"
#include "meter/meter_update.h"

namespace {

constexpr std::size_t kInputs = 1 << 9;  // frames fit in the L1 cache, like the curve's inputs
const char* const kInputData[] = {"SPEED", "AM", "BC", "PANEL12", "SOUND3"};

// Per-frame inputs: vehicle states whose selected field, or the selected
// array entry, holds a random value inside the table's range.
struct Frames {
  std::vector<meter::VehicleState> vehicles;
  std::vector<int32_t> entries;
  std::vector<double> selected;  // what the meter selects, at float32 precision
};

Frames MakeFrames(const std::vector<std::pair<double, double>>& points, int kind) {
  const auto values = bench::MakeInputs(points, kInputs, 7);
  Frames frames;
  for (const double value : values) {
    meter::VehicleState vehicle{};
    const auto single = static_cast<float>(value);
    vehicle.speed = single;
    vehicle.current = single;
    vehicle.brakeCylinder = single;
    frames.vehicles.push_back(vehicle);
    frames.entries.push_back(static_cast<int32_t>(std::lround(value)));
    frames.selected.push_back(kind >= 3 ? static_cast<double>(static_cast<float>(frames.entries.back()))
                              : kind == 0 ? std::fabs(value)
                                          : value);
  }
  return frames;
}

meter::MeterConfig MakeConfig(const std::vector<std::pair<double, double>>& points, int kind) {
  meter::MeterConfig config;
  config.inputData = kInputData[kind];
  config.input = meter::ResolveInput(config.inputData);
  config.outputPanel = 20;
  config.table.InsertOrReplaceAll(points);
  return config;
}

// The three loops below are written out alike on purpose: each keeps its
// frame counter and arrays local. Shared through one object whose arrays
// escape into UpdateMeter, they went through memory every frame and the
// harness cost more than the update itself.
void RunUpdateFrames(benchmark::State& state, bool chosen) {
  const auto points = bench::MakePoints(static_cast<std::size_t>(state.range(0)));
  const int kind = static_cast<int>(state.range(1));
  state.SetLabel(kInputData[kind]);
  const meter::MeterConfig config = MakeConfig(points, kind);
  const Frames frames = MakeFrames(points, kind);
  const meter::FrameUpdate update = chosen ? meter::ChooseFrameUpdate(config) : &meter::UpdateMeter;
  meter::MeterState meterState;
  std::array<int32_t, 256> panel{};
  std::array<int32_t, 256> sound{};
  meter::Handles handles{};
  std::size_t i = 0;
  const auto before = bench::ReadHeapCounters();
  for (auto _ : state) {
    const std::size_t at = i++ & (kInputs - 1);
    panel[12] = frames.entries[at];
    sound[3] = frames.entries[at];
    benchmark::DoNotOptimize(sound.data());
    update(meterState, config, frames.vehicles[at], panel.data(), sound.data(), handles);
    // The write into the panel is the frame's result. Reading it back here
    // would put a store-to-load forward on every frame that the curve's loop
    // does not have; the panel escapes into the call, so a clobber keeps it.
    benchmark::ClobberMemory();
  }
  const auto after = bench::ReadHeapCounters();
  state.counters["allocations"] = static_cast<double>(after.allocations - before.allocations);
}

// The frame as the plug-in runs it: the update chosen when the config was
// published.
void BM_UpdateMeter(benchmark::State& state) { RunUpdateFrames(state, true); }

// UpdateMeter itself, which decides mode, table size, slot and input in every
// frame (what meterctl and an unpublished config use).
void BM_GeneralUpdateMeter(benchmark::State& state) { RunUpdateFrames(state, false); }

// The curve as one call, as the update is one call: inlined into the loop
// it would have the table's fields hoisted out, which no caller gets.
[[gnu::noinline]] double CurveCall(const meter::CalibrationTable& table, double x) {
  return meter::EvaluateCurve(table, x);
}

// The yardstick for the update: the curve alone on the same inputs.
void BM_CurveAlone(benchmark::State& state) {
  const auto points = bench::MakePoints(static_cast<std::size_t>(state.range(0)));
  const int kind = static_cast<int>(state.range(1));
  state.SetLabel(kInputData[kind]);
  const meter::MeterConfig config = MakeConfig(points, kind);
  const Frames frames = MakeFrames(points, kind);
  std::array<int32_t, 256> panel{};
  std::array<int32_t, 256> sound{};
  std::size_t i = 0;
  for (auto _ : state) {
    // The same harness work as the update's loop: the host's array entries.
    const std::size_t at = i++ & (kInputs - 1);
    panel[12] = frames.entries[at];
    sound[3] = frames.entries[at];
    benchmark::DoNotOptimize(sound.data());
    benchmark::DoNotOptimize(CurveCall(config.table, frames.selected[at]));
  }
}

// A typical implementation: keyword search and number conversion each frame.
void BM_StrstrUpdate(benchmark::State& state) {
  const auto points = bench::MakePoints(static_cast<std::size_t>(state.range(0)));
  const int kind = static_cast<int>(state.range(1));
  state.SetLabel(kInputData[kind]);
  const meter::MeterConfig config = MakeConfig(points, kind);
  const Frames frames = MakeFrames(points, kind);
  std::array<int32_t, 256> panel{};
  std::array<int32_t, 256> sound{};
  double input = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::size_t at = i++ & (kInputs - 1);
    panel[12] = frames.entries[at];
    sound[3] = frames.entries[at];
    input = bench::SelectInputEveryFrame(config.inputData.c_str(), frames.vehicles[at], panel.data(),
                                         sound.data(), input);
    panel[20] = meter::ComputePanelValue(config.table, input);
    benchmark::ClobberMemory();
  }
}

void UpdateArgs(benchmark::internal::Benchmark* benchmark) {
  for (const int points : {16, 1024}) {
    for (int kind = 0; kind < 5; ++kind) benchmark->Args({points, kind});
  }
}

BENCHMARK(BM_UpdateMeter)->Apply(UpdateArgs);
BENCHMARK(BM_GeneralUpdateMeter)->Apply(UpdateArgs);
BENCHMARK(BM_CurveAlone)->Apply(UpdateArgs);
BENCHMARK(BM_StrstrUpdate)->Apply(UpdateArgs);

}  // namespace
