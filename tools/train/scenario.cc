/*
 * Reads a scenario text, a comma-separated table of what the host hands a plug-in frame by frame,
 * and writes one frame at a time into a vehicle state and the panel and sound arrays. ReadScenario
 * drops an optional UTF-8 byte order mark and skips blank and '#' lines. It takes the first
 * remaining line as the header (ReadHeaderRow through ParseColumn) and each later line as a frame
 * (ReadFrameRow through ParseValue or ReadKeyCell). Parsed columns point into kColumnNames, and
 * ApplyScenarioFrame dispatches on the kind found there.
 */
#include "tools/train/scenario.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "meter/c_text.h"
#include "tools/common/numbers.h"
#include "tools/common/text.h"

namespace meterctl {
namespace {

// Each column's name, its kind and, for vehicle columns, the VehicleState member that
// ApplyScenarioFrame writes through; panel and sound columns carry an entry number after the name.
constexpr ScenarioColumnName kColumnNames[] = {
    {"speed", ScenarioColumnKind::kVehicleField, &meter::VehicleState::speed},
    {"current", ScenarioColumnKind::kVehicleField, &meter::VehicleState::current},
    {"bc", ScenarioColumnKind::kVehicleField, &meter::VehicleState::brakeCylinder},
    {"mr", ScenarioColumnKind::kVehicleField, &meter::VehicleState::mainReservoir},
    {"er", ScenarioColumnKind::kVehicleField, &meter::VehicleState::equalisingReservoir},
    {"bp", ScenarioColumnKind::kVehicleField, &meter::VehicleState::brakePipe},
    {"panel", ScenarioColumnKind::kPanelEntry, nullptr},
    {"sound", ScenarioColumnKind::kSoundEntry, nullptr},
    {"keys", ScenarioColumnKind::kKeys, nullptr},
};

// Every comma starts a new trimmed cell, with no quoting: "1,,2" gives three cells with an empty
// middle one, a trailing comma gives an empty last cell, and a line without a comma gives one
// cell.
std::vector<std::string_view> SplitCells(std::string_view line) {
  std::vector<std::string_view> cells;
  for (;;) {
    const std::size_t comma = line.find(',');
    cells.push_back(meter::TrimCSpace(line.substr(0, comma)));
    if (comma == std::string_view::npos) return cells;
    line.remove_prefix(comma + 1);
  }
}

// A column name, in any letter case: one of kColumnNames, the array ones
// followed by an entry number 0-255.
std::optional<ScenarioColumn> ParseColumn(std::string_view text) {
  for (const ScenarioColumnName& column : kColumnNames) {
    const bool entry = column.kind == ScenarioColumnKind::kPanelEntry || column.kind == ScenarioColumnKind::kSoundEntry;
    if (!entry) {
      if (meter::EqualsIgnoringCase(text, column.name)) return ScenarioColumn{&column};
      continue;
    }
    // The digits after the name; std::min keeps substr in range when the text is shorter than the
    // name, so "pan" gives an empty number and is skipped, while "Panel12" gives "12".
    const std::string_view number = text.substr(std::min(text.size(), column.name.size()));
    if (!meter::EqualsIgnoringCase(text.substr(0, column.name.size()), column.name) || number.empty() ||
        number.find_first_not_of("0123456789") != std::string_view::npos) {
      continue;
    }
    std::string ignored;
    const std::optional<int32_t> index = ParseInteger(number, ignored);
    // An out-of-range number such as "panel999" is not an error here; the loop goes on and the
    // name ends up unknown.
    if (index && *index >= 0 && *index < meter::kHostArraySize)
      return ScenarioColumn{&column, static_cast<std::size_t>(*index)};
  }
  return std::nullopt;
}

// The header row: every cell names a column, no column twice.
std::optional<std::vector<ScenarioColumn>> ReadHeaderRow(const std::vector<std::string_view>& cells, std::string& error) {
  std::vector<ScenarioColumn> columns;
  for (const std::string_view text : cells) {
    const std::optional<ScenarioColumn> column = ParseColumn(text);
    if (!column) {
      error = "unknown column " + Quoted(text) + " (" + ScenarioColumnList() + ")";
      return std::nullopt;
    }
    // A name repeated in another letter case, as "BC" after "bc", parses to the same kColumnNames
    // entry and is caught here.
    if (std::find(columns.begin(), columns.end(), *column) != columns.end()) {
      error = "column " + Quoted(text) + " is named twice";
      return std::nullopt;
    }
    columns.push_back(*column);
  }
  return columns;
}

// A keys cell: key numbers separated by blanks, each one the host sends.
bool ReadKeyCell(std::string_view cell, std::vector<int32_t>& keys, std::string& error) {
  // The trim is redone each pass, so "3  17" reads 3, then 17 from the rest; an empty or all-blank
  // cell adds no keys and succeeds.
  while (!(cell = meter::TrimCSpace(cell)).empty()) {
    const std::size_t blank = std::min(cell.find_first_of(" \t"), cell.size());
    const std::optional<int32_t> key = ParseInteger(cell.substr(0, blank), error);
    if (!key) return false;
    if (*key < 0 || *key >= meter::kHostKeyCount) {
      error = "key " + std::to_string(*key) + " is not one the simulator sends (its plug-in keys are 0-" +
              std::to_string(meter::kHostKeyCount - 1) + ")";
      return false;
    }
    keys.push_back(*key);
    cell.remove_prefix(blank);
  }
  return true;
}

// A cell's value: a float the host could hand over for the vehicle's
// fields, an int32 for array entries.
std::optional<double> ParseValue(ScenarioColumnKind kind, std::string_view cell, std::string& error) {
  if (kind == ScenarioColumnKind::kPanelEntry || kind == ScenarioColumnKind::kSoundEntry) {
    const std::optional<int32_t> entry = ParseInteger(cell, error);
    if (!entry) return std::nullopt;
    return *entry;
  }
  const std::optional<double> value = ParseNumber(cell, error);
  if (!value) return std::nullopt;
  // Written as a negated <= so that NaN fails too, along with infinities and magnitudes beyond
  // float, since ApplyScenarioFrame narrows the value to float.
  if (!(std::fabs(*value) <= std::numeric_limits<float>::max())) {
    error = Quoted(cell) + " is outside the float32 range a host hands over";
    return std::nullopt;
  }
  return value;
}

// A frame row: at most one cell per column.
std::optional<ScenarioFrame> ReadFrameRow(const std::vector<std::string_view>& cells,
                                          const std::vector<ScenarioColumn>& columns, std::string& error) {
  // Fewer cells than columns is allowed: missing trailing cells, like empty ones, leave that
  // column out of the frame's values.
  if (cells.size() > columns.size()) {
    error = "more cells than columns";
    return std::nullopt;
  }
  ScenarioFrame frame;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].empty()) continue;
    std::string why;
    const ScenarioColumnKind kind = columns[i].name->kind;
    if (kind == ScenarioColumnKind::kKeys) {
      if (ReadKeyCell(cells[i], frame.keys, why)) continue;
    } else if (const std::optional<double> value = ParseValue(kind, cells[i], why)) {
      frame.values.emplace_back(columns[i], *value);
      continue;
    }
    // Cells are numbered from 1 in the message, after the reason ParseValue or ReadKeyCell gave.
    error = "cell " + std::to_string(i + 1) + ": " + why;
    return std::nullopt;
  }
  return frame;
}

}  // namespace

std::optional<Scenario> ReadScenario(const std::string& path, std::string_view text, std::string& error) {
  Scenario scenario;
  // The mark is only recorded and stripped; the rest is read as plain bytes.
  if (text.starts_with("\xEF\xBB\xBF")) {
    scenario.byteOrderMark = true;
    text.remove_prefix(3);
  }
  std::optional<std::vector<ScenarioColumn>> columns;
  // Counts every line, blank and comment ones included, so errors point at the file's own line
  // numbers.
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = meter::TrimCSpace(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string_view> cells = SplitCells(line);
    std::string why;
    // The first line that is neither blank nor a comment must be the header; a bad header or bad
    // frame both end in the same path:line message below.
    if (!columns) {
      columns = ReadHeaderRow(cells, why);
      if (columns) continue;
    } else if (std::optional<ScenarioFrame> frame = ReadFrameRow(cells, *columns, why)) {
      scenario.frames.push_back(std::move(*frame));
      continue;
    }
    error = path + ":" + std::to_string(lineNumber) + ": " + why;
    return std::nullopt;
  }
  // A header with no frames after it succeeds with zero frames; only a text without any header
  // fails.
  if (!columns) {
    error = path + ": no header line naming the columns";
    return std::nullopt;
  }
  return scenario;
}


// "speed, current, bc, mr, er, bp, panelN, soundN, keys"
std::string ScenarioColumnList() {
  std::string list;
  for (const ScenarioColumnName& column : kColumnNames) {
    if (!list.empty()) list += ", ";
    list += column.name;
    // The N marks the columns that take an entry number after their name.
    if (column.kind == ScenarioColumnKind::kPanelEntry || column.kind == ScenarioColumnKind::kSoundEntry) list += 'N';
  }
  return list;
}

// panel and sound must hold at least kHostArraySize entries, since ParseColumn accepts entry
// numbers up to kHostArraySize - 1. frame.keys is not applied here.
void ApplyScenarioFrame(const ScenarioFrame& frame, meter::VehicleState& vehicle, int32_t* panel, int32_t* sound) {
  for (const auto& [column, value] : frame.values) {
    switch (column.name->kind) {
      case ScenarioColumnKind::kVehicleField: vehicle.*column.name->field = static_cast<float>(value); break;
      case ScenarioColumnKind::kPanelEntry: panel[column.entry] = static_cast<int32_t>(value); break;
      case ScenarioColumnKind::kSoundEntry: sound[column.entry] = static_cast<int32_t>(value); break;
      case ScenarioColumnKind::kKeys: break;
    }
  }
}

}  // namespace meterctl
