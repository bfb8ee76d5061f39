/*
 * Reads files with C stdio, while std::filesystem supplies a look at the file's size and last
 * write time. ReadFileWithStdio takes the size from the look given, reads exactly that many bytes
 * through ReadInPieces and closes the file. It then takes a second look and compares it with
 * SameVersion, so a file that changed during the read comes back as kChanged rather than as mixed
 * bytes. Failures from fopen and from status are mapped to ReadFailure values.
 */
#include "platform/portable/stdio_file.h"

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

namespace meter {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// errno after fopen: a missing file and a missing folder on the way both count as not found.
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
  // Ticks since 1970 plus the offset to 1601; a time exactly at the start of 1970 gives kUnixEpoch
  // itself.
  const auto since1970 = std::chrono::file_clock::to_sys(time).time_since_epoch();
  return std::chrono::duration_cast<Ticks>(since1970).count() + kUnixEpoch;
}

FileLook LookAtFileByName(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  switch (status.type()) {
    case std::filesystem::file_type::not_found: return {ReadFailure::kNotFound};
    case std::filesystem::file_type::directory: return {ReadFailure::kNotAFile};
    // Type none means status failed; only a denied permission is told apart.
    case std::filesystem::file_type::none: return {error == std::errc::permission_denied ? ReadFailure::kDenied
                                                                                         : ReadFailure::kFailed};
    default: break;
  }
  FileLook look;
  // lastWrite is asked only when the size succeeded; either failure gives kFailed.
  look.size = std::filesystem::file_size(path, error);
  if (!error) look.lastWrite = ToFileTime(std::filesystem::last_write_time(path, error));
  if (error) return {ReadFailure::kFailed};
  return look;
}

FileBytes ReadExactly(std::FILE* file, uint64_t size, const Elapsed& elapsed,
                      std::optional<std::chrono::milliseconds> timeLimit) {
  std::setvbuf(file, nullptr, _IONBF, 0);  // reads go straight into the buffer
  return ReadInPieces(
      size,
      [file](char* into, std::size_t wanted, std::optional<std::chrono::milliseconds> /*timeLeft*/) {
        const std::size_t got = std::fread(into, 1, wanted, file);
        // Only an empty read with the error flag set fails; a short read reports what it got and
        // ReadInPieces judges it against size.
        if (got == 0 && std::ferror(file)) return PieceRead{ReadFailure::kFailed, 0};
        return PieceRead{ReadFailure::kNone, got};
      },
      elapsed, timeLimit);
}

FileBytes ReadFileWithStdio(const std::string& path, const FileLook& seen, const Elapsed& elapsed,
                            std::optional<std::chrono::milliseconds> timeLimit,
                            const std::function<FileLook()>& lookAfter) {
  // A failed look is passed on without opening the file.
  if (!seen.ok()) return {seen.failure, {}};
  FileBytes result;
  {
    // The file is closed on every path out of this block.
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return {OpenFailure(errno), {}};
    result = ReadExactly(file.get(), seen.size, elapsed, timeLimit);
  }  // closed before the look after the read
  if (!result.ok()) return result;
  if (!SameVersion(seen, lookAfter())) return {ReadFailure::kChanged, {}};
  // The time is the look from before the read, which SameVersion has just matched.
  result.lastWrite = seen.lastWrite;
  return result;
}

FileBytes ReadFileWithStdio(const std::string& path) {
  const FileLook seen = LookAtFileByName(path);
  // No elapsed clock and no time limit; the look after the read is taken by name again.
  return ReadFileWithStdio(path, seen, {}, std::nullopt, [&path] { return LookAtFileByName(path); });
}

}  // namespace meter
