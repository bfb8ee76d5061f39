// meterctl eval and sweep: the panel value the plug-in writes for inputs.

#include <algorithm>
#include <cmath>
#include <ostream>

#include "meter/meter_update.h"
#include "tools/common/numbers.h"
#include "tools/meterctl/command.h"
#include "tools/meterctl/input_files.h"
#include "tools/meterctl/output_file.h"
#include "tools/meterctl/report.h"

namespace meterctl {
namespace {

// The most rows a sweep writes (its part of the reference, docs/meterctl.md,
// says so too).
constexpr long kMaxRows = 1000000;

int Eval(const Arguments& args, std::ostream& out, std::ostream& err) {
  const auto& positional = args.positional();
  if (positional.size() < 2) return Fail(err, "eval: a table and at least one input are needed");
  std::vector<double> inputs;
  std::string error;
  for (std::size_t i = 1; i < positional.size(); ++i) {
    const std::optional<double> x = ParseNumber(positional[i], error);
    if (!x) return Fail(err, "eval: " + error);
    inputs.push_back(*x);
  }
  const std::optional<meter::CalibrationTable> table = ReadTable(positional[0], error);
  if (!table) return Fail(err, error);
  Reporter reporter(err);
  WarnAboutTooFewPoints(reporter, positional[0], table->size());
  out << "input,panel\n";
  for (const double x : inputs) out << FormatNumber(x) << ',' << meter::ComputePanelValue(*table, x) << '\n';
  return 0;
}

// Decimal places a number's text is written with: 2 for "0.25", 3 for
// "1e-3", 0 for "40" or "2.5e1".
int DecimalPlaces(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::size_t exponent = text.find_first_of("eE");
  int places = 0;
  if (point != std::string_view::npos) {
    const std::size_t fractionEnd = exponent == std::string_view::npos ? text.size() : exponent;
    for (std::size_t i = point + 1; i < fractionEnd && text[i] >= '0' && text[i] <= '9'; ++i) ++places;
  }
  if (exponent != std::string_view::npos) {
    std::string ignored;
    const std::optional<int32_t> power = ParseInteger(text.substr(exponent + 1), ignored);
    if (power) places -= std::clamp(*power, -400, 400);
  }
  return std::max(places, 0);
}

int Sweep(const Arguments& args, std::ostream& out, std::ostream& err) {
  const auto& positional = args.positional();
  if (positional.size() != 1 || !args.Has("--from") || !args.Has("--to") || !args.Has("--step")) {
    return Fail(err, "sweep: a table, --from, --to and --step are needed");
  }
  std::string error;
  const std::optional<double> from = ParseNumber(*args.Value("--from"), error);
  if (!from) return Fail(err, "sweep: --from: " + error);
  const std::optional<double> to = ParseNumber(*args.Value("--to"), error);
  if (!to) return Fail(err, "sweep: --to: " + error);
  const std::optional<double> step = ParseNumber(*args.Value("--step"), error);
  if (!step) return Fail(err, "sweep: --step: " + error);
  const double steps = (*to - *from) / *step;
  if (*step == 0 || !(steps >= 0)) {
    return Fail(err,
                "sweep: the step must be non-zero and lead from " + FormatNumber(*from) + " to " + FormatNumber(*to));
  }
  // An end point reached within rounding counts: 0 to 0.3 by 0.1 is four rows.
  const double rows = std::floor(steps + 1e-9 * std::max(1.0, steps)) + 1;
  if (!(rows <= kMaxRows)) {
    return Fail(err, "sweep: that would be " + FormatNumber(rows) + " rows; at most " + std::to_string(kMaxRows));
  }
  const std::optional<meter::CalibrationTable> table = ReadTable(positional[0], error);
  if (!table) return Fail(err, error);
  Reporter reporter(err);
  WarnAboutTooFewPoints(reporter, positional[0], table->size());
  // Each input is rounded to the decimal places its from and step were
  // written with, so that 0 + 3 * 0.1 is the input 0.3 (and prints so),
  // not 0.30000000000000004.
  const int places = std::max(DecimalPlaces(*args.Value("--from")), DecimalPlaces(*args.Value("--step")));
  const double scale = places <= 22 ? std::pow(10.0, places) : 0;
  return WithOutput(args, out, err, [&](std::ostream& rowsOut) {
    rowsOut << "input,panel\n";
    for (long i = 0; i < static_cast<long>(rows); ++i) {
      double x = *from + static_cast<double>(i) * *step;
      // (+ 0.0 makes a zero reached from above print as 0, not -0.)
      if (scale != 0 && std::fabs(x * scale) < 0x1p53) x = std::round(x * scale) / scale + 0.0;
      rowsOut << FormatNumber(x) << ',' << meter::ComputePanelValue(*table, x) << '\n';
    }
    return 0;
  });
}

constexpr OptionSpec kSweepOptions[] = {{"--from", true}, {"--to", true}, {"--step", true}, {"-o", true, "--output"}};

}  // namespace

const Command kEvalCommand = {
    "eval",
    "panel value for each input X",
    {},
    Eval,
};

const Command kSweepCommand = {
    "sweep",
    "panel values over a range of inputs",
    kSweepOptions,
    Sweep,
};

}  // namespace meterctl
