#include "files/table_file.h"

#include <charconv>
#include <cstdio>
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
  // Plain C stdio: it takes the 8-bit path as the system gives it on every
  // platform, where std::filesystem would reinterpret its encoding.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::nullopt;
  std::string bytes;
  char buffer[1 << 14];
  std::size_t count = std::fread(buffer, 1, sizeof buffer, file.get());
  bytes.append(buffer, count);
  if (count < sizeof buffer) return bytes;  // small file, end, or a folder that reads nothing

  // A large regular file: read the rest straight into place. The size is
  // only a hint; the loop reads to the real end either way.
  const long position = std::ftell(file.get());
  if (position >= 0 && std::fseek(file.get(), 0, SEEK_END) == 0) {
    const long size = std::ftell(file.get());
    if (std::fseek(file.get(), position, SEEK_SET) != 0) return bytes;
    if (size > position) bytes.resize(static_cast<std::size_t>(size));
  }
  std::size_t filled = count;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
    const std::size_t read = std::fread(bytes.data() + filled, 1, bytes.size() - filled, file.get());
    filled += read;
    if (read == 0) break;  // end of file or a read error
  }
  bytes.resize(filled);
  return bytes;
}

void LoadTable(const std::string& path, CalibrationTable& table) {
  if (const std::optional<std::string> bytes = ReadFileBytes(path)) ParseTable(*bytes, table);
}

}  // namespace meter
