#include "tools/common/text.h"

#include <algorithm>
#include <vector>

namespace meterctl {
namespace {

constexpr std::size_t kQuoteLimit = 60;  // bytes of a line or cell shown in a message

// Characters a terminal shows as nothing or as a plain blank, though they
// are not one: a byte-order mark, a no-break space, zero-width ones.
bool Invisible(std::string_view sequence) {
  for (const std::string_view invisible : {"\xEF\xBB\xBF", "\xC2\xA0", "\xE2\x80\x8B", "\xE2\x80\x8C", "\xE2\x80\x8D",
                                           "\xE2\x80\xAF", "\xE2\x81\xA0", "\xE3\x80\x80"}) {
    if (sequence == invisible) return true;
  }
  return false;
}

}  // namespace

std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x80) return 1;
  // The length from the lead byte, then continuation bytes 10xxxxxx.
  const std::size_t length = byte >= 0xC2 && byte <= 0xDF   ? 2
                             : byte >= 0xE0 && byte <= 0xEF ? 3
                             : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                            : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 0;
  }
  const auto second = static_cast<unsigned char>(text[at + 1]);
  const bool overlongOrSurrogate = (byte == 0xE0 && second < 0xA0) || (byte == 0xED && second >= 0xA0) ||
                                   (byte == 0xF0 && second < 0x90) || (byte == 0xF4 && second >= 0x90);
  return overlongOrSurrogate ? 0 : length;
}

std::size_t Utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8SequenceLength(text, i);
    units += length == 4 ? 2 : 1;
    i += std::max<std::size_t>(length, 1);
  }
  return units;
}

std::string Quoted(std::string_view text) {
  const std::string_view shown = text.substr(0, kQuoteLimit);
  const char quote =
      shown.find('"') != std::string_view::npos && shown.find('\'') == std::string_view::npos ? '\'' : '"';
  std::string quoted(1, quote);
  for (std::size_t i = 0; i < shown.size();) {
    const auto byte = static_cast<unsigned char>(shown[i]);
    const std::size_t length = Utf8SequenceLength(shown, i);
    if (byte == '\t' || byte == '\r' || byte == '\n') {
      quoted += byte == '\t' ? "\\t" : byte == '\r' ? "\\r" : "\\n";
      ++i;
    } else if (byte < 0x20 || byte == 0x7F || length == 0 || Invisible(shown.substr(i, length))) {
      // Byte by byte, as the plug-in reads them.
      for (const char c : shown.substr(i, std::max<std::size_t>(length, 1))) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        quoted += "\\x";
        quoted += kHex[static_cast<unsigned char>(c) >> 4];
        quoted += kHex[static_cast<unsigned char>(c) & 15];
      }
      i += std::max<std::size_t>(length, 1);
    } else {
      quoted += shown.substr(i, length);
      i += length;
    }
  }
  quoted += quote;
  if (text.size() > kQuoteLimit) quoted += " (" + std::to_string(text.size()) + " bytes, cut)";
  return quoted;
}

std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

namespace {

// Whether bytes read as UTF-16 in the given byte order are text an editor
// writes: no NUL, no control character but tab, line feed and carriage
// return, no surrogate out of its pair, no private-use character or
// noncharacter, and some ASCII (a table's digits, commas and line ends). A
// high surrogate at the very end may have its pair beyond.
bool DecodesAsUtf16Text(std::string_view bytes, bool bigEndian) {
  bool pairOpen = false;
  bool ascii = false;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const unsigned first = static_cast<unsigned char>(bytes[i]);
    const unsigned second = static_cast<unsigned char>(bytes[i + 1]);
    const unsigned unit = bigEndian ? (first << 8 | second) : (second << 8 | first);
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (pairOpen != low) return false;
    pairOpen = high;
    if (high || low) continue;
    if (unit < 0x20 && unit != '\t' && unit != '\n' && unit != '\r') return false;
    if ((unit >= 0x7F && unit < 0xA0) || (unit >= 0xE000 && unit <= 0xF8FF) || unit >= 0xFFFE) return false;
    ascii = ascii || unit < 0x7F;
  }
  return ascii;
}

}  // namespace

bool LooksLikeUtf16(std::string_view text) {
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) return true;
  // Without the mark: an even number of bytes, some of them NUL or control
  // bytes (8-bit text has none; UTF-16 has them in every ASCII character,
  // and in many others), that read as text in one byte order or the other.
  if (text.size() < 2 || text.size() % 2 != 0) return false;
  const std::string_view head = text.substr(0, 4096);
  const bool controlBytes = std::any_of(head.begin(), head.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
  });
  return controlBytes && (DecodesAsUtf16Text(head, false) || DecodesAsUtf16Text(head, true));
}

std::string Utf16Warning() {
  return "the file is UTF-16 (\"Unicode text\"): the plug-in reads 8-bit text, where every other byte is a NUL, "
         "and finds no usable table in it; save it as plain text (ANSI, or UTF-8 without a byte-order mark)";
}

}  // namespace meterctl
