// Editing the table while the simulator runs: every thread the host starts
// reloads it, whatever an editor is doing to the file at that moment.

#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "tests/windows/wine_plugin_fixture.h"

namespace meter {
namespace {

// Large enough that a read takes a while: a torn one then shows.
constexpr int kKeys = 2000;

// Two versions of one table, with the same keys: A(x) = 10x, B(x) = 10x + 5.
std::string Table(int offset) {
  std::string text = "# input,panel\r\n";
  for (int key = 0; key < kKeys; ++key) text += std::to_string(key) + "," + std::to_string(10 * key + offset) + "\r\n";
  return text;
}

// Rewrites the file in place, as most editors save: truncate it, then write
// it in a few pieces.
bool RewriteInPlace(const std::wstring& path, const std::string& text) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  constexpr std::size_t kPieces = 64;
  const std::size_t piece = text.size() / kPieces + 1;
  bool written = true;
  for (std::size_t at = 0; at < text.size() && written; at += piece) {
    DWORD count = 0;
    const auto size = static_cast<DWORD>(std::min(piece, text.size() - at));
    written = ::WriteFile(file, text.data() + at, size, &count, nullptr) && count == size;
  }
  CloseHandle(file);
  return written;
}

// What the frames saw: each frame's input cycles through the middles of the
// segments, where a table mixed of A and B gives a value neither gives.
struct FrameTally {
  std::atomic<bool> done{false};
  std::atomic<int> frames{0};
  std::atomic<int> mixedFrames{0};
  std::set<std::pair<int, int32_t>> mixedValues;  // (segment, value); the frame thread's own
};

struct Shared {
  LoadedPlugin* plugin;
  FrameTally tally;
};

int32_t ValueOf(int offset, int segment) { return 10 * segment + (offset == 0 ? 5 : 10); }

DWORD WINAPI RunFrames(void* argument) {
  auto& shared = *static_cast<Shared*>(argument);
  std::array<int32_t, 256> panel{};
  std::array<int32_t, 256> sound{};
  for (int segment = 0; !shared.tally.done.load(); segment = (segment + 1) % (kKeys - 1)) {
    shared.plugin->Elapse(AtSpeed(static_cast<float>(segment) + 0.5f), panel.data(), sound.data());
    const int32_t value = panel[1];
    if (value != ValueOf(0, segment) && value != ValueOf(5, segment)) {
      shared.tally.mixedFrames.fetch_add(1);
      shared.tally.mixedValues.emplace(segment, value);
    }
    shared.tally.frames.fetch_add(1);
  }
  return 0;
}

DWORD WINAPI RewriteWithoutPause(void* argument) {
  auto& writer = *static_cast<std::pair<std::wstring, std::atomic<bool>>*>(argument);
  const std::string versions[] = {Table(0), Table(5)};
  for (int round = 0; !writer.second.load(); ++round) RewriteInPlace(writer.first, versions[round % 2]);
  return 0;
}

// A save that pauses: the writer truncates the file, writes the first `cut`
// bytes of the text, says so, and writes the rest only when told.
struct PausingSave {
  std::wstring path;
  std::string text;
  std::size_t cut = 0;
  HANDLE paused = nullptr;  // set by the writer in its pause
  HANDLE resume = nullptr;  // set to let it finish
  bool written = false;
};

DWORD WINAPI SaveWithAPause(void* argument) {
  auto& save = *static_cast<PausingSave*>(argument);
  const HANDLE file =
      CreateFileW(save.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    SetEvent(save.paused);
    return 1;
  }
  const auto write = [&](std::size_t from, std::size_t to) {
    DWORD count = 0;
    const auto size = static_cast<DWORD>(to - from);
    return size == 0 || (::WriteFile(file, save.text.data() + from, size, &count, nullptr) && count == size);
  };
  save.written = write(0, save.cut);
  SetEvent(save.paused);
  WaitForSingleObject(save.resume, INFINITE);
  save.written = write(save.cut, save.text.size()) && save.written;
  CloseHandle(file);
  return 0;
}

// The segments whose value is not the one `offset`'s table gives, and how
// many give a value neither table gives.
struct Comparison {
  int otherThanExpected = 0;
  int mixed = 0;
};

class WineLiveEditTest : public WinePluginTest {
 protected:
  Comparison Compare(int expectedOffset) {
    Comparison result;
    for (int segment = 0; segment < kKeys - 1; ++segment) {
      const int32_t value = Frame(AtSpeed(static_cast<float>(segment) + 0.5f))[1];
      if (value != ValueOf(expectedOffset, segment)) ++result.otherThanExpected;
      if (value != ValueOf(0, segment) && value != ValueOf(5, segment)) ++result.mixed;
    }
    return result;
  }
};

// A writer pauses part-way through a save, and a thread starts in the pause:
// the half-written file looks finished to any reader, and is not put in
// force because it was written moments ago. Once it has settled (its time
// is moved back rather than waited for), the next thread start puts the
// whole file in force. Each case checks that the thread start really fell
// in the pause: the file held exactly the cut, and the writer had not gone
// on.
TEST_F(WineLiveEditTest, AThreadStartInAWritersPauseKeepsTheTableInForce) {
  const std::string versions[] = {Table(0), Table(5)};
  const std::size_t header = versions[0].find('\n') + 1;
  struct Cut {
    const char* name;
    std::size_t at;
  };
  const Cut cuts[] = {
      {"truncated, nothing written yet", 0},
      {"inside the header", 3},
      {"after the header", header},
      {"after the first point", header + 5},
      {"after a line end, 40 lines in", versions[1].find("\r\n", header + 40 * 9) + 2},
      {"in the middle of a value, half-way", versions[1].size() / 2},
      {"before the last line end", versions[1].size() - 2},
      {"before the last byte", versions[1].size() - 1},
  };
  WriteBytes(Path(L"meter.csv"), versions[0]);
  WriteBytes(Path(L"meter.ini"), "[DATA]\r\nOutputPanel=1\r\nInputData=SPEED\r\n");
  ASSERT_NO_FATAL_FAILURE(LoadPlugin());
  ASSERT_EQ(Compare(0).otherThanExpected, 0);
  int inForce = 0;
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.name);
    const int next = 5 - inForce;
    PausingSave save{Path(L"meter.csv"), versions[next == 0 ? 0 : 1], cut.at};
    save.paused = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    save.resume = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(save.paused != nullptr && save.resume != nullptr);
    const HANDLE writer = CreateThread(nullptr, 0, SaveWithAPause, &save, 0, nullptr);
    ASSERT_NE(writer, nullptr);
    WaitForSingleObject(save.paused, INFINITE);
    WIN32_FILE_ATTRIBUTE_DATA during{};
    const bool looked = GetFileAttributesExW(save.path.c_str(), GetFileExInfoStandard, &during);
    ASSERT_NO_FATAL_FAILURE(StartAndJoinThread());
    const bool stillPaused = WaitForSingleObject(writer, 0) == WAIT_TIMEOUT;
    const Comparison inThePause = Compare(inForce);
    SetEvent(save.resume);
    WaitForSingleObject(writer, INFINITE);
    CloseHandle(writer);
    CloseHandle(save.paused);
    CloseHandle(save.resume);

    ASSERT_TRUE(save.written);
    ASSERT_TRUE(looked);
    EXPECT_EQ(during.nFileSizeLow, cut.at) << "the file held the cut when the thread started";
    EXPECT_EQ(during.nFileSizeHigh, 0u);
    EXPECT_TRUE(stillPaused) << "the thread start fell in the writer's pause";
    EXPECT_EQ(inThePause.mixed, 0) << "segments showing a mix of the two versions";
    EXPECT_EQ(inThePause.otherThanExpected, 0) << "segments showing anything but the table in force";

    ASSERT_NO_FATAL_FAILURE(WrittenSecondsAgo(save.path, 3));
    ASSERT_NO_FATAL_FAILURE(StartAndJoinThread());
    EXPECT_EQ(Compare(next).otherThanExpected, 0) << "segments not showing the whole new file once it has settled";
    inForce = next;
  }
}

// A measurement, not a test of the rule: an editor rewrites the file in
// place without pause while frames run and threads start, and what the
// frames saw is printed. A reload that overlaps a change of the file merges
// nothing, and a file written moments ago is left, so none should show a
// mix; and after one last whole write has settled, the next thread start
// puts it in force.
TEST_F(WineLiveEditTest, RewritesInPlaceWhileThreadsStart) {
  WriteBytes(Path(L"meter.csv"), Table(0));
  WriteBytes(Path(L"meter.ini"), "[DATA]\r\nOutputPanel=1\r\nInputData=SPEED\r\n");
  ASSERT_NO_FATAL_FAILURE(LoadPlugin());
  Shared shared;
  shared.plugin = &plugin_;
  std::pair<std::wstring, std::atomic<bool>> writer{Path(L"meter.csv"), false};
  const HANDLE frameThread = CreateThread(nullptr, 0, RunFrames, &shared, 0, nullptr);
  const HANDLE writerThread = CreateThread(nullptr, 0, RewriteWithoutPause, &writer, 0, nullptr);
  ASSERT_NE(frameThread, nullptr);
  ASSERT_NE(writerThread, nullptr);
  constexpr int kThreadStarts = 300;
  for (int start = 0; start < kThreadStarts; ++start) StartAndJoinThread();
  writer.second.store(true);
  WaitForSingleObject(writerThread, INFINITE);
  CloseHandle(writerThread);
  shared.tally.done.store(true);
  WaitForSingleObject(frameThread, INFINITE);
  CloseHandle(frameThread);

  const auto& tally = shared.tally;
  std::printf("%d frames during %d thread starts: %d from a mixed table, %zu distinct mixed values\n",
              tally.frames.load(), kThreadStarts, tally.mixedFrames.load(), tally.mixedValues.size());
  EXPECT_GT(tally.frames.load(), 0);

  ASSERT_TRUE(RewriteInPlace(Path(L"meter.csv"), Table(5)));
  ASSERT_NO_FATAL_FAILURE(WrittenSecondsAgo(Path(L"meter.csv"), 3));
  ASSERT_NO_FATAL_FAILURE(StartAndJoinThread());
  EXPECT_EQ(Compare(5).otherThanExpected, 0);
}

}  // namespace
}  // namespace meter
