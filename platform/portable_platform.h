#pragma once

#include <string>

#include "files/table_file.h"
#include "platform/platform.h"

namespace meter {

// Standard C++ stand-ins for the operating system's services: an INI reader
// and writer that behaves like the Win32 profile service, a file-system
// existence test, and a clipboard that keeps the last text in memory.
class PortablePlatform : public Platform {
 public:
  // No module path is known without the Win32 loader.
  std::optional<std::string> ModulePath(void* module) override;
  // A file or a folder counts as existing.
  bool EntryExists(const std::string& path) override;
  // An empty value reads as the default, like the Win32 service.
  int32_t ReadProfileInt(const std::string& section, const std::string& key, int32_t defaultValue,
                         const std::string& path) override;
  // The default loses trailing blanks, as with the Win32 service.
  std::string ReadProfileString(const std::string& section, const std::string& key,
                                const std::string& defaultValue, const std::string& path) override;
  // Writes a complete new file beside the old one and renames it over, so a
  // write that fails part-way leaves the old file whole.
  void WriteProfileString(const std::string& section, const std::string& key,
                          const std::string& value, const std::string& path) override;
  // Reads the file once and serves the reads in between from that text.
  void BeginProfileReads(const std::string& path) override;
  void EndProfileReads() override;
  void CopyTextToClipboard(std::string_view text) override;

  const std::string& clipboardText() const { return clipboardText_; }

 private:
  std::optional<std::string> LookUp(const std::string& section, const std::string& key,
                                    const std::string& path);

  std::string clipboardText_;
  std::optional<std::string> heldPath_;
  std::optional<FileBytes> heldText_;  // the held file's bytes; none when it could not be read
};

}  // namespace meter
