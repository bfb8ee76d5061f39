#include "files/settings_file.h"

#include <charconv>

namespace meter {

std::string PadKey(const std::string& key) {
  std::string padded = key;
  if (padded.size() < kKeyWidth) padded.resize(kKeyWidth, ' ');
  return padded;
}

bool TransferInt(Platform& platform, const std::string& section, const std::string& key,
                 int32_t& field, TransferMode mode, const std::string& path) {
  if (mode == TransferMode::Write) {
    // "%d", whatever the locale: digits and a leading '-' only.
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, field).ptr;
    return platform.WriteProfileString(section, key, std::string(text, end), path);
  }
  field = platform.ReadProfileInt(section, key, field, path);
  return true;
}

bool TransferString(Platform& platform, const std::string& section, const std::string& key,
                    std::string& field, TransferMode mode, const std::string& path) {
  if (mode == TransferMode::Write) return platform.WriteProfileString(section, key, field, path);
  field = platform.ReadProfileString(section, key, field, path);
  if (field.size() > kProfileValueMax - 1) field.resize(kProfileValueMax - 1);
  return true;
}

bool TransferSettings(Platform& platform, MeterConfig& config, const std::string& path,
                      TransferMode mode) {
  bool done = TransferInt(platform, kSettingsSection, PadKey("develop"), config.developMode, mode, path);
  done &= TransferInt(platform, kSettingsSection, PadKey("OutputPanel"), config.outputPanel, mode, path);
  std::string inputData = config.inputData.text();
  done &= TransferString(platform, kSettingsSection, PadKey("InputData"), inputData, mode, path);
  if (mode != TransferMode::Write) config.inputData = std::move(inputData);
  return done;
}

EntryState LoadSettings(Platform& platform, MeterConfig& config, const std::string& path) {
  const std::string target = path.empty() ? std::string(kDefaultSettingsPath) : path;
  const EntryState entry = platform.TestEntry(target);
  if (entry == EntryState::kPresent) TransferSettings(platform, config, target, TransferMode::Read);
  return entry;
}

}  // namespace meter
