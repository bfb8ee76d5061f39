/*
 * Provides the Platform services with standard C++ only. Each profile read loads and parses the
 * whole file through LookUp, then picks the value with the ini_profile helpers. Each profile write
 * rebuilds the full text with SetProfileValue, writes it to a fresh temporary file beside the
 * target and renames that over the target. File reads go through the stdio helpers and are timed
 * on a clock that tests may replace. System time and sleeping likewise use injected functions when
 * these are set, else the real clock and a thread sleep.
 */
#include "platform/portable/portable_platform.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/portable/ini_profile.h"
#include "platform/portable/stdio_file.h"

namespace meter {
namespace {

// Writes bytes to a new file beside path (never one that exists already) and
// returns its name; nothing when no such file could be written whole.
std::optional<std::string> WriteTemporaryBeside(const std::string& path, const std::string& bytes) {
  // Shared by every call and thread; relaxed order is enough because only the uniqueness of each
  // number matters, giving names like "a.ini.tmp0", then "a.ini.tmp1".
  static std::atomic<unsigned> sequence{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = path + ".tmp" + std::to_string(sequence.fetch_add(1, std::memory_order_relaxed));
    std::FILE* file = std::fopen(name.c_str(), "wbx");  // exclusive: leaves others' files alone
    if (file == nullptr) {
      // The name is taken already, so the next number is tried; any other open failure ends the
      // attempts, as do 100 taken names.
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose flushes the stream, so a failure here can mean the bytes never reached the file; both
    // results must succeed.
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return name;
    // A partly written temporary is removed so it is not left behind.
    std::remove(name.c_str());
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ProfileText> PortablePlatform::LookUp(const std::string& path) {
  // A folder or a missing file reads as no file at all.
  const FileBytes text = ReadFileWithStdio(path);
  if (!text.ok()) return std::nullopt;
  return ParseProfile(text.bytes);
}

// The module is ignored: every module reports the same path.
std::optional<std::string> PortablePlatform::ModulePath(void* /*module*/) { return modulePath_; }

EntryState PortablePlatform::TestEntry(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  // "No such entry" and "no such folder on the way" come back as not_found;
  // any other failure leaves the type unknown.
  if (status.type() == std::filesystem::file_type::not_found) return EntryState::kAbsent;
  // symlink_status does not follow a link, so a link counts as present even when its target is
  // missing.
  if (error || status.type() == std::filesystem::file_type::none) return EntryState::kUnknown;
  return EntryState::kPresent;
}

FileLook PortablePlatform::LookAtFile(const std::string& path) { return LookAtFileByName(path); }

FileBytes PortablePlatform::ReadFile(const std::string& path, const FileLook& seen,
                                     std::optional<std::chrono::milliseconds> timeLimit) {
  // Prefers the injected read clock; elapsed time is taken against start, so the clock's epoch
  // does not matter.
  const auto now = [this] {
    if (readClock_) return readClock_();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  };
  const std::chrono::milliseconds start = now();
  // The look after the read asks LookAtFile again, so a file changed while it was read is reported
  // as changed.
  return ReadFileWithStdio(
      path, seen, [&] { return now() - start; }, timeLimit, [this, &path] { return LookAtFile(path); });
}

FileTime PortablePlatform::SystemTime() {
  if (systemClock_) return systemClock_();
  // Converted through file_clock so it counts on the same scale as a file's lastWrite.
  return ToFileTime(std::chrono::file_clock::from_sys(std::chrono::system_clock::now()));
}

void PortablePlatform::Sleep(std::chrono::milliseconds duration) {
  if (sleep_) {
    sleep_(duration);
  } else {
    std::this_thread::sleep_for(duration);
  }
}

int32_t PortablePlatform::ReadProfileInt(const std::string& section, const std::string& key, int32_t defaultValue,
                                         const std::string& path) {
  const std::optional<ProfileText> text = LookUp(path);
  if (!text) return defaultValue;
  return ProfileIntValue(*text, section, key).value_or(defaultValue);
}

std::string PortablePlatform::ReadProfileString(const std::string& section, const std::string& key,
                                                const std::string& defaultValue, const std::string& path) {
  const std::optional<ProfileText> text = LookUp(path);
  // The default applies only for a missing file or key; a key present with an empty value gives an
  // empty string.
  if (std::optional<std::string> value = text ? ProfileStringValue(*text, section, key) : std::nullopt) return *value;
  std::string value = defaultValue;
  while (!value.empty() && value.back() == ' ') value.pop_back();
  // Room is left for the terminating zero, as ProfileStringValue leaves it for a value from the
  // file.
  if (value.size() > kProfileValueMax - 1) value.resize(kProfileValueMax - 1);
  return value;
}

bool PortablePlatform::WriteProfileString(const std::string& section, const std::string& key, const std::string& value,
                                          const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  const bool exists = std::filesystem::exists(status);
  // A folder or other entry that is not a regular file is refused; a missing path starts from
  // empty text.
  if (exists && !std::filesystem::is_regular_file(status)) return false;
  std::string text;
  if (exists) {
    FileBytes old = ReadFileWithStdio(path);
    if (!old.ok()) return false;  // cannot read what must be kept
    text = std::move(old.bytes);
  }
  // For empty text SetProfileValue adds the section at the end, so a new file gets one section and
  // one key.
  const std::optional<std::string> temporary = WriteTemporaryBeside(path, SetProfileValue(text, section, key, value));
  if (!temporary) return false;
  // rename replaces the target; on failure the temporary is removed and the old file stays as it
  // was.
  std::filesystem::rename(*temporary, path, error);
  if (!error) return true;
  std::remove(temporary->c_str());
  return false;
}

void PortablePlatform::RemoveFile(const std::string& path) {
  std::error_code error;
  // Errors are ignored: a missing path or a folder leaves nothing done.
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error))) {
    std::filesystem::remove(path, error);
  }
}

void PortablePlatform::CopyTextToClipboard(std::string_view text) { clipboardText_ = text; }

}  // namespace meter
