// meterctl eval and sweep: the panel value the plug-in writes for inputs.

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ostream>

#include "files/table_file.h"
#include "meter/meter_update.h"
#include "tools/meterctl/meterctl.h"

namespace meterctl {
namespace {

constexpr const char* kEvalHelp =
    "usage: meterctl eval TABLE.csv X...\n"
    "\n"
    "Prints, as CSV, the panel value the plug-in writes for each input X: the\n"
    "input rounded to float32, the curve through the table's points continued\n"
    "straight beyond its ends, truncated toward zero; -2147483648 when the\n"
    "result is not a number or outside the int32 range; 0 while the table has\n"
    "fewer than two points.\n";

constexpr const char* kSweepHelp =
    "usage: meterctl sweep TABLE.csv --from A --to B --step S\n"
    "\n"
    "Prints, as CSV, the panel value the plug-in writes for the inputs A, A+S,\n"
    "A+2S, ... up to B (S may be negative to go down). At most 1000000 rows.\n";

constexpr double kMaxRows = 1e6;

bool ParseNumber(const std::string& text, double& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && errno != ERANGE;
}

bool LoadTableOrComplain(const std::string& path, meter::CalibrationTable& table,
                         const char* command, std::ostream& err) {
  const std::optional<std::string> bytes = meter::DefaultPlatform().ReadFile(path);
  if (!bytes) {
    err << "meterctl " << command << ": cannot read " << path << '\n';
    return false;
  }
  meter::MergeTableText(*bytes, table);
  return true;
}

bool WantsHelp(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

}  // namespace

int Eval(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (WantsHelp(args)) {
    out << kEvalHelp;
    return 0;
  }
  if (args.size() < 2) {
    err << "meterctl eval: a table and at least one input are needed\n\n" << kEvalHelp;
    return 2;
  }
  std::vector<double> inputs;
  for (std::size_t i = 1; i < args.size(); ++i) {
    double x = 0;
    if (!ParseNumber(args[i], x)) {
      err << "meterctl eval: '" << args[i] << "' is not a number\n";
      return 2;
    }
    inputs.push_back(x);
  }
  meter::CalibrationTable table;
  if (!LoadTableOrComplain(args[0], table, "eval", err)) return 2;
  out << "input,panel\n";
  for (const double x : inputs) {
    out << FormatNumber(x) << ',' << meter::ComputePanelValue(table, x) << '\n';
  }
  return 0;
}

int Sweep(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (WantsHelp(args)) {
    out << kSweepHelp;
    return 0;
  }
  std::string table;
  double from = NAN;
  double to = NAN;
  double step = NAN;
  for (std::size_t i = 0; i < args.size(); ++i) {
    double* target = args[i] == "--from" ? &from : args[i] == "--to" ? &to : args[i] == "--step" ? &step : nullptr;
    if (target != nullptr) {
      if (i + 1 == args.size() || !ParseNumber(args[i + 1], *target)) {
        err << "meterctl sweep: " << args[i] << " needs a number\n\n" << kSweepHelp;
        return 2;
      }
      ++i;
    } else if (table.empty() && !args[i].empty() && args[i][0] != '-') {
      table = args[i];
    } else {
      err << "meterctl sweep: unexpected argument '" << args[i] << "'\n\n" << kSweepHelp;
      return 2;
    }
  }
  if (table.empty() || std::isnan(from) || std::isnan(to) || std::isnan(step)) {
    err << "meterctl sweep: a table, --from, --to and --step are needed\n\n" << kSweepHelp;
    return 2;
  }
  if (!std::isfinite(from) || !std::isfinite(to) || !std::isfinite(step) || step == 0 ||
      (to - from) / step < 0) {
    err << "meterctl sweep: the step must be non-zero and lead from " << FormatNumber(from)
        << " to " << FormatNumber(to) << '\n';
    return 2;
  }
  const double rows = std::floor((to - from) / step) + 1;
  if (!(rows <= kMaxRows)) {
    err << "meterctl sweep: that would be " << FormatNumber(rows) << " rows; at most 1000000\n";
    return 2;
  }
  meter::CalibrationTable curve;
  if (!LoadTableOrComplain(table, curve, "sweep", err)) return 2;
  out << "input,panel\n";
  const auto count = static_cast<long>(rows);
  for (long i = 0; i < count; ++i) {
    const double x = from + static_cast<double>(i) * step;
    out << FormatNumber(x) << ',' << meter::ComputePanelValue(curve, x) << '\n';
  }
  return 0;
}

}  // namespace meterctl
