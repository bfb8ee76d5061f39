/*
 * Reads numbers typed on meterctl's command line and writes numbers in its output. ParseNumber and
 * ParseInteger read text the way the plug-in reads a table cell, using ConvertCell and
 * ParseEntryNumber. Each failure fills error with a message quoting the input. The formatters
 * print the shortest text for a double.
 */
#include "tools/common/numbers.h"

#include <charconv>

#include "files/table_file.h"
#include "meter/c_text.h"
#include "meter/input_source.h"

namespace meterctl {

std::optional<double> ParseNumber(std::string_view text, std::string& error) {
  const meter::CellValue cell = meter::ConvertCell(text);
  switch (cell.kind) {
    case meter::CellKind::kNumber:
      // cell.end is where the number stopped, so "40 " is accepted, while "40x" falls through to
      // the not-a-number message.
      if (meter::IsCBlank(text.substr(cell.end))) return cell.value;
      break;
    case meter::CellKind::kOutOfRange:
      error = "'" + std::string(text) + "' is outside the range of a float64";
      return std::nullopt;
    default: break;
  }
  error = "'" + std::string(text) +
          "' is not a number (write it in decimal, such as 40, -2.5 or 1e3; no hexadecimal, inf or nan)";
  return std::nullopt;
}

std::optional<int32_t> ParseInteger(std::string_view text, std::string& error) {
  std::string_view digits = meter::TrimCSpace(text);
  const std::string_view whole = digits;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  int32_t value = 0;
  // The digit check on the unsigned part rejects "1.5" and "1e3" before ParseEntryNumber sees
  // them. whole keeps the sign, so "-7" is read as -7.
  if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos &&
      meter::ParseEntryNumber(whole, value)) {
    return value;
  }
  error = "'" + std::string(text) + "' is not a whole number in the int32 range";
  return std::nullopt;
}

std::string FormatNumber(double value) {
  char text[64];
  // to_chars with no format gives the shortest text that reads back as the same double, and 64
  // characters hold any such text.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string FormatPoint(double key, double value) { return "(" + FormatNumber(key) + ", " + FormatNumber(value) + ")"; }

}  // namespace meterctl
