#include "tools/meterctl/meterctl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_folder.h"

namespace meter {
namespace {

struct Result {
  int status;
  std::string out;
  std::string err;
};

// Runs meterctl inside a fresh folder, so that file names in its output are
// the short names the test gives.
class MeterctlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  Result Run(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = meterctl::Run(args, out, err);
    return {status, out.str(), err.str()};
  }

  TestFolder folder_;
  std::filesystem::path previous_;
};

TEST_F(MeterctlTest, CheckExplainsEachPitfall) {
  struct Case {
    const char* name;
    std::string table;
    int status;
    std::string expected;
  };
  const Case cases[] = {
      {"clean", "# input,panel\n0,0\n100,50\n", 0,
       "t.csv:1: comment\n"
       "t.csv:2: point (0, 0)\n"
       "t.csv:3: point (100, 50)\n"
       "t.csv: 2 point(s), inputs 0 to 100; 0 warning(s)\n"},
      {"header without mark", "speed,value\n10,1\n100,50\n", 1,
       "t.csv:1: warning: header \"speed,value\" reads as the point (0, 0); start it with #\n"
       "t.csv:1: point (0, 0)\n"
       "t.csv:2: point (10, 1)\n"
       "t.csv:3: point (100, 50)\n"
       "t.csv: 3 point(s), inputs 0 to 100; 1 warning(s)\n"},
      {"CR-only line ends", "0,0\r100,50\r", 1,
       "t.csv:1: warning: 2 carriage return(s) without a line feed: the plug-in does not end lines "
       "there (a file saved with CR-only line ends reads as one line)\n"
       "t.csv:1: point (0, 50) (the last value on the line wins)\n"
       "t.csv: warning: the table has 1 point(s): the plug-in writes 0 until it has at least two\n"
       "t.csv: 1 point(s), inputs 0 to 0; 2 warning(s)\n"},
      {"byte-order mark", "\xEF\xBB\xBF# input,panel\n5,5\n10,6\n", 1,
       "t.csv:1: warning: the file starts with a UTF-8 byte-order mark, which the plug-in reads as "
       "part of the first cell (a comment there becomes a point); save the file without it\n"
       "t.csv:1: warning: header \"\\xEF\\xBB\\xBF# input,panel\" reads as the point (0, 0); "
       "start it with #\n"
       "t.csv:1: point (0, 0)\n"
       "t.csv:2: point (5, 5)\n"
       "t.csv:3: point (10, 6)\n"
       "t.csv: 3 point(s), inputs 0 to 10; 2 warning(s)\n"},
      {"cells that read as 0", "0,0\n10,5e\n20,abc\n30,1e999\n", 1,
       "t.csv:1: point (0, 0)\n"
       "t.csv:2: warning: cell 2 \"5e\" has an exponent without digits and reads as 0\n"
       "t.csv:2: point (10, 0)\n"
       "t.csv:3: warning: cell 2 \"abc\" is not a number and reads as 0\n"
       "t.csv:3: point (20, 0)\n"
       "t.csv:4: warning: cell 2 \"1e999\" is out of the float64 range and reads as 0\n"
       "t.csv:4: point (30, 0)\n"
       "t.csv: 4 point(s), inputs 0 to 30; 3 warning(s)\n"},
      {"key given twice", "20,1\n30,5\n20,2\n", 1,
       "t.csv:1: point (20, 1)\n"
       "t.csv:2: point (30, 5)\n"
       "t.csv:3: point (20, 2); overwrites the value from line 1\n"
       "t.csv:3: warning: key 20 was given on line 1 too; this line's value 2 replaces it\n"
       "t.csv: 2 point(s), inputs 20 to 30; 1 warning(s)\n"},
      {"key without a value", "0,0\n10\n20,5\n", 1,
       "t.csv:1: point (0, 0)\n"
       "t.csv:2: no point: a key without a value adds nothing\n"
       "t.csv:2: warning: line \"10\" gives no point: a key without a value adds nothing\n"
       "t.csv:3: point (20, 5)\n"
       "t.csv: 2 point(s), inputs 0 to 20; 1 warning(s)\n"},
      {"0x1A byte", "0,0\n10,5\n\x1A" "20,9\n", 1,
       "t.csv:3: warning: byte 0x1A ends the file for the plug-in: the 5 byte(s) after it are not read\n"
       "t.csv:1: point (0, 0)\n"
       "t.csv:2: point (10, 5)\n"
       "t.csv: 2 point(s), inputs 0 to 10; 1 warning(s)\n"},
      {"values fall and rise again: a note only", "0,10\n10,0\n20,10\n", 0,
       "t.csv:1: point (0, 10)\n"
       "t.csv:2: point (10, 0)\n"
       "t.csv:3: point (20, 10)\n"
       "t.csv:2: note: values fall and rise again at input 10 (it may be intended)\n"
       "t.csv: 3 point(s), inputs 0 to 20; 0 warning(s)\n"},
      {"empty file", "", 1,
       "t.csv: warning: the table has 0 point(s): the plug-in writes 0 until it has at least two\n"
       "t.csv: 0 point(s); 1 warning(s)\n"},
  };
  for (const Case& c : cases) {
    folder_.Write("t.csv", c.table);
    const Result result = Run({"check", "t.csv"});
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.out, c.expected) << c.name;
  }
}

TEST_F(MeterctlTest, CheckWithSettingsSaysWhatFeedsWhichSlot) {
  folder_.Write("t.csv", "0,0\n100,50\n");
  struct Case {
    std::string ini;
    int status;
    std::string expected;
  };
  const Case cases[] = {
      {"[DATA]\r\nOutputPanel=20\r\nInputData=PANEL7\r\n", 0,
       "m.ini: InputData \"PANEL7\" selects an entry of the panel array (entry 7); OutputPanel 20\n"
       "m.ini: the panel value goes to panel slot 20\n"},
      {"[DATA]\r\nOutputPanel=300\r\nInputData=XYZ\r\ndevelop=1\r\n", 1,
       "m.ini: InputData \"XYZ\" selects no input; OutputPanel 300\n"
       "m.ini: warning: OutputPanel 300 is outside 0-255: the plug-in writes no panel slot\n"
       "m.ini: warning: InputData \"XYZ\" names no known input (SPEED, AMABS, AM, BC, BP, ER, MR, "
       "PANELn, SOUNDn with n 0-255): the plug-in keeps the last input value, 0 at start\n"
       "m.ini: developer mode is on: the slot shows the hand-set value, not the table\n"},
  };
  for (const Case& c : cases) {
    folder_.Write("m.ini", c.ini);
    const Result result = Run({"check", "t.csv", "--settings", "m.ini"});
    EXPECT_EQ(result.status, c.status) << c.ini;
    EXPECT_NE(result.out.find(c.expected), std::string::npos) << result.out;
  }
}

TEST_F(MeterctlTest, EvalAndSweepGiveWhatThePluginWrites) {
  folder_.Write("id.csv", "0,0\n1,1\n");
  Result result = Run({"eval", "id.csv", "16777217", "-2.9", "1e12", "nan", "0.5"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            // 16777217 is rounded to float32 (16777216) before the curve.
            "input,panel\n16777217,16777216\n-2.9,-2\n1e+12,-2147483648\nnan,-2147483648\n0.5,0\n");
  folder_.Write("t.csv", "0,0\n1,1\n100,50\n");
  result = Run({"sweep", "t.csv", "--from", "100", "--to", "98", "--step", "-1"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "input,panel\n100,50\n99,49\n98,49\n");
  folder_.Write("one.csv", "5,5\n");
  EXPECT_EQ(Run({"eval", "one.csv", "5"}).out, "input,panel\n5,0\n");
}

TEST_F(MeterctlTest, BadArgumentsAndUnreadableFiles) {
  folder_.Write("t.csv", "0,0\n1,1\n");
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"frobnicate"},
      {"check"},
      {"check", "missing.csv"},
      {"check", "t.csv", "--bogus"},
      {"eval", "t.csv"},
      {"eval", "t.csv", "twelve"},
      {"eval", "missing.csv", "1"},
      {"sweep", "t.csv", "--from", "0", "--to", "1"},
      {"sweep", "t.csv", "--from", "0", "--to", "1", "--step", "0"},
      {"sweep", "t.csv", "--from", "0", "--to", "1", "--step", "-1"},
      {"sweep", "t.csv", "--from", "0", "--to", "1e300", "--step", "1"},
      {"plot", "t.csv"},
      {"plot", "missing.csv", "-o", "x.svg"},
      {"replay", "s.csv"},
      {"replay", "missing.csv", "--table", "t.csv"},
  };
  for (const auto& args : bad) {
    const Result result = Run(args);
    std::string joined;
    for (const auto& arg : args) joined += arg + " ";
    EXPECT_EQ(result.status, 2) << joined;
    EXPECT_FALSE(result.err.empty()) << joined;
  }
  for (const char* command : {"check", "eval", "sweep", "plot", "replay"}) {
    const Result result = Run({command, "--help"});
    EXPECT_EQ(result.status, 0) << command;
    EXPECT_NE(result.out.find("usage: meterctl"), std::string::npos) << command;
  }
}

TEST_F(MeterctlTest, ReplayRunsTheCoreFrameByFrame) {
  folder_.Write("t.csv", "0,0\n100,50\n");
  folder_.Write("m.ini", "[DATA]\r\nOutputPanel=20\r\nInputData=PANEL7\r\ndevelop=0\r\n");
  folder_.Write("s.csv", "# frames\npanel7,speed,keys\n40,,\n,5,8 8\n-100,,\n");
  Result result = Run({"replay", "s.csv", "--table", "t.csv", "--settings", "m.ini"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "frame,panel20\n1,20\n2,20\n3,-50\n");

  folder_.Write("d.ini", "[DATA]\r\nOutputPanel=3\r\ndevelop=1\r\n");
  result = Run({"replay", "s.csv", "--table", "t.csv", "--settings", "d.ini"});
  EXPECT_EQ(result.out, "frame,panel3\n1,0\n2,2\n3,2\n") << "developer keys step the value";

  result = Run({"replay", "s.csv", "--table", "t.csv"});
  EXPECT_EQ(result.out, "frame,panel\n1,-\n2,-\n3,-\n") << "default OutputPanel -1 writes nothing";

  folder_.Write("bad.csv", "speed,wheels\n1,2\n");
  EXPECT_EQ(Run({"replay", "bad.csv", "--table", "t.csv"}).status, 2);
  folder_.Write("huge.csv", "speed\n1e300\n");
  EXPECT_EQ(Run({"replay", "huge.csv", "--table", "t.csv"}).status, 2);
}

TEST_F(MeterctlTest, PlotWritesAnSvgChart) {
  folder_.Write("t.csv", "0,0\n10,100\n20,150\n");
  const Result result = Run({"plot", "t.csv", "-o", "c.svg", "--steps", "--title", "A & <B>"});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string svg = folder_.Read("c.svg");
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("A &amp; &lt;B&gt;"), std::string::npos) << "title escaped";
  EXPECT_NE(svg.find("stroke-dasharray"), std::string::npos) << "continuations dashed";
  EXPECT_NE(svg.find("<title>(10, 100)</title>"), std::string::npos) << "points marked";

  // Extreme tables still give a drawable chart, and in bounded time.
  for (const char* table : {"1e308,0\n-1e308,5\n", "1e16,0\n10000000000000010,5\n", "", "5,5\n"}) {
    folder_.Write("x.csv", table);
    EXPECT_EQ(Run({"plot", "x.csv", "-o", "x.svg", "--steps"}).status, 0) << table;
    EXPECT_EQ(folder_.Read("x.svg").find("nan"), std::string::npos) << table;
  }
}

}  // namespace
}  // namespace meter
