#include "platform/portable/ini_profile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace meter {
namespace {

TEST(FindProfileValueTest, MatchesLikeTheProfileService) {
  struct Case {
    const char* name;
    std::string text;
    const char* section;
    const char* key;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"plain key", "[DATA]\ndevelop=1\n", "DATA", "develop          ", "1"},
      {"padded key in file", "[DATA]\r\ndevelop          =1\r\n", "DATA", "develop", "1"},
      {"letter case of names", "[data]\nDEVELOP=2\n", "DATA", "develop", "2"},
      {"blanks around everything", "  [ DATA ]  \n  develop  =  3  \n", "DATA", "develop", "3"},
      {"double quotes removed", "[DATA]\nInputData=\"PANEL5\"\n", "DATA", "InputData", "PANEL5"},
      {"single quotes removed", "[DATA]\nInputData='AM '\n", "DATA", "InputData", "AM "},
      {"unmatched quote kept", "[DATA]\nInputData=\"AM\n", "DATA", "InputData", "\"AM"},
      {"only one pair removed", "[DATA]\nk=\"\"x\"\"\n", "DATA", "k", "\"x\""},
      {"first matching key wins", "[DATA]\nk=1\nk=2\n", "DATA", "k", "1"},
      {"other section ignored", "[OTHER]\nk=1\n[DATA]\nj=2\n", "DATA", "k", std::nullopt},
      {"missing section", "k=1\n", "DATA", "k", std::nullopt},
      {"comment line", "[DATA]\n;k=1\n", "DATA", "k", std::nullopt},
      {"line without equals holds no value", "[DATA]\nk\n", "DATA", "k", std::nullopt},
      {"empty value", "[DATA]\nk=\n", "DATA", "k", ""},
      {"equals inside the value", "[DATA]\nk=a=b\n", "DATA", "k", "a=b"},
      {"only the first section of a name", "[DATA]\na=1\n[DATA]\nk=2\n", "DATA", "k", std::nullopt},
      {"section without closing bracket", "[DATA\nk=4\n", "DATA", "k", "4"},
      {"empty text", "", "DATA", "k", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindProfileValue(c.text, c.section, c.key), c.expected) << c.name;
  }
}

TEST(SetProfileValueTest, ReplacesInPlaceOrAppendsKeepingOtherLines) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"new file", "", "[DATA]\r\nk    =v\r\n"},
      {"replace in place", "; keep\n[DATA]\nk=old\nz=1\n", "; keep\n[DATA]\nk    =v\r\nz=1\n"},
      {"append to the section", "[DATA]\na=1\n\n[X]\nb=2\n", "[DATA]\na=1\nk    =v\r\n\n[X]\nb=2\n"},
      {"append a section", "[X]\nb=2", "[X]\nb=2\r\n[DATA]\r\nk    =v\r\n"},
      {"section at the end without line end", "[DATA]", "[DATA]\r\nk    =v\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetProfileValue(c.text, "DATA", "k    ", "v"), c.expected) << c.name;
  }
}

TEST(ParseProfileIntTest, SignAndDecimalDigits) {
  const std::pair<const char*, int32_t> cases[] = {
      {"0", 0},        {"-1", -1},         {"+12", 12},  {"12abc", 12},       {"abc", 0},
      {"0x10", 0},     {" 7 ", 7},         {"-", 0},     {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},    {"4294967297", 1},  // wraps like the service
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ParseProfileInt(text), expected) << text;
}

TEST(ProfileRoundTripTest, WrittenValuesReadBackUnchanged) {
  std::string text = "[DATA]\r\nother=1\r\n";
  const std::string values[] = {"-1", "0", "2147483647", "-2147483648", "PANEL5", "a b  c",
                                "x=y", "a\"b\"", std::string(255, 'z')};
  for (const std::string& value : values) {
    text = SetProfileValue(text, "DATA", "InputData        ", value);
    EXPECT_EQ(FindProfileValue(text, "DATA", "InputData"), value);
    EXPECT_EQ(FindProfileValue(text, "DATA", "other"), "1") << value;
  }
}

}  // namespace
}  // namespace meter
