#include "tools/meterctl/settings_report.h"

#include "platform/platform.h"
#include "platform/portable/ini_profile.h"
#include "tools/meterctl/input_files.h"
#include "tools/meterctl/system.h"

namespace meterctl {
namespace {

using Line = meter::ProfileLine;

// Whether the line gives its setting a value: a text setting takes any text
// after '=', an integer one only a text that is not empty (else the
// service gives the value in force).
bool SetsValue(const Line& line, const meter::Setting& setting) {
  if (!line.value) return false;
  return setting.integer == nullptr || !meter::UnquoteProfileValue(*line.value).empty();
}

}  // namespace

std::optional<SettingsInForce> ReadSettingsWithOrigins(const std::optional<std::string>& path, std::string& error) {
  meter::Platform& platform = meter::DefaultPlatform();
  SettingsInForce settings;
  if (platform.TestEntry(meter::kDefaultSettingsPath) == meter::EntryState::kPresent) {
    meter::FileBytes ats = platform.ReadFile(meter::kDefaultSettingsPath);
    if (ats.ok()) settings.files.push_back({meter::kDefaultSettingsPath, std::move(ats.bytes)});
  }
  meter::LoadSettings(platform, settings.config, std::string());
  if (path) {
    std::optional<std::string> bytes = ReadInput(*path, error);
    if (!bytes) return std::nullopt;
    settings.files.push_back({*path, std::move(*bytes)});
    meter::TransferSettings(platform, settings.config, AbsolutePath(*path), meter::TransferMode::Read);
  }
  for (const SettingsFile& file : settings.files) {
    const meter::ProfileText text = meter::ParseProfile(file.bytes);
    for (std::size_t i = 0; i < meter::kSettings.size(); ++i) {
      const Line* line = meter::FindProfileKey(text, meter::kSettingsSection, meter::kSettings[i].key);
      if (line != nullptr && SetsValue(*line, meter::kSettings[i])) settings.origins[i] = {file.path, line->number};
    }
  }
  return settings;
}

std::optional<meter::MeterConfig> ReadSettingsInForce(const std::optional<std::string>& path, std::string& error) {
  std::optional<SettingsInForce> settings = ReadSettingsWithOrigins(path, error);
  if (!settings) return std::nullopt;
  return std::move(settings->config);
}

}  // namespace meterctl
