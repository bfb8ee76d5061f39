#include "files/table_file.h"

#include <charconv>
#include <cstdio>
#include <cstring>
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
  // One pass over the pattern, gathering the leading significant digits on
  // the way for the fast path below.
  const std::size_t mantissaStart = i;
  constexpr uint64_t kGatherLimit = 1'000'000'000'000'000'000u;  // 10^18: one more digit fits
  uint64_t significand = 0;
  int64_t scale = 0;  // power of ten that significand must be multiplied by
  bool exact = true;  // every digit made it into significand
  for (; i < size; ++i) {
    const unsigned digit = static_cast<unsigned char>(cell[i]) - unsigned{'0'};
    if (digit > 9) break;
    if (significand < kGatherLimit) {
      significand = significand * 10 + digit;
    } else {
      ++scale;  // a dropped integer digit still counts as a power of ten
      exact = false;
    }
  }
  std::size_t digits = i - mantissaStart;
  if (i < size && cell[i] == '.') {
    const std::size_t fractionStart = ++i;
    for (; i < size; ++i) {
      const unsigned digit = static_cast<unsigned char>(cell[i]) - unsigned{'0'};
      if (digit > 9) break;
      if (significand < kGatherLimit) {
        significand = significand * 10 + digit;
        --scale;
      } else {
        exact = false;
      }
    }
    digits += i - fractionStart;
  }
  if (digits == 0) return {CellKind::kNotANumber, 0.0};
  std::size_t end = i;
  if (i < size && (cell[i] == 'e' || cell[i] == 'E')) {
    std::size_t j = i + 1;
    bool exponentNegative = false;
    if (j < size && (cell[j] == '+' || cell[j] == '-')) exponentNegative = cell[j++] == '-';
    if (j == size || !IsDigit(cell[j])) return {CellKind::kDanglingExponent, 0.0};
    int64_t exponent = 0;
    for (; j < size && IsDigit(cell[j]); ++j) {
      if (exponent < 100000) exponent = exponent * 10 + (cell[j] - '0');
    }
    scale += exponentNegative ? -exponent : exponent;
    end = j;
  }

  // Fast path: a significand below 2^53 and a power of ten up to 10^22 are
  // both exact doubles, so one IEEE multiplication or division gives the
  // correctly rounded value.
  static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (exact && significand <= (uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
    const auto mantissa = static_cast<double>(significand);
    const double magnitude = scale >= 0 ? mantissa * kPowersOfTen[scale] : mantissa / kPowersOfTen[-scale];
    return {CellKind::kNumber, negative ? -magnitude : magnitude};
  }

  // Otherwise from_chars turns the checked digits into the correctly rounded
  // value. It takes no '+', so the sign is applied here.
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
  // Lines of a key and a value take at least four bytes; reserving for that
  // avoids regrowing, and pages never written cost nothing.
  collector.points.reserve(text.size() / 4 + 1);
  WalkTableText(text, collector);
  return std::move(collector.points);
}

void ParseTable(std::string_view text, CalibrationTable& table) {
  table.InsertOrReplaceAll(ReadTablePoints(text));
}

std::optional<FileBytes> ReadFileBytes(const std::string& path) {
  // Plain C stdio: it takes the 8-bit path as the system gives it on every
  // platform, where std::filesystem would reinterpret its encoding.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::nullopt;
  std::setvbuf(file.get(), nullptr, _IONBF, 0);  // reads go straight into our buffer
  FileBytes bytes;
  std::size_t capacity = std::size_t{1} << 14;
  // Not zero-filled: the file's bytes are the first to touch the pages.
  bytes.data = std::make_unique_for_overwrite<char[]>(capacity);
  const auto grow = [&](std::size_t wanted) {
    auto larger = std::make_unique_for_overwrite<char[]>(wanted);
    std::memcpy(larger.get(), bytes.data.get(), bytes.size);
    bytes.data = std::move(larger);
    capacity = wanted;
  };
  bytes.size = std::fread(bytes.data.get(), 1, capacity, file.get());
  if (bytes.size < capacity) return bytes;  // small file, its end, or a folder that reads nothing

  // A large regular file: its size, taken once, saves regrowing. It is only a
  // hint; the loop reads to the real end either way.
  const long position = std::ftell(file.get());
  if (position >= 0 && std::fseek(file.get(), 0, SEEK_END) == 0) {
    const long size = std::ftell(file.get());
    if (std::fseek(file.get(), position, SEEK_SET) != 0) return bytes;
    if (size > position) grow(static_cast<std::size_t>(size) + 1);
  }
  for (;;) {
    if (bytes.size == capacity) grow(capacity * 2);
    const std::size_t read = std::fread(bytes.data.get() + bytes.size, 1, capacity - bytes.size, file.get());
    bytes.size += read;
    if (read == 0) break;  // end of file or a read error
  }
  return bytes;
}

std::vector<std::pair<double, double>> ReadTableFile(const std::string& path) {
  if (const std::optional<FileBytes> bytes = ReadFileBytes(path)) return ReadTablePoints(bytes->view());
  return {};
}

void LoadTable(const std::string& path, CalibrationTable& table) {
  table.InsertOrReplaceAll(ReadTableFile(path));
}

}  // namespace meter
