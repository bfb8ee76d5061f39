#pragma once

// Settings file: section "DATA", keys develop, OutputPanel and InputData,
// always transferred in that order through the platform's profile service.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/read_rule.h"
#include "meter/meter_state.h"
#include "platform/platform.h"

namespace meter {

enum class TransferMode : int32_t { Write = 0, Read = 1 };  // any value but 0 reads

inline constexpr std::string_view kSettingsSection = "DATA";
// Read at load time, relative to the host's current directory; never written.
inline constexpr const char* kDefaultSettingsPath = "./ATS.INI";

// One setting of the file: its key, and the integer field it fills (nullptr
// for InputData, the one text setting).
struct Setting {
  std::string_view key;
  int32_t MeterConfig::*integer;
};

// The settings, in the order in which they are always read and written.
inline constexpr std::array<Setting, 3> kSettings = {{
    {"develop", &MeterConfig::developMode},
    {"OutputPanel", &MeterConfig::outputPanel},
    {"InputData", nullptr},
}};

// Transfers the three settings between config and the file at path, always
// all three in order. Returns whether every write was carried out; a read
// leaves a field whose key is missing as it was.
bool TransferSettings(Platform& platform, MeterConfig& config, const std::string& path, TransferMode mode);

// Reads the settings from path (kDefaultSettingsPath when empty) when an
// entry of that name is present, and says what the test for it found. Only
// kAbsent means there is no such file; kUnknown reads nothing. Never writes.
//
// The settings go through the profile service, which reads the file whole
// for each of the three keys and cannot be interrupted, so the rule's time
// limit does not apply; its rule for a file written moments ago does. The
// file is looked at before the three reads and after them, and when the two
// looks differ (a save overlapped the reads) the settings read are dropped
// and config stays as it was; so it does when the rule leaves the file.
EntryState LoadSettings(Platform& platform, MeterConfig& config, const std::string& path, const ReadRule& rule);

}  // namespace meter
