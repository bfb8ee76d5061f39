#pragma once

// One meterctl command: its name, summary, options and entry point. Each
// command's file defines its Command; meterctl.cc lists them in the one table
// that drives dispatch and the list of commands. A command's help is its
// part of the reference, docs/meterctl.md (reference.h).

#include <ostream>
#include <span>
#include <string_view>

#include "tools/common/args.h"

namespace meterctl {

struct Command {
  std::string_view name;
  std::string_view summary;  // one line in the list of commands
  std::span<const OptionSpec> options;
  int (*run)(const Arguments& args, std::ostream& out, std::ostream& err);
};

// Every command, in the order meterctl --help lists them.
std::span<const Command* const> Commands();

extern const Command kCheckCommand;
extern const Command kEvalCommand;
extern const Command kSweepCommand;
extern const Command kPlotCommand;
extern const Command kReplayCommand;
extern const Command kDialCommand;
extern const Command kPointCommand;

}  // namespace meterctl
