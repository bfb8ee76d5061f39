#include "platform/portable/ini_profile.h"

#include <vector>

namespace meter {
namespace {

bool IsProfileSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == 0x1A;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsProfileSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsProfileSpace(text.back())) text.remove_suffix(1);
  return text;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool NamesMatch(std::string_view a, std::string_view b) {
  a = Trim(a);
  b = Trim(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

struct Line {
  std::string_view text;  // without its line end
  std::size_t begin;      // offset of the line in the whole text
  std::size_t end;        // offset just past its line end
};

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t lf = text.find('\n', begin);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    std::size_t stop = lf == std::string_view::npos ? text.size() : lf;
    if (stop > begin && text[stop - 1] == '\r') --stop;
    lines.push_back({text.substr(begin, stop - begin), begin, end});
    begin = end;
  }
  return lines;
}

// The section name of a "[name]" line.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  line.remove_prefix(1);
  const std::size_t close = line.find(']');
  return line.substr(0, close == std::string_view::npos ? line.size() : close);
}

struct KeyLine {
  std::string_view name;
  std::optional<std::string_view> value;
};

std::optional<KeyLine> ParseKeyLine(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') return std::nullopt;
  const std::size_t eq = trimmed.find('=');
  if (eq == std::string_view::npos) return KeyLine{trimmed, std::nullopt};
  return KeyLine{Trim(trimmed.substr(0, eq)), Trim(trimmed.substr(eq + 1))};
}

std::string Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

// Where a section starts and ends, as line indices: the header line and one
// past the last line that belongs to it.
struct SectionSpan {
  std::size_t header;
  std::size_t end;
};

std::optional<SectionSpan> FindSection(const std::vector<Line>& lines, std::string_view section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto name = SectionName(lines[i].text);
    if (!name || !NamesMatch(*name, section)) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && !SectionName(lines[end].text)) ++end;
    return SectionSpan{i, end};
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> FindProfileValue(std::string_view text, std::string_view section,
                                            std::string_view key) {
  const std::vector<Line> lines = SplitLines(text);
  const auto span = FindSection(lines, section);
  if (!span) return std::nullopt;
  for (std::size_t i = span->header + 1; i < span->end; ++i) {
    const auto entry = ParseKeyLine(lines[i].text);
    if (!entry || !NamesMatch(entry->name, key)) continue;
    if (!entry->value) return std::nullopt;
    return Unquote(*entry->value);
  }
  return std::nullopt;
}

bool HasProfileSection(std::string_view text, std::string_view section) {
  return FindSection(SplitLines(text), section).has_value();
}

std::string SetProfileValue(std::string_view text, std::string_view section, std::string_view key,
                            std::string_view value) {
  std::string newLine;
  newLine.append(key).append("=").append(value).append("\r\n");

  const std::vector<Line> lines = SplitLines(text);
  std::string result;
  result.reserve(text.size() + newLine.size() + section.size() + 4);
  const auto span = FindSection(lines, section);
  if (!span) {
    result.append(text);
    if (!result.empty() && result.back() != '\n') result.append("\r\n");
    result.append("[").append(section).append("]\r\n").append(newLine);
    return result;
  }
  // Replace the first matching key in place.
  for (std::size_t i = span->header + 1; i < span->end; ++i) {
    const auto entry = ParseKeyLine(lines[i].text);
    if (!entry || !NamesMatch(entry->name, key)) continue;
    result.append(text.substr(0, lines[i].begin)).append(newLine).append(text.substr(lines[i].end));
    return result;
  }
  // Append after the section's last non-blank line.
  std::size_t last = span->header;
  for (std::size_t i = span->header + 1; i < span->end; ++i) {
    if (!Trim(lines[i].text).empty()) last = i;
  }
  const std::size_t insertAt = lines[last].end;
  result.append(text.substr(0, insertAt));
  if (!result.empty() && result.back() != '\n') result.append("\r\n");
  result.append(newLine).append(text.substr(insertAt));
  return result;
}

int32_t ParseProfileInt(std::string_view value) {
  value = Trim(value);
  bool negative = false;
  if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
    negative = value.front() == '-';
    value.remove_prefix(1);
  }
  uint32_t magnitude = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') break;
    magnitude = magnitude * 10u + static_cast<uint32_t>(c - '0');
  }
  return static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
}

}  // namespace meter
