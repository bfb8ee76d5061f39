#include "meter/dev_keys.h"

#include <charconv>

namespace meter {
namespace {

// Steps as unsigned 32-bit addends: unsigned arithmetic wraps by definition,
// which gives two's complement wrap-around once converted back.
uint32_t StepForKey(int32_t key) {
  switch (key) {
    case 7: return static_cast<uint32_t>(-1);
    case 8: return 1u;
    case 9: return static_cast<uint32_t>(-10);
    case 10: return 10u;
    case 11: return static_cast<uint32_t>(-100);
    case 12: return 100u;
    case 13: return static_cast<uint32_t>(-1000);
    case 14: return 1000u;
    default: return 0u;
  }
}

}  // namespace

std::optional<std::string> HandleDevKey(MeterState& state, const MeterConfig& config, int32_t key) {
  if (config.developMode == 0) return std::nullopt;
  if (key == 0) {
    // Locale-free: digits and a leading '-' only, at most eleven characters.
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, state.manualValue).ptr;
    return std::string(text, end);
  }
  const uint32_t sum = static_cast<uint32_t>(state.manualValue) + StepForKey(key);
  // Conversion of an out-of-range unsigned value to int32 is modular since
  // C++20.
  state.manualValue = static_cast<int32_t>(sum);
  return std::nullopt;
}

void ResetManualValue(MeterState& state) { state.manualValue = 0; }

}  // namespace meter
