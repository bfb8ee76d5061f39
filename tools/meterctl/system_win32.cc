// meterctl's Windows side: UTF-8 paths through the wide functions, the
// plug-in DLL loaded as the host loads it, the clipboard, and code page 932
// through the system's own table.

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "platform/win32/wide_text.h"
#include "tools/host/loaded_plugin.h"
#include "tools/meterctl/system.h"

namespace meterctl {
namespace {

// Converts a UTF-8 string to UTF-16 for the wide Windows functions; a string that is not valid
// UTF-8 becomes the empty wide string, never a partial conversion.
std::wstring Wide(const std::string& utf8) { return meter::ToWide(meter::kUtf8, utf8).value_or(L""); }
std::string Utf8(const std::wstring& wide) { return meter::FromWide(meter::kUtf8, wide); }

// Builds a message such as "error 5: Access is denied" from a Windows error code: FormatMessageW
// allocates the text, which LocalFree releases, and without any system text the result is just
// "error 5".
std::string ErrorText(DWORD error) {
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = text != nullptr ? text : L"";
  LocalFree(text);
  // The system text ends in a period and a line break; trimming them lets the message sit inside a
  // longer sentence or in parentheses.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.')) {
    message.pop_back();
  }
  return "error " + std::to_string(error) + (message.empty() ? "" : ": " + Utf8(message));
}

// The machine a PE file is built for (0x14C i386, 0x8664 x86-64); 0 when
// the file cannot be read as one.
unsigned PeMachine(const std::wstring& path) {
  std::FILE* file = _wfopen(path.c_str(), L"rb");
  if (file == nullptr) return 0;
  // The first 0x40 bytes are the DOS header: "MZ" at the start, and at 0x3C the little-endian
  // 32-bit offset of the PE signature.
  unsigned char header[0x40] = {};
  unsigned machine = 0;
  if (std::fread(header, 1, sizeof header, file) == sizeof header && header[0] == 'M' && header[1] == 'Z') {
    const long offset = header[0x3C] | header[0x3D] << 8 | header[0x3E] << 16 | header[0x3F] << 24;
    // Six bytes: the four-byte signature, then the two-byte little-endian machine field; for
    // example, 50 45 00 00 64 86 gives 0x8664.
    unsigned char signature[6] = {};
    if (std::fseek(file, offset, SEEK_SET) == 0 && std::fread(signature, 1, sizeof signature, file) == 6 &&
        signature[0] == 'P' && signature[1] == 'E') {
      machine = signature[4] | signature[5] << 8;
    }
  }
  std::fclose(file);
  return machine;
}

// Presents an opened plug-in as a FrameTarget by forwarding each call to it, and owns it: the
// destructor runs the plug-in's Dispose, then Close.
class PluginDll : public FrameTarget {
 public:
  // The LoadedPlugin is taken by value; this copy is the one the destructor disposes and closes.
  explicit PluginDll(meter::LoadedPlugin plugin) : plugin_(plugin) {}
  ~PluginDll() override {
    plugin_.Dispose();
    plugin_.Close();
  }

  void KeyDown(int32_t key) override { plugin_.KeyDown(key); }
  void Elapse(const meter::VehicleState& vehicle, int32_t* panel, int32_t* sound) override {
    plugin_.Elapse(vehicle, panel, sound);
  }

 private:
  meter::LoadedPlugin plugin_;
};

// The folder part of a path, its separator included; empty for none.
std::wstring FolderOf(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

// Writes a whole file by way of a temporary file in the target's folder, which Commit moves onto
// the target; until then the target is untouched, and the destructor deletes the temporary unless
// it was committed. After any failure the handle is closed, so later Write or Commit calls fail
// with "the write failed".
class Win32WholeFile : public WholeFileWriter {
 public:
  // shown names the file in messages, target is the resolved full path, exists chooses how Commit
  // places the file, and file is the temporary's open handle, which this object now closes.
  Win32WholeFile(std::string shown, std::wstring target, bool exists, std::wstring temporary, HANDLE file)
      : shown_(std::move(shown)),
        target_(std::move(target)),
        exists_(exists),
        temporary_(std::move(temporary)),
        file_(file) {}
  // Each object owns one handle and one temporary file, so a copy would close the handle and
  // delete the file a second time.
  Win32WholeFile(const Win32WholeFile&) = delete;
  Win32WholeFile& operator=(const Win32WholeFile&) = delete;
  ~Win32WholeFile() override {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    if (!committed_) DeleteFileW(temporary_.c_str());
  }

  // WriteFile takes a DWORD count, so bytes go in chunks of at most 1 << 30; a 3 GiB buffer goes
  // in three writes of 1 GiB, each added to size_ for Commit's check.
  bool Write(std::string_view bytes, std::string& error) override {
    if (file_ == INVALID_HANDLE_VALUE) return Failed("the write failed", error);
    while (!bytes.empty()) {
      const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 30));
      DWORD written = 0;
      if (!WriteFile(file_, bytes.data(), asked, &written, nullptr)) return Failed(ErrorText(GetLastError()), error);
      // A short count without an error is a failure too (Wine gives one at
      // a file-size limit).
      if (written != asked) {
        return Failed("only " + std::to_string(written) + " of " + std::to_string(asked) + " bytes were written",
                      error);
      }
      size_ += written;
      bytes.remove_prefix(written);
    }
    return true;
  }

  // Checks that the file holds exactly the bytes written, flushes it to disk and closes it, and
  // only then puts it in place of the target, so a failure at any step leaves the target as it
  // was.
  bool Commit(std::string& error) override {
    if (file_ == INVALID_HANDLE_VALUE) return Failed("the write failed", error);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file_, &size)) return Failed(ErrorText(GetLastError()), error);
    if (static_cast<unsigned long long>(size.QuadPart) != size_) {
      return Failed(
          "the file holds " + std::to_string(size.QuadPart) + " bytes, not the " + std::to_string(size_) + " written",
          error);
    }
    if (!FlushFileBuffers(file_)) return Failed(ErrorText(GetLastError()), error);
    // file_ is cleared before closing, so that when CloseHandle fails, Failed does not close the
    // same handle again.
    const HANDLE file = file_;
    file_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(file)) return Failed(ErrorText(GetLastError()), error);
    // ReplaceFileW gives the new file the original's attributes, security
    // and creation time; a new file needs only the move.
    const bool placed = exists_ ? ReplaceFileW(target_.c_str(), temporary_.c_str(), nullptr,
                                               REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != FALSE
                                : MoveFileExW(temporary_.c_str(), target_.c_str(),
                                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    if (!placed) return Failed(ErrorText(GetLastError()), error);
    // Set only once the file is in place; every earlier return leaves it false, so the destructor
    // removes the temporary.
    committed_ = true;
    return true;
  }

 private:
  // Fills error with the file's shown name and the reason, then closes the handle so that later
  // calls fail too; it returns false so callers can return its result.
  bool Failed(const std::string& reason, std::string& error) {
    error = "cannot write " + shown_ + ": " + reason;
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    return false;
  }

  std::string shown_;
  std::wstring target_;
  bool exists_;
  std::wstring temporary_;
  HANDLE file_;
  // Total bytes WriteFile reported written, compared with the file's size in Commit.
  unsigned long long size_ = 0;
  bool committed_ = false;
};

}  // namespace

// Calls GetFullPathNameW twice: first for the buffer size, terminator included, then to fill the
// buffer, which returns the length without it. A result of 0, or one at least the buffer's size,
// returns the path unchanged.
std::string AbsolutePath(const std::string& path) {
  const std::wstring given = Wide(path);
  const DWORD length = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(given.c_str(), length, full.data(), nullptr);
  if (written == 0 || written >= length) return path;
  full.resize(written);
  return Utf8(full);
}

// Resolves what is to be replaced and creates the temporary file beside it, in the same folder, so
// that Commit only renames. An existing file is followed through links to its final path and
// refused when it is a folder or read-only; a missing one is made absolute.
std::unique_ptr<WholeFileWriter> StartWholeFile(const std::string& path, std::string& error) {
  const auto fail = [&](const std::string& reason) {
    error = "cannot write " + path + ": " + reason;
    return nullptr;
  };
  const std::optional<std::wstring> given = meter::ToWide(meter::kUtf8, path);
  if (!given) return fail("the name is not valid UTF-8");
  // The file itself, through any symbolic link, is what gets replaced.
  std::wstring target;
  bool exists = false;
  // No access is asked for, so the open disturbs no one else's use; backup semantics lets a folder
  // open too, so it can be reported as one.
  const HANDLE original = CreateFileW(given->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (original != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(original, &info) != FALSE;
    const DWORD length = GetFinalPathNameByHandleW(original, nullptr, 0, FILE_NAME_NORMALIZED);
    std::wstring final(length, L'\0');
    const DWORD got = length == 0 ? 0 : GetFinalPathNameByHandleW(original, final.data(), length, FILE_NAME_NORMALIZED);
    // Taken before CloseHandle, which may change the last error.
    const DWORD code = GetLastError();
    CloseHandle(original);
    // A count at least the buffer's size means the buffer was too small for the final path.
    if (!known || got == 0 || got >= length) return fail(ErrorText(code));
    final.resize(got);
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return fail("it is a folder");
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) return fail("it is read-only");
    target = final;
    exists = true;
  } else {
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND) return fail(ErrorText(code));
    // Not there yet: the absolute form of the given name, or the given name itself when that form
    // does not convert.
    target = meter::ToWide(meter::kUtf8, AbsolutePath(path)).value_or(*given);
  }
  const std::wstring folder = FolderOf(target);
  const std::wstring name = target.substr(folder.size());
  // Static, so each call in the process tries new names, ".<name>.meterctl-<process id>-<n>".
  static unsigned attempt = 0;
  std::wstring temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD code = 0;
  for (int tries = 0; file == INVALID_HANDLE_VALUE && tries < 100; ++tries) {
    temporary = folder + L"." + name + L".meterctl-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(attempt++);
    // CREATE_NEW never opens a file that is already there; only ERROR_FILE_EXISTS leads to another
    // name, up to 100 of them, and any other error stops at once.
    file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    code = GetLastError();
    if (file == INVALID_HANDLE_VALUE && code != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) return fail("cannot create a file in its folder (" + ErrorText(code) + ")");
  return std::make_unique<Win32WholeFile>(path, target, exists, temporary, file);
}

// Joins the user's temporary folder with name; it falls back to ".\" when GetTempPathW fails or
// needs more than MAX_PATH + 1 characters. No file is created.
std::string TemporaryFile(std::string_view name) {
  std::wstring folder(MAX_PATH + 1, L'\0');
  const DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
  folder.resize(length > 0 && length < folder.size() ? length : 0);
  if (folder.empty()) folder = L".\\";
  if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  return Utf8(folder) + std::string(name);
}

// True for anything with attributes, folders included; a name that does not convert fails.
bool PathExists(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// Opens the file through the shell's "open" verb on its absolute path, so the program registered
// for its type opens it.
Opening OpenInBrowser(const std::string& path, std::string& error) {
  // The handler the shell picks may be a COM object, which wants COM set up
  // on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const HINSTANCE result =
      ShellExecuteW(nullptr, L"open", Wide(AbsolutePath(path)).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // Read before CoUninitialize can change it.
  const DWORD code = GetLastError();
  // Only a successful CoInitializeEx, S_FALSE included, is balanced by CoUninitialize.
  if (SUCCEEDED(com)) CoUninitialize();
  // Success is a value above 32, as the function has always said it.
  if (reinterpret_cast<INT_PTR>(result) > 32) return Opening::kOpened;
  error = "cannot open " + path + " in the default browser (" + ErrorText(code) + ")";
  return Opening::kFailed;
}

namespace {

// What the file system knows of the file at path, opened for nothing but
// that (others may do anything with it meanwhile).
bool Identify(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  // No access is asked for; backup semantics lets a folder be identified too.
  const HANDLE file = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool known = GetFileInformationByHandle(file, &info) != FALSE;
  CloseHandle(file);
  return known;
}

}  // namespace

// The number of hard links to the file; nothing when it cannot be opened.
std::optional<uint64_t> LinkCount(const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!Identify(path, info)) return std::nullopt;
  return info.nNumberOfLinks;
}

// Two names are the same file when the volume serial number and both halves of the file index
// match, whatever link or spelling reached it; a name that cannot be opened gives false.
bool SameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  return Identify(a, first) && Identify(b, second) && first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

// Builds the name from the folder of besidePath (':' counts, for names like "C:x") and parts
// joined by backslashes, and returns it when anything exists there. For example, "train/panel.cfg"
// with {"img", "a.bmp"} gives "train/img\a.bmp", spelled as asked, not as on disk.
std::optional<std::string> FindBesideIgnoringCase(const std::string& besidePath,
                                                  const std::vector<std::string>& parts) {
  // The file system matches names without regard to case.
  const std::size_t separator = besidePath.find_last_of("\\/:");
  std::string path = separator == std::string::npos ? "" : besidePath.substr(0, separator + 1);
  for (std::size_t i = 0; i < parts.size(); ++i) path += (i == 0 ? "" : "\\") + parts[i];
  const std::optional<std::wstring> wide = meter::ToWide(meter::kUtf8, path);
  if (!wide || GetFileAttributesW(wide->c_str()) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return path;
}

std::optional<std::string> DecodeCodePage932(std::string_view text) {
  // MultiByteToWideChar gives 0 for empty input, which would read as a failure.
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  // With MB_ERR_INVALID_CHARS an invalid byte sequence makes the sizing call return 0, and the
  // text is refused as a whole.
  const int length = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  return Utf8(wide);
}

// Reads the clipboard's text as UTF-8, closing the clipboard on every path once it is open; an
// error is given when it cannot be opened or holds no text.
std::optional<std::string> ReadClipboardText(std::string& error) {
  if (!OpenClipboard(nullptr)) {
    error = "cannot open the clipboard (" + ErrorText(GetLastError()) + ")";
    return std::nullopt;
  }
  std::optional<std::string> text;
  // Asked for as UTF-16, which Windows makes from the 8-bit text the plug-in
  // puts there, so that any other text shows as it is in a message.
  const HANDLE data = GetClipboardData(CF_UNICODETEXT);
  const auto* wide = data == nullptr ? nullptr : static_cast<const wchar_t*>(GlobalLock(data));
  if (wide != nullptr) {
    const std::size_t units = GlobalSize(data) / sizeof(wchar_t);
    // GlobalSize bounds the search for the terminator, so text without one is not read past its
    // block; wcsnlen stops at the first null.
    text = Utf8(std::wstring(wide, wcsnlen(wide, units)));
    GlobalUnlock(data);
  } else {
    error = "the clipboard holds no text";
  }
  CloseClipboard();
  return text;
}

// Loads the DLL from its absolute path and, on failure, says why: a loaded module without the
// exports, a DLL of the other bitness with the meterctl.exe to use, or the system's error. On
// success Load and Initialize(0) run before the PluginDll takes it.
std::unique_ptr<FrameTarget> OpenPluginDll(const std::string& path, std::string& absolutePath, std::string& error) {
  // Absolute, so that LoadLibrary takes this very file and not a namesake
  // found first by the search order (such as one beside meterctl.exe).
  absolutePath = AbsolutePath(path);
  const std::wstring full = Wide(absolutePath);
  meter::LoadedPlugin plugin;
  if (!plugin.Open(full)) {
    // Read before Close can change it.
    const DWORD code = GetLastError();
    const bool loaded = plugin.module != nullptr;
    plugin.Close();
    if (loaded) {
      error = path + " lacks the plug-in's exports";
    } else if (code == ERROR_BAD_EXE_FORMAT) {
      const unsigned machine = PeMachine(full);
      // The pointer size tells whether this meterctl.exe is a 64-bit build.
      const bool thisIs64 = sizeof(void*) == 8;
      if (machine == 0x14C && thisIs64) {
        error = path + " is a 32-bit DLL: replay it with the 32-bit meterctl.exe, in the archive's win32 folder";
      } else if (machine == 0x8664 && !thisIs64) {
        error = path + " is a 64-bit DLL: replay it with the 64-bit meterctl.exe, in the archive's win64 folder";
      } else {
        error = "cannot load " + path + ": it is not a DLL this meterctl.exe can load";
      }
    } else {
      error = "cannot load " + path + " (" + ErrorText(code) + ")";
    }
    return nullptr;
  }
  plugin.Load();
  plugin.Initialize(0);
  return std::make_unique<PluginDll>(plugin);
}

}  // namespace meterctl
