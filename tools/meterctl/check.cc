// meterctl check: explains how the plug-in reads a table, line by line, and
// warns about the format's silent pitfalls.

#include <map>
#include <ostream>
#include <sstream>
#include <string>

#include "files/settings_file.h"
#include "meter/input_source.h"
#include "platform/portable/portable_platform.h"
#include "tools/meterctl/meterctl.h"
#include "tools/meterctl/table_report.h"

namespace meterctl {
namespace {

constexpr const char* kCheckHelp =
    "usage: meterctl check TABLE.csv [--settings METER.ini]\n"
    "\n"
    "Reads TABLE.csv exactly as the plug-in does and explains every line: the\n"
    "point it gives, that it is a comment, that it gives nothing and why, or that\n"
    "it overwrites the value of an earlier line. Warns, in the style\n"
    "FILE:LINE: warning: ..., about headers read as points, CR-only line ends,\n"
    "a byte-order mark, a 0x1A byte, cells that read as 0, keys given twice, keys\n"
    "without a value and tables of fewer than two points; notes where values fall\n"
    "and rise again. With --settings, also says which input feeds which panel\n"
    "slot and warns about settings the plug-in cannot use.\n"
    "\n"
    "exit status: 0 clean, 1 warnings, 2 a file cannot be read or bad arguments\n";

std::string Point(double key, double value) {
  return "(" + FormatNumber(key) + ", " + FormatNumber(value) + ")";
}

// Printable form of a cell or line: control and non-ASCII bytes escaped.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
      static const char kHex[] = "0123456789ABCDEF";
      quoted += "\\x";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 15];
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\v\f\r") == std::string_view::npos;
}

class Checker {
 public:
  Checker(std::string name, std::ostream& out) : name_(std::move(name)), out_(out) {}

  void Say(std::size_t line, const std::string& text) { out_ << name_ << ':' << line << ": " << text << '\n'; }
  void Warn(std::size_t line, const std::string& text) {
    if (line == 0) {
      WarnAbout(name_, text);
    } else {
      ++warnings_;
      out_ << name_ << ':' << line << ": warning: " << text << '\n';
    }
  }
  // A warning about a whole file, this one or another.
  void WarnAbout(const std::string& file, const std::string& text) {
    ++warnings_;
    out_ << file << ": warning: " << text << '\n';
  }
  void Note(std::size_t line, const std::string& text) {
    out_ << name_ << ':' << line << ": note: " << text << '\n';
  }
  int warnings() const { return warnings_; }

 private:
  std::string name_;
  std::ostream& out_;
  int warnings_ = 0;
};

void CheckLines(const TableReport& report, Checker& checker) {
  std::map<double, std::size_t> lineOfKey;  // same key equality as the table
  for (const LineReport& line : report.lines) {
    const std::size_t n = line.number;
    if (line.comment) {
      checker.Say(n, "comment");
      continue;
    }
    if (line.cells.empty() || (line.stores.empty() && IsBlank(line.text))) {
      checker.Say(n, "blank: gives nothing");
      continue;
    }
    const bool header = !line.stores.empty() && line.cells[0].kind == meter::CellKind::kNotANumber;
    if (header) {
      const auto& [key, value] = line.stores.back();
      checker.Warn(n, "header " + Quoted(line.text) + " reads as the point " + Point(key, value) +
                          "; start it with #");
    } else {
      for (const CellReport& cell : line.cells) {
        const std::string where = "cell " + std::to_string(cell.index + 1) + " " + Quoted(cell.text);
        switch (cell.kind) {
          case meter::CellKind::kNotANumber:
            checker.Warn(n, where + " is not a number and reads as 0");
            break;
          case meter::CellKind::kDanglingExponent:
            checker.Warn(n, where + " has an exponent without digits and reads as 0");
            break;
          case meter::CellKind::kOutOfRange:
            checker.Warn(n, where + " is out of the float64 range and reads as 0");
            break;
          default: break;
        }
      }
    }
    if (line.stores.empty()) {
      const std::string why = line.markCell > 0 ? "the key's values are cut off by the mark in cell " +
                                                      std::to_string(line.markCell + 1)
                                                : "a key without a value adds nothing";
      checker.Say(n, "no point: " + why);
      checker.Warn(n, "line " + Quoted(line.text) + " gives no point: " + why);
      continue;
    }
    const auto& [key, value] = line.stores.back();
    std::string explanation = "point " + Point(key, value);
    if (line.stores.size() > 1) explanation += " (the last value on the line wins)";
    if (line.markCell > 0) {
      explanation += "; cells from " + std::to_string(line.markCell + 1) + " on are a comment";
    }
    const auto earlier = lineOfKey.find(key);
    if (earlier != lineOfKey.end()) {
      explanation += "; overwrites the value from line " + std::to_string(earlier->second);
      checker.Say(n, explanation);
      checker.Warn(n, "key " + FormatNumber(key) + " was given on line " +
                          std::to_string(earlier->second) + " too; this line's value " +
                          FormatNumber(value) + " replaces it");
      earlier->second = n;
    } else {
      checker.Say(n, explanation);
      lineOfKey.emplace(key, n);
    }
  }

  // Turning points of the curve, by the line that gave each point.
  const auto& keys = report.table.keys();
  const auto& values = report.table.values();
  int direction = 0;
  for (std::size_t i = 1; i < keys.size(); ++i) {
    const int step = values[i] > values[i - 1] ? 1 : values[i] < values[i - 1] ? -1 : 0;
    if (step == 0) continue;
    if (direction != 0 && step != direction) {
      const auto line = lineOfKey.find(keys[i - 1]);
      checker.Note(line != lineOfKey.end() ? line->second : 0,
                   std::string("values ") + (direction < 0 ? "fall and rise again" : "rise and fall again") +
                       " at input " + FormatNumber(keys[i - 1]) + " (it may be intended)");
    }
    direction = step;
  }
}

void CheckSettings(const std::string& path, const meter::MeterConfig& config, std::ostream& out,
                   Checker& checker) {
  const meter::InputSource& source = config.inputData.source();
  out << path << ": InputData " << Quoted(config.inputData.text()) << " selects "
      << (source.keyword != nullptr ? source.keyword->meaning : "no input");
  if (source.keyword != nullptr && source.keyword->kind != meter::InputKind::kVehicleField) {
    out << " (entry " << static_cast<int>(source.entry) << ")";
  }
  out << "; OutputPanel " << config.outputPanel << '\n';
  if (config.outputPanel >= 0 && config.outputPanel <= 255) {
    out << path << ": the panel value goes to panel slot " << config.outputPanel << '\n';
  } else {
    checker.WarnAbout(path, "OutputPanel " + std::to_string(config.outputPanel) +
                                " is outside 0-255: the plug-in writes no panel slot");
  }
  if (source.keyword == nullptr) {
    checker.WarnAbout(path, "InputData " + Quoted(config.inputData.text()) +
                                " names no known input (SPEED, AMABS, AM, BC, BP, ER, MR, PANELn, SOUNDn"
                        " with n 0-255): the plug-in keeps the last input value, 0 at start");
  }
  if (config.developMode != 0) {
    out << path << ": developer mode is on: the slot shows the hand-set value, not the table\n";
  }
}

}  // namespace

int Check(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string table;
  std::string settings;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      out << kCheckHelp;
      return 0;
    }
    if (args[i] == "--settings" && i + 1 < args.size()) {
      settings = args[++i];
    } else if (!args[i].empty() && args[i][0] == '-') {
      err << "meterctl check: unknown or incomplete option '" << args[i] << "'\n\n" << kCheckHelp;
      return 2;
    } else if (table.empty()) {
      table = args[i];
    } else {
      err << "meterctl check: more than one table given\n\n" << kCheckHelp;
      return 2;
    }
  }
  if (table.empty()) {
    err << "meterctl check: no table given\n\n" << kCheckHelp;
    return 2;
  }
  TableReport report;
  if (!ReadTableReport(table, report) ) {
    err << "meterctl check: cannot read " << table << '\n';
    return 2;
  }
  meter::MeterConfig config;
  meter::PortablePlatform platform;
  if (!settings.empty()) {
    if (!meter::DefaultPlatform().ReadFile(settings)) {
      err << "meterctl check: cannot read " << settings << '\n';
      return 2;
    }
    meter::TransferSettings(platform, config, settings, meter::TransferMode::Read);
  }

  Checker checker(table, out);
  if (report.byteOrderMark) {
    checker.Warn(1, "the file starts with a UTF-8 byte-order mark, which the plug-in reads as part of "
                    "the first cell (a comment there becomes a point); save the file without it");
  }
  if (report.loneCarriageReturns > 0) {
    checker.Warn(report.firstLoneCarriageReturnLine,
                 std::to_string(report.loneCarriageReturns) +
                     " carriage return(s) without a line feed: the plug-in does not end lines there "
                     "(a file saved with CR-only line ends reads as one line)");
  }
  if (report.endOfFileMarkLine > 0) {
    checker.Warn(report.endOfFileMarkLine,
                 "byte 0x1A ends the file for the plug-in: the " +
                     std::to_string(report.bytesAfterEndOfFileMark) + " byte(s) after it are not read");
  }
  CheckLines(report, checker);

  const auto& keys = report.table.keys();
  if (keys.size() < 2) {
    checker.Warn(0, "the table has " + std::to_string(keys.size()) +
                        " point(s): the plug-in writes 0 until it has at least two");
  }
  if (!settings.empty()) CheckSettings(settings, config, out, checker);

  out << table << ": " << keys.size() << " point(s)";
  if (!keys.empty()) {
    out << ", inputs " << FormatNumber(keys.front()) << " to " << FormatNumber(keys.back());
  }
  out << "; " << checker.warnings() << " warning(s)\n";
  return checker.warnings() > 0 ? 1 : 0;
}

}  // namespace meterctl
