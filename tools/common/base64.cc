/*
 * Turns each group of three bytes into four base64 digits and pads a short last group with '='.
 */
#include "tools/common/base64.h"

#include <algorithm>
#include <cstdint>

namespace meterctl {

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
    uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      // Missing bytes of the last group are zeros: "Ma" gives group 0x4D6100.
      group = group << 8 | (k < count ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    // Digit k is written while k <= count. Two leftover bytes give three digits and one '=' ("Ma"
    // becomes "TWE="), and one byte gives two digits and "==".
    for (std::size_t k = 0; k < 4; ++k) text += k <= count ? kDigits[group >> (18 - 6 * k) & 63] : '=';
  }
  return text;
}

}  // namespace meterctl
