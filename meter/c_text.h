#pragma once

#include <algorithm>
#include <string_view>

namespace meter {

// White space as the C library's "C" locale knows it, which every number the
// plug-in reads from text may be preceded by.
inline bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Whether the text holds nothing but such white space (or nothing).
inline bool IsCBlank(std::string_view text) { return std::all_of(text.begin(), text.end(), IsCSpace); }

}  // namespace meter
