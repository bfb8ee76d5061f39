// The dial page's WebAssembly core: the plug-in's own table, curve and
// panel-value code, and meterctl's reading of a typed number (a table cell's
// grammar), behind a few exports, so that every value and every number the
// page reads is what the plug-in and meterctl make of it.
//
// The page hands over points as (key, value) pairs of doubles, written into
// the buffer points_buffer returns, then calls set_points; and text as UTF-8
// bytes, written into the buffer text_buffer returns, then calls
// read_number, or table_points for a table file's text.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/table_file.h"
#include "meter/calibration_table.h"
#include "meter/curve.h"
#include "meter/host_records.h"
#include "meter/meter_update.h"
#include "tools/common/numbers.h"

namespace {

meter::CalibrationTable table;
std::vector<double> pointBuffer;
std::string textBuffer;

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

// Gives the point at key this value, or adds it, as a later line of the
// file would: the rest of the table stays as it is.
__attribute__((export_name("set_point"))) void SetPoint(double key, double value) {
  table.InsertOrReplace({{key, value}});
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

// Whether the plug-in writes a slot for this OutputPanel.
__attribute__((export_name("is_panel_slot"))) int32_t IsPanelSlot(int32_t outputPanel) {
  return meter::IsPanelSlot(outputPanel) ? 1 : 0;
}

// Room for size bytes of text; the pointer stays valid until the next call.
// It only grows: the page reads a number for every one it writes.
__attribute__((export_name("text_buffer"))) char* TextBuffer(uint32_t size) {
  if (textBuffer.size() < size) textBuffer.resize(size);
  return textBuffer.data();
}

// The number the first size bytes of the text buffer give, read as meterctl
// reads a number (a table cell with nothing but white space after it); NaN
// when they give none.
__attribute__((export_name("read_number"))) double ReadNumber(uint32_t size) {
  std::string error;
  const std::optional<double> number =
      meterctl::ParseNumber(std::string_view(textBuffer).substr(0, size), error);
  return number.value_or(std::numeric_limits<double>::quiet_NaN());
}

// Reads the first size bytes of the text buffer as the plug-in reads a
// table file, and puts its points into the points buffer as (key, value)
// pairs in key order; returns how many. The table the page works on stays.
__attribute__((export_name("table_points"))) uint32_t TablePoints(uint32_t size) {
  meter::CalibrationTable read;
  meter::MergeTableText(std::string_view(textBuffer).substr(0, size), read);
  pointBuffer.assign(read.size() * 2, 0.0);
  for (std::size_t i = 0; i < read.size(); ++i) {
    pointBuffer[2 * i] = read.keys()[i];
    pointBuffer[2 * i + 1] = read.values()[i];
  }
  return static_cast<uint32_t>(read.size());
}

// The points buffer as table_points left it.
__attribute__((export_name("points_data"))) const double* PointsData() { return pointBuffer.data(); }

}  // extern "C"
