#pragma once

// The fixture and helpers the wine tests share: a fresh folder holding a copy
// of the 64-bit DLL, loaded as the host would load it, with the real Win32
// services underneath. Paths are wide throughout, so that a folder whose name
// the system code page cannot spell is handled like any other.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "meter/host_records.h"
#include "platform/win32/wide_text.h"
#include "tools/host/loaded_plugin.h"

namespace meter {

inline std::string Utf8(const std::wstring& wide) { return FromWide(kUtf8, wide); }

// Whether the system code page spells the text exactly, with no look-alike
// letter standing in for one it lacks.
inline bool SpelledByCodePage(const std::wstring& wide) {
  BOOL usedDefault = FALSE;
  const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, &usedDefault);
  return length > 0 && !usedDefault;
}

inline void WriteBytes(const std::wstring& path, const std::string& bytes) {
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot create " << Utf8(path) << ": error " << GetLastError();
  DWORD written = 0;
  const BOOL ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  ASSERT_TRUE(ok && written == bytes.size()) << "cannot write " << Utf8(path);
}

// Moves the file's last-write time back by this many seconds, as if it had
// been written that long ago: a thread start reads only a table that has
// settled, and a test need not wait for that.
inline void WrittenSecondsAgo(const std::wstring& path, int seconds) {
  const HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot open " << Utf8(path);
  FILETIME written{};
  const BOOL got = GetFileTime(file, nullptr, nullptr, &written);
  ULARGE_INTEGER time{};
  time.LowPart = written.dwLowDateTime;
  time.HighPart = written.dwHighDateTime;
  time.QuadPart -= static_cast<ULONGLONG>(seconds) * 10'000'000;
  written.dwLowDateTime = time.LowPart;
  written.dwHighDateTime = time.HighPart;
  const BOOL set = got && SetFileTime(file, nullptr, nullptr, &written);
  CloseHandle(file);
  ASSERT_TRUE(set) << "cannot set the last-write time of " << Utf8(path);
}

// The file's bytes, or nothing when it cannot be opened.
inline std::optional<std::string> ReadBytes(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

inline bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The names in a folder, sorted, without "." and "..".
inline std::vector<std::wstring> Listing(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

// The lines of a settings file the service wrote, with the blanks that pad
// the key names trimmed: the service rewrites the file on each write and
// keeps the padding only on the key just added.
inline std::vector<std::string> TrimmedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto eq = line.find('=');
    if (eq != std::string::npos) {
      std::string key = line.substr(0, eq);
      while (!key.empty() && key.back() == ' ') key.pop_back();
      line = key + line.substr(eq);
    }
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The plain text on the clipboard, or nothing when it holds none. When
// blockSize is given it receives the size of the clipboard's block.
inline std::optional<std::string> ClipboardText(SIZE_T* blockSize = nullptr) {
  if (!OpenClipboard(nullptr)) return std::nullopt;
  std::optional<std::string> text;
  if (const HANDLE data = GetClipboardData(CF_TEXT); data != nullptr) {
    if (const char* bytes = static_cast<const char*>(GlobalLock(data)); bytes != nullptr) {
      const SIZE_T size = GlobalSize(data);
      if (blockSize != nullptr) *blockSize = size;
      text = std::string(bytes, strnlen(bytes, size));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

inline void PutTextOnClipboard(const std::string& text) {
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  ASSERT_NE(block, nullptr);
  std::copy(text.c_str(), text.c_str() + text.size() + 1, static_cast<char*>(GlobalLock(block)));
  GlobalUnlock(block);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  const bool handedOver = SetClipboardData(CF_TEXT, block) != nullptr;
  CloseClipboard();
  if (!handedOver) GlobalFree(block);
  ASSERT_TRUE(handedOver);
}

inline void ExpectSameHandles(const Handles& actual, const Handles& expected) {
  EXPECT_EQ(actual.brakeNotch, expected.brakeNotch);
  EXPECT_EQ(actual.powerNotch, expected.powerNotch);
  EXPECT_EQ(actual.reverserPosition, expected.reverserPosition);
  EXPECT_EQ(actual.constantSpeed, expected.constantSpeed);
}

inline VehicleState AtSpeed(float speed) {
  VehicleState vehicle{};
  vehicle.speed = speed;
  return vehicle;
}

// The slot shows ten times the input.
inline constexpr char kTenfoldTable[] = "# input,panel\r\n0,0\r\n1000,10000\r\n";

// A fresh folder (under a fresh root folder in the temporary folder) holding
// a copy of the DLL, which is also the current directory while the test runs
// (for ATS.INI).
class WinePluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetCurrentDirectoryW(MAX_PATH, previousDirectory_);
    InstallInNewFolder();
  }

  void TearDown() override {
    plugin_.Close();
    RemoveRoot();
  }

  // Unloads the plug-in, if loaded, and starts over in a new root folder; the
  // DLL goes into `subfolder` below it (a chain of names separated by
  // backslashes), or into the root itself.
  void InstallInNewFolder(const std::wstring& subfolder = std::wstring(), const std::wstring& dllName = L"meter.dll") {
    plugin_.Close();
    RemoveRoot();
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    static int sequence = 0;
    root_ = std::wstring(temp) + L"meter_wine_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
            std::to_wstring(++sequence);
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(root_), ignored);  // process ids repeat
    ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr)) << Utf8(root_);
    InstallBelowRoot(subfolder, dllName);
  }

  // Unloads the plug-in, if loaded, and puts a copy of the DLL into
  // `subfolder` below the current root, creating what is missing; it
  // becomes the current directory.
  void InstallBelowRoot(const std::wstring& subfolder, const std::wstring& dllName = L"meter.dll") {
    plugin_.Close();
    folder_ = root_;
    std::wistringstream names(subfolder);
    for (std::wstring name; std::getline(names, name, L'\\');) {
      folder_ += L"\\" + name;
      if (!Exists(folder_)) {
        ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr)) << Utf8(folder_);
      }
    }
    dllName_ = dllName;
    ASSERT_TRUE(CopyFileW((ThisProgramFolder() + L"\\meter.dll").c_str(), Path(dllName).c_str(), FALSE))
        << "meter.dll must sit beside the test program";
    ASSERT_TRUE(SetCurrentDirectoryW(folder_.c_str())) << Utf8(folder_);
  }

  void RemoveRoot() {
    if (root_.empty()) return;
    SetCurrentDirectoryW(previousDirectory_);
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(root_), ignored);
    root_.clear();
    folder_.clear();
  }

  std::wstring Path(const std::wstring& name) const { return folder_ + L"\\" + name; }

  // Moves the last write of every file in the folder written in the last
  // ten seconds a minute back, as if the test had written it before: the
  // plug-in waits out (at the load) or leaves (at a thread start) a file
  // written moments ago, which only the tests of that rule want.
  void Settle() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const ULONGLONG clock = ULARGE_INTEGER{{now.dwLowDateTime, now.dwHighDateTime}}.QuadPart;
    for (const std::wstring& name : Listing(folder_)) {
      WIN32_FILE_ATTRIBUTE_DATA data{};
      if (!GetFileAttributesExW(Path(name).c_str(), GetFileExInfoStandard, &data)) continue;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      const ULONGLONG written =
          ULARGE_INTEGER{{data.ftLastWriteTime.dwLowDateTime, data.ftLastWriteTime.dwHighDateTime}}.QuadPart;
      const ULONGLONG distance = written > clock ? written - clock : clock - written;
      if (distance < 10 * 10'000'000ULL) {
        ASSERT_NO_FATAL_FAILURE(WrittenSecondsAgo(Path(name), 60));
      }
    }
  }

  // Loads the copy in the folder (through LoadLibraryW, which takes any
  // name), then the host's start calls; the files written just before have
  // settled (see Settle).
  void LoadPlugin() {
    ASSERT_NO_FATAL_FAILURE(Settle());
    ASSERT_NO_FATAL_FAILURE(LoadPluginAsItIs());
  }

  // The same with the files as they are.
  void LoadPluginAsItIs() {
    ASSERT_TRUE(plugin_.Open(Path(dllName_))) << "cannot load " << Utf8(Path(dllName_)) << " or an export is missing";
    plugin_.Load();
    plugin_.SetVehicleSpec(VehicleSpec{});
    plugin_.Initialize(0);
  }

  // One frame with the arrays filled with `fill`; returns the panel array,
  // and the Handles record through `handles` when given.
  std::array<int32_t, 256> Frame(const VehicleState& vehicle, int32_t fill = -5, Handles* handles = nullptr) {
    std::array<int32_t, 256> panel;
    std::array<int32_t, 256> sound;
    panel.fill(fill);
    sound.fill(fill);
    const Handles returned = plugin_.Elapse(vehicle, panel.data(), sound.data());
    if (handles != nullptr) *handles = returned;
    return panel;
  }

  // Starts a thread that does nothing; its attach notification reloads the
  // plug-in's files.
  static void StartAndJoinThread() {
    HANDLE thread = CreateThread(
        nullptr, 0, [](void*) -> DWORD { return 0; }, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }

  // Replaces meter.ini with a section DATA holding `lines` (CR LF line
  // ends) and lets a new thread's attach read it.
  void ReloadSettings(const std::string& lines) {
    ASSERT_NO_FATAL_FAILURE(WriteBytes(Path(L"meter.ini"), "[DATA]\r\n" + lines));
    ASSERT_NO_FATAL_FAILURE(Settle());
    ASSERT_NO_FATAL_FAILURE(StartAndJoinThread());
  }

  static std::wstring ThisProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring program = path;
    return program.substr(0, program.find_last_of(L"\\/"));
  }

  std::wstring root_;
  std::wstring folder_;
  std::wstring dllName_ = L"meter.dll";
  wchar_t previousDirectory_[MAX_PATH] = {};
  LoadedPlugin plugin_;
};

}  // namespace meter
