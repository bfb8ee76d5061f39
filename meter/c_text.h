#pragma once

namespace meter {

// White space as the C library's "C" locale knows it, which every number the
// plug-in reads from text may be preceded by.
inline bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace meter
