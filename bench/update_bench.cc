#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <map>
#include <string>

#include "bench/alloc_counter.h"
#include "bench/bench_data.h"
#include "bench/reference.h"
#include "meter/curve.h"
#include "meter/input_source.h"
#include "meter/meter_update.h"

namespace {

constexpr std::size_t kInputs = 1 << 16;  // read in sequence, too many for a branch predictor to learn

// Every keyword, with the array entry the PANEL and SOUND rows read.
std::string InputData(int kind) {
  const std::string keyword(meter::kInputKeywords[static_cast<std::size_t>(kind)].text);
  return keyword == "PANEL" ? "PANEL12" : keyword == "SOUND" ? "SOUND3" : keyword;
}

// Per-frame inputs: vehicle states whose every field, and the array entries
// PANEL12 and SOUND3, hold a random value inside the table's range.
struct Frames {
  std::vector<meter::VehicleState> vehicles;
  std::vector<int32_t> entries;
  std::vector<double> selected;  // what the meter hands the curve
};

Frames MakeFrames(const std::vector<std::pair<double, double>>& points, const meter::InputSource& source) {
  const auto values = bench::MakeInputs(points, kInputs, 7);
  Frames frames;
  for (const double value : values) {
    meter::VehicleState vehicle{};
    vehicle.speed = vehicle.current = vehicle.brakeCylinder = vehicle.brakePipe = vehicle.equalisingReservoir =
        vehicle.mainReservoir = static_cast<float>(value);
    frames.vehicles.push_back(vehicle);
    frames.entries.push_back(static_cast<int32_t>(std::lround(value)));
    const bool entry = source.keyword->kind != meter::InputKind::kVehicleField;
    const double selected = entry ? frames.entries.back() : value;
    frames.selected.push_back(source.keyword->absolute ? std::fabs(selected) : selected);
  }
  return frames;
}

meter::MeterConfig MakeConfig(const std::vector<std::pair<double, double>>& points, int kind) {
  meter::MeterConfig config;
  config.inputData = InputData(kind);
  config.outputPanel = 20;
  config.table.InsertOrReplace(points);
  return config;
}

// The three loops below share the harness work (the host's array entries
// set each frame) and keep their counters and arrays local: shared through
// one object whose arrays escape into a call, they went through memory every
// frame and the harness cost more than the update itself.

// The frame as the plug-in runs it.
void BM_UpdateMeter(benchmark::State& state) {
  const auto points = bench::MakePoints(static_cast<std::size_t>(state.range(0)));
  const int kind = static_cast<int>(state.range(1));
  const meter::MeterConfig config = MakeConfig(points, kind);
  state.SetLabel(config.inputData.text());
  const Frames frames = MakeFrames(points, config.inputData.source());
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
    meter::UpdateMeter(meterState, config, frames.vehicles[at], panel.data(), sound.data(), handles);
    // The write into the panel is the frame's result. Reading it back here
    // would put a store-to-load forward on every frame that the curve's loop
    // does not have; the panel escapes into the call, so a clobber keeps it.
    benchmark::ClobberMemory();
  }
  const auto after = bench::ReadHeapCounters();
  state.counters["allocations"] = static_cast<double>(after.allocations - before.allocations);
}

// The curve as one call, as the update is one call: inlined into the loop
// it would have the table's fields hoisted out, which no caller gets.
[[gnu::noinline]] double CurveCall(const meter::CalibrationTable& table, double x) {
  return meter::EvaluateCurve(table, x);
}

// The yardstick for the frame: the curve alone on the same inputs.
void BM_CurveAlone(benchmark::State& state) {
  const auto points = bench::MakePoints(static_cast<std::size_t>(state.range(0)));
  const int kind = static_cast<int>(state.range(1));
  const meter::MeterConfig config = MakeConfig(points, kind);
  state.SetLabel(config.inputData.text());
  const Frames frames = MakeFrames(points, config.inputData.source());
  std::array<int32_t, 256> panel{};
  std::array<int32_t, 256> sound{};
  std::size_t i = 0;
  for (auto _ : state) {
    const std::size_t at = i++ & (kInputs - 1);
    panel[12] = frames.entries[at];
    sound[3] = frames.entries[at];
    benchmark::DoNotOptimize(sound.data());
    benchmark::DoNotOptimize(CurveCall(config.table, frames.selected[at]));
  }
}

// A straightforward frame: the keyword text searched, the entry number
// converted and a std::map walked, every frame.
void BM_SearchingFrame(benchmark::State& state) {
  const auto points = bench::MakePoints(static_cast<std::size_t>(state.range(0)));
  const int kind = static_cast<int>(state.range(1));
  const meter::MeterConfig config = MakeConfig(points, kind);
  state.SetLabel(config.inputData.text());
  const Frames frames = MakeFrames(points, config.inputData.source());
  const std::map<double, double> table(points.begin(), points.end());
  std::array<int32_t, 256> panel{};
  std::array<int32_t, 256> sound{};
  double input = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::size_t at = i++ & (kInputs - 1);
    panel[12] = frames.entries[at];
    sound[3] = frames.entries[at];
    input = bench::SelectInputEveryFrame(config.inputData.text().c_str(), frames.vehicles[at], panel.data(),
                                         sound.data(), input);
    panel[20] = meter::TruncateToPanelValue(bench::MapCurve(table, static_cast<double>(static_cast<float>(input))));
    benchmark::ClobberMemory();
  }
}

void UpdateArgs(benchmark::internal::Benchmark* benchmark) {
  for (const int points : {16, 1024}) {
    for (int kind = 0; kind < static_cast<int>(meter::kInputKeywords.size()); ++kind) {
      benchmark->Args({points, kind});
    }
  }
}

BENCHMARK(BM_UpdateMeter)->Apply(UpdateArgs);
BENCHMARK(BM_CurveAlone)->Apply(UpdateArgs);
BENCHMARK(BM_SearchingFrame)->Apply(UpdateArgs);

}  // namespace
