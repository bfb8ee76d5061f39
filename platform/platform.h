#pragma once

// The services the plug-in needs from the operating system, behind one small
// interface so that the logic builds and runs without them. One build links
// exactly one implementation: the Win32 one (the real services) or the
// portable one (standard C++ stand-ins).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace meter {

class Platform {
 public:
  virtual ~Platform() = default;

  // The full 8-bit path of the loaded library identified by module. Empty
  // when it cannot be obtained or was cut short (a cut path names another
  // file).
  virtual std::optional<std::string> ModulePath(void* module) = 0;

  // Whether an entry (file or folder) of exactly this name exists. Holds
  // nothing open once it has answered.
  virtual bool EntryExists(const std::string& path) = 0;

  // Profile (INI) store. Reads return the default when the file, the section
  // or the key is missing. ReadProfileString returns at most 255 bytes (a
  // 256-byte read area). A write adds or replaces the key, creating file and
  // section as needed; a write that cannot be carried out is silently lost
  // and damages nothing.
  virtual int32_t ReadProfileInt(const std::string& section, const std::string& key,
                                 int32_t defaultValue, const std::string& path) = 0;
  virtual std::string ReadProfileString(const std::string& section, const std::string& key,
                                        const std::string& defaultValue,
                                        const std::string& path) = 0;
  virtual void WriteProfileString(const std::string& section, const std::string& key,
                                  const std::string& value, const std::string& path) = 0;

  // Brackets the reads of one profile file that belong together (one
  // settings transfer). An implementation may read the file once for all of
  // them; by default each read stands alone.
  virtual void BeginProfileReads(const std::string& /*path*/) {}
  virtual void EndProfileReads() {}

  // Places text on the system clipboard as plain 8-bit text, replacing what
  // was there. Failures are silent.
  virtual void CopyTextToClipboard(std::string_view text) = 0;
};

// The implementation this build links.
Platform& DefaultPlatform();

}  // namespace meter
