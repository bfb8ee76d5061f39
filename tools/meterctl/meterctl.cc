/*
 * Dispatches one meterctl command line. It handles the usage list, the whole reference, the
 * version, one command's help section, or a command from the Commands() table, whose options are
 * parsed before its run function is called. An unknown name gets a nearby spelling suggested, and
 * a lone existing path is routed to dial instead. Run wraps the dispatch: once the command
 * returns, output that could not be written turns the status into a failure.
 */
#include "tools/meterctl/meterctl.h"

#include <cerrno>
#include <cstring>
#include <ostream>

#include "plugin/version.h"
#include "tools/common/text.h"
#include "tools/meterctl/command.h"
#include "tools/meterctl/reference.h"
#include "tools/meterctl/report.h"
#include "tools/meterctl/system.h"

namespace meterctl {
namespace {

void PrintUsage(std::ostream& out) {
  out << "usage: meterctl COMMAND [ARGS]\n"
         "\n"
         "Check, evaluate, plot and replay calibration tables exactly as the meter\n"
         "plug-in reads and computes them; calibrate a dial by clicking its marks.\n"
         "\n"
         "commands:\n";
  for (const Command* command : Commands()) {
    // Pads each name to eight columns so the summaries line up. This relies on every name being
    // shorter than eight characters, since 8 - size is unsigned.
    out << "  " << command->name << std::string(8 - command->name.size(), ' ') << command->summary << '\n';
  }
  out << "\n"
         "Run 'meterctl help COMMAND' or 'meterctl COMMAND --help' for a command's options;\n"
         "'meterctl help' for the whole reference; 'meterctl --version' for the version.\n"
         "A panel file or train folder alone (one dropped onto meterctl.exe) opens its\n"
         "dial page: 'meterctl dial' on it.\n";
}

const Command* FindCommand(std::string_view name) {
  for (const Command* command : Commands()) {
    if (command->name == name) return command;
  }
  return nullptr;
}

// The command a mistyped name most likely meant, if any is close.
const Command* ClosestCommand(std::string_view name) {
  const Command* closest = nullptr;
  // Starting one above the limit means only a command within kMostEditsOfAMisspelling edits can be
  // returned. The strict < keeps the first of equally close commands in table order.
  std::size_t best = kMostEditsOfAMisspelling + 1;
  for (const Command* command : Commands()) {
    const std::size_t distance = EditDistance(name, command->name);
    if (distance < best) {
      best = distance;
      closest = command;
    }
  }
  return closest;
}

int UnknownCommand(std::string_view name, std::ostream& err) {
  std::string message = "unknown command '" + std::string(name) + "'";
  if (const Command* closest = ClosestCommand(name)) {
    message += "; did you mean '" + std::string(closest->name) + "'?";
  } else {
    message += " (run 'meterctl --help' for the list)";
  }
  return Fail(err, message);
}

bool WantsHelp(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    // A "--" ends the search, so a "--help" after it is left to the command's own argument
    // parsing.
    if (arg == "--") return false;
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return Fail(err, "no command given (run 'meterctl --help' for the list)");
  const std::string& name = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (name == "--help" || name == "-h") {
    PrintUsage(out);
    return 0;
  }
  if (name == "help" && rest.empty()) {
    out << ReferenceText();
    return 0;
  }
  if (name == "--version") {
    out << "meterctl " << METER_VERSION_TEXT << '\n';
    return 0;
  }
  // Reaching here with "help" means rest is not empty (the bare case returned above), so rest[0]
  // exists; any further words are ignored.
  if (name == "help") {
    const Command* command = FindCommand(rest[0]);
    if (command == nullptr) return UnknownCommand(rest[0], err);
    out << ReferenceSection(command->name);
    return 0;
  }
  const Command* command = FindCommand(name);
  if (command == nullptr) {
    // Explorer passes a file or folder dropped onto meterctl.exe as the one
    // argument: its page, opened in the browser.
    if (rest.empty() && PathExists(name)) return RunCommand({"dial", name}, out, err);
    return UnknownCommand(name, err);
  }
  if (WantsHelp(rest)) {
    out << ReferenceSection(command->name);
    return 0;
  }
  std::string error;
  // Options are checked against the command's own OptionSpec list; a parse error names the command
  // and points to its help.
  const std::optional<Arguments> parsed = Arguments::Parse(rest, command->options, error);
  if (!parsed) {
    return Fail(
        err, std::string(command->name) + ": " + error + " (see 'meterctl help " + std::string(command->name) + "')");
  }
  return command->run(*parsed, out, err);
}

}  // namespace

std::span<const Command* const> Commands() {
  static const Command* const kCommands[] = {&kCheckCommand,  &kEvalCommand, &kSweepCommand, &kPlotCommand,
                                             &kReplayCommand, &kDialCommand, &kPointCommand};
  return kCommands;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Cleared first so that a stale errno left over from earlier work is not given as the reason for
  // a failed write.
  errno = 0;
  const int status = RunCommand(args, out, err);
  // Output that could not be written whole (a full disk) fails the command,
  // whatever it was.
  out.flush();
  if (!out) {
    const std::string reason = errno != 0 ? std::strerror(errno) : "the write failed";
    return Fail(err, "cannot write the output: " + reason);
  }
  return status;
}

}  // namespace meterctl
