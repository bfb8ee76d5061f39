#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "meter/host_records.h"

namespace meter {

enum class InputKind : uint8_t {
  kVehicleField,  // a float32 field of the vehicle state
  kPanelEntry,    // an entry of the host's panel array
  kSoundEntry,    // an entry of the host's sound array
};

// One input keyword of the InputData setting and what it selects.
struct InputKeyword {
  std::string_view text;
  InputKind kind;
  float VehicleState::*field;  // kVehicleField only
  bool absolute;               // kVehicleField only: the sign is dropped
  std::string_view meaning;    // what it selects, in words
  std::string_view unit;       // the unit the host hands it in; empty for array entries
};

// The keywords in the order they are searched for. "AMABS" comes before
// "AM" because the one contains the other. A new keyword is one more row.
inline constexpr std::array<InputKeyword, 9> kInputKeywords = {{
    {"SPEED", InputKind::kVehicleField, &VehicleState::speed, true, "the train speed (absolute value)", "km/h"},
    {"AMABS", InputKind::kVehicleField, &VehicleState::current, true, "the traction current (absolute value)", "A"},
    {"AM", InputKind::kVehicleField, &VehicleState::current, false, "the traction current (with its sign)", "A"},
    {"BC", InputKind::kVehicleField, &VehicleState::brakeCylinder, false, "the brake-cylinder pressure", "kPa"},
    {"BP", InputKind::kVehicleField, &VehicleState::brakePipe, false, "the brake-pipe pressure", "kPa"},
    {"ER", InputKind::kVehicleField, &VehicleState::equalisingReservoir, false, "the equalising-reservoir pressure",
     "kPa"},
    {"MR", InputKind::kVehicleField, &VehicleState::mainReservoir, false, "the main-reservoir pressure", "kPa"},
    {"PANEL", InputKind::kPanelEntry, nullptr, false, "an entry of the panel array", ""},
    {"SOUND", InputKind::kSoundEntry, nullptr, false, "an entry of the sound array", ""},
}};

// Which quantity feeds the meter: a keyword (with the array entry for PANEL
// and SOUND), or none, in which case the last input value is kept.
struct InputSource {
  const InputKeyword* keyword = nullptr;  // nullptr: keep the last value
  uint8_t entry = 0;                      // array index for PANEL and SOUND

  friend bool operator==(const InputSource&, const InputSource&) = default;
};

// The keywords are searched in order as case-sensitive substrings of the text
// up to its first NUL; the first found decides. For PANEL and SOUND the entry
// number is read from offset 5 by the standard string-to-integer rules; when
// it does not convert, lies outside int32 or outside 0..255, no source is
// selected.
InputSource ResolveInput(std::string_view inputData);

// Standard string-to-integer reading (C locale white space, optional sign,
// decimal digits). Returns false when no digit follows or the value does not
// fit in int32.
bool ParseEntryNumber(std::string_view text, int32_t& value);

// The InputData setting: its text, and the source that text names, resolved
// whenever the text is set so that a frame does no text search.
class InputSetting {
 public:
  InputSetting(std::string text) : text_(std::move(text)), source_(ResolveInput(text_)) {}
  InputSetting(const char* text) : InputSetting(std::string(text)) {}

  const std::string& text() const { return text_; }
  const InputSource& source() const { return source_; }

 private:
  std::string text_;
  InputSource source_;
};

}  // namespace meter
