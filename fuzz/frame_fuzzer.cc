// Arbitrary settings and host arrays through one frame: the update writes at
// most one panel slot, only 0 to 255, never the sound array, hands back
// "continue" as the constant-speed instruction, and never reads outside the arrays (which are exactly 256 entries, so
// ASan sees overruns).
//
// Input: [VehicleState (40)] [OutputPanel (4)] [develop (1)] [point count (1)]
//        [points (16 each)] [InputData length (1)] [InputData] [array bytes...]

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "meter/meter_update.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input reader(data, size);
  const auto vehicle = reader.Take<meter::VehicleState>();
  meter::MeterConfig config;
  config.outputPanel = reader.Take<int32_t>();
  config.developMode = reader.Take<uint8_t>() & 1;
  const int count = reader.Take<uint8_t>() % 8;
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < count; ++i) {
    const auto key = reader.Take<double>();
    const auto value = reader.Take<double>();
    if (key == key) points.emplace_back(key, value);  // tables never hold NaN keys
  }
  config.table.InsertOrReplace(std::move(points));
  config.inputData = reader.TakeText(reader.Take<uint8_t>());

  auto panel = std::make_unique<int32_t[]>(256);
  auto sound = std::make_unique<int32_t[]>(256);
  for (std::size_t i = 0; i < 256; ++i) panel[i] = reader.Take<int32_t>();
  for (std::size_t i = 0; i < 256; ++i) sound[i] = reader.Take<int32_t>();
  int32_t panelBefore[256];
  int32_t soundBefore[256];
  std::memcpy(panelBefore, panel.get(), sizeof panelBefore);
  std::memcpy(soundBefore, sound.get(), sizeof soundBefore);

  meter::MeterState state;
  state.manualValue = reader.Take<int32_t>();
  state.inputValue = reader.Take<double>();
  meter::Handles handles{0, 0, 0, 0x5EED};
  meter::UpdateMeter(state, config, vehicle, panel.get(), sound.get(), handles);

  if (handles.constantSpeed != meter::kConstantSpeedContinue) std::abort();
  if (std::memcmp(soundBefore, sound.get(), sizeof soundBefore) != 0) std::abort();
  for (std::size_t i = 0; i < 256; ++i) {
    if (panel[i] != panelBefore[i] && static_cast<int64_t>(i) != config.outputPanel) std::abort();
  }
  return 0;
}
