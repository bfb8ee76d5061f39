// meterctl check: explains how the plug-in reads a table, line by line, and
// warns about the format's silent pitfalls. It walks the text twice with the
// plug-in's own reader: first, converting only the cells that decide a
// point, to learn the table and the line that gives each key, which the
// findings about the whole curve need; then to explain each line in order,
// with those findings at the lines they concern. It keeps one line at a
// time, the table and an entry per key, and says a bounded amount about each
// line, however many cells it holds.

#include <algorithm>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "files/settings_file.h"
#include "files/table_file.h"
#include "meter/c_text.h"
#include "meter/curve.h"
#include "meter/input_source.h"
#include "meter/meter_update.h"
#include "tools/common/numbers.h"
#include "tools/common/text.h"
#include "tools/meterctl/command.h"
#include "tools/meterctl/input_files.h"
#include "tools/meterctl/report.h"
#include "tools/meterctl/settings_report.h"
#include "tools/meterctl/table_warnings.h"

namespace meterctl {
namespace {

// What the plug-in writes at the input of the point at index, were its
// value the one given: the neighbours on either side decide it alone.
int32_t ShownWithValue(const meter::CalibrationTable& table, std::size_t index, double value) {
  const std::size_t first = index > 0 ? index - 1 : 0;
  const std::size_t last = std::min(index + 1, table.size() - 1);
  std::vector<std::pair<double, double>> neighbours;
  for (std::size_t i = first; i <= last; ++i) {
    neighbours.emplace_back(table.keys()[i], i == index ? value : table.values()[i]);
  }
  meter::CalibrationTable local;
  local.InsertOrReplace(std::move(neighbours));
  return meter::ComputePanelValue(local, table.keys()[index]);
}

}  // namespace

std::string ByteOrderMarkWarning() {
  return "the file starts with a UTF-8 byte-order mark, which the plug-in reads as part of the first cell: that "
         "cell is then no number (it reads as 0) and no comment; save the file without the mark";
}

std::string LoneCarriageReturnWarning(std::size_t count) {
  return std::to_string(count) +
         " carriage return(s) without a line feed: the plug-in does not end lines there (a file saved with CR-only "
         "line ends reads as one line)";
}

LoneCarriageReturns FindLoneCarriageReturns(std::string_view text) {
  const std::string_view read = text.substr(0, text.find('\x1A'));
  LoneCarriageReturns found;
  std::size_t line = 1;
  for (std::size_t i = 0; i < read.size(); ++i) {
    if (read[i] == '\n') ++line;
    if (read[i] != '\r') continue;
    const std::size_t next = read.find_first_not_of('\r', i);
    if (next != std::string_view::npos && read[next] != '\n' && found.count++ == 0) found.firstLine = line;
  }
  return found;
}

std::string HeaderWarning(std::string_view line, double key, double value) {
  return "header " + Quoted(line) + " reads as the point " + FormatPoint(key, value) + "; start it with #";
}

std::string OutOfInt32Warning(double value) {
  return "panel value " + FormatNumber(value) + " is outside the int32 range: the plug-in writes " +
         OutOfRangePanelText() + " there";
}

std::string RepeatedKeyWarning(double key, std::size_t earlierLine, double value) {
  return "key " + FormatNumber(key) + " was given on line " + std::to_string(earlierLine) + " too; this line's value " +
         FormatNumber(value) + " replaces it";
}

// At a point's own input the plug-in rounds the input to single precision
// and truncates the curve, which can land one below (or, for negative
// values, above) the value.
std::optional<std::string> PointNotShownWarning(const meter::CalibrationTable& table, std::size_t index) {
  if (table.size() < 2) return std::nullopt;
  const double key = table.keys()[index];
  const double value = table.values()[index];
  const int32_t meant = meter::TruncateToPanelValue(value);
  const int32_t shown = meter::ComputePanelValue(table, key);
  if (shown == meant || !meter::TruncationFitsInt32(value)) return std::nullopt;
  std::string text = "point " + FormatPoint(key, value) + " shows " + std::to_string(shown) + ", not " +
                     std::to_string(meant) + ": the plug-in rounds the input to single precision (" +
                     FormatNumber(meter::RoundToFloat32(key)) + ") before the curve and cuts the result toward zero";
  // Half a unit further from zero shows the value meant, unless the curve is
  // steep enough there to undo that.
  const double suggested = meant >= 0 ? meant + 0.5 : meant - 0.5;
  if (ShownWithValue(table, index, suggested) == meant) {
    text += "; write the panel value as " + FormatNumber(suggested) + " to show " + std::to_string(meant);
  } else if (ShownWithValue(table, index, value) == meant) {
    text += "; write the input as " + FormatNumber(meter::RoundToFloat32(key)) + ", exact in single precision";
  }
  return text;
}

namespace {

// Cells named one by one, per line and kind of warning; the rest are counted.
constexpr std::size_t kMostCellsNamed = 3;

// A carriage return the plug-in does not take for a line end: one that more
// text follows on the same line. Carriage returns right before the line end
// (CR CR LF) are white space at the end of the last cell.
bool HoldsLoneCarriageReturn(std::string_view line) {
  const std::size_t cr = line.find('\r');
  return cr != std::string_view::npos && line.find_first_not_of('\r', cr) != std::string_view::npos;
}

// Something known only once the whole table is read, told at a line.
struct Finding {
  std::size_t line;
  bool warning;
  std::string text;
};

// What a cell that reads as a number other than it looks says, if anything:
// a separator the plug-in does not know, another exponent letter, a
// spreadsheet's own cell separator.
std::optional<std::string> NumberWarning(std::string_view cell, const meter::CellValue& value) {
  if (cell.find(';') != std::string_view::npos) {
    return std::string(
        "holds a ';': the plug-in separates cells at commas only and reads this one up to where its "
        "number ends (a spreadsheet saving with ';'?)");
  }
  if (meter::TrimCSpace(cell).find('\t') != std::string_view::npos) {
    return std::string(
        "holds a tab: the plug-in separates cells at commas only and reads this one up to where its "
        "number ends (a spreadsheet saving with tabs?)");
  }
  switch (value.kind) {
    case meter::CellKind::kNotANumber: return std::string("is not a number and reads as 0");
    case meter::CellKind::kDanglingExponent: return std::string("has an exponent without digits and reads as 0");
    case meter::CellKind::kOutOfRange: return std::string("is out of the float64 range and reads as 0");
    case meter::CellKind::kBlank: return std::nullopt;
    case meter::CellKind::kNumber: break;
  }
  const std::string_view rest = cell.substr(value.end);
  if (meter::IsCBlank(rest)) return std::nullopt;
  const std::string readsAs = "reads as " + FormatNumber(value.value) + ": ";
  const auto digitAt = [&](std::size_t at) { return at < rest.size() && rest[at] >= '0' && rest[at] <= '9'; };
  // A separator between digits: what the author most likely meant is the
  // number without its separators.
  for (const std::string_view separator : {"'", "\xC2\xA0", "\xA0", "\xE2\x80\xAF", ".", " "}) {
    if (!rest.starts_with(separator) || !digitAt(separator.size())) continue;
    std::string meant;
    for (const char c : meter::TrimCSpace(cell)) {
      if ((c >= '0' && c <= '9') || c == '-' || c == '+' || (c == '.' && separator != ".")) meant += c;
    }
    if (separator == " ") return readsAs + "a blank ends the number; write " + meant + " if that is what it means";
    return readsAs + "the plug-in knows no thousands separators and stops at " + Quoted(separator) + "; write " + meant;
  }
  if ((rest[0] == 'd' || rest[0] == 'D') &&
      (digitAt(1) || ((rest.size() > 1 && (rest[1] == '+' || rest[1] == '-')) && digitAt(2)))) {
    return readsAs + "the plug-in's exponent is written with e, not " + std::string(1, rest[0]) + "; write " +
           std::string(meter::TrimCSpace(cell.substr(0, value.end))) + "e" +
           std::string(meter::TrimCSpace(rest.substr(1)));
  }
  if (value.value == 0) {
    return "reads as 0: only its leading " + Quoted(meter::TrimCSpaceStart(cell.substr(0, value.end))) +
           " is a number (no hexadecimal, no words)";
  }
  return std::nullopt;
}

// What the reader did with one line, kept within bounds whatever the line
// holds.
struct LineFacts {
  std::size_t number = 0;
  std::string_view text;
  bool comment = false;      // the first cell is a mark
  std::size_t markCell = 0;  // the cell whose mark ended the line (0: none, or a comment)
  std::size_t cells = 0;     // cells read before a mark
  meter::CellKind keyKind = meter::CellKind::kBlank;
  bool keyEmpty = true;
  std::optional<std::pair<std::size_t, std::string_view>> quoted;  // the first cell in quotes
  std::vector<std::string> numberWarnings;                         // the first few
  std::size_t numberWarningCount = 0;
  std::vector<std::pair<std::size_t, double>> blankCells;  // the first few value cells that are blank
  std::size_t blankCellCount = 0;
  bool blankCellPending = false;  // the last cell was a blank value cell, waiting for what it stores
  std::size_t stores = 0;
  double key = 0;
  double lastValue = 0;
};

// Walks the table as the plug-in reads it and explains each line as soon as
// it is complete, followed by what the whole table says about that line.
class TableChecker : public meter::TableWalkObserver {
 public:
  TableChecker(Reporter& reporter, std::string file, std::string_view text, std::vector<Finding> findings)
      : reporter_(reporter), file_(std::move(file)), findings_(std::move(findings)) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") byteOrderMark_ = true;
    const LoneCarriageReturns lone = FindLoneCarriageReturns(text);
    loneCarriageReturns_ = lone.count;
    firstLoneCarriageReturnLine_ = lone.firstLine;
    const std::string_view read = text.substr(0, text.find('\x1A'));
    if (read.size() < text.size()) {
      endOfFileMarkLine_ = static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n')) + 1;
      bytesAfterEndOfFileMark_ = text.size() - read.size() - 1;
    }
  }

  void Line(std::size_t number, std::string_view text) {
    Finish();
    line_ = LineFacts{};
    line_.number = number;
    line_.text = text;
  }
  void Mark(std::size_t /*number*/, std::size_t cellIndex) {
    if (cellIndex == 0) {
      line_.comment = true;
    } else {
      line_.markCell = cellIndex;
    }
  }
  void Cell(std::size_t /*number*/, std::size_t cellIndex, std::string_view cell, const meter::CellValue& value) {
    ++line_.cells;
    if (cellIndex == 0) {
      line_.keyKind = value.kind;
      line_.keyEmpty = cell.empty();
    }
    if (!line_.quoted && meter::TrimCSpaceStart(cell).starts_with('"')) line_.quoted.emplace(cellIndex, cell);
    if (std::optional<std::string> warning = NumberWarning(cell, value)) {
      if (line_.numberWarningCount++ < kMostCellsNamed) {
        line_.numberWarnings.push_back("cell " + std::to_string(cellIndex + 1) + " " + Quoted(cell) + " " + *warning);
      }
    }
    line_.blankCellPending = cellIndex > 0 && !cell.empty() && value.kind == meter::CellKind::kBlank;
    if (line_.blankCellPending && line_.blankCellCount++ < kMostCellsNamed) line_.blankCells.emplace_back(cellIndex, 0);
  }
  void Store(std::size_t /*number*/, double key, double value) {
    if (line_.stores++ == 0) line_.key = key;
    line_.lastValue = value;
    if (line_.blankCellPending && line_.blankCellCount <= kMostCellsNamed) line_.blankCells.back().second = value;
    line_.blankCellPending = false;
  }

  // Explains the last line, then what comes after the lines.
  void End() {
    Finish();
    if (endOfFileMarkLine_ > 0) {
      Warn(endOfFileMarkLine_, "byte 0x1A ends the file for the plug-in: the " +
                                   std::to_string(bytesAfterEndOfFileMark_) + " byte(s) after it are not read");
    }
    TellFindingsUpTo(static_cast<std::size_t>(-1));
  }

 private:
  void Say(std::size_t line, const std::string& text) { reporter_.Say(file_, line, text); }
  void Warn(std::size_t line, const std::string& text) { reporter_.Warn(file_, line, text); }

  void Finish() {
    if (line_.number == 0) return;
    Explain(line_);
    TellFindingsUpTo(line_.number);
    line_.number = 0;
  }

  void TellFindingsUpTo(std::size_t line) {
    for (; nextFinding_ < findings_.size() && findings_[nextFinding_].line <= line; ++nextFinding_) {
      const Finding& finding = findings_[nextFinding_];
      if (finding.warning) {
        reporter_.Warn(file_, finding.line, finding.text);
      } else {
        reporter_.Note(file_, finding.line, finding.text);
      }
    }
  }

  void Explain(const LineFacts& line) {
    const std::size_t n = line.number;
    if (n == 1 && byteOrderMark_) {
      Warn(1, ByteOrderMarkWarning());
    }
    if (n == firstLoneCarriageReturnLine_) {
      Warn(n, LoneCarriageReturnWarning(loneCarriageReturns_));
    }
    if (line.comment) {
      Say(n, "comment");
      return;
    }
    if (line.cells == 0 || (line.stores == 0 && meter::IsCBlank(line.text))) {
      Say(n, "blank: gives nothing");
      return;
    }
    // On a line that holds lone carriage returns, that warning says why its
    // cells look as they do.
    if (!HoldsLoneCarriageReturn(line.text)) WarnAboutCells(line);
    if (line.stores == 0) {
      const std::string why =
          line.markCell > 0 ? "the key's values are cut off by the mark in cell " + std::to_string(line.markCell + 1)
                            : "a key without a value adds nothing";
      Warn(n, "line " + Quoted(line.text) + " gives no point: " + why);
      return;
    }
    std::string explanation = "point " + FormatPoint(line.key, line.lastValue);
    if (line.stores > 1) explanation += " (the last value on the line wins)";
    if (line.markCell > 0) explanation += "; cells from " + std::to_string(line.markCell + 1) + " on are a comment";
    const auto [earlier, first] = lineOfKey_.try_emplace(line.key, n);
    if (first) {
      Say(n, explanation);
      return;
    }
    Say(n, explanation + "; overwrites the value from line " + std::to_string(earlier->second));
    Warn(n, RepeatedKeyWarning(line.key, earlier->second, line.lastValue));
    earlier->second = n;
  }

  void WarnAboutCells(const LineFacts& line) {
    const std::size_t n = line.number;
    if (n == 1 && byteOrderMark_) {
      // Behind a byte-order mark the first cell is no number, whatever it
      // holds: that warning says so, and what the line is without the mark
      // is for a check of the file saved without it to say.
    } else if (line.quoted) {
      Warn(n, "cell " + std::to_string(line.quoted->first + 1) + " " + Quoted(line.quoted->second) +
                  " is in quotes: the plug-in does not remove quotes, so the quoted cells are not numbers and read "
                  "as 0; save the file without quotes");
    } else if (line.stores > 0 && line.keyKind == meter::CellKind::kNotANumber) {
      Warn(n, HeaderWarning(line.text, line.key, line.lastValue));
    } else {
      for (const std::string& warning : line.numberWarnings) Warn(n, warning);
      WarnAboutMore(n, line.numberWarningCount, "cells like these");
    }
    if (line.stores > 0 && line.keyKind == meter::CellKind::kBlank) {
      Warn(n, std::string("the key cell is ") + (line.keyEmpty ? "empty" : "blank") +
                  ": the line takes the number read last, " + FormatNumber(line.key) + ", as its key");
    }
    for (const auto& [index, value] : line.blankCells) {
      Warn(n, "cell " + std::to_string(index + 1) + " is blank: it repeats the number read last, so the value is " +
                  FormatNumber(value));
    }
    WarnAboutMore(n, line.blankCellCount, "blank cells");
    if (line.stores > 1) {
      Warn(n, "the line holds " + std::to_string(line.stores) + " values and only the last, " +
                  FormatNumber(line.lastValue) + ", counts (decimal commas? the plug-in reads 40.5, not 40,5)");
    }
    if (line.stores > 0 && !meter::TruncationFitsInt32(line.lastValue)) {
      Warn(n, OutOfInt32Warning(line.lastValue));
    }
  }

  void WarnAboutMore(std::size_t n, std::size_t count, const char* what) {
    if (count <= kMostCellsNamed) return;
    Warn(n, "and " + std::to_string(count - kMostCellsNamed) + " more " + what + " on this line");
  }

  Reporter& reporter_;
  std::string file_;
  std::vector<Finding> findings_;  // in line order
  std::size_t nextFinding_ = 0;
  LineFacts line_;
  std::unordered_map<double, std::size_t> lineOfKey_;  // 0.0 and -0.0 hash alike, as they are one key
  bool byteOrderMark_ = false;
  std::size_t loneCarriageReturns_ = 0;
  std::size_t firstLoneCarriageReturnLine_ = 0;
  std::size_t endOfFileMarkLine_ = 0;
  std::size_t bytesAfterEndOfFileMark_ = 0;
};

// The table as the plug-in reads it, and the line that gives each key its
// value.
struct TableWithLines {
  struct Entry {
    std::size_t line;  // the last line that gives the key
    double value;      // the value it gives there
  };
  meter::CalibrationTable table;
  std::unordered_map<double, Entry> keys;  // 0.0 and -0.0 hash alike, as they are one key

  std::size_t LineOf(double key) const {
    const auto found = keys.find(key);
    return found != keys.end() ? found->second.line : 0;
  }
};

// Keeps each key's last line and value, as the plug-in's load does: the
// key stored first keeps its bits, a later value replaces an earlier one.
struct KeyLines : meter::TableWalkObserver {
  static constexpr bool kEveryCell = false;
  std::unordered_map<double, TableWithLines::Entry>* keys;
  void Store(std::size_t line, double key, double value) { (*keys)[key] = {line, value}; }
};

// The table and its keys' lines, from one walk.
TableWithLines ReadWithLines(std::string_view text) {
  TableWithLines read;
  KeyLines keyLines;
  keyLines.keys = &read.keys;
  meter::WalkTableText(text, keyLines);
  std::vector<std::pair<double, double>> points;
  points.reserve(read.keys.size());
  for (const auto& [key, entry] : read.keys) points.emplace_back(key, entry.value);
  read.table.InsertOrReplace(std::move(points));
  return read;
}

// Where the panel value turns back while the input rises: the needle would
// swing back, most often a typing slip, but some instruments are made so.
void NoteTurningPoints(const TableWithLines& read, std::vector<Finding>& findings) {
  const auto& keys = read.table.keys();
  const auto& values = read.table.values();
  int direction = 0;
  for (std::size_t i = 1; i < keys.size(); ++i) {
    const int step = values[i] > values[i - 1] ? 1 : values[i] < values[i - 1] ? -1 : 0;
    if (step == 0) continue;
    if (direction != 0 && step != direction) {
      const std::size_t turn = read.LineOf(keys[i - 1]);
      findings.push_back({turn, false,
                          std::string("the panel value ") + (direction > 0 ? "rises" : "falls") + " to " +
                              FormatNumber(values[i - 1]) + " at input " + FormatNumber(keys[i - 1]) + " (line " +
                              std::to_string(turn) + ") and " + (step > 0 ? "rises" : "falls") + " to " +
                              FormatNumber(values[i]) + " at input " + FormatNumber(keys[i]) + " (line " +
                              std::to_string(read.LineOf(keys[i])) +
                              "): the needle turns back there (a typing slip? some instruments are meant to)"});
    }
    direction = step;
  }
}

// Points the instrument does not show as written: at a point's own input
// the plug-in rounds the input to single precision and truncates the curve,
// which can land one below (or, for negative values, above) the value.
void WarnAboutPointsNotShown(const TableWithLines& read, std::vector<Finding>& findings) {
  const meter::CalibrationTable& table = read.table;
  if (table.size() < 2) return;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (std::optional<std::string> text = PointNotShownWarning(table, i)) {
      findings.push_back({read.LineOf(table.keys()[i]), true, std::move(*text)});
    }
  }
}

// With an input source whose values are int32 entries, every int32 is an
// input a host can send: say where the curve leaves the int32 range there.
void WarnAboutEntryInputRange(const TableWithLines& read, const meter::MeterConfig& config,
                              std::vector<Finding>& findings) {
  const meter::CalibrationTable& table = read.table;
  const meter::InputSource& source = config.inputData.source();
  if (table.size() < 2 || source.keyword == nullptr || source.keyword->kind == meter::InputKind::kVehicleField) {
    return;
  }
  const struct {
    double input;
    std::size_t point;  // the end whose segment is continued there
  } ends[] = {{-2147483648.0, 0}, {2147483647.0, table.size() - 1}};
  for (const auto& end : ends) {
    // The input as the plug-in hands it to the curve: rounded to float32.
    const double value = meter::EvaluateCurve(table, meter::RoundToFloat32(end.input));
    if (meter::TruncationFitsInt32(value)) continue;
    findings.push_back({read.LineOf(table.keys()[end.point]), true,
                        "at the " + std::string(end.point == 0 ? "lowest" : "highest") + " entry value, " +
                            FormatNumber(end.input) + ", the curve continued from here gives " + FormatNumber(value) +
                            ", outside the int32 range: the plug-in writes " + OutOfRangePanelText() + " there"});
  }
}

void ReportSettings(const std::string& path, const SettingsInForce& settings, std::ostream& out, Reporter& reporter) {
  out << path << ": " << DescribeSettings(settings) << '\n';
  ReportSettingsFindings(reporter, settings, path);
  const meter::MeterConfig& config = settings.config;
  const meter::InputSource& source = config.inputData.source();
  out << path << ": InputData " << Quoted(config.inputData.text()) << " selects "
      << (source.keyword != nullptr ? source.keyword->meaning : "no input");
  if (source.keyword != nullptr && source.keyword->kind != meter::InputKind::kVehicleField) {
    out << " (entry " << static_cast<int>(source.entry) << ")";
  }
  out << "; OutputPanel " << config.outputPanel << '\n';
  if (meter::IsPanelSlot(config.outputPanel)) {
    out << path << ": the panel value goes to panel slot " << config.outputPanel << '\n';
  }
}

int Check(const Arguments& args, std::ostream& out, std::ostream& err) {
  const auto& positional = args.positional();
  if (positional.size() != 1) return Fail(err, "check: one table is needed");
  const std::string& path = positional[0];
  std::string error;
  const std::optional<std::string> text = ReadInput(path, error);
  if (!text) return Fail(err, error);
  std::optional<SettingsInForce> settings;
  const std::optional<std::string> settingsPath = args.Value("--settings");
  if (settingsPath) {
    settings = ReadSettingsWithOrigins(settingsPath, error);
    if (!settings) return Fail(err, error);
  }

  Reporter reporter(out);
  std::size_t points = 0;
  std::optional<std::pair<double, double>> inputRange;
  if (LooksLikeUtf16(*text)) {
    reporter.Warn(path, 1, Utf16Warning());
    meter::CalibrationTable table;
    meter::MergeTableText(*text, table);
    points = table.size();
    if (!table.empty()) inputRange.emplace(table.keys().front(), table.keys().back());
  } else {
    TableWithLines read = ReadWithLines(*text);
    std::vector<Finding> findings;
    NoteTurningPoints(read, findings);
    WarnAboutPointsNotShown(read, findings);
    if (settings) WarnAboutEntryInputRange(read, settings->config, findings);
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    points = read.table.size();
    if (points > 0) inputRange.emplace(read.table.keys().front(), read.table.keys().back());
    // Only the table's size is needed from here on.
    read = TableWithLines{};
    TableChecker checker(reporter, path, *text, std::move(findings));
    meter::WalkTableText(*text, checker);
    checker.End();
  }
  WarnAboutTooFewPoints(reporter, path, points);
  if (settings) ReportSettings(*settingsPath, *settings, out, reporter);

  out << path << ": " << points << " point(s)";
  if (inputRange) out << ", inputs " << FormatNumber(inputRange->first) << " to " << FormatNumber(inputRange->second);
  out << "; " << reporter.warnings() << " warning(s)\n";
  return reporter.warnings() > 0 ? 1 : 0;
}

constexpr OptionSpec kCheckOptions[] = {{"--settings", true}};

}  // namespace

const Command kCheckCommand = {
    "check",
    "explain the table, warn about pitfalls",
    kCheckOptions,
    Check,
};

}  // namespace meterctl
