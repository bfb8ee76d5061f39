#include "platform/stdio_file.h"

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

TEST(ReadRestOfStreamTest, AReadThatBreaksOffGivesNothing) {
  const std::string text(40000, 'x');
  struct Case {
    std::size_t failAt;
    bool whole;
  };
  // Before the end of the first chunk, after it, and never.
  for (const Case c : {Case{100, false}, Case{20000, false}, Case{text.size() + 1, true}}) {
    BreakingSource source{text, c.failAt};
    std::FILE* file = OpenBreaking(source);
    ASSERT_NE(file, nullptr);
    const std::optional<std::string> bytes = ReadRestOfStream(file);
    std::fclose(file);
    if (c.whole) {
      EXPECT_EQ(bytes, text);
    } else {
      EXPECT_FALSE(bytes.has_value()) << "failing at byte " << c.failAt;
    }
  }
}

TEST(ReadFileWithStdioTest, FilesWholeAndByteForByte) {
  TestFolder folder;
  const std::string small("a\r\nb\x1A\0c", 8);
  const std::string large(3 << 20, '\n');
  EXPECT_EQ(ReadFileWithStdio(folder.Write("small", small)), small);
  EXPECT_EQ(ReadFileWithStdio(folder.Write("large", large)), large);
  EXPECT_EQ(ReadFileWithStdio(folder.Write("empty", "")), "");
  EXPECT_FALSE(ReadFileWithStdio(folder.Path("missing")).has_value());
  EXPECT_FALSE(ReadFileWithStdio(folder.path().string()).has_value()) << "a folder";
}

}  // namespace
}  // namespace meter
