// meterctl check: explains how the plug-in reads a table, line by line, and
// warns about the format's silent pitfalls. It walks the text once with the
// plug-in's own reader and keeps one line at a time, plus one entry per key.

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
#include "platform/platform.h"
#include "platform/portable/ini_profile.h"
#include "tools/meterctl/command.h"
#include "tools/meterctl/meterctl.h"
#include "tools/meterctl/system.h"
#include "tools/meterctl/text.h"

namespace meterctl {
namespace {

std::string Point(double key, double value) {
  return "(" + FormatNumber(key) + ", " + FormatNumber(value) + ")";
}

// The input keywords as an author writes them: "SPEED, ..., PANELn, SOUNDn
// with n 0-255".
std::string KeywordList() {
  std::string list;
  for (const meter::InputKeyword& keyword : meter::kInputKeywords) {
    if (!list.empty()) list += ", ";
    list += keyword.text;
    if (keyword.kind != meter::InputKind::kVehicleField) list += 'n';
  }
  return list + " with n 0-" + std::to_string(meter::kHostArraySize - 1);
}

// UTF-16 ("Unicode text" in Windows' editors): a byte-order mark of its own,
// or NUL bytes in a good share of the first characters.
bool LooksLikeUtf16(std::string_view text) {
  if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") return true;
  const std::string_view head = text.substr(0, 4096);
  return head.size() >= 4 && static_cast<std::size_t>(std::count(head.begin(), head.end(), '\0')) * 3 > head.size();
}

class Reporter {
 public:
  Reporter(std::string name, std::ostream& out) : name_(std::move(name)), out_(out) {}

  void Say(std::size_t line, const std::string& text) { out_ << name_ << ':' << line << ": " << text << '\n'; }
  void Warn(std::size_t line, const std::string& text) {
    ++warnings_;
    out_ << name_ << ':' << line << ": warning: " << text << '\n';
  }
  void Note(std::size_t line, const std::string& text) {
    out_ << name_ << ':' << line << ": note: " << text << '\n';
  }
  // A warning about a whole file, this one or another.
  void WarnAbout(const std::string& file, const std::string& text) {
    ++warnings_;
    out_ << file << ": warning: " << text << '\n';
  }
  int warnings() const { return warnings_; }

 private:
  std::string name_;
  std::ostream& out_;
  int warnings_ = 0;
};

// What the reader did with one line.
struct LineFacts {
  struct Cell {
    std::size_t index;
    std::string_view text;
    meter::CellValue value;
  };
  std::size_t number = 0;
  std::string_view text;
  bool comment = false;        // the first cell is a mark
  std::size_t markCell = 0;    // the cell whose mark ended the line (0: none, or a comment)
  std::vector<Cell> cells;     // every cell read before a mark
  std::vector<std::pair<double, double>> stores;  // values stored, in order
};

// Walks the table as the plug-in reads it and explains each line as soon as
// it is complete.
class TableChecker : public meter::TableWalkObserver {
 public:
  TableChecker(Reporter& reporter, std::string_view text) : reporter_(reporter) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") byteOrderMark_ = true;
    const std::string_view read = text.substr(0, text.find('\x1A'));
    std::size_t line = 1;
    for (std::size_t i = 0; i < read.size(); ++i) {
      if (read[i] == '\n') ++line;
      if (read[i] == '\r' && (i + 1 == read.size() || read[i + 1] != '\n')) {
        if (loneCarriageReturns_++ == 0) firstLoneCarriageReturnLine_ = line;
      }
    }
    if (read.size() < text.size()) {
      endOfFileMarkLine_ = line;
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
    line_.cells.push_back({cellIndex, cell, value});
  }
  void Store(std::size_t /*number*/, double key, double value) { line_.stores.emplace_back(key, value); }

  // Explains the last line, then what comes after the lines.
  void End() {
    Finish();
    if (endOfFileMarkLine_ > 0) {
      reporter_.Warn(endOfFileMarkLine_, "byte 0x1A ends the file for the plug-in: the " +
                                             std::to_string(bytesAfterEndOfFileMark_) +
                                             " byte(s) after it are not read");
    }
  }

  // The line that gave a key its value last.
  std::size_t LineOf(double key) const {
    const auto found = lineOfKey_.find(key);
    return found != lineOfKey_.end() ? found->second : 0;
  }

 private:
  void Finish() {
    if (line_.number == 0) return;
    Explain(line_);
    line_.number = 0;
  }

  void Explain(const LineFacts& line) {
    const std::size_t n = line.number;
    if (n == 1 && byteOrderMark_) {
      reporter_.Warn(1, "the file starts with a UTF-8 byte-order mark, which the plug-in reads as part of "
                        "the first cell (a comment there becomes a point); save the file without it");
    }
    if (n == firstLoneCarriageReturnLine_) {
      reporter_.Warn(n, std::to_string(loneCarriageReturns_) +
                            " carriage return(s) without a line feed: the plug-in does not end lines "
                            "there (a file saved with CR-only line ends reads as one line)");
    }
    if (line.comment) {
      reporter_.Say(n, "comment");
      return;
    }
    if (line.cells.empty() || (line.stores.empty() && meter::IsCBlank(line.text))) {
      reporter_.Say(n, "blank: gives nothing");
      return;
    }
    // On a line that holds lone carriage returns, that warning says why its
    // cells look as they do.
    if (line.text.find('\r') == std::string_view::npos) WarnAboutCells(line);
    if (line.stores.empty()) {
      const std::string why = line.markCell > 0 ? "the key's values are cut off by the mark in cell " +
                                                      std::to_string(line.markCell + 1)
                                                : "a key without a value adds nothing";
      reporter_.Warn(n, "line " + Quoted(line.text) + " gives no point: " + why);
      return;
    }
    const auto& [key, value] = line.stores.back();
    std::string explanation = "point " + Point(key, value);
    if (line.stores.size() > 1) explanation += " (the last value on the line wins)";
    if (line.markCell > 0) {
      explanation += "; cells from " + std::to_string(line.markCell + 1) + " on are a comment";
    }
    const auto [earlier, first] = lineOfKey_.try_emplace(key, n);
    if (first) {
      reporter_.Say(n, explanation);
      return;
    }
    reporter_.Say(n, explanation + "; overwrites the value from line " + std::to_string(earlier->second));
    reporter_.Warn(n, "key " + FormatNumber(key) + " was given on line " + std::to_string(earlier->second) +
                          " too; this line's value " + FormatNumber(value) + " replaces it");
    earlier->second = n;
  }

  void WarnAboutCells(const LineFacts& line) {
    const std::size_t n = line.number;
    const auto quoted = std::find_if(line.cells.begin(), line.cells.end(),
                                     [](const auto& cell) { return meter::TrimCSpaceStart(cell.text).starts_with('"'); });
    if (quoted != line.cells.end()) {
      reporter_.Warn(n, "cell " + std::to_string(quoted->index + 1) + " " + Quoted(quoted->text) +
                            " is in quotes: the plug-in does not remove quotes, so the quoted cells are "
                            "not numbers and read as 0; save the file without quotes");
    } else if (!line.stores.empty() && line.cells[0].value.kind == meter::CellKind::kNotANumber) {
      const auto& [key, value] = line.stores.back();
      reporter_.Warn(n, "header " + Quoted(line.text) + " reads as the point " + Point(key, value) +
                            "; start it with #");
    } else {
      for (const auto& cell : line.cells) WarnAboutNumber(n, cell);
    }
    const auto& keyCell = line.cells[0];
    if (!line.stores.empty() && keyCell.value.kind == meter::CellKind::kBlank) {
      reporter_.Warn(n, std::string("the key cell is ") + (keyCell.text.empty() ? "empty" : "blank") +
                            ": the line takes the number read last, " + FormatNumber(line.stores[0].first) +
                            ", as its key");
    }
    std::size_t store = 0;
    for (const auto& cell : line.cells) {
      if (cell.index == 0 || cell.text.empty()) continue;
      const double stored = line.stores[store++].second;
      if (cell.value.kind == meter::CellKind::kBlank) {
        reporter_.Warn(n, "cell " + std::to_string(cell.index + 1) +
                              " is blank: it repeats the number read last, so the value is " +
                              FormatNumber(stored));
      }
    }
    if (line.stores.size() > 1) {
      reporter_.Warn(n, "the line holds " + std::to_string(line.stores.size()) + " values and only the last, " +
                            FormatNumber(line.stores.back().second) +
                            ", counts (decimal commas? the plug-in reads 40.5, not 40,5)");
    }
    if (!line.stores.empty() && !meter::TruncationFitsInt32(line.stores.back().second)) {
      reporter_.Warn(n, "panel value " + FormatNumber(line.stores.back().second) +
                            " is outside the int32 range: the plug-in writes -2147483648 there");
    }
  }

  void WarnAboutNumber(std::size_t n, const LineFacts::Cell& cell) {
    const std::string where = "cell " + std::to_string(cell.index + 1) + " " + Quoted(cell.text);
    if (cell.text.find(';') != std::string_view::npos) {
      reporter_.Warn(n, where + " holds a ';': the plug-in separates cells at commas only and reads this "
                                "one up to where its number ends (a spreadsheet saving with ';'?)");
      return;
    }
    switch (cell.value.kind) {
      case meter::CellKind::kNotANumber:
        reporter_.Warn(n, where + " is not a number and reads as 0");
        break;
      case meter::CellKind::kDanglingExponent:
        reporter_.Warn(n, where + " has an exponent without digits and reads as 0");
        break;
      case meter::CellKind::kOutOfRange:
        reporter_.Warn(n, where + " is out of the float64 range and reads as 0");
        break;
      case meter::CellKind::kNumber:
        if (cell.value.value == 0 && !meter::IsCBlank(cell.text.substr(cell.value.end))) {
          reporter_.Warn(n, where + " reads as 0: only its leading " +
                                Quoted(meter::TrimCSpaceStart(cell.text.substr(0, cell.value.end))) +
                                " is a number (no hexadecimal, no words)");
        }
        break;
      case meter::CellKind::kBlank: break;
    }
  }

  Reporter& reporter_;
  LineFacts line_;
  std::unordered_map<double, std::size_t> lineOfKey_;  // 0.0 and -0.0 hash alike, as they are one key
  bool byteOrderMark_ = false;
  std::size_t loneCarriageReturns_ = 0;
  std::size_t firstLoneCarriageReturnLine_ = 0;
  std::size_t endOfFileMarkLine_ = 0;
  std::size_t bytesAfterEndOfFileMark_ = 0;
};

// Where the panel value turns back while the input rises: the needle would
// swing back, most often a typing slip, but some instruments are made so.
void NoteTurningPoints(const meter::CalibrationTable& table, const TableChecker& checker, Reporter& reporter) {
  const auto& keys = table.keys();
  const auto& values = table.values();
  int direction = 0;
  for (std::size_t i = 1; i < keys.size(); ++i) {
    const int step = values[i] > values[i - 1] ? 1 : values[i] < values[i - 1] ? -1 : 0;
    if (step == 0) continue;
    if (direction != 0 && step != direction) {
      const std::size_t turn = checker.LineOf(keys[i - 1]);
      reporter.Note(turn, std::string("the panel value ") + (direction > 0 ? "rises" : "falls") + " to " +
                              FormatNumber(values[i - 1]) + " at input " + FormatNumber(keys[i - 1]) +
                              " (line " + std::to_string(turn) + ") and " + (step > 0 ? "rises" : "falls") +
                              " to " + FormatNumber(values[i]) + " at input " + FormatNumber(keys[i]) +
                              " (line " + std::to_string(checker.LineOf(keys[i])) +
                              "): the needle turns back there (a typing slip? some instruments are "
                              "meant to)");
    }
    direction = step;
  }
}

bool IsPlainDecimal(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

void CheckSettings(const std::string& path, const std::string& bytes, const meter::MeterConfig& config,
                   std::ostream& out, Reporter& reporter) {
  if (!meter::HasProfileSection(bytes, meter::kSettingsSection)) {
    reporter.WarnAbout(path, "there is no [" + std::string(meter::kSettingsSection) +
                                 "] section: the plug-in reads none of its settings from this file");
  }
  if (!ReadsSettingsThroughWindows()) {
    // Here the portable reader stands in for Windows' profile service, which
    // the plug-in uses; say where the two can read the file differently.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
      reporter.WarnAbout(path, "the file starts with a UTF-8 byte-order mark: Windows' profile service may "
                               "read its first section differently from meterctl here; save it without");
    }
    for (const meter::Setting& setting : meter::kSettings) {
      if (setting.integer == nullptr) continue;
      const std::optional<std::string> value = meter::FindProfileValue(bytes, meter::kSettingsSection, setting.key);
      if (value && !value->empty() && !IsPlainDecimal(*value)) {
        reporter.WarnAbout(path, std::string(setting.key) + " " + Quoted(*value) +
                                     " is not a plain decimal integer: meterctl here reads it as " +
                                     std::to_string(config.*setting.integer) +
                                     ", while Windows' profile service, which the plug-in uses, may read "
                                     "it otherwise (hexadecimal, octal, text after the digits); write it "
                                     "in decimal");
      }
    }
  }
  const meter::InputSource& source = config.inputData.source();
  out << path << ": InputData " << Quoted(config.inputData.text()) << " selects "
      << (source.keyword != nullptr ? source.keyword->meaning : "no input");
  if (source.keyword != nullptr && source.keyword->kind != meter::InputKind::kVehicleField) {
    out << " (entry " << static_cast<int>(source.entry) << ")";
  }
  out << "; OutputPanel " << config.outputPanel << '\n';
  if (config.outputPanel >= 0 && config.outputPanel < meter::kHostArraySize) {
    out << path << ": the panel value goes to panel slot " << config.outputPanel << '\n';
  } else {
    reporter.WarnAbout(path, "OutputPanel " + std::to_string(config.outputPanel) +
                                 " is outside 0-" + std::to_string(meter::kHostArraySize - 1) +
                                 ": the plug-in writes no panel slot");
  }
  if (source.keyword == nullptr) {
    reporter.WarnAbout(path, "InputData " + Quoted(config.inputData.text()) +
                                 " names no known input (" + KeywordList() +
                                 "): the plug-in keeps the last input value, 0 at start");
  }
  if (config.developMode != 0) {
    out << path << ": developer mode is on: the slot shows the hand-set value, not the table\n";
  }
}

// With an input source whose values are int32 entries, every int32 is an
// input a host can send: say where the curve leaves the int32 range there.
void CheckEntryInputRange(const meter::CalibrationTable& table, const meter::MeterConfig& config,
                          const TableChecker& checker, Reporter& reporter) {
  const meter::InputSource& source = config.inputData.source();
  if (table.size() < 2 || source.keyword == nullptr ||
      source.keyword->kind == meter::InputKind::kVehicleField) {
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
    reporter.Warn(checker.LineOf(table.keys()[end.point]),
                  "at the " + std::string(end.point == 0 ? "lowest" : "highest") + " entry value, " +
                      FormatNumber(end.input) + ", the curve continued from here gives " +
                      FormatNumber(value) + ", outside the int32 range: the plug-in writes -2147483648 there");
  }
}

int Check(const Arguments& args, std::ostream& out, std::ostream& err) {
  const auto& positional = args.positional();
  if (positional.size() != 1) return Fail(err, "check: one table is needed");
  const std::string& path = positional[0];
  std::string error;
  const std::optional<std::string> text = ReadInput(path, error);
  if (!text) return Fail(err, error);
  meter::MeterConfig config;
  std::optional<std::string> settingsBytes;
  const std::optional<std::string> settings = args.Value("--settings");
  if (settings) {
    settingsBytes = ReadInput(*settings, error);
    if (!settingsBytes) return Fail(err, error);
    meter::TransferSettings(meter::DefaultPlatform(), config, AbsolutePath(*settings),
                            meter::TransferMode::Read);
  }

  Reporter reporter(path, out);
  meter::CalibrationTable table;
  meter::MergeTableText(*text, table);
  TableChecker checker(reporter, *text);
  if (LooksLikeUtf16(*text)) {
    reporter.Warn(1, "the file is UTF-16 (\"Unicode text\"): the plug-in reads 8-bit text and finds no "
                     "table in it; save it as plain text (ANSI, or UTF-8 without a byte-order mark)");
  } else {
    meter::WalkTableText(*text, checker);
    checker.End();
    NoteTurningPoints(table, checker, reporter);
  }
  if (table.size() < 2) {
    reporter.WarnAbout(path, "the table has " + std::to_string(table.size()) +
                                 " point(s): the plug-in writes 0 until it has at least two");
  }
  if (settings) {
    CheckSettings(*settings, *settingsBytes, config, out, reporter);
    CheckEntryInputRange(table, config, checker, reporter);
  }

  out << path << ": " << table.size() << " point(s)";
  if (!table.empty()) {
    out << ", inputs " << FormatNumber(table.keys().front()) << " to " << FormatNumber(table.keys().back());
  }
  out << "; " << reporter.warnings() << " warning(s)\n";
  return reporter.warnings() > 0 ? 1 : 0;
}

constexpr OptionSpec kCheckOptions[] = {{"--settings", true}};

}  // namespace

const Command kCheckCommand = {
    "check",
    "explain the table, warn about pitfalls",
    "usage: meterctl check TABLE.csv [--settings METER.ini]\n"
    "\n"
    "Reads TABLE.csv exactly as the plug-in does and explains every line: the\n"
    "point it gives, that it is a comment, that it gives nothing and why, or that\n"
    "it overwrites the value of an earlier line. Warns, as FILE:LINE: warning:\n"
    "..., about what the plug-in reads differently from what an author most\n"
    "likely meant: headers read as points, quoted cells, decimal commas (more\n"
    "than one value on a line), cells holding ';', cells that read as 0 though\n"
    "they are not a zero, blank value or key cells, panel values outside the\n"
    "int32 range, keys given twice, keys without a value, CR-only line ends, a\n"
    "byte-order mark, UTF-16 text, a 0x1A byte, fewer than two points. Notes\n"
    "where the panel value turns back while the input rises.\n"
    "\n"
    "With --settings, also says which input feeds which panel slot, warns about\n"
    "settings the plug-in cannot use, and, where meterctl does not read settings\n"
    "through Windows' own profile service, about text that service may read\n"
    "differently.\n"
    "\n"
    "exit status: 0 clean, 1 warnings, 2 a file cannot be read or bad arguments\n",
    kCheckOptions,
    Check,
};

}  // namespace meterctl
