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

void TransferInt(Platform& platform, const std::string& section, const std::string& key,
                 int32_t& field, TransferMode mode, const std::string& path);
void TransferString(Platform& platform, const std::string& section, const std::string& key,
                    std::string& field, TransferMode mode, const std::string& path);

// Transfers the three settings between config and the file at path.
void TransferSettings(Platform& platform, MeterConfig& config, const std::string& path,
                      TransferMode mode);

// Reads the settings from path (kDefaultSettingsPath when empty) if an entry
// of that name exists; returns whether it exists. Never writes.
bool LoadSettings(Platform& platform, MeterConfig& config, const std::string& path);

}  // namespace meter
