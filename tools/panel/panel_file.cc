#include "tools/panel/panel_file.h"

#include <charconv>
#include <string>
#include <utility>

#include "files/table_file.h"
#include "meter/c_text.h"
#include "tools/common/numbers.h"
#include "tools/common/text.h"

namespace meterctl {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The longest leading part of text that is a decimal number (sign, digits,
// point, exponent; no hexadecimal, no words such as inf or nan), and what
// follows it.
struct Leading {
  std::optional<double> number;  // nothing when no number leads, or it is beyond a float64
  std::string_view rest;         // after the number, trimmed; all of the text when no number leads
};

std::size_t DigitsAt(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && IsDigit(text[end])) ++end;
  return end - at;
}

Leading ReadLeadingNumber(std::string_view text) {
  text = meter::TrimCSpace(text);
  std::size_t at = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
  const std::size_t whole = DigitsAt(text, at);
  at += whole;
  std::size_t fraction = 0;
  if (at < text.size() && text[at] == '.') {
    fraction = DigitsAt(text, at + 1);
    if (whole + fraction > 0) at += 1 + fraction;
  }
  if (whole + fraction == 0) return {std::nullopt, text};
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    const std::size_t sign = at + 1 < text.size() && (text[at + 1] == '+' || text[at + 1] == '-') ? 1 : 0;
    const std::size_t exponent = DigitsAt(text, at + 1 + sign);
    if (exponent > 0) at += 1 + sign + exponent;
  }
  // The plug-in's own conversion, on exactly the text that makes the number.
  const meter::CellValue cell = meter::ConvertCell(text.substr(0, at));
  if (cell.kind != meter::CellKind::kNumber) return {std::nullopt, text};
  return {cell.value, meter::TrimCSpace(text.substr(at))};
}

// The leading whole number in the int32 range, as ReadLeadingNumber reads it
// without point and exponent.
struct LeadingWhole {
  std::optional<int32_t> number;
  std::string_view rest;
};

LeadingWhole ReadLeadingWhole(std::string_view text) {
  text = meter::TrimCSpace(text);
  const std::size_t sign = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  const std::size_t end = sign + DigitsAt(text, sign);
  if (end == sign) return {std::nullopt, text};
  int32_t value = 0;
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  const auto [stop, error] = std::from_chars(first, text.data() + end, value);
  if (error != std::errc() || stop != text.data() + end) return {std::nullopt, text};
  return {value, meter::TrimCSpace(text.substr(end))};
}

// The comma-separated parts of a value, trimmed.
std::vector<std::string_view> CommaParts(std::string_view text) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t comma = text.find(',');
    parts.push_back(meter::TrimCSpace(text.substr(0, comma)));
    if (comma == std::string_view::npos) return parts;
    text.remove_prefix(comma + 1);
  }
}

std::optional<uint32_t> ParseHexColor(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  uint32_t color = 0;
  const auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), color, 16);
  if (error != std::errc() || end != text.data() + text.size() || text[1] == '+' || text[1] == '-') {
    return std::nullopt;
  }
  return color;
}

// "255, 0, 255": three whole numbers 0-255.
std::optional<uint32_t> ParseDecimalColor(std::string_view text) {
  const std::vector<std::string_view> parts = CommaParts(text);
  if (parts.size() != 3) return std::nullopt;
  uint32_t color = 0;
  for (const std::string_view part : parts) {
    const LeadingWhole channel = ReadLeadingWhole(part);
    if (!channel.number || !channel.rest.empty() || part[0] == '+' || part[0] == '-' || *channel.number > 255) {
      return std::nullopt;
    }
    color = color << 8 | static_cast<uint32_t>(*channel.number);
  }
  return color;
}

// A key's name as the simulator compares it: without its blanks.
std::string KeyName(std::string_view key) {
  std::string name;
  for (const char c : key) {
    if (!meter::IsCSpace(c)) name += c;
  }
  return name;
}

// The keys a record has taken, with the line of each: the first one counts.
class KeysSeen {
 public:
  // The line that already gave the key, or 0 after noting this one.
  std::size_t FirstLine(std::string_view name, std::size_t line) {
    for (const auto& [seen, at] : seen_) {
      if (meter::EqualsIgnoringCase(seen, name)) return at;
    }
    seen_.emplace_back(name, line);
    return 0;
  }

 private:
  std::vector<std::pair<std::string, std::size_t>> seen_;
};

// One "Key = Value" line of a section the reader knows, taken into a record.
struct Entry {
  std::size_t line;
  std::string_view key;  // as written
  std::string name;      // as compared
  std::string_view value;
  std::vector<PanelProblem>& problems;
  KeysSeen& seen;

  bool Is(std::string_view known) const { return meter::EqualsIgnoringCase(name, known); }

  void Problem(const std::string& message) const { problems.push_back({line, std::string(key) + ' ' + message}); }
  void NotA(std::string_view expected) const {
    Problem(Quoted(value) + " is not " + std::string(expected) + ": the key counts as not given");
  }
  void ReadAs(const std::string& read, std::string_view after) const {
    Problem(Quoted(value) + " reads as " + read + ": the simulator ignores what follows the " + std::string(after));
  }

  // Whether the section gave the key before, which then keeps its first
  // value whatever this one is: said at this line.
  bool Again() const {
    const std::size_t first = seen.FirstLine(name, line);
    if (first != 0) {
      Problem("is given again: the simulator keeps the value at line " + std::to_string(first) +
              " and ignores this one");
    }
    return first != 0;
  }

  void Text(std::string& target) const {
    if (!Again()) target = value;
  }

  template <class Target>
  void Number(Target& target) const {
    if (Again()) return;
    const Leading read = ReadLeadingNumber(value);
    if (!read.number) return NotA("a number");
    target = *read.number;
    if (!read.rest.empty()) ReadAs(FormatNumber(*read.number), "number");
  }

  // Radius 0 scales nothing, as no Radius.
  void Scale(std::optional<double>& target) const {
    if (Again()) return;
    const Leading read = ReadLeadingNumber(value);
    if (!read.number) return NotA("a number");
    if (*read.number != 0) target = *read.number;
    if (!read.rest.empty()) ReadAs(FormatNumber(*read.number), "number");
  }

  void Whole(int32_t& target) const {
    if (Again()) return;
    const LeadingWhole read = ReadLeadingWhole(value);
    if (!read.number) return NotA("a whole number in the int32 range");
    target = *read.number;
    if (!read.rest.empty()) ReadAs(std::to_string(*read.number), "whole number");
  }

  void Pair(std::optional<PanelPair>& target) const {
    if (Again()) return;
    const std::vector<std::string_view> parts = CommaParts(value);
    if (parts.size() < 2) return NotA("a pair of numbers x, y");
    const Leading x = ReadLeadingNumber(parts[0]);
    const Leading y = ReadLeadingNumber(parts[1]);
    if (!x.number || !y.number) return NotA("a pair of numbers x, y");
    target = PanelPair{*x.number, *y.number};
    if (!x.rest.empty() || !y.rest.empty() || parts.size() > 2) {
      ReadAs(FormatNumber(*x.number) + ", " + FormatNumber(*y.number), "second number");
    }
  }

  template <class Target>
  void Color(Target& target) const {
    if (Again()) return;
    std::optional<uint32_t> color = ParseHexColor(value);
    if (!color) color = ParseDecimalColor(value);
    if (!color) return NotA("a colour #RRGGBB or R, G, B (each 0-255)");
    target = *color;
  }

  // true, false, or a number: any but 0 is true.
  void Truth(bool& target) const {
    if (Again()) return;
    if (meter::EqualsIgnoringCase(value, "true") || meter::EqualsIgnoringCase(value, "false")) {
      target = meter::EqualsIgnoringCase(value, "true");
      return;
    }
    const Leading read = ReadLeadingNumber(value);
    if (!read.number) return NotA("true, false or a number");
    target = *read.number != 0;
    if (!read.rest.empty()) ReadAs(FormatNumber(*read.number), "number");
  }
};

bool TakeBackgroundKey(PanelBackground& background, const Entry& entry) {
  if (entry.Is("DaytimeImage")) {
    entry.Text(background.daytimeImage);
  } else if (entry.Is("NighttimeImage")) {
    entry.Text(background.nighttimeImage);
  } else if (entry.Is("TransparentColor")) {
    entry.Color(background.transparentColor);
  } else if (entry.Is("Layer")) {
    entry.Whole(background.layer);
  } else {
    return false;
  }
  return true;
}

bool TakeNeedleKey(PanelNeedle& needle, const Entry& entry) {
  if (entry.Is("Subject")) {
    entry.Text(needle.subject);
  } else if (entry.Is("Location")) {
    entry.Pair(needle.location);
  } else if (entry.Is("DaytimeImage")) {
    entry.Text(needle.daytimeImage);
  } else if (entry.Is("NighttimeImage")) {
    entry.Text(needle.nighttimeImage);
  } else if (entry.Is("TransparentColor")) {
    entry.Color(needle.transparentColor);
  } else if (entry.Is("Origin")) {
    entry.Pair(needle.origin);
  } else if (entry.Is("Radius")) {
    entry.Scale(needle.radius);
  } else if (entry.Is("Color")) {
    entry.Color(needle.color);
  } else if (entry.Is("InitialAngle")) {
    entry.Number(needle.initialAngle);
  } else if (entry.Is("LastAngle")) {
    entry.Number(needle.lastAngle);
  } else if (entry.Is("Minimum")) {
    entry.Number(needle.minimum);
  } else if (entry.Is("Maximum")) {
    entry.Number(needle.maximum);
  } else if (entry.Is("NaturalFreq")) {
    entry.Number(needle.naturalFreq);
  } else if (entry.Is("DampingRatio")) {
    entry.Number(needle.dampingRatio);
  } else if (entry.Is("Backstop")) {
    entry.Truth(needle.backstop);
  } else if (entry.Is("Layer")) {
    entry.Whole(needle.layer);
  } else if (entry.Is("Function")) {
    entry.Text(needle.function);
  } else {
    return false;
  }
  return true;
}

bool TakeGaugeKey(PanelGauge& gauge, const Entry& entry) {
  const bool linear = gauge.kind == GaugeKind::kLinear;
  if (entry.Is("Subject")) {
    entry.Text(gauge.subject);
  } else if (entry.Is("Location")) {
    entry.Pair(gauge.location);
  } else if (entry.Is("DaytimeImage")) {
    entry.Text(gauge.daytimeImage);
  } else if (entry.Is("NighttimeImage")) {
    entry.Text(gauge.nighttimeImage);
  } else if (entry.Is("TransparentColor")) {
    entry.Color(gauge.transparentColor);
  } else if (entry.Is("Layer")) {
    entry.Whole(gauge.layer);
  } else if (entry.Is("Function")) {
    entry.Text(gauge.function);
  } else if (!linear && entry.Is("Interval")) {
    entry.Number(gauge.interval);
  } else if (linear && entry.Is("Minimum")) {
    entry.Number(gauge.minimum);
  } else if (linear && entry.Is("Maximum")) {
    entry.Number(gauge.maximum);
  } else if (linear && entry.Is("Direction")) {
    entry.Pair(gauge.direction);
  } else if (linear && entry.Is("Width")) {
    entry.Number(gauge.width);
  } else {
    return false;
  }
  return true;
}

enum class Section { kNone, kThis, kNeedle, kDigitalGauge, kLinearGauge, kOther };

// The kind of section a header names: its name without the digits that
// number sections of one kind ([Needle2]).
Section SectionKind(std::string_view name) {
  while (!name.empty() && IsDigit(name.back())) name.remove_suffix(1);
  if (meter::EqualsIgnoringCase(name, "This")) return Section::kThis;
  if (meter::EqualsIgnoringCase(name, "Needle")) return Section::kNeedle;
  if (meter::EqualsIgnoringCase(name, "DigitalGauge")) return Section::kDigitalGauge;
  if (meter::EqualsIgnoringCase(name, "LinearGauge")) return Section::kLinearGauge;
  return Section::kOther;
}

}  // namespace

PanelFile ReadPanelFile(std::string_view text) {
  PanelFile file;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    file.byteOrderMark = true;
    text.remove_prefix(3);
  }
  Section section = Section::kNone;
  std::string sectionName;
  KeysSeen backgroundKeys;  // every [This] section adds to the one background
  KeysSeen sectionKeys;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    if (end == std::string_view::npos) {
      text = {};
    } else {
      text.remove_prefix(text.substr(end, 2) == "\r\n" ? end + 2 : end + 1);
    }
    line = meter::TrimCSpace(line.substr(0, line.find(';')));
    if (line.empty()) continue;

    if (line.front() == '[' && line.back() == ']') {
      sectionName = meter::TrimCSpace(line.substr(1, line.size() - 2));
      section = SectionKind(sectionName);
      sectionKeys = KeysSeen();
      switch (section) {
        case Section::kThis:
          if (file.background.line == 0) file.background.line = lineNumber;
          break;
        case Section::kNeedle: file.needles.emplace_back().line = lineNumber; break;
        case Section::kDigitalGauge:
        case Section::kLinearGauge: {
          PanelGauge& gauge = file.gauges.emplace_back();
          gauge.line = lineNumber;
          if (section == Section::kLinearGauge) {
            gauge.kind = GaugeKind::kLinear;
            gauge.section = "LinearGauge";
          } else {
            gauge.section = "DigitalGauge";
          }
          break;
        }
        case Section::kNone:
        case Section::kOther: file.otherLines.push_back({lineNumber, sectionName, std::string(line)}); break;
      }
      continue;
    }

    const std::size_t equals = line.find('=');
    bool taken = false;
    if (equals != std::string_view::npos && section != Section::kNone && section != Section::kOther) {
      const std::string_view key = meter::TrimCSpace(line.substr(0, equals));
      const std::string_view value = meter::TrimCSpace(line.substr(equals + 1));
      std::vector<PanelProblem>& problems = section == Section::kThis     ? file.background.problems
                                            : section == Section::kNeedle ? file.needles.back().problems
                                                                          : file.gauges.back().problems;
      KeysSeen& seen = section == Section::kThis ? backgroundKeys : sectionKeys;
      const Entry entry{lineNumber, key, KeyName(key), value, problems, seen};
      switch (section) {
        case Section::kThis: taken = TakeBackgroundKey(file.background, entry); break;
        case Section::kNeedle: taken = TakeNeedleKey(file.needles.back(), entry); break;
        default: taken = TakeGaugeKey(file.gauges.back(), entry); break;
      }
    }
    if (!taken) file.otherLines.push_back({lineNumber, sectionName, std::string(line)});
  }
  return file;
}

std::string FormatColor(uint32_t color) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text = "#";
  for (int shift = 20; shift >= 0; shift -= 4) text += kHex[(color >> shift) & 15];
  return text;
}

}  // namespace meterctl
