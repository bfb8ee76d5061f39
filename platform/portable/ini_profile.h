#pragma once

// Profile (INI) text read the way the Windows private-profile service reads
// it, so that one settings file means the same on every build:
// - a file starting with a byte-order mark is UTF-8 (FF FE: UTF-16 little
//   endian, FE FF: big endian, EF BB BF: UTF-8), any other is 8-bit text in
//   the code page, taken as it is;
// - lines end at every CR and at every LF; white space (and Ctrl-Z) around a
//   line, a name or a value does not count;
// - a line starting with '[' that holds a ']' heads a section, named by what
//   lies between the '[' and the last ']'; one without a ']' is an ordinary
//   key line of the section it stands in;
// - a line starting with ';' is a comment; any other line is a key: its name
//   before the first '=', its value after it (no '=': no value); a NUL ends
//   a name or a value;
// - keys above the first section belong to no section;
// - names compare without regard to ASCII letter case; only the first
//   section of a name is searched, and its first key of a name wins;
// - a value loses one pair of matching quotes (" or ') around it.
// Values are 8-bit text, UTF-8 where the file is UTF-16; a byte that is not
// UTF-8 is kept in a UTF-16 file as the lone surrogate U+DC00 + byte, so
// that whatever is written reads back the same (ini_profile.cc).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace meter {

enum class ProfileEncoding : uint8_t {
  kCodePage,           // no byte-order mark: 8-bit text, taken as it is
  kUtf8,               // EF BB BF
  kUtf16LittleEndian,  // FF FE
  kUtf16BigEndian,     // FE FF
};

// One line of a profile text, as the service reads it.
struct ProfileLine {
  enum class Kind : uint8_t { kBlank, kComment, kSection, kKey };

  Kind kind = Kind::kBlank;
  // As an editor counts lines: CR LF, LF and a lone CR each end one.
  std::size_t number = 0;
  std::string name;                  // kSection, kKey
  std::optional<std::string> value;  // kKey: as written after '=', quotes kept; nothing without '='
  bool unclosedSection = false;      // kKey: starts with '[' but holds no ']'
};

// The text decoded (UTF-16 as UTF-8, 8-bit text as it is) and cut into its
// lines.
struct ProfileText {
  ProfileEncoding encoding = ProfileEncoding::kCodePage;
  std::vector<ProfileLine> lines;
};

ProfileText ParseProfile(std::string_view bytes);

// The line the service reads key from: the first key line of that name in
// the first section of that name; nothing when there is none.
const ProfileLine* FindProfileKey(const ProfileText& text, std::string_view section, std::string_view key);

// The value of key in section, its quotes removed, or nothing when the
// section or the key is missing (or the key's line has no '=').
std::optional<std::string> FindProfileValue(const ProfileText& text, std::string_view section, std::string_view key);
std::optional<std::string> FindProfileValue(std::string_view bytes, std::string_view section, std::string_view key);

// A value as the service hands it out: one pair of matching quotes (" or ')
// around it removed.
std::string UnquoteProfileValue(std::string_view value);

// Whether two section or key names are the same to the service.
bool ProfileNamesMatch(std::string_view a, std::string_view b);

// The text with key set to value, in the text's own encoding: the key's line
// replaced in place, or a new line added after the section's last line that
// is not blank, or a new section added at the end. Every other line is kept
// as it was. New lines are "key=value" with the key exactly as given, ended
// by CR LF.
std::string SetProfileValue(std::string_view bytes, std::string_view section, std::string_view key,
                            std::string_view value);

// What the service's integer read gives for key: nothing (the caller's
// default) when the key is missing or its value is empty, else the value
// read as ParseProfileInt reads it.
std::optional<int32_t> ProfileIntValue(const ProfileText& text, std::string_view section, std::string_view key);

// What the service's text read gives for key: nothing (the caller's
// default) when the key is missing, else its value cut to the area the
// service reads into (kProfileValueMax, its terminating zero included).
std::optional<std::string> ProfileStringValue(const ProfileText& text, std::string_view section, std::string_view key);

// Integer reading of a profile value: an optional sign, then "0x", "0o" or
// "0b" (lower case) for hexadecimal, octal or binary digits, else decimal
// digits, up to the first character that is none; wrapping modulo 2^32 like
// the service; no digits read as 0.
int32_t ParseProfileInt(std::string_view value);

}  // namespace meter
