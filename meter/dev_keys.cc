#include "meter/dev_keys.h"

#include <array>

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

std::string FormatDecimal(int32_t value) {
  // Work on the magnitude as unsigned so that the lowest int32 needs no
  // special case.
  const bool negative = value < 0;
  uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  std::array<char, 11> digits{};
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10u);
    magnitude /= 10u;
  } while (magnitude != 0u);
  std::string text;
  text.reserve(count + 1);
  if (negative) text.push_back('-');
  while (count > 0) text.push_back(digits[--count]);
  return text;
}

void HandleDevKey(MeterState& state, const MeterConfig& config, int32_t key, Platform& platform) {
  if (config.developMode == 0) return;
  if (key == 0) {
    platform.CopyTextToClipboard(FormatDecimal(state.manualValue));
    return;
  }
  const uint32_t sum = static_cast<uint32_t>(state.manualValue) + StepForKey(key);
  // Conversion of an out-of-range unsigned value to int32 is modular since
  // C++20.
  state.manualValue = static_cast<int32_t>(sum);
}

void ResetManualValue(MeterState& state) { state.manualValue = 0; }

}  // namespace meter
