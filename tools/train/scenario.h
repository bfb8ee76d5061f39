#pragma once

// A run of the train, as meterctl replay and the dial page play it: a
// scenario file's frames, each the host's values the plug-in reads (the
// vehicle's speed, current and pressures, entries of its panel and sound
// arrays) and the plug-in keys pressed before it. Text in, frames out; and
// a frame put into the host's records.
//
// The file: a header line naming the columns (any letter case): speed,
// current, bc, mr, er, bp (numbers the host hands over as float32), panelN
// and soundN (int32 entries of the host's arrays, N 0-255), keys (plug-in
// keys 0-15, separated by blanks); then one line per frame. An empty cell
// keeps the previous frame's value. Lines starting with # are comments; a
// UTF-8 byte-order mark is skipped. A column named twice, an unknown column,
// a key the host never sends or a value it cannot hand over is an error.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "meter/host_records.h"

namespace meterctl {

// A scenario's column: what its cells set before a frame.
enum class ScenarioColumnKind { kVehicleField, kPanelEntry, kSoundEntry, kKeys };

struct ScenarioColumnName {
  std::string_view name;  // as the header writes it, in any letter case; panel and sound take an entry number
  ScenarioColumnKind kind;
  float meter::VehicleState::*field;  // kVehicleField only
};

struct ScenarioColumn {
  const ScenarioColumnName* name;
  std::size_t entry = 0;  // kPanelEntry, kSoundEntry

  friend bool operator==(const ScenarioColumn&, const ScenarioColumn&) = default;
};

// One frame: the cells it gives (an empty cell keeps the previous value) and
// the plug-in keys pressed before it.
struct ScenarioFrame {
  std::vector<std::pair<ScenarioColumn, double>> values;
  std::vector<int32_t> keys;
};

struct Scenario {
  bool byteOrderMark = false;  // skipped
  std::vector<ScenarioFrame> frames;
};

// "speed, current, bc, mr, er, bp, panelN, soundN, keys"
std::string ScenarioColumnList();

// The scenario in text, named path in messages; nothing, with
// "PATH:LINE: why" in error, when a line cannot be read.
std::optional<Scenario> ReadScenario(const std::string& path, std::string_view text, std::string& error);

// Sets what the frame's cells give: the vehicle's fields as float32, the
// arrays' entries.
void ApplyScenarioFrame(const ScenarioFrame& frame, meter::VehicleState& vehicle, int32_t* panel, int32_t* sound);

}  // namespace meterctl
