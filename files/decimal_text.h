#pragma once

// The one step of reading a table cell that the standard libraries offer in
// different ways: decimal text to the nearest double. The native builds use
// std::from_chars; the dial page's WebAssembly core, whose libc++ has no
// floating-point from_chars, links its own definition.

#include <optional>
#include <string_view>

namespace meter {

// The double nearest to digits: decimal digits with an optional '.' and
// fraction and an optional exponent, no sign and nothing else (ConvertCell
// has checked that), correctly rounded. Nothing when it lies outside a
// float64: too large, or not zero yet rounding to zero.
std::optional<double> NearestDouble(std::string_view digits);

}  // namespace meter
