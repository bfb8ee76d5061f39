#pragma once

// A deliberately simple, separately written model of the table's cell
// conversion, for differential fuzzing: a character-by-character pattern
// check followed by the C library's strtod in the "C" locale.

#include <string_view>

namespace oracle {

struct Conversion {
  bool blank;    // empty or white space only: not converted
  double value;  // the cell's number, 0 when it does not convert
};

Conversion ConvertCellSimply(std::string_view cell);

}  // namespace oracle
