#pragma once

// Text helpers that depend on no locale: white space as the C library's "C"
// locale knows it, and ASCII letter case, which is how every name and number
// the plug-in reads from a file is compared.

#include <algorithm>
#include <string_view>

namespace meter {

// White space as the "C" locale knows it, which every number the plug-in
// reads from text may be preceded by.
inline bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Whether the text holds nothing but such white space (or nothing).
inline bool IsCBlank(std::string_view text) {
  for (const char c : text) {
    if (!IsCSpace(c)) return false;
  }
  return true;
}

inline std::string_view TrimCSpaceStart(std::string_view text) {
  while (!text.empty() && IsCSpace(text.front())) text.remove_prefix(1);
  return text;
}

inline std::string_view TrimCSpace(std::string_view text) {
  text = TrimCSpaceStart(text);
  while (!text.empty() && IsCSpace(text.back())) text.remove_suffix(1);
  return text;
}

inline char ToLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline char ToUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ToLowerAscii(x) == ToLowerAscii(y); });
}

inline bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && EqualsIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace meter
