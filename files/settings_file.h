#pragma once

// Settings file: section "DATA", keys develop, OutputPanel and InputData,
// always transferred in that order through the platform's profile service,
// with the key names padded with blanks to kKeyWidth characters.

#include <cstddef>
#include <cstdint>
#include <string>

#include "meter/meter_state.h"
#include "platform/platform.h"

namespace meter {

enum class TransferMode : int32_t { Write = 0, Read = 1 };  // any value but 0 reads

inline constexpr std::size_t kKeyWidth = 17;
inline constexpr std::size_t kProfileValueMax = 256;  // read area, terminating zero included
inline constexpr const char* kSettingsSection = "DATA";
// Read at load time, relative to the host's current directory; never written.
inline constexpr const char* kDefaultSettingsPath = "./ATS.INI";

// The key name padded with blanks on the right to kKeyWidth characters.
std::string PadKey(const std::string& key);

// One setting read into or written from field. A write says whether the
// profile service carried it out; a read always succeeds (a missing key
// leaves the field as it was).
bool TransferInt(Platform& platform, const std::string& section, const std::string& key,
                 int32_t& field, TransferMode mode, const std::string& path);
bool TransferString(Platform& platform, const std::string& section, const std::string& key,
                    std::string& field, TransferMode mode, const std::string& path);

// Transfers the three settings between config and the file at path, always
// all three in order. Returns whether every write was carried out.
bool TransferSettings(Platform& platform, MeterConfig& config, const std::string& path,
                      TransferMode mode);

// Reads the settings from path (kDefaultSettingsPath when empty) when an
// entry of that name is present, and says what the test for it found. Only
// kAbsent means there is no such file; kUnknown reads nothing. Never writes.
EntryState LoadSettings(Platform& platform, MeterConfig& config, const std::string& path);

}  // namespace meter
