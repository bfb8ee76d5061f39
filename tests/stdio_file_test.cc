#include "platform/portable/stdio_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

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

}  // namespace
}  // namespace meter
