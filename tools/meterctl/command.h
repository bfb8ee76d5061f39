#pragma once

// One meterctl command, and what the commands share. Each command's file
// defines its Command; meterctl.cc lists them in the one table that drives
// dispatch and help.

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "meter/calibration_table.h"
#include "meter/meter_state.h"
#include "tools/common/args.h"
#include "tools/common/numbers.h"

namespace meterctl {

struct Command {
  std::string_view name;
  std::string_view summary;  // one line in the list of commands
  std::string_view help;     // the usage line(s) and what it does
  std::span<const OptionSpec> options;
  int (*run)(const Arguments& args, std::ostream& out, std::ostream& err);
};

extern const Command kCheckCommand;
extern const Command kEvalCommand;
extern const Command kSweepCommand;
extern const Command kPlotCommand;
extern const Command kReplayCommand;
extern const Command kDialCommand;
extern const Command kPointCommand;

// Writes "meterctl: error: MESSAGE" and returns the usage-error status, 2.
int Fail(std::ostream& err, std::string_view message);

// The file's bytes through the plug-in's own platform services; nothing,
// with "cannot read PATH: REASON" in error, when they cannot be read.
std::optional<std::string> ReadInput(const std::string& path, std::string& error);

// The settings in force as the plug-in would have them: the defaults, then
// ./ATS.INI when it exists, then the settings file at path when one is given.
// Nothing, with the reason in error, when the file at path cannot be read.
std::optional<meter::MeterConfig> ReadSettingsInForce(const std::optional<std::string>& path, std::string& error);

// The table file at path, read and merged exactly as the plug-in does.
std::optional<meter::CalibrationTable> ReadTable(const std::string& path, std::string& error);

}  // namespace meterctl
