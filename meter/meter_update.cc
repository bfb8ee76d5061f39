#include "meter/meter_update.h"

#include <cmath>
#include <limits>

#include "meter/curve.h"

namespace meter {
namespace {

// The frame's own path is built from these so that it compiles into one
// function; the public functions below wrap them for other callers.

inline double RoundToFloat32Impl(double x) {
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

inline int32_t TruncateImpl(double x) {
  // Exactly the values whose truncation fits in int32; the conversion itself
  // truncates toward zero. NaN fails both comparisons.
  if (!(x > -2147483649.0 && x < 2147483648.0)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(x);
}

inline int32_t PanelValueImpl(const CalibrationTable& table, double input) {
  if (table.size() < 2) return 0;
  return TruncateImpl(EvaluateCurve(table, RoundToFloat32Impl(input)));
}

inline void SelectInputImpl(MeterState& state, const MeterConfig& config,
                            const VehicleState& vehicle, const int32_t* panel,
                            const int32_t* sound) {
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

}  // namespace

double RoundToFloat32(double x) { return RoundToFloat32Impl(x); }

int32_t TruncateToPanelValue(double x) { return TruncateImpl(x); }

int32_t ComputePanelValue(const CalibrationTable& table, double input) {
  return PanelValueImpl(table, input);
}

void SelectInput(MeterState& state, const MeterConfig& config, const VehicleState& vehicle,
                 const int32_t* panel, const int32_t* sound) {
  SelectInputImpl(state, config, vehicle, panel, sound);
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
    SelectInputImpl(state, config, vehicle, panel, sound);
    output = PanelValueImpl(config.table, state.inputValue);
  }
  if (config.outputPanel >= 0 && config.outputPanel < kHostArraySize) {
    panel[config.outputPanel] = output;
  }
}

}  // namespace meter
