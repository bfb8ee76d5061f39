// Files written moments ago, and reads that take long, through the 64-bit
// DLL with the real Win32 services: the rule that no half-saved table or
// settings file is put in force, at the load or at a thread start, and the
// bound of every read. Some tests also print what they measured.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/case_file.h"
#include "tests/windows/wine_plugin_fixture.h"

namespace meter {
namespace {

constexpr LONGLONG kTicksPerSecond = 10'000'000;

// Sets the file's creation and last-write times to the system clock plus
// these many seconds (negative: in the past).
void SetFileTimes(const std::wstring& path, double creationFromNow, double writeFromNow) {
  const HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot open " << Utf8(path);
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const auto at = [&now](double seconds) {
    ULARGE_INTEGER time{};
    time.LowPart = now.dwLowDateTime;
    time.HighPart = now.dwHighDateTime;
    time.QuadPart += static_cast<ULONGLONG>(std::llround(seconds * kTicksPerSecond));
    return FILETIME{time.LowPart, time.HighPart};
  };
  const FILETIME creation = at(creationFromNow);
  const FILETIME write = at(writeFromNow);
  const BOOL set = SetFileTime(file, &creation, nullptr, &write);
  CloseHandle(file);
  ASSERT_TRUE(set) << "cannot set the times of " << Utf8(path);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class WineFreshFileTest : public WinePluginTest {
 protected:
  // meter.csv with the curve 10 x, and meter.ini naming slot `slot` and the
  // speed, both written long ago.
  void InstallSettled(int slot = 1) {
    WriteBytes(Path(L"meter.csv"), kTenfoldTable);
    WriteBytes(Path(L"meter.ini"), "[DATA]\r\nOutputPanel=" + std::to_string(slot) + "\r\nInputData=SPEED\r\n");
    SetFileTimes(Path(L"meter.csv"), -3600, -3600);
    SetFileTimes(Path(L"meter.ini"), -3600, -3600);
  }
};

// The shared settle-window cases (tests/cases/settle_window.txt) with the
// real clock: the file's last write is set where the case puts it against
// the clock, and only the cases at least half a second from either edge of
// the settle time are taken, which the moments between setting the time and
// the plug-in's look cannot move across it. The load's wait is measured on
// the wall clock, which it can only make longer.
TEST_F(WineFreshFileTest, SettleWindowCases) {
  const CaseFile cases = ReadCaseFile("settle_window.txt");
  int taken = 0;
  for (const std::vector<std::string>& row : cases.rows) {
    const double clockPastWrite = std::stod(row[0]);
    if (std::abs(std::abs(clockPastWrite) - 2) < 0.5) continue;
    ++taken;
    for (const bool table : {true, false}) {
      SCOPED_TRACE(std::string(table ? "meter.csv" : "meter.ini") + ", the clock " + row[0] + " s past its last write");
      InstallInNewFolder();
      InstallSettled();
      const std::wstring path = Path(table ? L"meter.csv" : L"meter.ini");
      const std::string fresh = table ? "0,0\r\n1000,20000\r\n" : "[DATA]\r\nOutputPanel=2\r\nInputData=SPEED\r\n";
      ASSERT_NO_FATAL_FAILURE(LoadPlugin());
      ASSERT_EQ(Frame(AtSpeed(42))[1], 420);
      WriteBytes(path, fresh);
      SetFileTimes(path, -3600, -clockPastWrite);
      ASSERT_NO_FATAL_FAILURE(StartAndJoinThread());
      const bool threadStartReads = row[1] == "yes";
      // The table: the curve 20 x once read, else the one in force (10 x);
      // the settings: slot 2 written once read.
      const auto shows = [&](bool read, int32_t leftTable) {
        const auto panel = Frame(AtSpeed(42));
        return table ? panel[1] == (read ? 840 : leftTable) : panel[2] == (read ? 420 : -5);
      };
      EXPECT_TRUE(shows(threadStartReads, 420)) << "after a thread start";

      plugin_.Close();
      SetFileTimes(path, -3600, -clockPastWrite);
      const auto start = std::chrono::steady_clock::now();
      ASSERT_NO_FATAL_FAILURE(LoadPluginAsItIs());
      const double loaded = SecondsSince(start);
      EXPECT_GE(loaded, std::stod(row[2]) - 0.3) << "seconds the load took";
      const bool loadReads = row[3] == "yes";
      EXPECT_TRUE(shows(loadReads, 0)) << "after the load (a table left leaves none)";
    }
  }
  EXPECT_GE(taken, 3);
}

// A save that pauses part-way when the host loads the plug-in: the writer
// has written `cut` and goes on a fifth of a second later. The load waits
// for the file, and puts either nothing in force (the writer went on during
// the wait, so the file is recent again) or the whole file (the writer had
// finished before the load looked), never the half-saved one. A thread
// start once the file has settled reads the whole file.
struct PausedSave {
  std::wstring path;
  std::string text;
  std::size_t cut = 0;
  HANDLE paused = nullptr;
};

DWORD WINAPI SaveWithAShortPause(void* argument) {
  auto& save = *static_cast<PausedSave*>(argument);
  const HANDLE file =
      CreateFileW(save.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD count = 0;
  WriteFile(file, save.text.data(), static_cast<DWORD>(save.cut), &count, nullptr);
  SetEvent(save.paused);
  Sleep(200);
  WriteFile(file, save.text.data() + save.cut, static_cast<DWORD>(save.text.size() - save.cut), &count, nullptr);
  CloseHandle(file);
  return 0;
}

TEST_F(WineFreshFileTest, AHalfSavedFileAtTheLoadIsNeverPutInForce) {
  struct Case {
    const char* name;
    const wchar_t* file;
    std::string whole;
    std::size_t cut;
  };
  const std::string table = "0,0\r\n42,1000\r\n100,2000\r\n";
  const std::string settings = "[DATA]\r\nInputData=SPEED\r\nOutputPanel=12\r\n";
  const Case cases[] = {
      // "0,0\r\n42,100": the curve at 42 would be 100.
      {"table", L"meter.csv", table, table.find("1000") + 3},
      // "OutputPanel=1": slot 1 would be written.
      {"settings", L"meter.ini", settings, settings.find("=12") + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool isTable = c.file == std::wstring(L"meter.csv");
    InstallInNewFolder();
    InstallSettled(7);
    PausedSave save{Path(c.file), c.whole, c.cut, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    const HANDLE writer = CreateThread(nullptr, 0, SaveWithAShortPause, &save, 0, nullptr);
    ASSERT_NE(writer, nullptr);
    WaitForSingleObject(save.paused, INFINITE);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(LoadPluginAsItIs());
    const double loaded = SecondsSince(start);
    WaitForSingleObject(writer, INFINITE);
    CloseHandle(writer);
    CloseHandle(save.paused);
    // The table: slot 7, 0 when left (no table), 100 half saved, 1000 whole.
    // The settings: nothing written when left (the defaults), slot 1 half
    // saved, slot 12 whole.
    const auto panel = Frame(AtSpeed(42));
    const bool halfSaved = isTable ? panel[7] == 100 : panel[1] == 420;
    const bool whole = isTable ? panel[7] == 1000 : panel[12] == 420;
    const bool left = isTable ? panel[7] == 0 : panel[1] == -5 && panel[12] == -5;
    std::printf("%s half saved at the load: the load took %.2f s and %s\n", c.name, loaded,
                left ? "left it" : whole ? "read the whole file" : "read the half-saved file");
    EXPECT_FALSE(halfSaved) << "the half-saved file is in force";
    EXPECT_TRUE(left || whole);
    SetFileTimes(Path(c.file), -3600, -3);
    ASSERT_NO_FATAL_FAILURE(StartAndJoinThread());
    const auto after = Frame(AtSpeed(42));
    EXPECT_EQ(isTable ? after[7] : after[12], isTable ? 1000 : 420)
        << "the whole file after a thread start once it has settled";
  }
}

// A settings file caught half saved ("OutputPanel=12" cut to "=1") at a
// thread start leaves the settings in force.
TEST_F(WineFreshFileTest, AHalfSavedSettingsFileAtAThreadStartLeavesTheSettingsInForce) {
  InstallSettled(12);
  ASSERT_NO_FATAL_FAILURE(LoadPlugin());
  ASSERT_EQ(Frame(AtSpeed(42))[12], 420);
  WriteBytes(Path(L"meter.ini"), "[DATA]\r\nInputData=SPEED\r\nOutputPanel=1");
  SetFileTimes(Path(L"meter.ini"), -3600, 0.5);
  ASSERT_NO_FATAL_FAILURE(StartAndJoinThread());
  const auto panel = Frame(AtSpeed(42));
  EXPECT_EQ(panel[12], 420);
  EXPECT_EQ(panel[1], -5);
}

// A sparse table file of the given size, written long ago.
void WriteSparse(const std::wstring& path, LONGLONG size) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LARGE_INTEGER end{};
  end.QuadPart = size;
  const BOOL sized = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  CloseHandle(file);
  ASSERT_TRUE(sized);
  SetFileTimes(path, -3600, -3600);
}

// Large tables at a thread start: the read is given up after 1 s (a file of
// NULs gives no point, so the table in force stays either way). Measured:
// how long the thread start took.
TEST_F(WineFreshFileTest, LargeTablesAtAThreadStart) {
  for (const LONGLONG megabytes : {200, 1000}) {
    InstallInNewFolder();
    InstallSettled();
    ASSERT_NO_FATAL_FAILURE(LoadPlugin());
    ASSERT_NO_FATAL_FAILURE(WriteSparse(Path(L"meter.csv"), megabytes * 1'000'000));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(StartAndJoinThread());
    std::printf("a thread start with a sparse table of %lld MB took %.2f s\n", megabytes, SecondsSince(start));
    EXPECT_EQ(Frame(AtSpeed(42))[1], 420);
  }
}

// An editor that saves by writing a new file and renaming it over the table,
// or by deleting the table and writing it anew, again and again while
// threads start: the table is always one written moments ago, which the
// plug-in never opens, so no save is refused. (Wine refuses to replace or
// write anew a file that is open, whatever its share mode.)
struct Editor {
  std::wstring table;
  std::wstring temporary;
  bool byRename = true;
  std::atomic<bool> done{false};
  std::atomic<int> saves{0};
  std::atomic<int> refused{0};
};

bool WriteWhole(const std::wstring& path, const std::string& text) {
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD count = 0;
  const BOOL written = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &count, nullptr);
  CloseHandle(file);
  return written && count == text.size();
}

DWORD WINAPI Edit(void* argument) {
  auto& editor = *static_cast<Editor*>(argument);
  const std::string versions[] = {"0,0\r\n1000,10000\r\n", "0,0\r\n1000,20000\r\n"};
  for (int round = 0; !editor.done.load(); ++round) {
    const std::string& text = versions[round % 2];
    bool saved = false;
    if (editor.byRename) {
      saved = WriteWhole(editor.temporary, text) &&
              MoveFileExW(editor.temporary.c_str(), editor.table.c_str(), MOVEFILE_REPLACE_EXISTING);
    } else {
      saved = DeleteFileW(editor.table.c_str()) && WriteWhole(editor.table, text);
    }
    (saved ? editor.saves : editor.refused).fetch_add(1);
  }
  return 0;
}

TEST_F(WineFreshFileTest, SavesOverATableWrittenMomentsAgoAreNeverRefused) {
  for (const bool byRename : {true, false}) {
    SCOPED_TRACE(byRename ? "rename" : "delete and write anew");
    InstallInNewFolder();
    InstallSettled();
    ASSERT_NO_FATAL_FAILURE(LoadPlugin());
    Editor editor;
    editor.table = Path(L"meter.csv");
    editor.temporary = Path(L"meter.csv.new");
    editor.byRename = byRename;
    ASSERT_TRUE(WriteWhole(editor.table, "0,0\r\n1000,10000\r\n"));  // written moments ago from here on
    const HANDLE thread = CreateThread(nullptr, 0, Edit, &editor, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    for (int start = 0; start < 200; ++start) ASSERT_NO_FATAL_FAILURE(StartAndJoinThread());
    editor.done.store(true);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    std::printf("saves by %s during 200 thread starts: %d, refused: %d\n",
                byRename ? "renaming a new file over the table" : "deleting and writing anew", editor.saves.load(),
                editor.refused.load());
    EXPECT_GT(editor.saves.load(), 0);
    EXPECT_EQ(editor.refused.load(), 0);
  }
}

}  // namespace
}  // namespace meter
