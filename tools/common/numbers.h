#pragma once

// Numbers as meterctl reads them from its command line and writes them:
// read like table cells, written in their shortest exact text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace meterctl {

// A number as the plug-in reads a table cell (white space, sign, digits,
// point, exponent; no hexadecimal, no words such as inf or nan), with nothing
// but white space after it. Nothing, with the reason in error, otherwise.
std::optional<double> ParseNumber(std::string_view text, std::string& error);

// A decimal int32 (white space around it allowed). Nothing, with the reason
// in error, otherwise.
std::optional<int32_t> ParseInteger(std::string_view text, std::string& error);

// Shortest text that reads back as the same double ("10", "0.5", "1e+20").
std::string FormatNumber(double value);

// A table point as meterctl names it: "(40, 92)".
std::string FormatPoint(double key, double value);

}  // namespace meterctl
