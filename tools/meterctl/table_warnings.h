#pragma once

// check's warnings about a table's text, one function each, so that point
// says the same about the line it writes as check says about it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "meter/calibration_table.h"
#include "tools/common/text.h"  // LooksLikeUtf16, Utf16Warning

namespace meterctl {

// A UTF-8 byte-order mark at the start of the file.
std::string ByteOrderMarkWarning();

// Carriage returns the plug-in does not take for line ends, before a 0x1A
// byte ends what it reads: ones that more text follows on the same line
// (carriage returns right before a line feed are white space).
struct LoneCarriageReturns {
  std::size_t count = 0;
  std::size_t firstLine = 0;  // the line of the first; 0 without one
};
LoneCarriageReturns FindLoneCarriageReturns(std::string_view text);

// count carriage returns that end no line for the plug-in.
std::string LoneCarriageReturnWarning(std::size_t count);

// A header line without '#', which gives the point (key, value).
std::string HeaderWarning(std::string_view line, double key, double value);

// A panel value outside what the plug-in can write.
std::string OutOfInt32Warning(double value);

// A line that gives a key an earlier line gave too.
std::string RepeatedKeyWarning(double key, std::size_t earlierLine, double value);

// The warning about the point at index when the instrument does not show
// it as written, with the value that shows what was meant; nothing when it
// shows as written. Only the point's neighbours in the table decide it.
std::optional<std::string> PointNotShownWarning(const meter::CalibrationTable& table, std::size_t index);

}  // namespace meterctl
