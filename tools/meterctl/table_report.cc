/*
 * ReadTableReport reads a table file into report.bytes and records the facts check warns about:
 * where a 0x1A byte stops reading, how many bytes follow it, a UTF-8 byte-order mark, and carriage
 * returns with no line feed after them. It then walks the text with the reader's own walker, so
 * that each line gets a LineReport, and merges it into report.table. The reports' string views
 * point into report.bytes, which must outlive them.
 */
#include "tools/meterctl/table_report.h"

#include <algorithm>

namespace meterctl {
namespace {

// Each callback adds to the last LineReport, so it relies on Line coming first for each line; a
// mark in cell 0 makes the line a comment.
struct Recorder : meter::TableWalkObserver {
  std::vector<LineReport>& lines;
  explicit Recorder(std::vector<LineReport>& target) : lines(target) {}
  void Line(std::size_t number, std::string_view text) {
    lines.push_back(LineReport{});
    lines.back().number = number;
    lines.back().text = text;
  }
  void Mark(std::size_t /*number*/, std::size_t cellIndex) {
    if (cellIndex == 0) {
      lines.back().comment = true;
    } else {
      lines.back().markCell = cellIndex;
    }
  }
  void Cell(std::size_t /*number*/, std::size_t cellIndex, std::string_view cell,
            const meter::CellValue& value) {
    lines.back().cells.push_back({cellIndex, cell, value.kind});
  }
  void Store(std::size_t /*number*/, double key, double value) {
    lines.back().stores.emplace_back(key, value);
  }
};

}  // namespace

bool ReadTableReport(const std::string& path, TableReport& report) {
  std::optional<std::string> bytes = meter::DefaultPlatform().ReadFile(path);
  if (!bytes) return false;
  report.bytes = std::move(*bytes);
  const std::string_view text = report.bytes;

  const std::size_t end = text.find('\x1A');
  const std::string_view read = text.substr(0, end);
  if (end != std::string_view::npos) {
    report.endOfFileMarkLine = 1 + static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n'));
    report.bytesAfterEndOfFileMark = text.size() - end - 1;
  }
  report.byteOrderMark = read.substr(0, 3) == "\xEF\xBB\xBF";
  std::size_t line = 1;
  for (std::size_t i = 0; i < read.size(); ++i) {
    if (read[i] == '\n') ++line;
    if (read[i] == '\r' && (i + 1 == read.size() || read[i + 1] != '\n')) {
      if (report.loneCarriageReturns++ == 0) report.firstLoneCarriageReturnLine = line;
    }
  }

  Recorder recorder(report.lines);
  meter::WalkTableText(text, recorder);
  meter::MergeTableText(text, report.table);
  return true;
}

}  // namespace meterctl
