/*
 * Gathers the settings in force and the line where each was set. ReadSettingsWithOrigins loads the
 * defaults and ./ATS.INI through the platform, applies the given file over them, then scans each
 * file's text for every setting's line. ReportSettingsFindings passes CheckSettings' findings to a
 * Reporter, and ReadSettingsInForce keeps only the config.
 */
#include "tools/meterctl/settings_report.h"

#include "platform/platform.h"
#include "platform/portable/ini_profile.h"
#include "tools/meterctl/input_files.h"
#include "tools/meterctl/system.h"

namespace meterctl {

std::optional<SettingsInForce> ReadSettingsWithOrigins(const std::optional<std::string>& path, std::string& error) {
  meter::Platform& platform = meter::DefaultPlatform();
  SettingsInForce settings;
  if (platform.TestEntry(meter::kDefaultSettingsPath) == meter::EntryState::kPresent) {
    meter::FileBytes ats = platform.ReadFile(meter::kDefaultSettingsPath);
    // An ATS.INI that exists but cannot be read is skipped without an error, so it records no
    // origins.
    if (ats.ok()) settings.files.push_back({meter::kDefaultSettingsPath, std::move(ats.bytes)});
  }
  meter::LoadSettings(platform, settings.config, std::string(), meter::kAsItIs);
  if (path) {
    std::optional<std::string> bytes = ReadInput(*path, error);
    // Unlike ATS.INI, a given file that cannot be read fails the whole read.
    if (!bytes) return std::nullopt;
    settings.files.push_back({*path, std::move(*bytes)});
    meter::TransferSettings(platform, settings.config, AbsolutePath(*path), meter::TransferMode::Read);
  }
  // Files are scanned in the order they were read, so a setting on a line in both gets the later
  // file's line as its origin.
  for (const SettingsFile& file : settings.files) {
    const meter::ProfileText text = meter::ParseProfile(file.bytes);
    for (std::size_t i = 0; i < meter::kSettings.size(); ++i) {
      // LineSetting's 0 means the setting is on no line there, so any origin found earlier stays.
      if (const std::size_t line = LineSetting(text, meter::kSettings[i])) settings.origins[i] = {file.path, line};
    }
  }
  return settings;
}

void ReportSettingsFindings(Reporter& reporter, const SettingsInForce& settings, std::string_view fileForDefaults) {
  for (const SettingsFinding& finding : CheckSettings(settings)) {
    const std::string_view file = finding.file.empty() ? fileForDefaults : std::string_view(finding.file);
    if (finding.warning) {
      reporter.Warn(file, finding.line, finding.text);
    } else {
      reporter.Note(file, finding.line, finding.text);
    }
  }
}

std::optional<meter::MeterConfig> ReadSettingsInForce(const std::optional<std::string>& path, std::string& error) {
  std::optional<SettingsInForce> settings = ReadSettingsWithOrigins(path, error);
  if (!settings) return std::nullopt;
  return std::move(settings->config);
}

}  // namespace meterctl
