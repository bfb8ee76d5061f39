#include "tools/common/text.h"

#include <gtest/gtest.h>

#include <string>

namespace meterctl {
namespace {

TEST(QuotedTest, ReadableInATerminal) {
  const std::pair<std::string, std::string> cases[] = {
      {"40,92", "\"40,92\""},
      {"\"40\"", "'\"40\"'"},      // quotes shown as they are
      {"a\"b'c", "\"a\"b'c\""},    // both kinds: double quotes around
      {"4\t0\r", "\"4\\t0\\r\""},  // no raw control characters
      {std::string("a\0b\x1B", 4), "\"a\\x00b\\x1B\""},
      {"\xEF\xBB\xBF# x", "\"\\xEF\\xBB\\xBF# x\""},  // a byte-order mark would be invisible
      {"1\xC2\xA0"
       "000",
       "\"1\\xC2\\xA0"
       "000\""},  // so would a no-break space
      {"1\xA0"
       "000",
       "\"1\\xA0"
       "000\""},  // the same in code page 1252: not UTF-8
      {"\xE3\x83\xA1\xE3\x83\xBC\xE3\x82\xBF\xE3\x83\xBC", "\"\xE3\x83\xA1\xE3\x83\xBC\xE3\x82\xBF\xE3\x83\xBC\""},
      {"\xED\xA0\x80", "\"\\xED\\xA0\\x80\""},  // a surrogate is not UTF-8
      {std::string(61, 'x'), "\"" + std::string(60, 'x') + "\" (61 bytes, cut)"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Quoted(text), expected) << text;
}

}  // namespace
}  // namespace meterctl
