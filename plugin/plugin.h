#pragma once

// The work behind the host's exports, on the one process-wide plug-in state.
// The exported functions only convert arguments and call these; tests and
// the companion tool call them directly.

#include <cstdint>
#include <optional>
#include <string>

#include "meter/c_text.h"
#include "meter/host_records.h"
#include "meter/meter_state.h"
#include "platform/platform.h"

namespace meter {

inline constexpr int32_t kPluginVersion = 0x00020000;

enum AttachReason : uint32_t {
  kProcessDetach = 0,
  kProcessAttach = 1,
  kThreadAttach = 2,
  kThreadDetach = 3,
};

// Load time: every field back to its initial value, the table emptied, then
// "./ATS.INI" read over the defaults if it exists (never written; by
// kAtTheLoad, so one written moments ago is waited out). When it may exist
// but could not be read, the settings file beside the library is read but
// never created in this process, since it could not hold "./ATS.INI"'s
// values.
void InitDefaults(Platform& platform);

// The attach handler's work, for process and thread attach (nothing for the
// detach notifications): the table file beside the library is merged into
// the table, then the settings file beside it is read, or created from the
// values in force when it is known not to exist; a creation that fails
// part-way is removed again. Each file is read whole or not at all, by
// kAtTheLoad at process attach (a file written moments ago is waited out)
// and by kAtAThreadStart at thread attach (one written moments ago leaves
// what is in force). The new table and settings are built aside and
// published in one step, so a concurrent frame never sees a half-built
// state and never waits. Must not overlap another AttachPlugin.
void AttachPlugin(Platform& platform, void* module, uint32_t reason);

// The table file path: the module path with its last four characters
// replaced by ".csv". Nothing for a path shorter than four characters. Inline,
// so that a reader of a train folder shares the rule without the plug-in's
// state.
inline std::optional<std::string> TablePathFor(const std::string& modulePath) {
  if (modulePath.size() < 4) return std::nullopt;
  return modulePath.substr(0, modulePath.size() - 4) + ".csv";
}

// The settings file path: the module path with a final ".dll" (any letter
// case) replaced by ".ini". Nothing when the path does not end that way.
inline std::optional<std::string> SettingsPathFor(const std::string& modulePath) {
  if (!EndsWithIgnoringCase(modulePath, ".dll")) return std::nullopt;
  return modulePath.substr(0, modulePath.size() - 4) + ".ini";
}

void Elapse(const VehicleState& vehicle, int32_t* panel, const int32_t* sound, Handles& handles);
void Initialize();
void SetPower(int32_t notch);
void SetBrake(int32_t notch);
void SetReverser(int32_t position);
void KeyDown(int32_t key, Platform& platform);

// Copies of the state, for tests and tools.
MeterState CurrentState();
MeterConfig CurrentConfig();

}  // namespace meter
