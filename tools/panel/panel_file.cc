#include "tools/panel/panel_file.h"

#include <charconv>
#include <string>

#include "meter/c_text.h"
#include "tools/common/numbers.h"
#include "tools/common/text.h"

namespace meterctl {
namespace {

// Numbers are written as the tool reads them everywhere: decimal with '.',
// an optional sign and exponent; no hexadecimal, no infinity or NaN.
std::optional<double> ParseDecimal(std::string_view text) {
  std::string ignored;
  return ParseNumber(text, ignored);
}

std::optional<int32_t> ParseWhole(std::string_view text) {
  std::string ignored;
  return ParseInteger(text, ignored);
}

std::optional<PanelPair> ParsePair(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::optional<double> x = ParseDecimal(meter::TrimCSpace(text.substr(0, comma)));
  const std::optional<double> y = ParseDecimal(meter::TrimCSpace(text.substr(comma + 1)));
  if (!x || !y) return std::nullopt;
  return PanelPair{*x, *y};
}

std::optional<uint32_t> ParseColor(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  uint32_t color = 0;
  const auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), color, 16);
  if (error != std::errc() || end != text.data() + text.size() || text[1] == '+' || text[1] == '-') {
    return std::nullopt;
  }
  return color;
}

std::optional<bool> ParseTruth(std::string_view text) {
  if (meter::EqualsIgnoringCase(text, "true")) return true;
  if (meter::EqualsIgnoringCase(text, "false")) return false;
  return std::nullopt;
}

// One "Key = Value" line of a section the reader knows.
struct Entry {
  std::size_t line;
  std::string_view key;
  std::string_view value;
  std::vector<PanelProblem>& problems;

  bool Is(std::string_view name) const { return meter::EqualsIgnoringCase(key, name); }

  // Sets target from the value when parse takes it; otherwise notes why the
  // key keeps its default.
  template <class Target, class Parse>
  void Take(Target& target, Parse parse, std::string_view expected) const {
    if (const auto parsed = parse(value)) {
      target = *parsed;
    } else {
      problems.push_back({line, std::string(key) + ' ' + Quoted(value) + " is not " + std::string(expected)});
    }
  }
  template <class Target>
  void Number(Target& target) const {
    Take(target, ParseDecimal, "a number");
  }
  void Pair(std::optional<PanelPair>& target) const { Take(target, ParsePair, "a pair of numbers x, y"); }
  template <class Target>
  void Color(Target& target) const {
    Take(target, ParseColor, "a colour #RRGGBB");
  }
};

bool TakeBackgroundKey(PanelBackground& background, const Entry& entry) {
  if (entry.Is("DaytimeImage")) {
    background.daytimeImage = entry.value;
  } else if (entry.Is("Resolution")) {
    entry.Number(background.resolution);
  } else if (entry.Is("Left")) {
    entry.Number(background.left);
  } else if (entry.Is("Right")) {
    entry.Number(background.right);
  } else if (entry.Is("Top")) {
    entry.Number(background.top);
  } else if (entry.Is("Bottom")) {
    entry.Number(background.bottom);
  } else if (entry.Is("Center")) {
    entry.Pair(background.center);
  } else if (entry.Is("Origin")) {
    entry.Pair(background.origin);
  } else if (entry.Is("TransparentColor")) {
    entry.Color(background.transparentColor);
  } else {
    return false;
  }
  return true;
}

bool TakeNeedleKey(PanelNeedle& needle, const Entry& entry) {
  if (entry.Is("Subject")) {
    needle.subject = entry.value;
  } else if (entry.Is("Location")) {
    entry.Pair(needle.location);
  } else if (entry.Is("DaytimeImage")) {
    needle.daytimeImage = entry.value;
  } else if (entry.Is("NighttimeImage")) {
    needle.nighttimeImage = entry.value;
  } else if (entry.Is("TransparentColor")) {
    entry.Color(needle.transparentColor);
  } else if (entry.Is("Origin")) {
    entry.Pair(needle.origin);
  } else if (entry.Is("Radius")) {
    entry.Number(needle.radius);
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
    entry.Take(needle.backstop, ParseTruth, "true or false");
  } else if (entry.Is("Layer")) {
    entry.Take(needle.layer, ParseWhole, "a whole number");
  } else if (entry.Is("Function")) {
    needle.function = entry.value;
  } else {
    return false;
  }
  return true;
}

enum class Section { kNone, kThis, kNeedle, kGauge, kOther };

}  // namespace

PanelFile ReadPanelFile(std::string_view text) {
  PanelFile file;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    file.byteOrderMark = true;
    text.remove_prefix(3);
  }
  Section section = Section::kNone;
  std::string sectionName;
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
      if (meter::EqualsIgnoringCase(sectionName, "This")) {
        section = Section::kThis;
        if (file.background.line == 0) file.background.line = lineNumber;
      } else if (meter::EqualsIgnoringCase(sectionName, "Needle")) {
        section = Section::kNeedle;
        file.needles.emplace_back().line = lineNumber;
      } else if (meter::EqualsIgnoringCase(sectionName, "DigitalGauge")) {
        section = Section::kGauge;
        file.gauges.push_back({"DigitalGauge", lineNumber, {}});
      } else if (meter::EqualsIgnoringCase(sectionName, "LinearGauge")) {
        section = Section::kGauge;
        file.gauges.push_back({"LinearGauge", lineNumber, {}});
      } else {
        section = Section::kOther;
        file.otherLines.push_back({lineNumber, sectionName, std::string(line)});
      }
      continue;
    }

    const std::size_t equals = line.find('=');
    bool taken = false;
    if (equals != std::string_view::npos) {
      const std::string_view key = meter::TrimCSpace(line.substr(0, equals));
      const std::string_view value = meter::TrimCSpace(line.substr(equals + 1));
      switch (section) {
        case Section::kThis:
          taken = TakeBackgroundKey(file.background, {lineNumber, key, value, file.background.problems});
          break;
        case Section::kNeedle:
          taken = TakeNeedleKey(file.needles.back(), {lineNumber, key, value, file.needles.back().problems});
          break;
        case Section::kGauge:
          if (meter::EqualsIgnoringCase(key, "Subject")) {
            file.gauges.back().subject = value;
            taken = true;
          }
          break;
        case Section::kNone:
        case Section::kOther: break;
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
