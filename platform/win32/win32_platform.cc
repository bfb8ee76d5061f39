// The real Win32 services. This is the only place that includes <windows.h>.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/platform.h"
#include "platform/stdio_file.h"
#include "platform/win32/wide_text.h"

namespace meter {
namespace {

constexpr DWORD kModulePathArea = 260;  // at most 259 characters and a zero
constexpr DWORD kProfileReadArea = 256;
constexpr UINT kMovableShareable = GMEM_MOVEABLE | GMEM_DDESHARE;  // 0x2002

int Length(std::size_t size) { return static_cast<int>(size); }

// The text in the system code page, or nothing when the code page cannot
// spell every character. Look-alike letters ("best fit") count as loss: they
// name another file.
std::optional<std::string> ToCodePage(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  BOOL usedDefault = FALSE;
  const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), Length(wide.size()),
                                         nullptr, 0, nullptr, &usedDefault);
  if (length <= 0 || usedDefault) return std::nullopt;
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), Length(wide.size()), text.data(),
                      length, nullptr, &usedDefault);
  if (usedDefault) return std::nullopt;
  return text;
}

// A path as the system takes it: 8-bit in the code page where it can be, or
// wide. Nothing for text that is not UTF-8, which names no file.
struct SystemPath {
  std::optional<std::string> codePage;
  std::wstring wide;
};

std::optional<SystemPath> ToSystemPath(const std::string& path) {
  std::optional<std::wstring> wide = ToWide(kUtf8, path);
  if (!wide) return std::nullopt;
  std::optional<std::string> codePage = ToCodePage(*wide);
  return SystemPath{std::move(codePage), std::move(*wide)};
}

// Section and key names are ASCII; setting values are code-page text.
std::wstring FromCodePage(const std::string& text) { return ToWide(kSystemCodePage, text).value_or(L""); }

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

class Win32Platform : public Platform {
 public:
  std::optional<std::string> ModulePath(void* module) override {
    wchar_t wide[kModulePathArea];
    const DWORD wideLength = GetModuleFileNameW(static_cast<HMODULE>(module), wide, kModulePathArea);
    // A length that fills the area means the path was cut short.
    if (wideLength == 0 || wideLength >= kModulePathArea) return std::nullopt;
    const std::wstring widePath(wide, wideLength);
    if (!ToCodePage(widePath)) return FromWide(kUtf8, widePath);
    // The code page spells it: the 8-bit name exactly as the system gives it.
    char area[kModulePathArea];
    const DWORD length = GetModuleFileNameA(static_cast<HMODULE>(module), area, kModulePathArea);
    if (length == 0 || length >= kModulePathArea) return std::nullopt;
    return FromWide(kUtf8, FromCodePage(std::string(area, length)));
  }

  EntryState TestEntry(const std::string& path) override {
    const std::optional<SystemPath> name = ToSystemPath(path);
    if (!name) return EntryState::kUnknown;
    HANDLE search = INVALID_HANDLE_VALUE;
    if (name->codePage) {
      WIN32_FIND_DATAA found;
      search = FindFirstFileA(name->codePage->c_str(), &found);
    } else {
      WIN32_FIND_DATAW found;
      search = FindFirstFileW(name->wide.c_str(), &found);
    }
    if (search != INVALID_HANDLE_VALUE) {
      FindClose(search);
      return EntryState::kPresent;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return EntryState::kAbsent;
    return EntryState::kUnknown;
  }

  std::optional<std::string> ReadFile(const std::string& path) override {
    const std::optional<SystemPath> name = ToSystemPath(path);
    if (!name) return std::nullopt;
    if (name->codePage) return ReadFileWithStdio(*name->codePage);
    const std::unique_ptr<std::FILE, FileCloser> file(_wfopen(name->wide.c_str(), L"rb"));
    if (!file) return std::nullopt;
    return ReadRestOfStream(file.get());
  }

  int32_t ReadProfileInt(const std::string& section, const std::string& key, int32_t defaultValue,
                         const std::string& path) override {
    const std::optional<SystemPath> name = ToSystemPath(path);
    if (!name) return defaultValue;
    // Modular: the service returns the int's bits.
    if (name->codePage) {
      return static_cast<int32_t>(
          GetPrivateProfileIntA(section.c_str(), key.c_str(), defaultValue, name->codePage->c_str()));
    }
    return static_cast<int32_t>(GetPrivateProfileIntW(FromCodePage(section).c_str(),
                                                      FromCodePage(key).c_str(), defaultValue,
                                                      name->wide.c_str()));
  }

  std::string ReadProfileString(const std::string& section, const std::string& key,
                                const std::string& defaultValue, const std::string& path) override {
    const std::optional<SystemPath> name = ToSystemPath(path);
    if (!name) return defaultValue;
    if (name->codePage) {
      char area[kProfileReadArea] = {};
      GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(), area,
                               kProfileReadArea, name->codePage->c_str());
      area[kProfileReadArea - 1] = '\0';
      return std::string(area);
    }
    wchar_t area[kProfileReadArea] = {};
    GetPrivateProfileStringW(FromCodePage(section).c_str(), FromCodePage(key).c_str(),
                             FromCodePage(defaultValue).c_str(), area, kProfileReadArea,
                             name->wide.c_str());
    area[kProfileReadArea - 1] = L'\0';
    std::string value = FromWide(kSystemCodePage, area);
    if (value.size() > kProfileReadArea - 1) value.resize(kProfileReadArea - 1);
    return value;
  }

  bool WriteProfileString(const std::string& section, const std::string& key,
                          const std::string& value, const std::string& path) override {
    const std::optional<SystemPath> name = ToSystemPath(path);
    if (!name) return false;
    if (name->codePage) {
      return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(),
                                        name->codePage->c_str()) != FALSE;
    }
    return WritePrivateProfileStringW(FromCodePage(section).c_str(), FromCodePage(key).c_str(),
                                      FromCodePage(value).c_str(), name->wide.c_str()) != FALSE;
  }

  void RemoveFile(const std::string& path) override {
    const std::optional<SystemPath> name = ToSystemPath(path);
    if (!name) return;
    if (name->codePage) {
      DeleteFileA(name->codePage->c_str());
    } else {
      DeleteFileW(name->wide.c_str());
    }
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
