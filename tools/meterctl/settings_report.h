#pragma once

// The settings in force as the plug-in would have them (the defaults, then
// ./ATS.INI, then the settings file beside the DLL), read from the files
// through the platform's profile service; the findings about them are in
// tools/train/settings_check.h.

#include <optional>
#include <string>
#include <string_view>

#include "tools/meterctl/report.h"
#include "tools/train/settings_check.h"

namespace meterctl {

// The settings as the plug-in reads them: the defaults, ./ATS.INI when it
// exists, then the file at path when one is given. The values come through
// the platform's profile service, as the plug-in's do. Nothing, with the
// reason in error, when the file at path cannot be read.
std::optional<SettingsInForce> ReadSettingsWithOrigins(const std::optional<std::string>& path, std::string& error);

// Tells CheckSettings' findings as warnings and notes; those about the
// defaults are told about fileForDefaults, where they are mended (about no
// file when it is empty).
void ReportSettingsFindings(Reporter& reporter, const SettingsInForce& settings, std::string_view fileForDefaults);

// The settings in force alone, as ReadSettingsWithOrigins reads them.
std::optional<meter::MeterConfig> ReadSettingsInForce(const std::optional<std::string>& path, std::string& error);

}  // namespace meterctl
