#pragma once

// The settings in force with where each value came from, and what in their
// files the plug-in reads otherwise than an author most likely meant. Bytes
// in, findings out: meterctl (which reads the files through the platform's
// profile service) and the dial page (handed a dropped folder) share it.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/settings_file.h"
#include "meter/meter_state.h"
#include "platform/portable/ini_profile.h"

namespace meterctl {

// What the plug-in does without an input it knows.
inline constexpr std::string_view kNoInputEffect = "the plug-in keeps the last input value, 0 at start";

// Where a setting in force came from: a file and its line, or nowhere (the
// default).
struct SettingOrigin {
  std::string file;  // empty: no file sets it
  std::size_t line = 0;
};

struct SettingsFile {
  std::string path;
  std::string bytes;
};

struct SettingsInForce {
  meter::MeterConfig config;
  std::array<SettingOrigin, meter::kSettings.size()> origins;  // in the order of meter::kSettings
  std::vector<SettingsFile> files;                             // read in this order
};

// "settings in force, as the plug-in reads them (./ATS.INI, then m.ini):
// develop 0 (the default), OutputPanel 20 (m.ini:2), InputData "SPEED"
// (./ATS.INI:3)"
std::string DescribeSettings(const SettingsInForce& settings);

// Something about a settings file: at a line of it (0: the whole file), a
// warning or a note.
struct SettingsFinding {
  std::string file;
  std::size_t line = 0;
  bool warning = true;
  std::string text;
};

// What the files read and the settings in force hold that the plug-in
// reads otherwise than meant, or that Windows may read otherwise than the
// profile service meterctl uses here, and what the settings in force make
// the meter do that an author may not expect (no input, no slot, developer
// mode): each file's findings in line order, then those about settings no
// file gives. A finding without a file is about the defaults.
std::vector<SettingsFinding> CheckSettings(const SettingsInForce& settings);

// The line of the profile text that gives the setting its value, or 0 when
// the text leaves the setting as it was: no such key, a key without '=', or
// an integer setting's empty value.
std::size_t LineSetting(const meter::ProfileText& text, const meter::Setting& setting);

// The settings of one file, as the portable profile reader reads it for the
// plug-in (the defaults where the file gives none), the file at path.
SettingsInForce SettingsFromFile(const std::string& path, std::string bytes);

}  // namespace meterctl
