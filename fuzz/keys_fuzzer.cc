// Arbitrary key presses and Initialize calls against a plain model of the
// developer value: 64-bit arithmetic reduced modulo 2^32.
//
// Input: [develop (1)] then 5-byte operations [kind (1)] [key (4)].

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <string>

#include "meter/dev_keys.h"

namespace {

// Plain 64-bit model of the developer step table; any key outside 7..14 gives 0, so such a key
// leaves the model unchanged.
int64_t ModelStep(int32_t key) {
  switch (key) {
    case 7: return -1;
    case 8: return 1;
    case 9: return -10;
    case 10: return 10;
    case 11: return -100;
    case 12: return 100;
    case 13: return -1000;
    case 14: return 1000;
    default: return 0;
  }
}

// Reduces modulo 2^32 into int32 range: 2147483647 + 1 leaves 2147483648, which is at least 2^31
// and becomes -2147483648; -1 % 2^32 is -1, lifted to 4294967295, and comes back as -1.
int32_t Wrap(int64_t value) {
  int64_t reduced = value % 4294967296LL;
  if (reduced < 0) reduced += 4294967296LL;
  return reduced >= 2147483648LL ? static_cast<int32_t>(reduced - 4294967296LL) : static_cast<int32_t>(reduced);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  meter::MeterConfig config;
  // A first byte divisible by 3 turns develop mode off; any other byte is kept as a nonzero mode.
  config.developMode = data[0] % 3 == 0 ? 0 : data[0];
  meter::MeterState state;
  int64_t model = 0;
  // Trailing bytes that make up less than a full 5-byte operation are ignored.
  for (size_t at = 1; at + 5 <= size; at += 5) {
    int32_t key = 0;
    std::memcpy(&key, data + at + 1, 4);
    // One kind value in eight resets; the rest are key presses.
    if (data[at] % 8 == 0) {
      meter::ResetManualValue(state);
      model = 0;
    } else {
      const std::optional<std::string> copy = meter::HandleDevKey(state, config, key);
      const bool copies = config.developMode != 0 && key == 0;
      if (copies != copy.has_value()) std::abort();
      if (config.developMode != 0) {
        // The model moves only with develop mode on, because HandleDevKey changes nothing when it
        // is off.
        model = Wrap(model + ModelStep(key));
        if (copies && *copy != std::to_string(model)) std::abort();
      }
    }
    if (state.manualValue != model) std::abort();
  }
  return 0;
}
