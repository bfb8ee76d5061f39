// The real Win32 services behind the Platform interface. The plug-in's code
// reaches <windows.h> only through here and wide_text.cc; the other files
// that include it are Windows-only by name and place (*_win32.cc, tools/host/,
// tests/windows/).

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/platform.h"
#include "platform/win32/wide_text.h"

namespace meter {
namespace {

constexpr DWORD kModulePathArea = kModulePathMax + 1;
constexpr DWORD kProfileReadArea = kProfileValueMax;
constexpr UINT kMovableShareable = GMEM_MOVEABLE | GMEM_DDESHARE;  // 0x2002

int Length(std::size_t size) { return static_cast<int>(size); }

// The text in the system code page, or nothing when the code page cannot
// spell every character. Look-alike letters ("best fit") count as loss: they
// name another file.
std::optional<std::string> ToCodePage(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  BOOL usedDefault = FALSE;
  const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), Length(wide.size()), nullptr, 0,
                                         nullptr, &usedDefault);
  if (length <= 0 || usedDefault) return std::nullopt;
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), Length(wide.size()), text.data(), length, nullptr,
                      &usedDefault);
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

ReadFailure FailureOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return ReadFailure::kNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return ReadFailure::kDenied;
    default: return ReadFailure::kFailed;
  }
}

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};

FileTime TimeOf(const FILETIME& time) {
  return static_cast<FileTime>(uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime);
}

FileLook LookOf(const WIN32_FILE_ATTRIBUTE_DATA& data) {
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return {ReadFailure::kNotAFile};
  FileLook look;
  look.size = uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
  look.lastWrite = TimeOf(data.ftLastWriteTime);
  return look;
}

// One piece of an open file read through an OVERLAPPED record, so that a
// read still going when the time is up can be cancelled: the wait for it
// ends with the time left, and the read is then cancelled and waited for
// (its buffer is in use until the system says it has let go). CancelIo
// cancels what this thread has asked of the file, which is this one read;
// unlike CancelIoEx it is there on every Windows the plug-in loads on. A
// read the system completes at once (from its cache, or a file system that
// reads regular files only in full) is not interrupted at all.
PieceRead ReadPieceAt(HANDLE file, HANDLE done, uint64_t offset, char* into, std::size_t wanted,
                      std::optional<std::chrono::milliseconds> timeLeft) {
  OVERLAPPED request{};
  request.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  request.OffsetHigh = static_cast<DWORD>(offset >> 32);
  request.hEvent = done;
  DWORD got = 0;
  if (!::ReadFile(file, into, static_cast<DWORD>(wanted), nullptr, &request)) {
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF) return {ReadFailure::kNone, 0};
    if (error != ERROR_IO_PENDING) return {ReadFailure::kFailed, 0};
    const DWORD wait = timeLeft ? static_cast<DWORD>(timeLeft->count()) : INFINITE;
    if (WaitForSingleObject(done, wait) != WAIT_OBJECT_0) {
      CancelIo(file);
      GetOverlappedResult(file, &request, &got, TRUE);
      return {ReadFailure::kTooSlow, 0};
    }
  }
  if (!GetOverlappedResult(file, &request, &got, FALSE)) {
    return {GetLastError() == ERROR_HANDLE_EOF ? ReadFailure::kNone : ReadFailure::kFailed, 0};
  }
  return {ReadFailure::kNone, got};
}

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

  FileLook LookAtFile(const std::string& path) override {
    const std::optional<SystemPath> name = ToSystemPath(path);
    if (!name) return {ReadFailure::kNotFound};
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const BOOL found = name->codePage
                           ? GetFileAttributesExA(name->codePage->c_str(), GetFileExInfoStandard, &data)
                           : GetFileAttributesExW(name->wide.c_str(), GetFileExInfoStandard, &data);
    if (!found) return {FailureOf(GetLastError())};
    return LookOf(data);
  }

  using Platform::ReadFile;
  FileBytes ReadFile(const std::string& path, const FileLook& seen,
                     std::optional<std::chrono::milliseconds> timeLimit) override {
    if (!seen.ok()) return {seen.failure, {}};
    const std::optional<SystemPath> name = ToSystemPath(path);
    if (!name) return {ReadFailure::kNotFound, {}};
    // The tick count wraps after 49 days, which unsigned subtraction takes
    // in its stride.
    const DWORD start = GetTickCount();
    FileBytes result;
    {
      // Others may read, write, delete and rename the file while it is open
      // here: an editor that saves by writing a new file and renaming it
      // over this one must never be refused.
      constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
      constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED | FILE_FLAG_SEQUENTIAL_SCAN;
      const HANDLE file =
          name->codePage
              ? CreateFileA(name->codePage->c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, kFlags, nullptr)
              : CreateFileW(name->wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, kFlags, nullptr);
      if (file == INVALID_HANDLE_VALUE) return {FailureOf(GetLastError()), {}};
      const std::unique_ptr<void, HandleCloser> fileCloser(file);
      const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      if (done == nullptr) return {ReadFailure::kFailed, {}};
      const std::unique_ptr<void, HandleCloser> doneCloser(done);
      uint64_t offset = 0;
      result = ReadInPieces(
          seen.size,
          [&](char* into, std::size_t wanted, std::optional<std::chrono::milliseconds> timeLeft) {
            const PieceRead piece = ReadPieceAt(file, done, offset, into, wanted, timeLeft);
            offset += piece.got;
            return piece;
          },
          [start] { return std::chrono::milliseconds(static_cast<DWORD>(GetTickCount() - start)); }, timeLimit);
    }  // closed before the look after the read
    if (!result.ok()) return result;
    if (!SameVersion(seen, LookAtFile(path))) return {ReadFailure::kChanged, {}};
    result.lastWrite = seen.lastWrite;
    return result;
  }

  FileTime SystemTime() override {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return TimeOf(now);
  }

  void Sleep(std::chrono::milliseconds duration) override { ::Sleep(static_cast<DWORD>(duration.count())); }

  int32_t ReadProfileInt(const std::string& section, const std::string& key, int32_t defaultValue,
                         const std::string& path) override {
    const std::optional<SystemPath> name = ToSystemPath(path);
    if (!name) return defaultValue;
    // Modular: the service returns the int's bits.
    if (name->codePage) {
      return static_cast<int32_t>(
          GetPrivateProfileIntA(section.c_str(), key.c_str(), defaultValue, name->codePage->c_str()));
    }
    return static_cast<int32_t>(GetPrivateProfileIntW(FromCodePage(section).c_str(), FromCodePage(key).c_str(),
                                                      defaultValue, name->wide.c_str()));
  }

  std::string ReadProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                                const std::string& path) override {
    const std::optional<SystemPath> name = ToSystemPath(path);
    if (!name) return defaultValue;
    if (name->codePage) {
      char area[kProfileReadArea] = {};
      GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(), area, kProfileReadArea,
                               name->codePage->c_str());
      area[kProfileReadArea - 1] = '\0';
      return std::string(area);
    }
    wchar_t area[kProfileReadArea] = {};
    GetPrivateProfileStringW(FromCodePage(section).c_str(), FromCodePage(key).c_str(),
                             FromCodePage(defaultValue).c_str(), area, kProfileReadArea, name->wide.c_str());
    area[kProfileReadArea - 1] = L'\0';
    std::string value = FromWide(kSystemCodePage, area);
    if (value.size() > kProfileReadArea - 1) value.resize(kProfileReadArea - 1);
    return value;
  }

  bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value,
                          const std::string& path) override {
    const std::optional<SystemPath> name = ToSystemPath(path);
    if (!name) return false;
    if (name->codePage) {
      return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), name->codePage->c_str()) != FALSE;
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
