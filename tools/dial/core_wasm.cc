// The dial page's WebAssembly core: the plug-in's own table, curve and
// panel-value code behind a few exports, so that every value the page shows
// is computed exactly as the plug-in computes it.
//
// The page hands over points, never table text: this libc++ has no
// floating-point from_chars. It writes the points as (key, value) pairs of
// doubles into the buffer that points_buffer returns, then calls set_points.

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "meter/calibration_table.h"
#include "meter/curve.h"
#include "meter/meter_update.h"

namespace {

meter::CalibrationTable table;
std::vector<double> pointBuffer;

}  // namespace

extern "C" {

// Room for count (key, value) pairs; the pointer stays valid until the next call.
__attribute__((export_name("points_buffer"))) double* PointsBuffer(uint32_t count) {
  pointBuffer.assign(std::size_t{count} * 2, 0.0);
  return pointBuffer.data();
}

// Replaces the table with the first count pairs of the buffer, read as the
// plug-in stores points: in the order given, a later point for a key wins.
__attribute__((export_name("set_points"))) void SetPoints(uint32_t count) {
  std::vector<std::pair<double, double>> points;
  points.reserve(count);
  for (std::size_t i = 0; i < count && 2 * i + 1 < pointBuffer.size(); ++i) {
    points.emplace_back(pointBuffer[2 * i], pointBuffer[2 * i + 1]);
  }
  table = meter::CalibrationTable();
  table.InsertOrReplace(std::move(points));
}

// The panel value the plug-in writes for this input.
__attribute__((export_name("panel_value"))) int32_t PanelValue(double input) {
  return meter::ComputePanelValue(table, input);
}

// The curve at the input as the plug-in evaluates it (the input rounded to
// float32 first), before truncation; NaN with fewer than two points.
__attribute__((export_name("curve_value"))) double CurveValue(double input) {
  if (table.size() < 2) return std::numeric_limits<double>::quiet_NaN();
  return meter::EvaluateCurve(table, meter::RoundToFloat32(input));
}

// The input as the plug-in reads it: rounded to float32.
__attribute__((export_name("round_to_float32"))) double RoundToFloat32(double input) {
  return meter::RoundToFloat32(input);
}

}  // extern "C"
