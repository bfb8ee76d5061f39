#include "meter/meter_update.h"

#include <cmath>
#include <limits>

#include "meter/curve.h"

namespace meter {

double RoundToFloat32(double x) {
  constexpr double kFloatMax = std::numeric_limits<float>::max();
  // Halfway between FLT_MAX and the next power of two; FLT_MAX has an odd
  // significand, so a tie rounds away to infinity.
  constexpr double kOverflowThreshold = kFloatMax + 0x1p103;
  const double magnitude = std::fabs(x);
  if (!(magnitude > kFloatMax)) return static_cast<double>(static_cast<float>(x));  // NaN too
  const double rounded = magnitude < kOverflowThreshold ? kFloatMax : std::numeric_limits<double>::infinity();
  return std::copysign(rounded, x);
}

bool TruncationFitsInt32(double x) {
  // Exactly the values whose truncation toward zero lies in int32; NaN fails
  // both comparisons.
  return x > -2147483649.0 && x < 2147483648.0;
}

int32_t TruncateToPanelValue(double x) {
  if (!TruncationFitsInt32(x)) return kOutOfRangePanelValue;
  return static_cast<int32_t>(x);  // truncates toward zero
}

namespace {

// The panel value for a curve input that is already at float32 precision.
int32_t PanelValueAt(const CalibrationTable& table, double roundedInput) {
  if (table.size() < 2) return 0;
  return TruncateToPanelValue(EvaluateCurve(table, roundedInput));
}

// Sets state.inputValue from the source, or leaves it, and returns the
// curve's input: inputValue rounded to float32. A float32 field needs no
// rounding and every int32 converts to float32 directly, so only a kept value
// goes through the general rounding (and the frame does not wait for the
// stored value to be read back).
double SelectCurveInput(MeterState& state, const InputSource& source, const VehicleState& vehicle, const int32_t* panel,
                        const int32_t* sound) {
  if (source.keyword == nullptr) return RoundToFloat32(state.inputValue);
  switch (source.keyword->kind) {
    case InputKind::kVehicleField: {
      const float field = vehicle.*source.keyword->field;
      const float selected = source.keyword->absolute ? std::fabs(field) : field;
      state.inputValue = selected;
      return selected;
    }
    case InputKind::kPanelEntry:
    case InputKind::kSoundEntry: {
      const int32_t* entries = source.keyword->kind == InputKind::kPanelEntry ? panel : sound;
      const int32_t entry = entries[source.entry];
      state.inputValue = entry;
      return static_cast<float>(entry);
    }
  }
  return RoundToFloat32(state.inputValue);
}

}  // namespace

int32_t ComputePanelValue(const CalibrationTable& table, double input) {
  return PanelValueAt(table, RoundToFloat32(input));
}

void SelectInput(MeterState& state, const InputSource& source, const VehicleState& vehicle, const int32_t* panel,
                 const int32_t* sound) {
  static_cast<void>(SelectCurveInput(state, source, vehicle, panel, sound));
}

void UpdateMeter(MeterState& state, const MeterConfig& config, const VehicleState& vehicle, int32_t* panel,
                 const int32_t* sound, Handles& handles) {
  handles.brakeNotch = state.brakeNotch;
  handles.powerNotch = state.powerNotch;
  handles.reverserPosition = state.reverserPosition;
  handles.constantSpeed = kConstantSpeedContinue;

  int32_t output = state.manualValue;
  if (config.developMode == 0) {
    output = PanelValueAt(config.table, SelectCurveInput(state, config.inputData.source(), vehicle, panel, sound));
  }
  if (IsPanelSlot(config.outputPanel)) {
    panel[config.outputPanel] = output;
  }
}

}  // namespace meter
