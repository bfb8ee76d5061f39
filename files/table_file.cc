#include "files/table_file.h"

#include <charconv>
#include <utility>
#include <vector>

#include "meter/c_text.h"

namespace meter {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

CellValue ConvertCell(std::string_view cell) {
  const std::size_t size = cell.size();
  std::size_t i = 0;
  while (i < size && IsCSpace(cell[i])) ++i;
  if (i == size) return {CellKind::kBlank, 0.0};

  // The pattern: optional sign, digits with an optional '.' and fraction (at
  // least one digit in all), optional exponent with at least one digit.
  bool negative = false;
  if (cell[i] == '+' || cell[i] == '-') {
    negative = cell[i] == '-';
    ++i;
  }
  const std::size_t mantissaStart = i;
  std::size_t digits = 0;
  for (; i < size && IsDigit(cell[i]); ++i) ++digits;
  if (i < size && cell[i] == '.') {
    for (++i; i < size && IsDigit(cell[i]); ++i) ++digits;
  }
  if (digits == 0) return {CellKind::kNotANumber, 0.0};
  std::size_t end = i;
  if (i < size && (cell[i] == 'e' || cell[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < size && (cell[j] == '+' || cell[j] == '-')) ++j;
    if (j == size || !IsDigit(cell[j])) return {CellKind::kDanglingExponent, 0.0};
    while (j < size && IsDigit(cell[j])) ++j;
    end = j;
  }

  // from_chars turns the checked text into the correctly rounded value,
  // whatever the locale. It takes no '+', so the sign is applied here.
  double magnitude = 0.0;
  const auto [ptr, ec] = std::from_chars(cell.data() + mantissaStart, cell.data() + end, magnitude,
                                         std::chars_format::general);
  if (ec == std::errc::result_out_of_range) return {CellKind::kOutOfRange, 0.0};
  if (ec != std::errc() || ptr != cell.data() + end) return {CellKind::kNotANumber, 0.0};
  return {CellKind::kNumber, negative ? -magnitude : magnitude, end};
}

void MergeTableText(std::string_view text, CalibrationTable& table) {
  struct Collector : TableWalkObserver {
    std::vector<std::pair<double, double>> points;
    void Store(std::size_t /*lineNumber*/, double key, double value) { points.emplace_back(key, value); }
  } collector;
  // No room reserved ahead: what a load holds stays the text plus the points
  // it gives, whatever the text (a large file of comments gives none, and a
  // 32-bit host has little address space to spare).
  WalkTableText(text, collector);
  table.InsertOrReplace(std::move(collector.points));
}

bool LoadTable(Platform& platform, const std::string& path, CalibrationTable& table) {
  const FileBytes text = platform.ReadFile(path);
  if (!text.ok()) return false;
  MergeTableText(text.bytes, table);
  return true;
}

}  // namespace meter
