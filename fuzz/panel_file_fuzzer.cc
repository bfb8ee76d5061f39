// Arbitrary bytes as a panel file: the reader must not crash or hang (its
// work follows the bytes, one pass), and must read the same records whatever
// the line ends (CR LF, LF and CR are one line end each) and with a
// byte-order mark put in front. Every number it hands out is finite, every
// line number inside the text, in file order; damping keys are never
// negative, a subject that fell back reads slot 0. The same bytes as an
// image the panel names: its header and structure are read without a crash
// or a hang, and a file the structure finds whole stays whole with bytes
// added after it.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/common/numbers.h"
#include "tools/panel/image_header.h"
#include "tools/panel/panel_file.h"

namespace {

// Prints the text with %.*s because the input is not NUL-terminated and may contain NUL bytes.
[[noreturn]] void Fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "%s, for:\n%.*s\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

// Aborts on a non-finite value; otherwise appends the formatted number, so two reads of the same
// records give equal summaries.
void Number(std::string& summary, double value, std::string_view text) {
  if (!std::isfinite(value)) Fail("a number that is not finite", text);
  summary += meterctl::FormatNumber(value) + ' ';
}
// An absent value is written as "-; ", so absent and present values stay distinct in the summary.
void Number(std::string& summary, const std::optional<double>& value, std::string_view text) {
  if (value) Number(summary, *value, text);
  summary += value ? "; " : "-; ";
}
void Pair(std::string& summary, const meterctl::PanelPair& pair, std::string_view text) {
  Number(summary, pair.x, text);
  Number(summary, pair.y, text);
}
// An absent pair writes only "-; " and checks no numbers; a present pair writes both coordinates,
// then "; ".
void Pair(std::string& summary, const std::optional<meterctl::PanelPair>& pair, std::string_view text) {
  if (pair) {
    Number(summary, pair->x, text);
    Number(summary, pair->y, text);
  }
  summary += pair ? "; " : "-; ";
}
// A colour must fit in 24 bits: 0xFFFFFF passes and 0x1000000 aborts.
void Color(std::string& summary, uint32_t color, std::string_view text) {
  if (color > 0xFFFFFFu) Fail("a colour beyond #FFFFFF", text);
  summary += meterctl::FormatColor(color);
}
void Problems(std::string& summary, const std::vector<meterctl::PanelProblem>& problems, std::size_t lines,
              std::string_view text) {
  for (const meterctl::PanelProblem& problem : problems) {
    if (problem.line == 0 || problem.line > lines) Fail("a problem outside the text", text);
    if (problem.message.empty()) Fail("a problem that says nothing", text);
    summary += std::to_string(problem.line) + ':' + problem.message + '\n';
  }
}

void Subject(std::string& summary, const meterctl::PanelSubject& subject, std::string_view text) {
  // A subject that fell back must hold slot exactly 0; an empty optional slot also compares
  // unequal to 0 and aborts.
  if (subject.slotFellBack && subject.slot != 0) Fail("a subject fallen back to a slot other than 0", text);
  summary += subject.text + '|' + subject.base + '|' + (subject.slot ? std::to_string(*subject.slot) : "-") + '|' +
             (subject.digit ? std::to_string(*subject.digit) : "-") + ' ';
}

// Lines of records of one kind: in file order, inside the text.
class LineOrder {
 public:
  // Each record kind gets its own LineOrder, so order is checked only within a kind.
  LineOrder(std::size_t lines, std::string_view text) : lines_(lines), text_(text) {}
  void Check(std::size_t line) {
    // The check is strict and previous_ starts at 0, so the first line must be at least 1, and two
    // records of one kind on the same line abort.
    if (line <= previous_ || line > lines_) Fail("record lines out of order or outside the text", text_);
    previous_ = line;
  }

 private:
  std::size_t lines_;
  std::string_view text_;
  std::size_t previous_ = 0;
};

// Everything the reader made of the text, as text, checking as it goes.
std::string Summary(const meterctl::PanelFile& file, std::size_t lines, std::string_view text) {
  std::string summary;
  const meterctl::PanelBackground& background = file.background;
  // Only the upper bound is checked here, so a background line of 0 passes.
  if (background.line > lines) Fail("[This] outside the text", text);
  summary += std::to_string(background.line) + ' ' + background.daytimeImage + '|' + background.nighttimeImage + '\n';
  Color(summary, background.transparentColor, text);
  Problems(summary, background.problems, lines, text);
  Problems(summary, file.problems, lines, text);
  LineOrder needles(lines, text);
  for (const meterctl::PanelNeedle& needle : file.needles) {
    needles.Check(needle.line);
    summary += std::to_string(needle.line) + ' ' + needle.daytimeImage + '|' + needle.nighttimeImage + '|' +
               needle.function + '\n';
    Subject(summary, needle.subject, text);
    Pair(summary, needle.location, text);
    Pair(summary, needle.origin, text);
    for (const double value : {needle.initialAngle, needle.lastAngle, needle.minimum, needle.maximum}) {
      Number(summary, value, text);
    }
    for (const auto& value : {needle.radius, needle.naturalFreq, needle.dampingRatio}) Number(summary, value, text);
    // An absent damping key counts as 0 and passes; only a present negative value aborts.
    if (needle.naturalFreq.value_or(0) < 0 || needle.dampingRatio.value_or(0) < 0) Fail("a negative damping key", text);
    Color(summary, needle.color, text);
    Color(summary, needle.transparentColor, text);
    summary += (needle.backstop ? " backstop " : " ") + std::to_string(needle.layer) + '\n';
    Problems(summary, needle.problems, lines, text);
  }
  LineOrder numbers(lines, text);
  for (const meterctl::PanelDigitalNumber& number : file.digitalNumbers) {
    numbers.Check(number.line);
    summary += std::to_string(number.line) + ' ' + number.daytimeImage + '|' + number.nighttimeImage + '|' +
               number.function + ' ' + std::to_string(number.layer) + ' ' +
               (number.interval ? std::to_string(*number.interval) : "-") + '\n';
    Subject(summary, number.subject, text);
    Pair(summary, number.location, text);
    Color(summary, number.transparentColor, text);
    Problems(summary, number.problems, lines, text);
  }
  LineOrder gauges(lines, text);
  for (const meterctl::PanelDigitalGauge& gauge : file.digitalGauges) {
    gauges.Check(gauge.line);
    summary += std::to_string(gauge.line) + ' ' + gauge.function + ' ' + std::to_string(gauge.layer) + '\n';
    Subject(summary, gauge.subject, text);
    Pair(summary, gauge.location, text);
    for (const double value :
         {gauge.radius, gauge.initialAngle, gauge.lastAngle, gauge.minimum, gauge.maximum, gauge.step}) {
      Number(summary, value, text);
    }
    Color(summary, gauge.color, text);
    Problems(summary, gauge.problems, lines, text);
  }
  LineOrder linear(lines, text);
  for (const meterctl::PanelLinearGauge& gauge : file.linearGauges) {
    linear.Check(gauge.line);
    summary += std::to_string(gauge.line) + ' ' + gauge.daytimeImage + '|' + gauge.nighttimeImage + '|' +
               gauge.function + ' ' + std::to_string(gauge.layer) + ' ' + std::to_string(gauge.width) + '\n';
    Subject(summary, gauge.subject, text);
    Pair(summary, gauge.location, text);
    Pair(summary, gauge.direction, text);
    Number(summary, gauge.minimum, text);
    Number(summary, gauge.maximum, text);
    Color(summary, gauge.transparentColor, text);
    Problems(summary, gauge.problems, lines, text);
  }
  LineOrder elements(lines, text);
  // All element kinds are checked together here, so the combined list must also run in strict file
  // order.
  for (const meterctl::PanelElement& element : meterctl::PanelElements(file)) elements.Check(element.line);
  LineOrder others(lines, text);
  for (const meterctl::PanelOtherLine& other : file.otherLines) {
    others.Check(other.line);
    summary += std::to_string(other.line) + ' ' + other.section + '|' + other.text + '\n';
  }
  return summary;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A byte-order mark is recognised only as the exact three UTF-8 bytes at the very start.
  const bool marked = text.substr(0, 3) == "\xEF\xBB\xBF";

  // The same text with LF alone between lines, and the number of lines.
  std::string plain;
  // A CR directly before an LF is dropped and a lone CR becomes LF, so "a\r\nb\rc" becomes
  // "a\nb\nc".
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    plain += text[i] == '\r' ? '\n' : text[i];
  }
  // Each LF ends a line, and a last character that is not an LF ends one more: "a\nb" gives 2,
  // "a\n" gives 1, and empty text gives 0.
  std::size_t lines = 0;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (plain[i] == '\n' || i + 1 == plain.size()) ++lines;
  }

  // Only input whose header names a format and a size, and which ImageDamage finds whole, is
  // tested: a NUL byte appended must then still be found whole.
  const meterctl::ImageHeader header = meterctl::ReadImageHeader(text);
  if (!header.format.empty() && header.size && meterctl::ImageDamage(text).empty() &&
      !meterctl::ImageDamage(std::string(text) + '\0').empty()) {
    Fail("an image found whole, then damaged by a byte after its end", text);
  }

  const meterctl::PanelFile file = meterctl::ReadPanelFile(text);
  // The reader must report a byte-order mark exactly when the raw bytes start with one.
  if (file.byteOrderMark != marked) Fail("the byte-order mark taken for other text", text);
  const std::string summary = Summary(file, lines, text);
  // The LF-only text is summarised with the same line count; line numbers are part of the summary,
  // so the records must land on the same lines.
  if (Summary(meterctl::ReadPanelFile(plain), lines, plain) != summary) Fail("other records with LF line ends", text);
  // Only unmarked input gets a mark added; the marked read must report the mark and give the same
  // summary, so the mark must not shift line numbers or alter the first record.
  if (!marked) {
    const meterctl::PanelFile markedFile = meterctl::ReadPanelFile("\xEF\xBB\xBF" + plain);
    if (!markedFile.byteOrderMark || Summary(markedFile, lines, plain) != summary) {
      Fail("other records behind a byte-order mark", text);
    }
  }
  return 0;
}
