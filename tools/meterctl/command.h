#pragma once

// One meterctl command: its name, help, options and entry point. Each
// command's file defines its Command; meterctl.cc lists them in the one table
// that drives dispatch and help.

#include <ostream>
#include <span>
#include <string_view>

#include "tools/common/args.h"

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

}  // namespace meterctl
