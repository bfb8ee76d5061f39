#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "meter/meter_state.h"

namespace meter {

// Developer keys: with developMode on, keys 7..14 step manualValue by -1, +1,
// -10, +10, -100, +100, -1000, +1000 (wrapping in 32-bit two's complement)
// and key 0 asks for its decimal text to be copied to the clipboard, which
// is returned (digits and a leading '-' only, at most eleven characters).
// With developMode off, and for any other key, nothing happens and nothing
// is returned.
std::optional<std::string> HandleDevKey(MeterState& state, const MeterConfig& config, int32_t key);

// Initialize: manualValue back to 0, nothing else.
void ResetManualValue(MeterState& state);

}  // namespace meter
