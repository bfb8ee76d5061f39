/*
 * Pins down, case by case, how the portable profile functions read and write settings text.
 * FindProfileValue looks up a key in a section, SetProfileValue returns new text with one key
 * replaced or added, and ParseProfileInt turns a value into a 32-bit integer. Each test is a table
 * of named cases run in one loop, so a failure message carries the case's name. The last test ties
 * writer and reader together: every value written under each starting mark must read back
 * unchanged, while a neighbouring key stays intact.
 */
#include "platform/portable/ini_profile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace meter {
namespace {

// Section and key names match without regard to letter case or surrounding blanks on either side,
// so the key argument may itself carry trailing blanks, as in the first case, and still match a
// bare key in the file.
TEST(FindProfileValueTest, MatchesLikeTheProfileService) {
  struct Case {
    const char* name;
    std::string text;
    const char* section;
    const char* key;
    // std::nullopt means the lookup must find nothing, which differs from an empty string found
    // after an '='; EXPECT_EQ on optionals tells the two apart.
    std::optional<std::string> expected;
  };
  // Cases that hold NUL bytes are built with an explicit length, because a plain literal would
  // stop at the first NUL and the parser would never see the bytes after it. The cases also fix
  // the section rules: only the first section of a name is searched, a line needs its ']' to head
  // a section, the last ']' on the line closes the name, and keys above the first section belong
  // to none.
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
      {"section without closing bracket heads none", "[DATA\nk=4\n", "DATA", "k", std::nullopt},
      {"a '[' line without ']' is a key of its section", "[DATA]\n[OTHER\nk=4\n", "DATA", "k", "4"},
      {"the last ']' closes the name", "[DA]TA]\nk=5\n", "DA]TA", "k", "5"},
      {"text after the ']' is ignored", "[DATA] ; notes\nk=6\n", "DATA", "k", "6"},
      {"keys above every section belong to none", "k=1\n[DATA]\nj=2\n", "DATA", "k", std::nullopt},
      {"CR alone ends a line", "[DATA]\rk=7\rj=8\r", "DATA", "j", "8"},
      {"CR CR LF", "[DATA]\r\r\nk=9\r\r\n", "DATA", "k", "9"},
      {"'#' starts no comment", "[DATA]\n#k=1\n", "DATA", "#k", "1"},
      {"a comment after blanks", "[DATA]\n  ;k=1\n", "DATA", "k", std::nullopt},
      {"a value keeps a ';' in it", "[DATA]\nk=BC ; note\n", "DATA", "k", "BC ; note"},
      {"a blank inside a name counts", "[DATA]\nInput Data=BC\n", "DATA", "InputData", std::nullopt},
      {"a NUL ends a value", std::string("[DATA]\nk=SP\0EED\n", 15), "DATA", "k", "SP"},
      {"a NUL ends a name", std::string("[DA\0TA]\nk=1\n", 13), "DA", "k", "1"},
      {"Ctrl-Z is white space", "[DATA]\nk=5\x1A\n", "DATA", "k", "5"},
      {"no-break space is not", "[DATA]\n\xA0k=5\n", "DATA", "k", std::nullopt},
      {"UTF-8 mark skipped", "\xEF\xBB\xBF[DATA]\r\nk=3\r\n", "DATA", "k", "3"},
      {"UTF-16 little endian", std::string("\xFF\xFE[\0D\0A\0T\0A\0]\0\r\0\n\0k\0=\0\xE9\0", 24), "DATA", "k",
       "\xC3\xA9"},
      {"UTF-16: an escaped byte comes out as itself, another lone surrogate as U+FFFD",
       std::string("\xFF\xFE[\0D\0A\0T\0A\0]\0\r\0\n\0k\0=\0\xE9\xDC\0\xD8x\0", 28), "DATA", "k", "\xE9\xEF\xBF\xBDx"},
      {"UTF-16 big endian",
       std::string("\xFE\xFF\0[\0D\0A\0T\0A\0]\0\r\0\n\0k\0=\0"
                   "2",
                   24),
       "DATA", "k", "2"},
      {"UTF-16 without its mark is not read as such",
       std::string("[\0D\0A\0T\0A\0]\0\r\0\n\0k\0=\0"
                   "2\0",
                   22),
       "DATA", "k", std::nullopt},
      {"a mark past the start is text", "\r\n\xEF\xBB\xBF[DATA]\r\nk=3\r\n", "DATA", "k", std::nullopt},
      {"empty text", "", "DATA", "k", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindProfileValue(c.text, c.section, c.key), c.expected) << c.name;
  }
}

// Every case writes key "k    " with value "v" into section DATA. A replaced line keeps its place
// and gets a CRLF ending, while other lines keep their own endings. A new key goes after the
// section's last key line and before a blank line. A new section is appended at the end, with a
// CRLF added first if the text lacked one, and a leading mark decides the encoding of what is
// written.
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
      {"CR-only line ends", "[DATA]\rk=old\rz=1\r", "[DATA]\rk    =v\r\nz=1\r"},
      {"UTF-8 mark kept", "\xEF\xBB\xBF[DATA]\r\n", "\xEF\xBB\xBF[DATA]\r\nk    =v\r\n"},
      {"UTF-16 stays UTF-16", std::string("\xFF\xFE[\0D\0A\0T\0A\0]\0", 14),
       std::string("\xFF\xFE[\0D\0A\0T\0A\0]\0\r\0\n\0k\0 \0 \0 \0 \0=\0v\0\r\0\n\0", 36)},
  };
  // The key goes in with four trailing blanks and is written with them, as the expected texts
  // show, while FindProfileValue ignores such blanks when reading.
  for (const Case& c : cases) {
    EXPECT_EQ(SetProfileValue(c.text, "DATA", "k    ", "v"), c.expected) << c.name;
  }
}

// An optional sign comes first, then an optional lowercase prefix 0x, 0o or 0b choosing base 16, 8
// or 2, then digits of that base up to the first other character; no digits gives 0. A leading
// zero does not mean octal (017 is 17), and an uppercase prefix stops at the letter, leaving 0.
TEST(ParseProfileIntTest, SignPrefixAndDigitsAsTheServiceReadsThem) {
  // Results wrap modulo 2^32 instead of saturating. 4294967297 is 2^32 + 1 and gives 1, and
  // 99999999999 minus 23 times 2^32 leaves 1215752191. 2147483648 comes out as the lowest int32,
  // and 0xffffffff as -1.
  const std::pair<const char*, int32_t> cases[] = {
      {"0", 0},
      {"-1", -1},
      {"+12", 12},
      {"12abc", 12},
      {"abc", 0},
      {" 7 ", 7},
      {"-", 0},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"4294967297", 1},
      {"99999999999", 1215752191},  // wrap
      {"2147483648", -2147483647 - 1},
      {"-2147483649", 2147483647},
      {"0x14", 20},
      {"0X14", 0},
      {"0o17", 15},
      {"0O17", 0},
      {"0b101", 5},
      {"017", 17},
      {"-0x10", -16},
      {"+0x1f", 31},
      {"0xffffffff", -1},
      {"0x100000000", 0},
      {"- 5", 0},
      {"--5", 0},
      {"0x", 0},
      {"0xg", 0},
      {"0b2", 0},
      {"0o8", 0},
      {"00x5", 0},
      {"1e3", 1},
      {"\xA0"
       "12",
       0},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ParseProfileInt(text), expected) << text;
}

// In every encoding a file can have, including bytes that are not UTF-8
// written into a UTF-16 file.
TEST(ProfileRoundTripTest, WrittenValuesReadBackUnchanged) {
  // The values cover the int32 limits, inner blanks, an '=' and quotes inside the value, a
  // 255-byte value and several byte runs that are not valid UTF-8, and each must survive a write
  // and a read byte for byte.
  const std::string values[] = {"-1",
                                "0",
                                "2147483647",
                                "-2147483648",
                                "PANEL5",
                                "a b  c",
                                "x=y",
                                "a\"b\"",
                                std::string(255, 'z'),
                                "\xE9t\xE9",                     // code page 1252
                                "\x83\x5C\x83\x74\x83\x67",      // code page 932
                                "\xC3",                          // a sequence cut short
                                "\xC3\xA9\xA9",                  // a stray continuation byte
                                "\xC0\x80",                      // an overlong form
                                "\xED\xB2\x80",                  // an encoded surrogate
                                "\xF4\x90\x80\x80",              // beyond U+10FFFF
                                "\xE3\x81\x82\xF0\x9F\x98\x80",  // UTF-8 of three and four bytes
                                "\xEF\xBF\xBD"};                 // U+FFFD itself
  // The starting texts are empty, the UTF-8 mark, and the UTF-16 marks of both byte orders named
  // in the lookup cases, so the same values are written in each encoding.
  const std::string marks[] = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
  for (const std::string& mark : marks) {
    // Writing "other" first gives the section a second key, so each later write must change
    // InputData alone, which the second expectation checks.
    std::string text = SetProfileValue(mark, "DATA", "other", "1");
    for (const std::string& value : values) {
      // The text is carried from one value to the next, so after the first pass each write must
      // find the blank-padded key's earlier line and replace it rather than add another.
      text = SetProfileValue(text, "DATA", "InputData        ", value);
      EXPECT_EQ(FindProfileValue(text, "DATA", "InputData"), value) << "after the mark of " << mark.size() << " bytes";
      EXPECT_EQ(FindProfileValue(text, "DATA", "other"), "1") << value;
    }
  }
}

}  // namespace
}  // namespace meter
