/*
 * Converts a cell's digits to the nearest double with std::from_chars, giving nothing unless the
 * whole text converts without error.
 */
#include "files/decimal_text.h"

#include <charconv>

namespace meter {

std::optional<double> NearestDouble(std::string_view digits) {
  double value = 0.0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::general);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace meter
