// meter::NearestDouble for the WebAssembly core, whose libc++ (14) has no
// floating-point std::from_chars: wasi-libc's strtod, which rounds
// correctly too. The text ConvertCell hands over holds only digits, '.' and
// an exponent, so strtod's own extras (hexadecimal, inf, nan, the locale's
// point) never apply, and both give the same double for every cell.

#include <cmath>
#include <cstdlib>
#include <string>

#include "files/decimal_text.h"

namespace meter {

std::optional<double> NearestDouble(std::string_view digits) {
  const std::string text(digits);  // strtod reads up to a NUL
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  // Outside a float64 as from_chars has it: an infinity, or zero from a
  // mantissa that is not zero. (strtod's errno also flags results that are
  // merely subnormal, which from_chars takes.)
  const std::string_view mantissa = digits.substr(0, digits.find_first_of("eE"));
  const bool zero = mantissa.find_first_of("123456789") == std::string_view::npos;
  if (std::isinf(value) || (value == 0.0 && !zero)) return std::nullopt;
  return value;
}

}  // namespace meter
