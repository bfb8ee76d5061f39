#include "platform/portable/ini_profile.h"

#include <utility>

#include "platform/platform.h"

namespace meter {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";

// The service's white space: the C locale's, and Ctrl-Z.
bool IsProfileSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == 0x1A;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsProfileSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsProfileSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Names and values are C strings to the service: a NUL ends them.
std::string UpToNul(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void AppendUtf8(std::string& text, uint32_t code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | code >> 6);
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    text += static_cast<char>(0xE0 | code >> 12);
    text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | code >> 18);
    text += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

constexpr uint32_t kReplacement = 0xFFFD;

// A value is 8-bit text, and this reader's code page is UTF-8. A byte of it
// that is not UTF-8 goes into a UTF-16 file as the lone low surrogate
// U+DC00 + byte (as Python's "surrogateescape" does), and comes back out as
// the byte: what is written reads back the same. Windows' service, in its
// own code page, reads such a unit as its default character.
constexpr uint32_t kEscapedByteFirst = 0xDC80;
constexpr uint32_t kEscapedByteLast = 0xDCFF;

// UTF-16 code units (without their mark) as UTF-8; a last odd byte is
// dropped, an escaped byte becomes that byte, any other surrogate without
// its partner U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  std::string text;
  text.reserve(bytes.size());
  const auto unit = [&](std::size_t at) {
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    return static_cast<uint32_t>(bigEndian ? first << 8 | second : second << 8 | first);
  };
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    const uint32_t code = unit(at);
    if (code >= 0xD800 && code < 0xDC00 && at + 3 < bytes.size()) {
      const uint32_t low = unit(at + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        AppendUtf8(text, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
        at += 2;
        continue;
      }
    }
    if (code >= kEscapedByteFirst && code <= kEscapedByteLast) {
      text += static_cast<char>(code & 0xFF);
      continue;
    }
    AppendUtf8(text, code >= 0xD800 && code < 0xE000 ? kReplacement : code);
  }
  return text;
}

// The length of the UTF-8 sequence at the start of text and its code point:
// nothing when it is not one (a stray continuation byte, a sequence cut
// short, an overlong form, an encoded surrogate, a code beyond U+10FFFF).
std::optional<std::pair<std::size_t, uint32_t>> Utf8Sequence(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead < 0x80    ? 1
                             : lead >= 0xF8 ? 0
                             : lead >= 0xF0 ? 4
                             : lead >= 0xE0 ? 3
                             : lead >= 0xC0 ? 2
                                            : 0;
  if (length == 0 || length > text.size()) return std::nullopt;
  uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code = code << 6 | (next & 0x3F);
  }
  constexpr uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kShortest[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return std::nullopt;
  return std::pair{length, code};
}

// 8-bit text as UTF-16 code units: UTF-8 as its characters, any other byte
// escaped (see kEscapedByteFirst).
std::string Utf8ToUtf16(std::string_view text, bool bigEndian) {
  std::string bytes;
  const auto put = [&](uint32_t unit) {
    const auto high = static_cast<char>(unit >> 8);
    const auto low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  };
  for (std::size_t at = 0; at < text.size();) {
    const auto sequence = Utf8Sequence(text.substr(at));
    if (!sequence) {
      put(kEscapedByteFirst - 0x80 + static_cast<unsigned char>(text[at]));
      ++at;
      continue;
    }
    const auto [length, code] = *sequence;
    if (code >= 0x10000) {
      put(0xD800 + ((code - 0x10000) >> 10));
      put(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      put(code);
    }
    at += length;
  }
  return bytes;
}

struct Decoded {
  ProfileEncoding encoding;
  std::string text;  // UTF-8 for the marked encodings, the bytes themselves otherwise
};

Decoded Decode(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Mark)) return {ProfileEncoding::kUtf8, std::string(bytes.substr(kUtf8Mark.size()))};
  if (bytes.starts_with(kUtf16LittleEndianMark)) {
    return {ProfileEncoding::kUtf16LittleEndian, Utf16ToUtf8(bytes.substr(2), false)};
  }
  if (bytes.starts_with(kUtf16BigEndianMark)) {
    return {ProfileEncoding::kUtf16BigEndian, Utf16ToUtf8(bytes.substr(2), true)};
  }
  return {ProfileEncoding::kCodePage, std::string(bytes)};
}

std::string Encode(std::string_view text, ProfileEncoding encoding) {
  switch (encoding) {
    case ProfileEncoding::kCodePage: return std::string(text);
    case ProfileEncoding::kUtf8: return std::string(kUtf8Mark).append(text);
    case ProfileEncoding::kUtf16LittleEndian: return std::string(kUtf16LittleEndianMark) + Utf8ToUtf16(text, false);
    case ProfileEncoding::kUtf16BigEndian: return std::string(kUtf16BigEndianMark) + Utf8ToUtf16(text, true);
  }
  return std::string(text);
}

// A line of the decoded text: where its content lies, and where the next
// line starts.
struct LineSpan {
  std::size_t begin;
  std::size_t end;   // the content ends here, before its line end
  std::size_t next;  // past the line end
};

std::vector<LineSpan> SplitLines(std::string_view text) {
  std::vector<LineSpan> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = begin;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    std::size_t next = end;
    if (next < text.size()) {
      const bool crLf = text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n';
      next += crLf ? 2u : 1u;
    }
    lines.push_back({begin, end, next});
    begin = next;
  }
  return lines;
}

ProfileLine ReadLine(std::string_view content, std::size_t number) {
  ProfileLine line;
  line.number = number;
  const std::string_view trimmed = Trim(content);
  if (trimmed.empty()) return line;
  if (trimmed.front() == '[') {
    const std::size_t close = trimmed.rfind(']');
    if (close != std::string_view::npos) {
      line.kind = ProfileLine::Kind::kSection;
      line.name = UpToNul(Trim(trimmed.substr(1, close - 1)));
      return line;
    }
    line.unclosedSection = true;
  }
  if (trimmed.front() == ';') {
    line.kind = ProfileLine::Kind::kComment;
    return line;
  }
  line.kind = ProfileLine::Kind::kKey;
  const std::size_t equals = trimmed.find('=');
  line.name = UpToNul(Trim(trimmed.substr(0, equals)));
  if (equals != std::string_view::npos) line.value = UpToNul(Trim(trimmed.substr(equals + 1)));
  return line;
}

// The lines of the first section of that name: the index of its header and
// one past its last line. Nothing when there is no such section.
struct SectionSpan {
  std::size_t header;
  std::size_t end;
};

std::optional<SectionSpan> FindSection(const std::vector<ProfileLine>& lines, std::string_view section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != ProfileLine::Kind::kSection || !ProfileNamesMatch(lines[i].name, section)) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && lines[end].kind != ProfileLine::Kind::kSection) ++end;
    return SectionSpan{i, end};
  }
  return std::nullopt;
}

}  // namespace

ProfileText ParseProfile(std::string_view bytes) {
  const Decoded decoded = Decode(bytes);
  ProfileText text;
  text.encoding = decoded.encoding;
  const std::vector<LineSpan> spans = SplitLines(decoded.text);
  text.lines.reserve(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const std::string_view content =
        std::string_view(decoded.text).substr(spans[i].begin, spans[i].end - spans[i].begin);
    text.lines.push_back(ReadLine(content, i + 1));
  }
  return text;
}

std::string UnquoteProfileValue(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

bool ProfileNamesMatch(std::string_view a, std::string_view b) {
  a = Trim(a);
  b = Trim(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

const ProfileLine* FindProfileKey(const ProfileText& text, std::string_view section, std::string_view key) {
  const auto span = FindSection(text.lines, section);
  if (!span) return nullptr;
  for (std::size_t i = span->header + 1; i < span->end; ++i) {
    const ProfileLine& line = text.lines[i];
    if (line.kind == ProfileLine::Kind::kKey && ProfileNamesMatch(line.name, key)) return &line;
  }
  return nullptr;
}

std::optional<std::string> FindProfileValue(const ProfileText& text, std::string_view section, std::string_view key) {
  const ProfileLine* line = FindProfileKey(text, section, key);
  if (line == nullptr || !line->value) return std::nullopt;
  return UnquoteProfileValue(*line->value);
}

std::optional<std::string> FindProfileValue(std::string_view bytes, std::string_view section, std::string_view key) {
  return FindProfileValue(ParseProfile(bytes), section, key);
}

std::string SetProfileValue(std::string_view bytes, std::string_view section, std::string_view key,
                            std::string_view value) {
  const Decoded decoded = Decode(bytes);
  const std::string_view text = decoded.text;
  const std::vector<LineSpan> spans = SplitLines(text);
  std::vector<ProfileLine> lines;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    lines.push_back(ReadLine(text.substr(spans[i].begin, spans[i].end - spans[i].begin), i + 1));
  }
  std::string newLine;
  newLine.append(key).append("=").append(value).append("\r\n");

  std::string result;
  result.reserve(text.size() + newLine.size() + section.size() + 4);
  const auto span = FindSection(lines, section);
  if (!span) {
    result.append(text);
    if (!result.empty() && result.back() != '\n' && result.back() != '\r') result.append("\r\n");
    result.append("[").append(section).append("]\r\n").append(newLine);
    return Encode(result, decoded.encoding);
  }
  // Replace the first key of that name in place.
  for (std::size_t i = span->header + 1; i < span->end; ++i) {
    if (lines[i].kind != ProfileLine::Kind::kKey || !ProfileNamesMatch(lines[i].name, key)) continue;
    result.append(text.substr(0, spans[i].begin)).append(newLine).append(text.substr(spans[i].next));
    return Encode(result, decoded.encoding);
  }
  // Append after the section's last line that is not blank.
  std::size_t last = span->header;
  for (std::size_t i = span->header + 1; i < span->end; ++i) {
    if (lines[i].kind != ProfileLine::Kind::kBlank) last = i;
  }
  const std::size_t insertAt = spans[last].next;
  result.append(text.substr(0, insertAt));
  if (!result.empty() && result.back() != '\n' && result.back() != '\r') result.append("\r\n");
  result.append(newLine).append(text.substr(insertAt));
  return Encode(result, decoded.encoding);
}

int32_t ParseProfileInt(std::string_view value) {
  value = Trim(value);
  bool negative = false;
  if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
    negative = value.front() == '-';
    value.remove_prefix(1);
  }
  uint32_t base = 10;
  if (value.size() >= 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'o' || value[1] == 'b')) {
    base = value[1] == 'x' ? 16 : value[1] == 'o' ? 8 : 2;
    value.remove_prefix(2);
  }
  uint32_t magnitude = 0;
  for (const char c : value) {
    const uint32_t digit = c >= '0' && c <= '9'   ? static_cast<uint32_t>(c - '0')
                           : c >= 'a' && c <= 'f' ? static_cast<uint32_t>(c - 'a' + 10)
                           : c >= 'A' && c <= 'F' ? static_cast<uint32_t>(c - 'A' + 10)
                                                  : base;
    if (digit >= base) break;
    magnitude = magnitude * base + digit;  // unsigned: wraps modulo 2^32, as the service does
  }
  return static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
}

std::optional<int32_t> ProfileIntValue(const ProfileText& text, std::string_view section, std::string_view key) {
  const std::optional<std::string> value = FindProfileValue(text, section, key);
  if (!value || value->empty()) return std::nullopt;
  return ParseProfileInt(*value);
}

std::optional<std::string> ProfileStringValue(const ProfileText& text, std::string_view section, std::string_view key) {
  std::optional<std::string> value = FindProfileValue(text, section, key);
  if (value && value->size() > kProfileValueMax - 1) value->resize(kProfileValueMax - 1);
  return value;
}

}  // namespace meter
