#pragma once

// Profile (INI) text handled the way the Win32 private-profile service
// handles it, so that one settings file means the same on every build:
// - section and key names compare without regard to ASCII letter case, with
//   surrounding white space ignored ("develop=1" matches "develop          ");
// - values lose surrounding white space and one pair of matching quotes;
// - lines starting with ';' are comments; a line without '=' holds no value;
// - only the first section of a name is searched, and its first matching
//   key wins.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace meter {

// The value of key in section, or nothing when the section or the key is
// missing (or the key's line has no '=').
std::optional<std::string> FindProfileValue(std::string_view text, std::string_view section,
                                            std::string_view key);

// Whether the text has a section of that name.
bool HasProfileSection(std::string_view text, std::string_view section);

// The text with key set to value: the key's line replaced in place, or a new
// line added at the end of the section, or a new section added at the end.
// Every other line is kept as it was. New lines are "key=value" with the key
// exactly as given, ended by CR LF.
std::string SetProfileValue(std::string_view text, std::string_view section,
                            std::string_view key, std::string_view value);

// Integer reading of a profile value: optional sign and decimal digits,
// wrapping modulo 2^32 like the service; no digits reads as 0.
int32_t ParseProfileInt(std::string_view value);

}  // namespace meter
