// The real Win32 services. This is the only place that includes <windows.h>.

#include <windows.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/stdio_file.h"

namespace meter {
namespace {

constexpr DWORD kModulePathArea = 260;  // at most 259 characters and a zero
constexpr DWORD kProfileReadArea = 256;
constexpr UINT kMovableShareable = GMEM_MOVEABLE | GMEM_DDESHARE;  // 0x2002

class Win32Platform : public Platform {
 public:
  std::optional<std::string> ModulePath(void* module) override {
    char area[kModulePathArea];
    const DWORD length = GetModuleFileNameA(static_cast<HMODULE>(module), area, kModulePathArea);
    // A length that fills the area means the path was cut short.
    if (length == 0 || length >= kModulePathArea) return std::nullopt;
    return std::string(area, length);
  }

  bool EntryExists(const std::string& path) override {
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
  }

  std::optional<std::string> ReadFile(const std::string& path) override {
    return ReadFileWithStdio(path);
  }

  int32_t ReadProfileInt(const std::string& section, const std::string& key, int32_t defaultValue,
                         const std::string& path) override {
    const UINT value =
        GetPrivateProfileIntA(section.c_str(), key.c_str(), defaultValue, path.c_str());
    return static_cast<int32_t>(value);  // modular: the service returns the int's bits
  }

  std::string ReadProfileString(const std::string& section, const std::string& key,
                                const std::string& defaultValue, const std::string& path) override {
    char area[kProfileReadArea] = {};
    GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(), area,
                             kProfileReadArea, path.c_str());
    area[kProfileReadArea - 1] = '\0';
    return std::string(area);
  }

  void WriteProfileString(const std::string& section, const std::string& key,
                          const std::string& value, const std::string& path) override {
    WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), path.c_str());
  }

  void CopyTextToClipboard(std::string_view text) override {
    const HGLOBAL block = GlobalAlloc(kMovableShareable, text.size() + 1);
    if (block == nullptr) return;
    void* memory = GlobalLock(block);
    if (memory == nullptr) {
      GlobalFree(block);
      return;
    }
    std::memcpy(memory, text.data(), text.size());
    static_cast<char*>(memory)[text.size()] = '\0';
    GlobalUnlock(block);
    if (!OpenClipboard(nullptr)) {
      GlobalFree(block);
      return;
    }
    EmptyClipboard();  // its outcome makes no difference: the block is offered anyway
    if (SetClipboardData(CF_TEXT, block) == nullptr) GlobalFree(block);
    CloseClipboard();
  }
};

}  // namespace

Platform& DefaultPlatform() {
  static Win32Platform platform;
  return platform;
}

}  // namespace meter
