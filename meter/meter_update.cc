#include "meter/meter_update.h"

#include <cmath>
#include <limits>

#include "meter/curve.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
#if defined(__SSE2__)
  // The SSE2 truncating conversion is defined for every input and gives the
  // lowest int32 for NaN and out-of-range values, exactly the rule here; it
  // keeps the frame's result free of compares and branches.
  return _mm_cvttsd_si32(_mm_set_sd(x));
#else
  // Exactly the values whose truncation fits in int32; the conversion itself
  // truncates toward zero. NaN fails both comparisons.
  if (!(x > -2147483649.0 && x < 2147483648.0)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(x);
#endif
}

// The panel value for a curve input already at float32 precision.
inline int32_t PanelValueImpl(const CalibrationTable& table, double roundedInput) {
  if (table.size() < 2) return 0;
  return TruncateImpl(EvaluateCurve(table, roundedInput));
}

// Sets state.inputValue from the selected source (or leaves it) and returns
// the curve's input: inputValue rounded to float32. A float32 field needs no
// rounding and an int32 entry converts to float32 directly, so only a value
// kept from an earlier frame goes through the general rounding.
inline double SelectInputImpl(MeterState& state, const MeterConfig& config,
                              const VehicleState& vehicle, const int32_t* panel,
                              const int32_t* sound) {
  using Kind = InputSource::Kind;
  float selected = 0;
  switch (config.input.kind) {
    case Kind::kKeepLast: return RoundToFloat32Impl(state.inputValue);
    case Kind::kSpeed: selected = std::fabs(vehicle.speed); break;
    case Kind::kCurrentAbs: selected = std::fabs(vehicle.current); break;
    case Kind::kCurrent: selected = vehicle.current; break;
    case Kind::kBrakeCylinder: selected = vehicle.brakeCylinder; break;
    case Kind::kBrakePipe: selected = vehicle.brakePipe; break;
    case Kind::kEqualisingReservoir: selected = vehicle.equalisingReservoir; break;
    case Kind::kMainReservoir: selected = vehicle.mainReservoir; break;
    case Kind::kPanel: {
      const int32_t entry = panel[config.input.entry];
      state.inputValue = entry;
      return static_cast<double>(static_cast<float>(entry));  // every int32 is in float range
    }
    case Kind::kSound: {
      const int32_t entry = sound[config.input.entry];
      state.inputValue = entry;
      return static_cast<double>(static_cast<float>(entry));
    }
  }
  state.inputValue = selected;
  return selected;
}

inline void CopyHandles(const MeterState& state, Handles& handles) {
  handles.brakeNotch = state.brakeNotch;
  handles.powerNotch = state.powerNotch;
  handles.reverserPosition = state.reverserPosition;
}

// The curve frames below run only under a config that ChooseFrameUpdate
// found to be out of developer mode, with at least two points and an output
// slot in 0..255. Indexing by the slot's low byte keeps even a config changed
// after the choice inside the array.
inline void WriteCurveValue(const MeterConfig& config, double input, int32_t* panel) {
  panel[static_cast<uint8_t>(config.outputPanel)] = TruncateImpl(EvaluateCurve(config.table, input));
}

template <float VehicleState::*kField, bool kAbsolute>
void FieldFrame(MeterState& state, const MeterConfig& config, const VehicleState& vehicle,
                int32_t* panel, const int32_t* /*sound*/, Handles& handles) {
  CopyHandles(state, handles);
  const float field = vehicle.*kField;
  const float selected = kAbsolute ? std::fabs(field) : field;
  state.inputValue = selected;
  WriteCurveValue(config, selected, panel);
}

template <bool kSound>
void EntryFrame(MeterState& state, const MeterConfig& config, const VehicleState& /*vehicle*/,
                int32_t* panel, const int32_t* sound, Handles& handles) {
  CopyHandles(state, handles);
  const int32_t entry = (kSound ? sound : panel)[config.input.entry];
  state.inputValue = entry;
  WriteCurveValue(config, static_cast<double>(static_cast<float>(entry)), panel);
}

}  // namespace

FrameUpdate ChooseFrameUpdate(const MeterConfig& config) {
  if (config.developMode != 0 || config.table.size() < 2 || config.outputPanel < 0 ||
      config.outputPanel >= kHostArraySize) {
    return &UpdateMeter;
  }
  using Kind = InputSource::Kind;
  switch (config.input.kind) {
    case Kind::kKeepLast: return &UpdateMeter;
    case Kind::kSpeed: return &FieldFrame<&VehicleState::speed, true>;
    case Kind::kCurrentAbs: return &FieldFrame<&VehicleState::current, true>;
    case Kind::kCurrent: return &FieldFrame<&VehicleState::current, false>;
    case Kind::kBrakeCylinder: return &FieldFrame<&VehicleState::brakeCylinder, false>;
    case Kind::kBrakePipe: return &FieldFrame<&VehicleState::brakePipe, false>;
    case Kind::kEqualisingReservoir: return &FieldFrame<&VehicleState::equalisingReservoir, false>;
    case Kind::kMainReservoir: return &FieldFrame<&VehicleState::mainReservoir, false>;
    case Kind::kPanel: return &EntryFrame<false>;
    case Kind::kSound: return &EntryFrame<true>;
  }
  return &UpdateMeter;
}

double RoundToFloat32(double x) { return RoundToFloat32Impl(x); }

int32_t TruncateToPanelValue(double x) { return TruncateImpl(x); }

int32_t ComputePanelValue(const CalibrationTable& table, double input) {
  return PanelValueImpl(table, RoundToFloat32Impl(input));
}

void SelectInput(MeterState& state, const MeterConfig& config, const VehicleState& vehicle,
                 const int32_t* panel, const int32_t* sound) {
  static_cast<void>(SelectInputImpl(state, config, vehicle, panel, sound));
}

void UpdateMeter(MeterState& state, const MeterConfig& config, const VehicleState& vehicle,
                 int32_t* panel, const int32_t* sound, Handles& handles) {
  CopyHandles(state, handles);

  int32_t output = 0;
  if (config.developMode != 0) {
    output = state.manualValue;
  } else {
    output = PanelValueImpl(config.table, SelectInputImpl(state, config, vehicle, panel, sound));
  }
  if (config.outputPanel >= 0 && config.outputPanel < kHostArraySize) {
    panel[config.outputPanel] = output;
  }
}

}  // namespace meter
