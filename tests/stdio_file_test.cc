#include "platform/portable/stdio_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/portable/portable_platform.h"
#include "tests/process_memory.h"
#include "tests/test_folder.h"

namespace meter {
namespace {

// A stream over text that fails with EIO once `failAt` bytes have been read
// (never, when failAt is past the end). glibc's fopencookie stands in for a
// disk or network read that breaks off.
struct BreakingSource {
  std::string text;
  std::size_t failAt;
  std::size_t position = 0;
};

std::FILE* OpenBreaking(BreakingSource& source) {
  cookie_io_functions_t functions{};
  functions.read = [](void* cookie, char* buffer, std::size_t size) -> ssize_t {
    auto& s = *static_cast<BreakingSource*>(cookie);
    if (s.position >= s.failAt) {
      errno = EIO;
      return -1;
    }
    const std::size_t count = std::min({size, s.text.size() - s.position, s.failAt - s.position});
    std::memcpy(buffer, s.text.data() + s.position, count);
    s.position += count;
    return static_cast<ssize_t>(count);
  };
  return fopencookie(&source, "rb", functions);
}

// A stream that breaks off fails; one that holds fewer or more bytes than
// the file's size said has changed since: neither hands out its bytes.
TEST(ReadExactlyTest, WholeOrNothing) {
  const std::string text(40000, 'x');
  struct Case {
    std::size_t promised;  // the size looked up before the read
    std::size_t failAt;
    ReadFailure failure;
  };
  const Case cases[] = {
      {text.size(), text.size() + 1, ReadFailure::kNone},
      {text.size(), 100, ReadFailure::kFailed},
      {text.size(), 20000, ReadFailure::kFailed},
      {text.size() + 10, text.size() + 1, ReadFailure::kChanged},  // cut short meanwhile
      {text.size() - 10, text.size() + 1, ReadFailure::kChanged},  // grown meanwhile
  };
  for (const Case& c : cases) {
    BreakingSource source{text, c.failAt};
    std::FILE* file = OpenBreaking(source);
    ASSERT_NE(file, nullptr);
    const FileBytes read = ReadExactly(file, c.promised);
    std::fclose(file);
    EXPECT_EQ(read.failure, c.failure) << c.promised << " bytes, failing at byte " << c.failAt;
    EXPECT_EQ(read.bytes, c.failure == ReadFailure::kNone ? text : "") << c.promised;
  }
}

TEST(ReadFileWithStdioTest, FilesWholeAndByteForByte) {
  TestFolder folder;
  const std::string small("a\r\nb\x1A\0c", 8);
  const std::string large(3 << 20, '\n');
  EXPECT_EQ(ReadFileWithStdio(folder.Write("small", small)).bytes, small);
  EXPECT_EQ(ReadFileWithStdio(folder.Write("large", large)).bytes, large);
  const FileBytes empty = ReadFileWithStdio(folder.Write("empty", ""));
  EXPECT_TRUE(empty.ok());
  EXPECT_EQ(empty.bytes, "");
  EXPECT_EQ(ReadFileWithStdio(folder.Path("missing")).failure, ReadFailure::kNotFound);
  EXPECT_EQ(ReadFileWithStdio(folder.Path("missing/below")).failure, ReadFailure::kNotFound);
  EXPECT_EQ(ReadFileWithStdio(folder.path().string()).failure, ReadFailure::kNotAFile);
}

// With a time limit the file is read a piece at a time, and the read clock
// is looked at before each piece (and at the start): here it moves on 300 ms
// at every look, so within 1 s there is time for three system reads. A file
// of two pieces takes three (the last finds the end); one byte more takes a
// fourth, which is too late.
TEST(PortableReadFileTest, AReadPastItsTimeLimitIsAbandoned) {
  TestFolder folder;
  struct Case {
    std::size_t size;
    std::optional<std::chrono::milliseconds> limit;
    ReadFailure failure;
  };
  const Case cases[] = {
      {0, std::chrono::seconds(1), ReadFailure::kNone},
      {2 * kReadPiece, std::chrono::seconds(1), ReadFailure::kNone},
      {2 * kReadPiece + 1, std::chrono::seconds(1), ReadFailure::kTooSlow},
      {2 * kReadPiece + 1, std::chrono::seconds(2), ReadFailure::kNone},
      {20 * kReadPiece, std::nullopt, ReadFailure::kNone},
  };
  for (const Case& c : cases) {
    PortablePlatform platform;
    std::chrono::milliseconds clock{0};
    platform.SetReadClock([&clock] { return clock += std::chrono::milliseconds(300); });
    const std::string bytes(c.size, 'x');
    const std::string path = folder.Write("file", bytes);
    const FileBytes read = platform.ReadFile(path, platform.LookAtFile(path), c.limit);
    EXPECT_EQ(read.failure, c.failure) << c.size << " bytes";
    EXPECT_EQ(read.bytes, read.ok() ? bytes : std::string()) << c.size << " bytes";
  }
}

// A folder that takes its time: each system read of a piece takes as long
// as its bytes take at `bytesPerSecond` (on a clock of the test's own), and
// delivers all that was asked for, as a regular file's read does. When
// `cancellable`, a read still going when the time left runs out is cancelled
// then.
struct SlowFolder {
  std::string bytes;
  double bytesPerSecond;
  bool cancellable;
  std::size_t at = 0;
  double clock = 0;  // seconds
  std::size_t largestAsk = 0;

  PieceRead operator()(char* into, std::size_t wanted, std::optional<std::chrono::milliseconds> timeLeft) {
    largestAsk = std::max(largestAsk, wanted);
    const std::size_t got = std::min(wanted, bytes.size() - at);
    const double takes = static_cast<double>(got) / bytesPerSecond;
    if (cancellable && timeLeft && takes > static_cast<double>(timeLeft->count()) / 1000) {
      clock += static_cast<double>(timeLeft->count()) / 1000;
      return {ReadFailure::kTooSlow, 0};
    }
    std::copy_n(bytes.data() + at, got, into);
    at += got;
    clock += takes;
    return {ReadFailure::kNone, got};
  }
};

// A read past its limit is abandoned: one that cannot be interrupted within
// one piece's read after the limit (the pieces are never larger than
// kReadPiece), one the system cancels at the limit itself. 1 MiB at
// 256 KiB a second: a read of the whole file in one piece would take 4 s.
TEST(ReadInPiecesTest, AbandonedWithinItsLimitOnASlowFolder) {
  const std::string file(std::size_t{1} << 20, '7');
  for (const bool cancellable : {false, true}) {
    SlowFolder folder{file, 256 << 10, cancellable};
    const FileBytes read = ReadInPieces(
        file.size(), std::ref(folder),
        [&folder] { return std::chrono::milliseconds(static_cast<int64_t>(folder.clock * 1000)); },
        std::chrono::seconds(1));
    EXPECT_EQ(read.failure, ReadFailure::kTooSlow) << cancellable;
    EXPECT_LE(folder.largestAsk, kReadPiece);
    const double piece = static_cast<double>(kReadPiece) / folder.bytesPerSecond;
    EXPECT_LE(folder.clock, cancellable ? 1.0 : 1.0 + piece) << "seconds the read held the caller";
    // The same folder with time enough gives every byte.
    SlowFolder again{file, 256 << 10, cancellable};
    const FileBytes whole = ReadInPieces(
        file.size(), std::ref(again),
        [&again] { return std::chrono::milliseconds(static_cast<int64_t>(again.clock * 1000)); },
        std::chrono::seconds(10));
    EXPECT_EQ(whole.bytes, file) << cancellable;
  }
}

// A gigabyte the system says the file holds, and a clock that runs out
// after the third piece: what is held follows what was read, never the
// size the file claims (no buffer of its size is made, let alone filled).
TEST(ReadInPiecesTest, TheBufferGrowsWithWhatHasBeenRead) {
  if (!kMemoryIsMeasurable) GTEST_SKIP() << "memory is measured without a sanitizer";
  constexpr uint64_t kClaimed = uint64_t{1} << 30;
  int pieces = 0;
  const std::size_t before = ProcessPeakBytes("VmHWM");
  const FileBytes read = ReadInPieces(
      kClaimed,
      [&pieces](char* into, std::size_t wanted, std::optional<std::chrono::milliseconds>) {
        ++pieces;
        std::fill_n(into, wanted, 'x');
        return PieceRead{ReadFailure::kNone, wanted};
      },
      [&pieces] { return std::chrono::milliseconds(pieces >= 3 ? 2000 : 0); }, std::chrono::seconds(1));
  const std::size_t growth = ProcessPeakBytes("VmHWM") - before;
  EXPECT_EQ(read.failure, ReadFailure::kTooSlow);
  EXPECT_EQ(pieces, 3);
  EXPECT_LT(growth, std::size_t{16} << 20) << "bytes held for three pieces of a file said to hold a gigabyte";
}

// A save that changes the file's length while keeping its time (FAT keeps
// last-write times to two seconds) between the end of the read and the look
// after it: the bytes read match the size looked at before, and only the
// size looked at after shows the change.
class GrowingAfterTheRead : public PortablePlatform {
 public:
  FileLook LookAtFile(const std::string& path) override {
    if (++looks_ == 2) {
      const auto time = std::filesystem::last_write_time(path);
      std::ofstream(path, std::ios::binary | std::ios::app) << "100,900\n";
      std::filesystem::last_write_time(path, time);
    }
    return PortablePlatform::LookAtFile(path);
  }

 private:
  int looks_ = 0;
};

TEST(PortableReadFileTest, ASizeChangedAfterTheReadWithTheTimeKeptDiscardsIt) {
  TestFolder folder;
  GrowingAfterTheRead platform;
  const std::string path = folder.Write("file", "0,0\n50,100\n");
  const FileBytes read = platform.ReadFile(path);
  EXPECT_EQ(read.failure, ReadFailure::kChanged);
  EXPECT_EQ(read.bytes, "");
  EXPECT_EQ(platform.ReadFile(path).bytes, "0,0\n50,100\n100,900\n") << "the next read has the whole file";
}

// The last-write time comes with the bytes, in the system clock's terms.
TEST(PortableReadFileTest, TheLastWriteTimeComesWithTheBytes) {
  TestFolder folder;
  PortablePlatform platform;
  const std::string path = folder.Write("file", "0,0\n");
  const auto written = std::filesystem::file_time_type::clock::now() - std::chrono::hours(30);
  std::filesystem::last_write_time(path, written);
  const FileBytes read = platform.ReadFile(path);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.lastWrite, ToFileTime(written));
  const FileTime hours = platform.SystemTime() - read.lastWrite;
  EXPECT_GE(hours, 30 * 3600 * kFileTimeTicksPerSecond);
  EXPECT_LT(hours, 31 * 3600 * kFileTimeTicksPerSecond);
}

}  // namespace
}  // namespace meter
