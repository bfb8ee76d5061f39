#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/portable/ini_profile.h"

namespace meter {

// Standard C++ stand-ins for the operating system's services: an INI reader
// and writer that behaves like the Win32 profile service, a file-system
// existence test, C stdio for reading files, and a clipboard that keeps the
// last text in memory. The module path is whatever the owner sets (nothing by
// default): there is no Win32 loader to ask.
class PortablePlatform : public Platform {
 public:
  std::optional<std::string> ModulePath(void* module) override;
  // A file or a folder counts as present.
  EntryState TestEntry(const std::string& path) override;
  FileLook LookAtFile(const std::string& path) override;
  using Platform::ReadFile;
  // The look after the read is LookAtFile's.
  FileBytes ReadFile(const std::string& path, const FileLook& seen,
                     std::optional<std::chrono::milliseconds> timeLimit) override;
  FileTime SystemTime() override;
  void Sleep(std::chrono::milliseconds duration) override;
  // An empty value reads as the default, like the Win32 service.
  int32_t ReadProfileInt(const std::string& section, const std::string& key, int32_t defaultValue,
                         const std::string& path) override;
  // The default loses trailing blanks, as with the Win32 service.
  std::string ReadProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                                const std::string& path) override;
  // Writes a complete new file beside the old one and renames it over, so a
  // write that fails part-way leaves the old file whole.
  bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value,
                          const std::string& path) override;
  // Removes only a file, never a folder.
  void RemoveFile(const std::string& path) override;
  void CopyTextToClipboard(std::string_view text) override;

  // What ModulePath reports for every module: a library "installed" at this
  // path, for tests, tools and benchmarks.
  void SetModulePath(std::optional<std::string> path) { modulePath_ = std::move(path); }
  const std::string& clipboardText() const { return clipboardText_; }

  // The clocks, for tests that set the moment: the system clock (the real
  // one by default), the clock a read's time limit is measured on (a steady
  // one by default), and what Sleep does (sleeps, by default). Set them
  // before the platform is in use.
  void SetSystemClock(std::function<FileTime()> clock) { systemClock_ = std::move(clock); }
  void SetReadClock(std::function<std::chrono::milliseconds()> clock) { readClock_ = std::move(clock); }
  void SetSleep(std::function<void(std::chrono::milliseconds)> sleep) { sleep_ = std::move(sleep); }

 private:
  // The profile file at path, read as the service reads it; nothing for a
  // missing file or a folder.
  std::optional<ProfileText> LookUp(const std::string& path);

  std::optional<std::string> modulePath_;
  std::string clipboardText_;
  std::function<FileTime()> systemClock_;
  std::function<std::chrono::milliseconds()> readClock_;
  std::function<void(std::chrono::milliseconds)> sleep_;
};

}  // namespace meter
