// The dial page's WebAssembly core: the plug-in's own table, curve and
// panel-value code, and meterctl's reading of a typed number (a table cell's
// grammar), behind a few exports, so that every value and every number the
// page reads is what the plug-in and meterctl make of it.
//
// The page hands over points as (key, value) pairs of doubles, written into
// the buffer points_buffer returns, then calls set_points; and text as UTF-8
// bytes, written into the buffer text_buffer returns, then calls
// read_number, or table_points for a table file's text.
//
// A run: the train's meters, each a copy of the plug-in with its settings,
// table and state of its own (add_meter; the one calibrated takes the
// page's table), fed a scenario's frames (run_scenario) as meterctl replay
// feeds the plug-in; what the host hands over and the slots the panel's
// elements read, per frame, come back in run_values.

#include <algorithm>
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
#include "meter/dev_keys.h"
#include "meter/host_records.h"
#include "meter/meter_update.h"
#include "tools/common/numbers.h"
#include "tools/train/scenario.h"

namespace {

meter::CalibrationTable table;
std::vector<double> pointBuffer;
std::string textBuffer;

// A meter of a run; the one calibrated reads the page's table at the run's
// start.
struct RunMeter {
  meter::MeterConfig config;
  bool calibrated = false;
};
std::vector<RunMeter> meters;
std::vector<int32_t> slotBuffer;
std::vector<double> runValues;
std::string runError;

// What a run records per frame before the slots: the vehicle's fields as the
// host hands them over.
constexpr float meter::VehicleState::*kRunFields[] = {
    &meter::VehicleState::speed,         &meter::VehicleState::current,
    &meter::VehicleState::brakeCylinder, &meter::VehicleState::mainReservoir,
    &meter::VehicleState::equalisingReservoir, &meter::VehicleState::brakePipe,
};
constexpr std::size_t kRunFieldCount = sizeof(kRunFields) / sizeof(kRunFields[0]);

// The longest run played: ten minutes at 144 frames a second, and more.
constexpr std::size_t kMostRunFrames = 1'000'000;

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

// Forgets the meters of a run.
__attribute__((export_name("clear_meters"))) void ClearMeters() { meters.clear(); }

// Adds a meter to the runs: its settings, InputData the first inputSize
// bytes of the text buffer; its table the first pointCount pairs of the
// points buffer, or, when calibrated is not 0, the page's table as it is
// when a run starts.
__attribute__((export_name("add_meter"))) void AddMeter(int32_t developMode, int32_t outputPanel, uint32_t inputSize,
                                                         uint32_t pointCount, int32_t calibrated) {
  RunMeter& added = meters.emplace_back();
  added.config.developMode = developMode;
  added.config.outputPanel = outputPanel;
  added.config.inputData = meter::InputSetting(textBuffer.substr(0, inputSize));
  added.calibrated = calibrated != 0;
  if (added.calibrated) return;
  std::vector<std::pair<double, double>> points;
  for (std::size_t i = 0; i < pointCount && 2 * i + 1 < pointBuffer.size(); ++i) {
    points.emplace_back(pointBuffer[2 * i], pointBuffer[2 * i + 1]);
  }
  added.config.table.InsertOrReplace(std::move(points));
}

// Room for count slot numbers, the slots a run reports; valid until the next call.
__attribute__((export_name("slots_buffer"))) int32_t* SlotsBuffer(uint32_t count) {
  slotBuffer.assign(count, 0);
  return slotBuffer.data();
}

// Plays the scenario in the text buffer (its name's nameSize bytes, for the
// messages, then its textSize bytes) through the meters, each row for framesPerRow frames (its keys pressed before the
// first of them), as the host calls every plug-in each frame: the host's
// panel and sound arrays start at 0 and keep what is written into them.
// Records per frame the vehicle's six fields (speed, current, bc, mr, er,
// bp) and then each of the first slotCount slots of the slots buffer (0 for
// a number that names no slot). Returns the number of frames, or -1 with
// the reason in run_error.
__attribute__((export_name("run_scenario"))) int32_t RunScenario(uint32_t nameSize, uint32_t textSize,
                                                                  uint32_t framesPerRow, uint32_t slotCount) {
  runValues = std::vector<double>();
  runError.clear();
  const std::string_view buffer = std::string_view(textBuffer).substr(0, std::size_t{nameSize} + textSize);
  const std::optional<meterctl::Scenario> scenario =
      meterctl::ReadScenario(std::string(buffer.substr(0, nameSize)), buffer.substr(nameSize), runError);
  if (!scenario) return -1;
  const std::size_t repeat = framesPerRow == 0 ? 1 : framesPerRow;
  const std::size_t slots = std::min<std::size_t>(slotCount, slotBuffer.size());
  if (scenario->frames.size() > kMostRunFrames / repeat) {
    runError = "the run is longer than " + std::to_string(kMostRunFrames) + " frames";
    return -1;
  }
  std::vector<meter::MeterConfig> configs;
  for (const RunMeter& each : meters) {
    configs.push_back(each.config);
    if (each.calibrated) configs.back().table = table;
  }
  std::vector<meter::MeterState> states(configs.size());
  meter::VehicleState vehicle{};
  meter::PanelArray panel{};
  meter::PanelArray sound{};
  runValues.reserve(scenario->frames.size() * repeat * (kRunFieldCount + slots));
  for (const meterctl::ScenarioFrame& frame : scenario->frames) {
    meterctl::ApplyScenarioFrame(frame, vehicle, panel, sound);
    for (std::size_t copy = 0; copy < repeat; ++copy) {
      for (std::size_t m = 0; m < configs.size(); ++m) {
        if (copy == 0) {
          for (const int32_t key : frame.keys) static_cast<void>(meter::HandleDevKey(states[m], configs[m], key));
        }
        meter::Handles handles{};
        meter::UpdateMeter(states[m], configs[m], vehicle, panel, sound, handles);
      }
      for (const auto field : kRunFields) runValues.push_back(vehicle.*field);
      for (std::size_t s = 0; s < slots; ++s) {
        const int32_t slot = slotBuffer[s];
        runValues.push_back(meter::IsPanelSlot(slot) ? panel[static_cast<std::size_t>(slot)] : 0);
      }
    }
  }
  return static_cast<int32_t>(scenario->frames.size() * repeat);
}

// The values of the last run, frame after frame.
__attribute__((export_name("run_values"))) const double* RunValues() { return runValues.data(); }

// Why the last run could not be played, NUL-terminated; empty when it was.
__attribute__((export_name("run_error"))) const char* RunError() { return runError.c_str(); }

}  // extern "C"
