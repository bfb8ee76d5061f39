#pragma once

// What the plug-in's table reader makes of a file, line by line, gathered by
// walking it with the reader's own code.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/table_file.h"
#include "meter/calibration_table.h"

namespace meterctl {

struct CellReport {
  std::size_t index;
  std::string_view text;
  meter::CellKind kind;
};

struct LineReport {
  std::size_t number = 0;
  std::string_view text;
  bool comment = false;                       // the first cell is a mark
  std::size_t markCell = 0;                   // cell that ended the line (0: none or comment)
  std::vector<CellReport> cells;              // every cell read before a mark
  std::vector<std::pair<double, double>> stores;  // values stored, in order
};

struct TableReport {
  std::string bytes;
  std::vector<LineReport> lines;
  meter::CalibrationTable table;  // exactly what the plug-in's LoadTable gives
  bool byteOrderMark = false;
  std::size_t loneCarriageReturns = 0;
  std::size_t firstLoneCarriageReturnLine = 0;
  std::size_t endOfFileMarkLine = 0;   // 0: no 0x1A byte
  std::size_t bytesAfterEndOfFileMark = 0;
};

// Reads and walks the file; false when it cannot be read.
bool ReadTableReport(const std::string& path, TableReport& report);

}  // namespace meterctl
