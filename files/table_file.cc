#include "files/table_file.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "files/decimal_text.h"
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

  // The checked text to its correctly rounded value, whatever the locale;
  // the sign is applied here.
  const std::optional<double> magnitude = NearestDouble(cell.substr(mantissaStart, end - mantissaStart));
  if (!magnitude) return {CellKind::kOutOfRange, 0.0};
  return {CellKind::kNumber, negative ? -*magnitude : *magnitude, end};
}

namespace {

using Point = std::pair<double, double>;

// Points gathered in blocks of a fixed size: growing never copies or
// doubles, so what a walk holds is its points and at most one block more,
// whatever the text. They leave for one array of exactly their number.
class PointBlocks {
 public:
  void Append(const Point& point) {
    if (blocks_.empty() || blocks_.back().size() == kBlockPoints) {
      blocks_.emplace_back();
      blocks_.back().reserve(kBlockPoints);
    }
    blocks_.back().push_back(point);
    ++count_;
  }

  std::vector<Point> Take() {
    std::vector<Point> points;
    points.reserve(count_);
    for (std::vector<Point>& block : blocks_) {
      points.insert(points.end(), block.begin(), block.end());
      block = {};
    }
    blocks_.clear();
    count_ = 0;
    return points;
  }

 private:
  static constexpr std::size_t kBlockPoints = (std::size_t{256} << 10) / sizeof(Point);
  std::vector<std::vector<Point>> blocks_;
  std::size_t count_ = 0;
};

// Keeps the points a walk gives, one per line that gives a value (its key
// with its last value).
struct PointCollector : TableWalkObserver {
  static constexpr bool kEveryCell = false;
  PointBlocks points;
  void Store(std::size_t /*lineNumber*/, double key, double value) { points.Append({key, value}); }
};

PointBlocks GatherPoints(std::string_view text) {
  PointCollector collector;
  WalkTableText(text, collector);
  return std::move(collector.points);
}

}  // namespace

void MergeTableText(std::string_view text, CalibrationTable& table) {
  table.InsertOrReplace(GatherPoints(text).Take());
}

bool LoadTable(Platform& platform, const std::string& path, CalibrationTable& table, const ReadRule& rule) {
  PointBlocks points;
  {
    // The file is looked at before it is opened: one written moments ago is
    // never held open while an editor saves over it.
    const FileLook seen = LookWhenSettled(platform, path, rule.recent);
    if (!seen.ok()) return false;
    const FileBytes text = platform.ReadFile(path, seen, rule.timeLimit);
    if (!text.ok()) return false;
    points = GatherPoints(text.bytes);
  }  // the file's bytes are released before the points are joined into one array, sorted and merged
  table.InsertOrReplace(points.Take());
  return true;
}

}  // namespace meter
