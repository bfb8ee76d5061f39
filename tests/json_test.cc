/*
 * Checks the small text builders the tools use to emit JSON and Base64: JsonString's escaping and
 * its replacement of bytes that are not UTF-8, the builders for numbers, truth values, null,
 * arrays and objects, and Base64 at each input length modulo three.
 */
#include "tools/common/json.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/common/base64.h"

namespace meterctl {
namespace {

using namespace std::string_literals;

TEST(JsonTest, Strings) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\t\n\r\x01\x1F\x7F", R"("\u0009\u000a\u000d\u0001\u001f)"
                             "\x7F\""},
      {"</script>", R"("\u003c/script>")"},
      {"\0x"s, R"("\u0000x")"},
      // UTF-8 kept, U+2028 and U+2029 escaped, bytes that are not UTF-8 replaced one by one.
      {"\xC3\xA9\xE6\x97\xA5", "\"\xC3\xA9\xE6\x97\xA5\""},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      {"\xFF\xC3", R"("\ufffd\ufffd")"},
      {"\xE2\x80", R"("\ufffd\ufffd")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},  // a surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.json;
}

TEST(JsonTest, ValuesArraysAndObjects) {
  EXPECT_EQ(JsonNumber(0.1), "0.1");
  EXPECT_EQ(JsonNumber(-2), "-2");
  EXPECT_EQ(JsonNumber(1e300), "1e+300");
  EXPECT_EQ(JsonWhole(-2147483648LL), "-2147483648");
  EXPECT_EQ(JsonTruth(true), "true");
  EXPECT_EQ(JsonTruth(false), "false");
  EXPECT_EQ(JsonStringOrNull(std::nullopt), "null");
  EXPECT_EQ(JsonStringOrNull("a"), R"("a")");
  EXPECT_EQ(JsonArray({}), "[]");
  // Array items and object values go in as raw JSON text without quoting, so "[]" and "null" come
  // out as an array and null; only object keys are escaped.
  EXPECT_EQ(JsonArray({"1", "[]", "null"}), "[1,[],null]");
  EXPECT_EQ(JsonObject({}), "{}");
  EXPECT_EQ(JsonObject({{"a", "1"}, {"b\"", JsonPair(0.5, -3)}}), R"({"a":1,"b\"":[0.5,-3]})");
}

TEST(Base64Test, EveryLengthModuloThree) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xFB\xFF", "+/8="},
      {"\0\x01\xFF\xFE\x80"s, "AAH//oA="},
  };
  for (const Case& c : cases) EXPECT_EQ(Base64(c.bytes), c.text) << c.text;
}

}  // namespace
}  // namespace meterctl
