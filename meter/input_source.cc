#include "meter/input_source.h"

#include <array>

namespace meter {
namespace {

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

struct Keyword {
  std::string_view text;
  InputSource::Kind kind;
};

// "AMABS" comes before "AM" because the one contains the other.
constexpr std::array<Keyword, 9> kKeywords = {{
    {"SPEED", InputSource::Kind::kSpeed},
    {"AMABS", InputSource::Kind::kCurrentAbs},
    {"AM", InputSource::Kind::kCurrent},
    {"BC", InputSource::Kind::kBrakeCylinder},
    {"BP", InputSource::Kind::kBrakePipe},
    {"ER", InputSource::Kind::kEqualisingReservoir},
    {"MR", InputSource::Kind::kMainReservoir},
    {"PANEL", InputSource::Kind::kPanel},
    {"SOUND", InputSource::Kind::kSound},
}};

constexpr std::size_t kEntryNumberOffset = 5;

}  // namespace

bool ParseEntryNumber(std::string_view text, int32_t& value) {
  std::size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size() || text[i] < '0' || text[i] > '9') return false;
  // Magnitude saturates just past the int32 range, so no arithmetic overflows.
  constexpr int64_t kLimit = int64_t{1} << 31;
  int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > kLimit) magnitude = kLimit + 1;
  }
  const int64_t signed_value = negative ? -magnitude : magnitude;
  if (signed_value < -kLimit || signed_value > kLimit - 1) return false;
  value = static_cast<int32_t>(signed_value);
  return true;
}

InputSource ResolveInput(std::string_view inputData) {
  // The text is a C string to the host's settings service: it ends at a NUL.
  const std::size_t nul = inputData.find('\0');
  if (nul != std::string_view::npos) inputData = inputData.substr(0, nul);

  for (const Keyword& keyword : kKeywords) {
    if (inputData.find(keyword.text) == std::string_view::npos) continue;
    InputSource source;
    source.kind = keyword.kind;
    if (keyword.kind == InputSource::Kind::kPanel || keyword.kind == InputSource::Kind::kSound) {
      // A keyword of five letters was found, so the text has at least five bytes.
      int32_t entry = 0;
      if (!ParseEntryNumber(inputData.substr(kEntryNumberOffset), entry) || entry < 0 ||
          entry > 255) {
        return InputSource{};
      }
      source.entry = static_cast<uint8_t>(entry);
    }
    return source;
  }
  return InputSource{};
}

}  // namespace meter
