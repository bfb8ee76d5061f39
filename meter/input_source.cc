#include "meter/input_source.h"

#include "meter/c_text.h"

namespace meter {
namespace {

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
  const int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue < -kLimit || signedValue > kLimit - 1) return false;
  value = static_cast<int32_t>(signedValue);
  return true;
}

InputSource ResolveInput(std::string_view inputData) {
  // The text is a C string to the host's settings service: it ends at a NUL.
  const std::size_t nul = inputData.find('\0');
  if (nul != std::string_view::npos) inputData = inputData.substr(0, nul);

  for (const InputKeyword& keyword : kInputKeywords) {
    if (inputData.find(keyword.text) == std::string_view::npos) continue;
    InputSource source;
    if (keyword.kind != InputKind::kVehicleField) {
      // A keyword of five letters was found, so the text has at least five bytes.
      int32_t entry = 0;
      if (!ParseEntryNumber(inputData.substr(kEntryNumberOffset), entry) || entry < 0 || entry >= kHostArraySize) {
        return InputSource{};
      }
      source.entry = static_cast<uint8_t>(entry);
    }
    source.keyword = &keyword;
    return source;
  }
  return InputSource{};
}

}  // namespace meter
