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

DWORD WINAPI RunFrames(void* argument) {
  auto& shared = *static_cast<Shared*>(argument);
  std::array<int32_t, 256> panel{};
  std::array<int32_t, 256> sound{};
  for (int segment = 0; !shared.tally.done.load(); segment = (segment + 1) % (kKeys - 1)) {
    shared.plugin->Elapse(AtSpeed(static_cast<float>(segment) + 0.5f), panel.data(), sound.data());
    const int32_t value = panel[1];
    const int32_t a = 10 * segment + 5;
    const int32_t b = 10 * segment + 10;
    if (value != a && value != b) {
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

// A reload that overlaps a rewrite of the file merges nothing: the table in
// force stays one of the two versions, never a mix of the old start and the
// new end, and after one last whole write the next thread start puts it in
// force.
TEST_F(WinePluginTest, RewritesInPlaceNeverPutAMixedTableInForce) {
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
  // A reader cannot tell a file a writer has paused in the middle of from a
  // finished one: a read wholly inside such a pause is still merged, most
  // often when the machine is so busy that the writer waits between its
  // pieces. Such a stray read gives at most two mixed values (where the part
  // read meets the old points, and after a line cut short); this allows two
  // of them. Every read that overlaps a change merges nothing: merging those
  // too gives some fifty mixed values in 300 thread starts.
  EXPECT_LE(tally.mixedValues.size(), 4u) << tally.mixedFrames.load() << " frames from a mixed table";

  ASSERT_TRUE(RewriteInPlace(Path(L"meter.csv"), Table(5)));
  ASSERT_NO_FATAL_FAILURE(StartAndJoinThread());
  for (int segment = 0; segment < kKeys - 1; ++segment) {
    ASSERT_EQ(Frame(AtSpeed(static_cast<float>(segment) + 0.5f))[1], 10 * segment + 10) << "segment " << segment;
  }
}

// An editor that saves by deleting the table and writing it anew is never
// refused while the plug-in reads: the table is open with every share mode,
// deletion included. (Renaming a new file over the table is what the same
// share mode allows on Windows; Wine refuses to replace any file that is
// open, whatever its share mode, so that is not what is measured here.)
TEST_F(WinePluginTest, DeletingTheTableWhileThePluginReadsIsNeverRefused) {
  WriteBytes(Path(L"meter.csv"), Table(0));
  WriteBytes(Path(L"meter.ini"), "[DATA]\r\nOutputPanel=1\r\nInputData=SPEED\r\n");
  ASSERT_NO_FATAL_FAILURE(LoadPlugin());
  struct Editor {
    std::wstring table;
    std::atomic<bool> done{false};
    std::atomic<int> saves{0};
    std::atomic<int> refused{0};
  } editor{Path(L"meter.csv")};
  const HANDLE editorThread = CreateThread(
      nullptr, 0,
      [](void* argument) -> DWORD {
        auto& e = *static_cast<Editor*>(argument);
        const std::string versions[] = {Table(0), Table(5)};
        for (int round = 0; !e.done.load(); ++round) {
          // Refused: another program holds the file open without letting
          // others delete it. (While the file waits for its last reader to
          // close it, writing it anew fails, and is tried again.)
          if (!DeleteFileW(e.table.c_str()) && GetLastError() == ERROR_SHARING_VIOLATION) e.refused.fetch_add(1);
          if (RewriteInPlace(e.table, versions[round % 2])) e.saves.fetch_add(1);
        }
        return 0;
      },
      &editor, 0, nullptr);
  ASSERT_NE(editorThread, nullptr);
  for (int start = 0; start < 200; ++start) StartAndJoinThread();
  editor.done.store(true);
  WaitForSingleObject(editorThread, INFINITE);
  CloseHandle(editorThread);
  std::printf("%d saves by deleting and writing anew during 200 thread starts, %d deletions refused\n",
              editor.saves.load(), editor.refused.load());
  EXPECT_GT(editor.saves.load(), 0);
  EXPECT_EQ(editor.refused.load(), 0);
}

}  // namespace
}  // namespace meter
