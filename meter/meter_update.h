#pragma once

#include <cstdint>
#include <limits>

#include "meter/host_records.h"
#include "meter/meter_state.h"

namespace meter {

// One frame: hands the stored handle positions back in the first three
// fields of handles and "continue" in the fourth, computes the output
// (manualValue in developer mode, otherwise the curve at the input) and
// writes it to panel[outputPanel] when outputPanel is 0..255. The input is
// read before the output is written.
void UpdateMeter(MeterState& state, const MeterConfig& config, const VehicleState& vehicle, int32_t* panel,
                 const int32_t* sound, Handles& handles);

// Sets state.inputValue from the source, or leaves it alone when there is
// none. Reads at most one entry of one array.
void SelectInput(MeterState& state, const InputSource& source, const VehicleState& vehicle, const int32_t* panel,
                 const int32_t* sound);

// The panel value for an input: 0 with fewer than two points, otherwise the
// curve at the input rounded to float32, truncated toward zero; NaN or a
// truncation outside int32 gives the lowest int32.
int32_t ComputePanelValue(const CalibrationTable& table, double input);

// Nearest float32 value (ties to even), widened back; defined for every
// double, including those beyond the float32 range.
double RoundToFloat32(double x);

// Whether x truncated toward zero lies in the int32 range (false for NaN).
bool TruncationFitsInt32(double x);

// What the meter writes where the curve leaves the int32 range (or is NaN):
// the lowest int32.
inline constexpr int32_t kOutOfRangePanelValue = std::numeric_limits<int32_t>::min();

// Truncation toward zero where TruncationFitsInt32; kOutOfRangePanelValue
// otherwise.
int32_t TruncateToPanelValue(double x);

}  // namespace meter
