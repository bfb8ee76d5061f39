// Arbitrary bytes as a settings file through the portable profile reader,
// then a write and a read back: an integer and a text written must read back
// unchanged, and the other settings keep their values. The text is also
// written into a new file of each encoding (8-bit, UTF-8 and UTF-16 of
// either byte order), so that a value one of them cannot carry shows at once
// rather than only when the input happens to start with that mark.
//
// Input: [text length (2 bytes)] [INI text] [int32] [value text...]

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/portable/ini_profile.h"

namespace {

constexpr const char* kSection = "DATA";
constexpr const char* kKeys[] = {"develop          ", "OutputPanel      ", "InputData        "};

bool ProfileSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x1A; }

// What a profile line can carry unchanged: no line breaks or NUL, nothing
// the reader trims, no surrounding pair of quotes it would remove.
std::string Carriable(std::string_view raw) {
  std::string value;
  for (const char c : raw.substr(0, 255)) {
    if (c != '\n' && c != '\r' && c != '\0') value += c;
  }
  for (;;) {
    while (!value.empty() && ProfileSpace(value.front())) value.erase(0, 1);
    while (!value.empty() && ProfileSpace(value.back())) value.pop_back();
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') || value.back() != value.front()) {
      break;
    }
    value.pop_back();
  }
  return value;
}

[[noreturn]] void Fail(const char* what, const std::string& written) {
  std::fprintf(stderr, "%s did not read back from:\n%s\n", what, written.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::size_t textSize = std::min<std::size_t>(size - 2, static_cast<std::size_t>(data[0] | (data[1] << 8)));
  const std::string_view text(reinterpret_cast<const char*>(data + 2), textSize);
  std::string_view rest(reinterpret_cast<const char*>(data + 2 + textSize), size - 2 - textSize);
  int32_t number = 0;
  if (rest.size() >= 4) {
    std::memcpy(&number, rest.data(), 4);
    rest.remove_prefix(4);
  }
  const std::string value = Carriable(rest);

  for (const char* key : kKeys) meter::FindProfileValue(text, kSection, key);
  const auto before = meter::FindProfileValue(text, kSection, kKeys[0]);

  std::string written = meter::SetProfileValue(text, kSection, kKeys[1], std::to_string(number));
  written = meter::SetProfileValue(written, kSection, kKeys[2], value);
  const auto numberBack = meter::FindProfileValue(written, kSection, kKeys[1]);
  const auto valueBack = meter::FindProfileValue(written, kSection, kKeys[2]);
  if (!numberBack || meter::ParseProfileInt(*numberBack) != number) Fail("integer", written);
  if (!valueBack || *valueBack != value) Fail("text", written);
  if (meter::FindProfileValue(written, kSection, kKeys[0]) != before) Fail("other key", written);
  for (const std::string_view mark : {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
    const std::string fresh = meter::SetProfileValue(mark, kSection, kKeys[2], value);
    if (meter::FindProfileValue(fresh, kSection, kKeys[2]) != value) Fail("text in a new file", fresh);
  }
  return 0;
}
