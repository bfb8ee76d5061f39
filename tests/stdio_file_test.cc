#include "platform/portable/stdio_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/portable/portable_platform.h"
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
    const FileBytes read = platform.ReadFile(folder.Write("file", bytes), c.limit);
    EXPECT_EQ(read.failure, c.failure) << c.size << " bytes";
    EXPECT_EQ(read.bytes, read.ok() ? bytes : std::string()) << c.size << " bytes";
  }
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
