#pragma once

// Calibration table file: comma-separated text, one point per line.
//
// Text rules, applied identically on every platform: a line ends at LF, a CR
// directly before that LF belongs to the line end, a lone CR is an ordinary
// character, byte 0x1A ends the file, no byte-order mark is recognised.
// Cells are cut at every comma; a comma at the very end of a line adds no
// cell. A cell whose first byte is 'b', 'B' or '#' ends the line.

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "meter/c_text.h"
#include "meter/calibration_table.h"
#include "files/read_rule.h"
#include "platform/platform.h"

namespace meter {

enum class CellKind {
  kBlank,             // empty or only white space: not converted
  kNumber,            // a number; value holds it
  kNotANumber,        // no number after the white space: converts to 0
  kDanglingExponent,  // "5e", "2E+": the whole cell converts to 0
  kOutOfRange,        // too large or too small for a float64: converts to 0
};

struct CellValue {
  CellKind kind = CellKind::kBlank;
  double value = 0.0;
  std::size_t end = 0;  // kNumber: where the number's text ends in the cell
};

// Fixed, locale-independent conversion: white space, optional sign, digits
// with an optional '.' and fraction, optional exponent with at least one
// digit; the rest of the cell is ignored.
CellValue ConvertCell(std::string_view cell);

// Observer of the table walk; every hook is optional. Line numbers count
// from 1.
struct TableWalkObserver {
  // Whether the walk converts every cell and reports it (Cell) and every
  // value it stores (Store), as an explanation of the text needs. A plain
  // load needs less: a line's values all go to its key and the last one
  // wins, so without kEveryCell the walk converts only the cells that decide
  // a point and reports one Store per line that gives one, with its last
  // value; it never calls Cell. The points are the same either way, and the
  // time follows the bytes, however many cells a line holds.
  static constexpr bool kEveryCell = true;

  void Line(std::size_t /*lineNumber*/, std::string_view /*line*/) {}
  void Mark(std::size_t /*lineNumber*/, std::size_t /*cellIndex*/) {}
  void Cell(std::size_t /*lineNumber*/, std::size_t /*cellIndex*/, std::string_view /*cell*/,
            const CellValue& /*value*/) {}
  void Store(std::size_t /*lineNumber*/, double /*key*/, double /*value*/) {}
};

// Walks the text as the table reader does, reporting each line, each mark
// and, as the observer asks, each cell and each point stored. The current
// number starts at 0 for each walk.
template <class Observer>
void WalkTableText(std::string_view text, Observer& observer) {
  if (const void* eof = std::memchr(text.data(), 0x1A, text.size())) {
    text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(eof) - text.data()));
  }
  double currentNumber = 0.0;
  // Without kEveryCell: the last cell that holds more than white space, not
  // converted until its number is needed (then currentNumber holds it).
  std::string_view unconverted;
  const auto current = [&] {
    if (!unconverted.empty()) {
      currentNumber = ConvertCell(unconverted).value;
      unconverted = {};
    }
    return currentNumber;
  };
  double currentKey = 0.0;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    std::string_view line;
    const void* lf = std::memchr(text.data(), '\n', text.size());
    if (lf != nullptr) {
      const auto length = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
      line = text.substr(0, length);
      text.remove_prefix(length + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    } else {
      line = text;
      text = {};
    }
    observer.Line(lineNumber, line);

    std::size_t cellIndex = 0;
    bool stored = false;
    while (!line.empty()) {
      // Cells are short: a plain scan beats a library call per cell.
      std::size_t length = 0;
      while (length < line.size() && line[length] != ',') ++length;
      const std::string_view cell = line.substr(0, length);
      line.remove_prefix(length < line.size() ? length + 1 : length);
      if (!cell.empty() && (cell[0] == 'b' || cell[0] == 'B' || cell[0] == '#')) {
        observer.Mark(lineNumber, cellIndex);
        break;
      }
      if constexpr (Observer::kEveryCell) {
        const CellValue converted = ConvertCell(cell);
        if (converted.kind != CellKind::kBlank) currentNumber = converted.value;
        observer.Cell(lineNumber, cellIndex, cell, converted);
        if (cellIndex == 0) {
          currentKey = currentNumber;
        } else if (!cell.empty()) {
          observer.Store(lineNumber, currentKey, currentNumber);
        }
      } else {
        if (!IsCBlank(cell)) unconverted = cell;
        if (cellIndex == 0) {
          currentKey = current();
        } else if (!cell.empty()) {
          stored = true;
        }
      }
      ++cellIndex;
    }
    // Only empty cells can follow the last value cell, and they change
    // nothing: the current number now is the one that cell stored.
    if (stored) observer.Store(lineNumber, currentKey, current());
  }
}

// Adds the points the text gives to the table: new keys are inserted, keys
// already there get the new value (a later point for a key wins), nothing is
// removed. The one way a table's text becomes points, for every reader.
void MergeTableText(std::string_view text, CalibrationTable& table);

// Reads the table file at path through the platform by the rule and merges
// it into the table. A missing or unreadable file, one whose reading fails
// part-way or overlaps a change or takes longer than the rule's time limit,
// and one written moments ago that the rule leaves, change nothing; returns
// whether the file was merged.
bool LoadTable(Platform& platform, const std::string& path, CalibrationTable& table, const ReadRule& rule);

}  // namespace meter
