/*
 * Puts meterctl's messages into one form. Fail prints an error and returns 2, Put builds each
 * message line, and WarnAboutTooFewPoints warns below two points.
 */
#include "tools/meterctl/report.h"

#include "meter/meter_update.h"

namespace meterctl {

int Fail(std::ostream& err, std::string_view message) {
  err << "meterctl: error: " << message << '\n';
  return 2;
}

void Reporter::Put(std::string_view file, std::size_t line, std::string_view kind, std::string_view text) {
  out_ << (file.empty() ? std::string_view("meterctl") : file);
  if (!file.empty() && line > 0) out_ << ':' << line;
  out_ << ": " << kind << text << '\n';
}

std::string OutOfRangePanelText() { return std::to_string(meter::kOutOfRangePanelValue); }

void WarnAboutTooFewPoints(Reporter& reporter, std::string_view table, std::size_t points) {
  if (points >= 2) return;
  reporter.Warn(
      table, 0,
      "the table has " + std::to_string(points) + " point(s): the plug-in writes 0 until it has at least two");
}

}  // namespace meterctl
