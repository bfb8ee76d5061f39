#include "platform/portable/stdio_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

namespace meter {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// What a reader can tell of a file without reading it: two looks that agree
// before and after a read mean no write changed its size or time meanwhile.
struct FileLook {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type lastWrite;

  friend bool operator==(const FileLook&, const FileLook&) = default;
};

std::optional<FileLook> Look(const std::string& path, ReadFailure& failure) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) {
    failure = ReadFailure::kNotFound;
    return std::nullopt;
  }
  if (status.type() == std::filesystem::file_type::directory) {
    failure = ReadFailure::kNotAFile;
    return std::nullopt;
  }
  FileLook look;
  look.size = std::filesystem::file_size(path, error);
  if (!error) look.lastWrite = std::filesystem::last_write_time(path, error);
  if (error) {
    failure = ReadFailure::kFailed;
    return std::nullopt;
  }
  return look;
}

ReadFailure OpenFailure(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return ReadFailure::kNotFound;
    case EACCES:
    case EPERM: return ReadFailure::kDenied;
    case EISDIR: return ReadFailure::kNotAFile;
    default: return ReadFailure::kFailed;
  }
}

}  // namespace

FileTime ToFileTime(std::filesystem::file_time_type time) {
  using Ticks = std::chrono::duration<FileTime, std::ratio<1, kFileTimeTicksPerSecond>>;
  // From the start of 1601 to the start of 1970.
  constexpr FileTime kUnixEpoch = 116'444'736'000'000'000;
  const auto since1970 = std::chrono::file_clock::to_sys(time).time_since_epoch();
  return std::chrono::duration_cast<Ticks>(since1970).count() + kUnixEpoch;
}

FileBytes ReadExactly(std::FILE* file, std::size_t size, const InTime& inTime) {
  std::setvbuf(file, nullptr, _IONBF, 0);  // reads go straight into the string
  FileBytes result;
  // One byte more than promised, to see a file that grew.
  result.bytes.resize(size + 1);
  std::size_t total = 0;
  while (total < result.bytes.size()) {
    if (inTime && !inTime()) return {ReadFailure::kTooSlow, {}};
    const std::size_t wanted = std::min(result.bytes.size() - total, kReadPiece);
    const std::size_t read = std::fread(result.bytes.data() + total, 1, wanted, file);
    if (read == 0) break;
    total += read;
  }
  if (std::ferror(file)) return {ReadFailure::kFailed, {}};
  if (total != size) return {ReadFailure::kChanged, {}};
  result.bytes.resize(size);
  return result;
}

FileBytes ReadFileWithStdio(const std::string& path, const InTime& inTime) {
  ReadFailure failure = ReadFailure::kNone;
  const std::optional<FileLook> before = Look(path, failure);
  if (!before) return {failure, {}};
  if (before->size >= std::string().max_size()) return {ReadFailure::kFailed, {}};
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return {OpenFailure(errno), {}};
  FileBytes result = ReadExactly(file.get(), static_cast<std::size_t>(before->size), inTime);
  if (!result.ok()) return result;
  const std::optional<FileLook> after = Look(path, failure);
  if (!after || !(*after == *before)) return {ReadFailure::kChanged, {}};
  result.lastWrite = ToFileTime(before->lastWrite);
  return result;
}

}  // namespace meter
