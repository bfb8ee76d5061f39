/*
 * Checks how calibration text becomes table points. MergeTableText splits text into lines and
 * cells and merges each line's key and value into a CalibrationTable, and ConvertCell sorts a
 * single cell into a CellKind. WrittenMomentsAgo decides whether a last-write time lies within
 * kSettleTime of now, and LoadTable reads a file through a PortablePlatform and merges it. Parse
 * starts each case from an empty table and returns its points in key order, so an expected list is
 * exactly what the text gives.
 */
#include "files/table_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/portable/portable_platform.h"
#include "tests/table_points.h"
#include "tests/test_folder.h"

namespace meter {
namespace {

Points Parse(std::string_view text) {
  CalibrationTable table;
  MergeTableText(text, table);
  return TablePoints(table);
}

// Some cases traced. In 0,0 CR 100,50 the lone CR leaves one line: the middle cell 0 CR 100
// converts only up to the CR, and the last cell 50 wins, giving (0, 50). In 7,1 then ,5 the empty
// key takes the current number, 1 from the line before. A word, a dangling exponent or an
// out-of-range cell counts as 0 rather than being skipped, while 3e2x still gives 300.
TEST(MergeTableTextTest, TextRulesAndCells) {
  struct Case {
    const char* name;
    std::string text;
    Points expected;
  };
  const Case cases[] = {
      {"LF lines", "0,0\n100,50\n", {{0, 0}, {100, 50}}},
      {"CR LF lines", "0,0\r\n100,50\r\n", {{0, 0}, {100, 50}}},
      {"last line without line end", "0,0\n100,50", {{0, 0}, {100, 50}}},
      {"lone CR is ordinary: one line", "0,0\r100,50", {{0, 50}}},
      {"CR CR LF keeps one CR in the cell", "1,2\r\r\n", {{1, 2}}},
      {"comment line", "# input,panel\n1,2\n", {{1, 2}}},
      {"b and B lines", "b1,2\nB3,4\n5,6", {{5, 6}}},
      {"byte-order mark makes the header a point", "\xEF\xBB\xBF# input,panel\n", {{0, 0}}},
      {"blank before # is no mark", " #x,5", {{0, 5}}},
      {"mark mid-line keeps earlier cells", "10,20,#note,40", {{10, 20}}},
      {"B mid-line", "10,20,B2,30", {{10, 20}}},
      {"empty cell between values", "10,,30", {{10, 30}}},
      {"last value wins on a line", "10,20,30", {{10, 30}}},
      {"final comma adds no cell", "10,20,", {{10, 20}}},
      {"key only", "10", {}},
      {"key and empty cells only", "10,,,", {}},
      {"blanks around numbers", " 10 , 20 ", {{10, 20}}},
      {"exponent", "1e3,5", {{1000, 5}}},
      {"leading point", ".5,2", {{0.5, 2}}},
      {"trailing point", "5.,2", {{5, 2}}},
      {"dangling exponent", "10,5e", {{10, 0}}},
      {"dangling signed exponent", "10,2E+", {{10, 0}}},
      {"exponent then junk", "10,3e2x", {{10, 300}}},
      {"overflow", "10,1e999", {{10, 0}}},
      {"negative overflow", "10,-1e999", {{10, 0}}},
      {"underflow to nothing", "10,1e-400", {{10, 0}}},
      {"subnormal is representable", "10,1e-310", {{10, 1e-310}}},
      {"hex is not a number form", "0x10,5", {{0, 5}}},
      {"inf is a word", "10,inf", {{10, 0}}},
      {"words convert to 0", "10,abc", {{10, 0}}},
      {"header without mark", "speed,value", {{0, 0}}},
      {"blank cell repeats the current number", "10, ", {{10, 10}}},
      {"later line wins", "20,1\n5,5\n20,2", {{5, 5}, {20, 2}}},
      {"points sorted by key", "30,3\n10,1\n20,2", {{10, 1}, {20, 2}, {30, 3}}},
      {"0x1A ends the file", "1,1\n2,2\x1A\n3,3\n", {{1, 1}, {2, 2}}},
      {"empty file", "", {}},
      {"blank lines only", "\n  \n\r\n\t\n", {}},
      {"empty first cell takes the current number", "7,1\n,5", {{1, 5}, {7, 1}}},
      {"blank first cell before any number is 0", " ,5", {{0, 5}}},
      {"signs", "-10,+20\n+5,-3", {{-10, 20}, {5, -3}}},
      {"NUL ends the number but not the cell",
       std::string("1\0"
                   "9,2\0"
                   "7",
                   7),
       {{1, 2}}},
      {"bytes 0x80-0xFF are ordinary",
       "\xFF"
       "1,2",
       {{0, 2}}},
      {"lone sign is not a number", "-,5", {{0, 5}}},
      {"point alone is not a number", ".,5", {{0, 5}}},
      {"many digits round correctly", "0.1000000000000000055511151231257827,1", {{0.1, 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.expected) << c.name;
}

// EXPECT_EQ holds -0 and 0 equal, so the sign bit is checked on its own to show the minus is kept.
TEST(MergeTableTextTest, NegativeNumbersKeepTheirSignBit) {
  const Points points = Parse("-0,1");
  ASSERT_EQ(points.size(), 1u);
  EXPECT_TRUE(std::signbit(points[0].first));
}

// Blank covers the empty cell and cells made only of blanks, tabs, vertical tabs, form feeds and
// CR. Out of range covers both a value too large and one too small even for a subnormal double.
TEST(ConvertCellTest, KindsOfCells) {
  const std::pair<const char*, CellKind> cases[] = {
      {"", CellKind::kBlank},
      {" \t\v\f\r", CellKind::kBlank},
      {"12", CellKind::kNumber},
      {"abc", CellKind::kNotANumber},
      {"5e", CellKind::kDanglingExponent},
      {"1e999", CellKind::kOutOfRange},
      {"1e-999", CellKind::kOutOfRange},
  };
  for (const auto& [cell, kind] : cases) EXPECT_EQ(ConvertCell(cell).kind, kind) << '"' << cell << '"';
}

// Less than the settle time apart, on either side, whatever the two times
// are: no pair of them wraps around.
TEST(WrittenMomentsAgoTest, WithinTheSettleTimeOnEitherSide) {
  constexpr FileTime kMax = std::numeric_limits<FileTime>::max();
  constexpr FileTime kMin = std::numeric_limits<FileTime>::min();
  constexpr FileTime kNow = 134'000'000'000'000'000;  // in 2025
  struct Case {
    FileTime lastWrite;
    FileTime now;
    bool recent;
  };
  // One tick inside kSettleTime counts as recent, while exactly kSettleTime apart does not, before
  // now and after it alike. kMin against kMax, the widest pair, is false in both orders.
  const Case cases[] = {
      {kNow, kNow, true},
      {kNow - kSettleTime + 1, kNow, true},
      {kNow - kSettleTime, kNow, false},
      {kNow + kSettleTime - 1, kNow, true},
      {kNow + kSettleTime, kNow, false},
      {0, kNow, false},
      {kMin, kMax, false},
      {kMax, kMin, false},
      {kMax, kMax, true},
      {kMin, kMin + 1, true},
      {kMax - kSettleTime, kMax, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WrittenMomentsAgo(c.lastWrite, c.now), c.recent) << c.lastWrite << " against the clock at " << c.now;
  }
}

// Each test gets its own folder and a plain platform.
class LoadTableTest : public ::testing::Test {
 protected:
  TestFolder folder_;
  PortablePlatform platform_;
};

// The second file, with CR LF ends, replaces key 10's value 100 with 50 and adds key 20. Key 0
// from the first file stays.
TEST_F(LoadTableTest, SecondLoadAddsAndOverwritesButNeverRemoves) {
  CalibrationTable table;
  LoadTable(platform_, folder_.Write("a.csv", "0,0\n10,100\n"), table, kAsItIs);
  LoadTable(platform_, folder_.Write("b.csv", "10,50\r\n20,150\r\n"), table, kAsItIs);
  EXPECT_EQ(TablePoints(table), (Points{{0, 0}, {10, 50}, {20, 150}}));
}

// A missing file and a folder both make LoadTable return false, and the table keeps its one point.
TEST_F(LoadTableTest, MissingFileOrFolderLeavesTheTableAlone) {
  CalibrationTable table;
  table.InsertOrReplace({{1, 2}});
  EXPECT_FALSE(LoadTable(platform_, folder_.Path("missing.csv"), table, kAsItIs));
  EXPECT_FALSE(LoadTable(platform_, folder_.path().string(), table, kAsItIs));
  EXPECT_EQ(TablePoints(table), (Points{{1, 2}}));
}

// A read that takes longer than the time limit is abandoned, and the table
// stays as it was. The read clock moves on a second at every look.
TEST_F(LoadTableTest, ATooSlowReadLeavesTheTableAlone) {
  // The clock is captured by reference and moves only when the platform looks at it.
  std::chrono::milliseconds clock{0};
  platform_.SetReadClock([&clock] { return clock += std::chrono::seconds(1); });
  CalibrationTable table;
  table.InsertOrReplace({{1, 2}});
  EXPECT_FALSE(LoadTable(platform_, folder_.Write("slow.csv", "0,0\n10,100\n"), table,
                         ReadRule{RecentWrite::kRead, std::chrono::seconds(1)}));
  EXPECT_EQ(TablePoints(table), (Points{{1, 2}}));
}

// The bytes reach the parser untranslated. The lone CR keeps 0,0 and 100,50 on one line, giving
// (0, 50), CR LF ends that line, and 0x1A stops the parse before 5,5.
TEST_F(LoadTableTest, ReadsBinaryBytesExactly) {
  CalibrationTable table;
  LoadTable(platform_,
            folder_.Write("crlf.csv",
                          "0,0\r100,50\r\n1,1\x1A"
                          "5,5"),
            table, kAsItIs);
  EXPECT_EQ(TablePoints(table), (Points{{0, 50}, {1, 1}}));
}

}  // namespace
}  // namespace meter
