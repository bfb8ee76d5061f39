#include "files/table_file.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <memory>

namespace meter {
namespace {

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

CellValue ConvertCell(std::string_view cell) {
  const std::size_t size = cell.size();
  std::size_t i = 0;
  while (i < size && IsCSpace(cell[i])) ++i;
  if (i == size) return {CellKind::kBlank, 0.0};

  bool negative = false;
  if (cell[i] == '+' || cell[i] == '-') {
    negative = cell[i] == '-';
    ++i;
  }
  const std::size_t mantissaStart = i;
  std::size_t digits = 0;
  for (; i < size && IsDigit(cell[i]); ++i) ++digits;
  if (i < size && cell[i] == '.') {
    ++i;
    for (; i < size && IsDigit(cell[i]); ++i) ++digits;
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
  // The pattern is checked above; from_chars only turns the digits into the
  // correctly rounded value. It takes no '+', so the sign is applied here.
  double magnitude = 0.0;
  const auto [ptr, ec] = std::from_chars(cell.data() + mantissaStart, cell.data() + end, magnitude,
                                         std::chars_format::general);
  if (ec == std::errc::result_out_of_range) return {CellKind::kOutOfRange, 0.0};
  if (ec != std::errc() || ptr != cell.data() + end) return {CellKind::kNotANumber, 0.0};
  return {CellKind::kNumber, negative ? -magnitude : magnitude};
}

std::vector<std::pair<double, double>> ReadTablePoints(std::string_view text) {
  struct Collector : TableWalkObserver {
    std::vector<std::pair<double, double>> points;
    void Store(std::size_t /*lineNumber*/, double key, double value) {
      points.emplace_back(key, value);
    }
  } collector;
  WalkTableText(text, collector);
  return std::move(collector.points);
}

void ParseTable(std::string_view text, CalibrationTable& table) {
  table.InsertOrReplaceAll(ReadTablePoints(text));
}

std::optional<std::string> ReadFileBytes(const std::string& path) {
  // Only regular files: a folder opens on some systems and reports a
  // meaningless size.
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error || !std::filesystem::is_regular_file(status)) return std::nullopt;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::nullopt;

  const std::uintmax_t expected = std::filesystem::file_size(path, error);
  std::string bytes(error ? 0 : static_cast<std::size_t>(expected), '\0');
  std::size_t filled = std::fread(bytes.data(), 1, bytes.size(), file.get());
  if (filled == bytes.size()) {
    // The file may have grown since its size was taken: read on to its end.
    char buffer[1 << 14];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
      bytes.append(buffer, count);
      filled += count;
    }
  }
  bytes.resize(filled);  // a read error ends the data early
  return bytes;
}

void LoadTable(const std::string& path, CalibrationTable& table) {
  if (const std::optional<std::string> bytes = ReadFileBytes(path)) ParseTable(*bytes, table);
}

}  // namespace meter
