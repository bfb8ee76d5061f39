#pragma once

#include <cstdint>

#include "meter/meter_state.h"
#include "platform/platform.h"

namespace meter {

// Developer keys: with developMode on, keys 7..14 step manualValue by -1, +1,
// -10, +10, -100, +100, -1000, +1000 (wrapping in 32-bit two's complement)
// and key 0 copies its decimal text to the clipboard. With developMode off,
// and for any other key, nothing happens.
void HandleDevKey(MeterState& state, const MeterConfig& config, int32_t key, Platform& platform);

// Initialize: manualValue back to 0, nothing else.
void ResetManualValue(MeterState& state);

}  // namespace meter
