#include "tools/meterctl/point.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/meterctl_fixture.h"

namespace meter {
namespace {

using PointTest = MeterctlFolderTest;

TEST_F(PointTest, ReplacesOrAddsOnePointAndKeepsEveryOtherByte) {
  struct Case {
    const char* name;
    std::string table;
    std::vector<std::string> point;  // INPUT VALUE
    std::string expected;
    std::string said;
    std::string warned = "";  // check's warnings about the point
  };
  const Case cases[] = {
      {"replace",
       "0,0\n40,90\n100,200\n",
       {"40", "92"},
       "0,0\n40,92\n100,200\n",
       "t.csv:2: point (40, 92) replaces (40, 90)\n"},
      {"replace keeps the blank before the value and the comment cells after it",
       "# in,out\r\n0,0\r\n40, 90 ,#the 40 mark\r\n",
       {"40", "92"},
       "# in,out\r\n0,0\r\n40, 92 ,#the 40 mark\r\n",
       "t.csv:3: point (40, 92) replaces (40, 90)\n"},
      {"replace every value cell of the line (decimal commas)",
       "0,0\n40,5,90\n",
       {"40", "92"},
       "0,0\n40,92\n",
       "t.csv:2: point (40, 92) replaces (40, 90)\n"},
      {"replace an empty cell among the values too",
       "0,0\n40,,90\n",
       {"40", "92"},
       "0,0\n40,92\n",
       "t.csv:2: point (40, 92) replaces (40, 90)\n"},
      {"replace keeps a comment in the value's cell",
       "0,0\n40,92 # 40 km/h mark\n",
       {"40", "95"},
       "0,0\n40,95 # 40 km/h mark\n",
       "t.csv:2: point (40, 95) replaces (40, 92)\n"},
      {"a key is the number the plug-in reads",
       "0,0\n40.0,90\n",
       {"4e1", "92"},
       "0,0\n40.0,92\n",
       "t.csv:2: point (40, 92) replaces (40, 90)\n"},
      {"replace keeps the key's text",
       "0,0\n4e1,90\n",
       {"40.0", "92"},
       "0,0\n4e1,92\n",
       "t.csv:2: point (40, 92) replaces (40, 90)\n"},
      {"replace -0 is 0", "-0,5\n1,1\n", {"0", "6"}, "-0,6\n1,1\n", "t.csv:1: point (0, 6) replaces (0, 5)\n"},
      {"add between ascending points",
       "# in,out\n0,0\n100,200\n",
       {"40", "92"},
       "# in,out\n0,0\n40,92\n100,200\n",
       "t.csv:3: point (40, 92) added\n"},
      {"add with the file's CR LF",
       "0,0\r\n100,200\r\n",
       {"40", "92"},
       "0,0\r\n40,92\r\n100,200\r\n",
       "t.csv:2: point (40, 92) added\n"},
      {"add below every point, after the comments",
       "# h\n10,1\n20,2\n",
       {"5", "0.5"},
       "# h\n5,0.5\n10,1\n20,2\n",
       "t.csv:2: point (5, 0.5) added\n"},
      {"add above every point, before a closing comment",
       "0,0\n100,200\n# end\n",
       {"140", "250"},
       "0,0\n100,200\n140,250\n# end\n",
       "t.csv:3: point (140, 250) added\n"},
      {"add after a last line without its line end",
       "0,0\n100,200",
       {"140", "250"},
       "0,0\n100,200\n140,250\n",
       "t.csv:3: point (140, 250) added\n"},
      {"add at the end when the points are not in order",
       "100,200\n0,0\n",
       {"40", "92"},
       "100,200\n0,0\n40,92\n",
       "t.csv:3: point (40, 92) added\n"},
      {"add at the end of what the plug-in reads: before a 0x1A byte",
       "5,0\n0,0\x1Ajunk",
       {"40", "92"},
       "5,0\n0,0\n40,92\n\x1Ajunk",
       "t.csv:3: point (40, 92) added\n"},
      {"add to an empty file: Windows line ends",
       "",
       {"40", "92"},
       "40,92\r\n",
       "t.csv:1: point (40, 92) added\n",
       "t.csv: warning: the table has 1 point(s): the plug-in writes 0 until it has at least two\n"},
      {"add to a file of one line without its end: Windows line ends",
       "0,0",
       {"40", "92"},
       "0,0\r\n40,92\r\n",
       "t.csv:2: point (40, 92) added\n"},
      {"add to a file of CR-only line ends (one line for the plug-in)",
       "0,0\r100,50\r",
       {"40", "92"},
       "0,0\r100,50\r\n40,92\r\n",
       "t.csv:2: point (40, 92) added\n",
       "t.csv:1: warning: 1 carriage return(s) without a line feed: the plug-in does not end lines there (a file "
       "saved with CR-only line ends reads as one line)\n"},
      {"a header without # stays: the point for 0 goes after it",
       "in,out\r\n10,20\r\n",
       {"0", "5"},
       "in,out\r\n0,5\r\n10,20\r\n",
       "t.csv:2: point (0, 5) added\n",
       "t.csv:1: warning: header \"in,out\" reads as the point (0, 0); start it with #\n"},
      {"a byte-order mark hides the first line's key",
       "\xEF\xBB\xBF" "10,5\n20,8\n",
       {"0", "1"},
       "\xEF\xBB\xBF" "10,5\n0,1\n20,8\n",
       "t.csv:2: point (0, 1) added\n",
       "t.csv:1: warning: the file starts with a UTF-8 byte-order mark, which the plug-in reads as part of the first "
       "cell: that cell is then no number (it reads as 0) and no comment; save the file without the mark\n"
       "t.csv:1: warning: header \"\\xEF\\xBB\\xBF10,5\" reads as the point (0, 5); start it with #\n"},
      {"a new point below every other stays after a byte-order mark",
       "\xEF\xBB\xBF# h\n10,5\n",
       {"5", "1"},
       "\xEF\xBB\xBF# h\n5,1\n10,5\n",
       "t.csv:2: point (5, 1) added\n",
       "t.csv:1: warning: the file starts with a UTF-8 byte-order mark, which the plug-in reads as part of the first "
       "cell: that cell is then no number (it reads as 0) and no comment; save the file without the mark\n"},
      {"a point the instrument shows one less",
       "0,0\n100,200\n",
       {"16.09344", "30"},
       "0,0\n16.09344,30\n100,200\n",
       "t.csv:2: point (16.09344, 30) added\n",
       "t.csv:2: warning: point (16.09344, 30) shows 29, not 30: the plug-in rounds the input to single precision "
       "(16.09343910217285) before the curve and cuts the result toward zero; write the panel value as 30.5 to "
       "show 30\n"},
      {"a value outside the int32 range",
       "0,0\n100,200\n",
       {"50", "3e9"},
       "0,0\n50,3e+09\n100,200\n",
       "t.csv:2: point (50, 3e+09) added\n",
       "t.csv:2: warning: panel value 3e+09 is outside the int32 range: the plug-in writes -2147483648 there\n"},
      {"an earlier line gives the key too",
       "40,1\n0,0\n40,90\n",
       {"40", "92"},
       "40,1\n0,0\n40,92\n",
       "t.csv:3: point (40, 92) replaces (40, 90)\n",
       "t.csv:3: warning: key 40 was given on line 1 too; this line's value 92 replaces it\n"},
      {"numbers written in their shortest form",
       "0,0\n",
       {"1e3", "-2.50"},
       "0,0\n1000,-2.5\n",
       "t.csv:2: point (1000, -2.5) added\n"},
      {"negative numbers are no options", "0,0\n", {"-10", "-5"}, "-10,-5\n0,0\n", "t.csv:1: point (-10, -5) added\n"},
      {"the same point again changes nothing",
       "0,0\n40,92\n",
       {"40", "92"},
       "0,0\n40,92\n",
       "t.csv:2: point (40, 92) is there already; the file is unchanged\n"},
  };
  for (const Case& c : cases) {
    folder_.Write("t.csv", c.table);
    std::vector<std::string> args = {"point", "t.csv"};
    args.insert(args.end(), c.point.begin(), c.point.end());
    const MeterctlResult result = Run(args);
    EXPECT_EQ(result.status, 0) << c.name << ": " << result.err;
    EXPECT_EQ(folder_.Read("t.csv"), c.expected) << c.name;
    EXPECT_EQ(result.out, c.said) << c.name;
    EXPECT_EQ(result.err, c.warned) << c.name;
  }
}

// Where the change would move other points too, because a line takes the
// number read last as its key, nothing is written.
TEST_F(PointTest, RefusesAChangeThatMovesOtherPoints) {
  struct Case {
    std::string table;
    std::vector<std::string> point;
  };
  const Case cases[] = {
      {"5,7\n,100\n", {"5", "8"}},  // line 2's key is line 1's value
      {"0,1\n,5\n", {"0.5", "7"}},  // the new line would give line 2 its key
  };
  for (const Case& c : cases) {
    folder_.Write("t.csv", c.table);
    std::vector<std::string> args = {"point", "t.csv"};
    args.insert(args.end(), c.point.begin(), c.point.end());
    const MeterctlResult result = Run(args);
    EXPECT_EQ(result.status, 2) << c.table;
    EXPECT_NE(result.err.find("would change the table in more than this point"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("nothing written"), std::string::npos) << result.err;
    EXPECT_EQ(folder_.Read("t.csv"), c.table);
    EXPECT_EQ(result.out, "");
  }
}

TEST_F(PointTest, BadArguments) {
  folder_.Write("t.csv", "0,0\n");
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"point", "t.csv"}, "meterctl: error: point: a table, INPUT and VALUE are needed\n"},
      {{"point", "t.csv", "1", "2", "3"}, "meterctl: error: point: a table, INPUT and VALUE are needed\n"},
      {{"point", "t.csv", "0x10", "2"}, "meterctl: error: point: INPUT: '0x10' is not a number"},
      {{"point", "t.csv", "1", "nan"}, "meterctl: error: point: VALUE: 'nan' is not a number"},
      {{"point", ".", "1", "2"}, "meterctl: error: cannot read .: "},
      // Here there is no clipboard to take VALUE from.
      {{"point", "t.csv", "1"},
       "meterctl: error: point: no VALUE given, and meterctl reads the clipboard on Windows only (give VALUE, or "
       "copy the hand-set value with key 0 in developer mode)\n"},
  };
  for (const Case& c : cases) {
    const MeterctlResult result = Run(c.args);
    EXPECT_EQ(result.status, 2) << c.error;
    EXPECT_EQ(result.err.substr(0, c.error.size()), c.error);
  }
  EXPECT_EQ(folder_.Read("t.csv"), "0,0\n");
  EXPECT_EQ(Run({"point", "--help"}).out.rfind("usage: meterctl point TABLE.csv INPUT [VALUE]\n", 0), 0u);
}

TEST(HandSetValueTest, TakesTheWholeNumberThePluginCopiesAndNothingElse) {
  struct Case {
    std::string clipboard;
    std::optional<int32_t> expected;
  };
  const Case cases[] = {
      {"92", 92},
      {"-898", -898},
      {"0", 0},
      {"-2147483648", -2147483647 - 1},
      {"2147483647", 2147483647},
      {" 92\r\n", 92},
      {"2147483648", std::nullopt},
      {"+5", std::nullopt},
      {"5.0", std::nullopt},
      {"1e3", std::nullopt},
      {"9 2", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"0x10", std::nullopt},
      {"40,92", std::nullopt},
      {"\xEF\xBC\x99\xEF\xBC\x92", std::nullopt},  // full-width digits
  };
  for (const Case& c : cases) EXPECT_EQ(meterctl::HandSetValue(c.clipboard), c.expected) << c.clipboard;
}

}  // namespace
}  // namespace meter
