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

// What LoadSettings found at the path.
enum class SettingsFound {
  kAbsent,  // no entry of that name: a settings file may be made there
  kRead,    // a file, whose settings were read
  kFolder,  // a folder: nothing to read, and nothing is made there
  kUnread,  // an entry whose settings could not be had now: the test for it or
            // the look at it failed, the rule left it as written moments ago,
            // or a save overlapped the reads
};

// Reads the settings from path (kDefaultSettingsPath when empty) when a file
// of that name is present, and says what it found. Never writes; config
// changes only with kRead.
//
SettingsFound LoadSettings(Platform& platform, MeterConfig& config, const std::string& path, const ReadRule& rule);

}  // namespace meter
