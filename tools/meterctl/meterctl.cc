#include "tools/meterctl/meterctl.h"

#include <charconv>
#include <ostream>

namespace meterctl {
namespace {

constexpr const char* kUsage =
    "usage: meterctl COMMAND [ARGS]\n"
    "\n"
    "Check, evaluate, plot and replay calibration tables exactly as the meter\n"
    "plug-in reads and computes them.\n"
    "\n"
    "commands:\n"
    "  check TABLE.csv [--settings METER.ini]   explain the table, warn about pitfalls\n"
    "  eval TABLE.csv X...                      panel value for each input X\n"
    "  sweep TABLE.csv --from A --to B --step S panel values over a range of inputs\n"
    "  plot TABLE.csv -o CURVE.svg [--steps]    draw the curve as an SVG chart\n"
    "  replay SCENARIO.csv ...                  feed frames through the plug-in\n"
    "\n"
    "Run 'meterctl COMMAND --help' for a command's options.\n";

}  // namespace

std::string FormatNumber(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << kUsage;
    return 2;
  }
  const std::string& command = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "--help" || command == "-h" || command == "help") {
    out << kUsage;
    return 0;
  }
  if (command == "check") return Check(rest, out, err);
  if (command == "eval") return Eval(rest, out, err);
  if (command == "sweep") return Sweep(rest, out, err);
  if (command == "plot") return Plot(rest, out, err);
  if (command == "replay") return Replay(rest, out, err);
  err << "meterctl: unknown command '" << command << "'\n\n" << kUsage;
  return 2;
}

}  // namespace meterctl
