#include "files/settings_file.h"

#include <charconv>

namespace meter {
namespace {

// The key names go to the profile service padded with blanks on the right
// to this width, for reading and writing alike.
constexpr std::size_t kKeyWidth = 17;

std::string PadKey(std::string_view key) {
  std::string padded(key);
  if (padded.size() < kKeyWidth) padded.resize(kKeyWidth, ' ');
  return padded;
}

// One integer setting read into or written from field. A write says whether
// the profile service carried it out; a read always succeeds.
bool TransferInt(Platform& platform, const std::string& section, const std::string& key, int32_t& field,
                 TransferMode mode, const std::string& path) {
  if (mode == TransferMode::Write) {
    // "%d", whatever the locale: digits and a leading '-' only.
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, field).ptr;
    return platform.WriteProfileString(section, key, std::string(text, end), path);
  }
  field = platform.ReadProfileInt(section, key, field, path);
  return true;
}

// The text setting; a read takes what the service gives (at most
// kProfileValueMax - 1 bytes).
bool TransferString(Platform& platform, const std::string& section, const std::string& key, std::string& field,
                    TransferMode mode, const std::string& path) {
  if (mode == TransferMode::Write) return platform.WriteProfileString(section, key, field, path);
  field = platform.ReadProfileString(section, key, field, path);
  return true;
}

}  // namespace

bool TransferSettings(Platform& platform, MeterConfig& config, const std::string& path, TransferMode mode) {
  const std::string section(kSettingsSection);
  bool done = true;
  for (const Setting& setting : kSettings) {
    const std::string key = PadKey(setting.key);
    if (setting.integer != nullptr) {
      done &= TransferInt(platform, section, key, config.*setting.integer, mode, path);
      continue;
    }
    std::string inputData = config.inputData.text();
    done &= TransferString(platform, section, key, inputData, mode, path);
    if (mode != TransferMode::Write) config.inputData = std::move(inputData);
  }
  return done;
}

SettingsFound LoadSettings(Platform& platform, MeterConfig& config, const std::string& path, const ReadRule& rule) {
  const std::string target = path.empty() ? std::string(kDefaultSettingsPath) : path;
  switch (platform.TestEntry(target)) {
    case EntryState::kAbsent: return SettingsFound::kAbsent;
    case EntryState::kUnknown: return SettingsFound::kUnread;
    case EntryState::kPresent: break;
  }
  const FileLook seen = LookWhenSettled(platform, target, rule.recent);
  if (seen.failure == ReadFailure::kNotAFile) return SettingsFound::kFolder;
  if (!seen.ok()) return SettingsFound::kUnread;
  // Read aside (the settings only, not the table), and kept only when no
  // save overlapped the reads.
  MeterConfig read;
  read.developMode = config.developMode;
  read.outputPanel = config.outputPanel;
  read.inputData = config.inputData;
  TransferSettings(platform, read, target, TransferMode::Read);
  if (!SameVersion(seen, platform.LookAtFile(target))) return SettingsFound::kUnread;
  config.developMode = read.developMode;
  config.outputPanel = read.outputPanel;
  config.inputData = std::move(read.inputData);
  return SettingsFound::kRead;
}

}  // namespace meter
