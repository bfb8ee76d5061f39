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
  const double rounded =
      magnitude < kOverflowThreshold ? kFloatMax : std::numeric_limits<double>::infinity();
  return std::copysign(rounded, x);
}

int32_t TruncateToPanelValue(double x) {
  constexpr int32_t kLowest = std::numeric_limits<int32_t>::min();
  const double truncated = std::trunc(x);
  if (!(truncated >= -2147483648.0 && truncated <= 2147483647.0)) return kLowest;  // NaN too
  return static_cast<int32_t>(truncated);
}

int32_t ComputePanelValue(const CalibrationTable& table, double input) {
  if (table.size() < 2) return 0;
  return TruncateToPanelValue(EvaluateCurve(table, RoundToFloat32(input)));
}

void SelectInput(MeterState& state, const MeterConfig& config, const VehicleState& vehicle,
                 const int32_t* panel, const int32_t* sound) {
  using Kind = InputSource::Kind;
  switch (config.input.kind) {
    case Kind::kKeepLast: return;
    case Kind::kSpeed: state.inputValue = std::fabs(static_cast<double>(vehicle.speed)); return;
    case Kind::kCurrentAbs: state.inputValue = std::fabs(static_cast<double>(vehicle.current)); return;
    case Kind::kCurrent: state.inputValue = vehicle.current; return;
    case Kind::kBrakeCylinder: state.inputValue = vehicle.brakeCylinder; return;
    case Kind::kBrakePipe: state.inputValue = vehicle.brakePipe; return;
    case Kind::kEqualisingReservoir: state.inputValue = vehicle.equalisingReservoir; return;
    case Kind::kMainReservoir: state.inputValue = vehicle.mainReservoir; return;
    case Kind::kPanel: state.inputValue = panel[config.input.entry]; return;
    case Kind::kSound: state.inputValue = sound[config.input.entry]; return;
  }
}

void UpdateMeter(MeterState& state, const MeterConfig& config, const VehicleState& vehicle,
                 int32_t* panel, const int32_t* sound, Handles& handles) {
  handles.brakeNotch = state.brakeNotch;
  handles.powerNotch = state.powerNotch;
  handles.reverserPosition = state.reverserPosition;

  int32_t output = 0;
  if (config.developMode != 0) {
    output = state.manualValue;
  } else {
    SelectInput(state, config, vehicle, panel, sound);
    output = ComputePanelValue(config.table, state.inputValue);
  }
  if (config.outputPanel >= 0 && config.outputPanel < kHostArraySize) {
    panel[config.outputPanel] = output;
  }
}

}  // namespace meter
