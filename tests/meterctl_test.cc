/*
 * Drives meterctl's commands end to end through the fixture's Run, which calls meterctl::Run on an
 * argument list and captures standard output and standard error as strings, inside a fresh folder
 * so that paths print as the short names written here. Each test writes its table, settings and
 * scenario files with folder_.Write, runs one or more commands, and compares the exit status and
 * the text, either whole or as substrings. check returns 1 when it warns and 0 otherwise, while
 * eval and plot return 0 even when they warn on standard error. Any refused command or unreadable
 * file returns 2 with an error line that starts "meterctl: error: ". Because the working folder is
 * the test folder, an ATS.INI written there is read before any --settings file, as the plug-in
 * reads it.
 */
#include "tools/meterctl/meterctl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/version.h"
#include "tests/meterctl_fixture.h"
#include "tests/process_memory.h"
#include "tools/meterctl/command.h"

namespace meter {
namespace {

using Result = MeterctlResult;
using MeterctlTest = MeterctlFolderTest;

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
       "m.ini:2: warning: OutputPanel 300 is outside 0-255: the plug-in writes no panel slot\n"
       "m.ini:3: warning: InputData \"XYZ\" names no known input (SPEED, AMABS, AM, BC, BP, ER, MR, "
       "PANELn, SOUNDn with n 0-255): the plug-in keeps the last input value, 0 at start\n"
       "m.ini:4: note: developer mode is on: the slot shows the hand-set value the plug-in keys step, not the "
       "table's\n"
       "m.ini: InputData \"XYZ\" selects no input; OutputPanel 300\n"},
      // Defaults are told about the file given, where they are mended.
      {"[DATA]\r\nInputData=speed\r\n", 1,
       "m.ini: warning: OutputPanel -1 is outside 0-255: the plug-in writes no panel slot\n"},
  };
  for (const Case& c : cases) {
    folder_.Write("m.ini", c.ini);
    // The two-point table is there only because check needs a table; each case varies only the
    // settings.
    const Result result = Run({"check", "t.csv", "--settings", "m.ini"});
    EXPECT_EQ(result.status, c.status) << c.ini;
    EXPECT_NE(result.out.find(c.expected), std::string::npos) << result.out;
  }
}

// The settings files are read as the profile service reads them, and check
// names what it reads otherwise than an author most likely meant, or what
// Windows may read otherwise than Wine's service, which meterctl follows.
TEST_F(MeterctlTest, CheckNamesSettingsThePluginReadsOtherwise) {
  // Every case here expects status 1, since each carries at least one warning; an expected string
  // may be a whole line or just its start.
  folder_.Write("t.csv", "0,0\n100,50\n");
  struct Case {
    std::string ini;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"[DATA]\r\nOutputPanel=0x14\r\n",
       {"m.ini:2: warning: OutputPanel \"0x14\" is not a plain decimal integer: Wine's profile service reads it as "
        "20, Windows' may read it otherwise (hexadecimal, octal, text after the digits); write it in decimal\n",
        "m.ini: the panel value goes to panel slot 20\n"}},
      {"[DATA]\r\ndevelop=0x1\r\n", {"m.ini:2: warning: develop \"0x1\" is not a plain decimal integer"}},
      {"\xEF\xBB\xBF[DATA]\r\nOutputPanel=20\r\n",
       {"m.ini:1: warning: the file starts with a UTF-8 byte-order mark: Wine's profile service skips it, Windows' "
        "may not, and then finds no section on the first line; save the file without it\n",
        "m.ini: the panel value goes to panel slot 20\n"}},
      {"[METER]\r\nOutputPanel=20\r\n",
       {"m.ini:2: warning: OutputPanel under [METER] is never read: the plug-in reads only [DATA]\n",
        "m.ini: warning: there is no [DATA] section: the plug-in reads none of its settings from this file\n"}},
      {"[DATA\r\nOutputPanel=20\r\n",
       {"m.ini:1: warning: \"[DATA\" lacks its closing ']': the profile service reads the line as a key, not as a "
        "section header; the lines below it belong to no section and are never read\n",
        "m.ini:2: warning: key \"OutputPanel\" stands above every section: the plug-in never reads it; move it "
        "below [DATA]\n"}},
      {"OutputPanel=20\r\n[DATA]\r\nInput Data=SPEED\r\nOutputPanel=3\r\noutputpanel=4\r\nInputData\r\n",
       {"m.ini:1: warning: key \"OutputPanel\" stands above every section",
        "m.ini:3: warning: \"Input Data\" is not a setting the plug-in reads (develop, OutputPanel, InputData); did "
        "you mean InputData?\n",
        "m.ini:5: warning: OutputPanel is given again (first on line 4): the profile service takes the first\n",
        "m.ini:6: warning: InputData has no '=': the line sets nothing\n",
        "m.ini: the panel value goes to panel slot 3\n"}},
      {"[DATA]\r\nOutputPanel=5\r\n[DATA]\r\nInputData=SPEED\r\n",
       {"m.ini:3: warning: a second [DATA] section (the first is on line 1): the profile service reads only the "
        "first, so nothing in this one is read\n"}},
      {"[DATA]\r\nOutputPanel=7\r\nInputData=PANEL7\r\n",
       {"m.ini:3: warning: InputData \"PANEL7\" reads panel slot 7, the one OutputPanel writes: the meter feeds on "
        "itself (each frame's input is the last frame's output)\n"}},
      // Lone carriage returns end lines for the profile service, unlike for
      // the table reader: nothing to warn about here.
      {"[DATA]\rOutputPanel=20\rInputData=XYZ\r",
       {"m.ini: settings in force, as the plug-in reads them (m.ini): develop 0 (the default), OutputPanel 20 "
        "(m.ini:2), InputData \"XYZ\" (m.ini:3)\n",
        "m.ini:3: warning: InputData \"XYZ\" names no known input"}},
  };
  for (const Case& c : cases) {
    folder_.Write("m.ini", c.ini);
    const Result result = Run({"check", "t.csv", "--settings", "m.ini"});
    EXPECT_EQ(result.status, 1) << c.ini;
    for (const std::string& expected : c.expected) {
      EXPECT_NE(result.out.find(expected), std::string::npos) << expected << "\nin:\n" << result.out;
    }
  }
}

// Settings warnings come in line order, also those about the settings in
// force as a whole, at the line of the setting concerned.
TEST_F(MeterctlTest, CheckTellsSettingsInLineOrder) {
  folder_.Write("t.csv", "0,0\n100,50\n");
  folder_.Write("m.ini", "[DATA]\r\nOutputPanel=7\r\nInputData=PANEL7\r\nInput Data=x\r\n");
  const Result result = Run({"check", "t.csv", "--settings", "m.ini"});
  const std::size_t third = result.out.find("m.ini:3: warning: InputData \"PANEL7\" reads panel slot 7");
  const std::size_t fourth = result.out.find("m.ini:4: warning: \"Input Data\" is not a setting");
  ASSERT_NE(third, std::string::npos) << result.out;
  ASSERT_NE(fourth, std::string::npos) << result.out;
  EXPECT_LT(third, fourth) << result.out;
}

// A settings file saved by Notepad as "Unicode" (UTF-16 with its mark) is
// read, by meterctl as by the plug-in; ./ATS.INI is read first, and check
// says which file gave each value.
TEST_F(MeterctlTest, CheckShowsTheSettingsInForceAndWhereEachCameFrom) {
  folder_.Write("t.csv", "0,0\n100,50\n");
  // Builds UTF-16 little-endian text: the FF FE mark, then each ASCII byte followed by a zero
  // byte, so '[' becomes '[' and '\0'. The braces make std::string{c, '\0'} a two-character
  // string; parentheses would call the count constructor instead.
  std::string utf16 = "\xFF\xFE";
  for (const char c : std::string("[DATA]\r\nOutputPanel=20\r\n")) utf16 += std::string{c, '\0'};
  folder_.Write("m.ini", utf16);
  folder_.Write("ATS.INI", "[DATA]\r\nOutputPanel=5\r\nInputData=SPEED\r\n");
  const Result result = Run({"check", "t.csv", "--settings", "m.ini"});
  EXPECT_EQ(result.status, 0) << result.out;
  for (const std::string expected :
       {"m.ini: settings in force, as the plug-in reads them (./ATS.INI, then m.ini): develop 0 (the default), "
        "OutputPanel 20 (m.ini:2), InputData \"SPEED\" (./ATS.INI:3)\n",
        "m.ini: note: the file is UTF-16 (\"Unicode\"): the profile service reads it\n",
        "m.ini: InputData \"SPEED\" selects the train speed (absolute value); OutputPanel 20\n",
        "m.ini: the panel value goes to panel slot 20\n"}) {
    EXPECT_NE(result.out.find(expected), std::string::npos) << expected << "\nin:\n" << result.out;
  }
  // The absence of this warning shows that the [DATA] header was found in the UTF-16 file.
  EXPECT_EQ(result.out.find("no [DATA] section"), std::string::npos) << result.out;
}

// With an array entry as the input every int32 can arrive: say where the
// continued curve leaves the int32 range, at the line of the end concerned.
TEST_F(MeterctlTest, CheckNamesEntryInputsWhereTheCurveLeavesInt32) {
  // Slope 2 with PANEL7 as the input. At the lowest int32, -2147483648, the continued line gives 2
  // × -2147483648 = -4294967296. At the highest, 2147483647, it gives 4294967294. Both fall
  // outside int32, so both ends warn, each at the line of its end point.
  folder_.Write("t.csv", "0,0\n1,2\n");
  folder_.Write("m.ini", "[DATA]\r\nOutputPanel=20\r\nInputData=PANEL7\r\n");
  Result result = Run({"check", "t.csv", "--settings", "m.ini"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("t.csv:1: warning: at the lowest entry value, -2147483648, the curve continued "
                            "from here gives -4294967296, outside the int32 range"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("t.csv:2: warning: at the highest entry value"), std::string::npos) << result.out;
  EXPECT_LT(result.out.find("t.csv:1: warning: at the lowest"), result.out.find("t.csv:2: point")) << "in line order:\n"
                                                                                                   << result.out;
  // With SPEED as the input the same table passes with status 0, since this warning applies only
  // to array-entry inputs.
  folder_.Write("m.ini", "[DATA]\r\nOutputPanel=20\r\nInputData=SPEED\r\n");
  EXPECT_EQ(Run({"check", "t.csv", "--settings", "m.ini"}).status, 0) << "speeds are no int32 entries";
}

// check keeps one line at a time and an entry per key: its memory grows with
// the points, about a hundred bytes each, not with everything said of every
// line. (Its own test, for a fresh process when ctest runs it.)
TEST_F(MeterctlTest, CheckMemoryFollowsThePoints) {
  // Skipped where kMemoryIsMeasurable is false; the skip message ties this to sanitizer builds.
  if (!kMemoryIsMeasurable) GTEST_SKIP() << "memory is measured without a sanitizer";
  constexpr int kLines = 1'000'000;
  std::string table;
  // A million points from "0,0" up to "999999,999", the y values cycling through 0-999.
  for (int i = 0; i < kLines; ++i) table += std::to_string(i) + "," + std::to_string(i % 1000) + "\n";
  folder_.Write("big.csv", table);
  // The table's buffer is released before the first reading, so the test's own string is not held
  // while check runs.
  table.clear();
  table.shrink_to_fit();
  // The explanations themselves are not what is measured: they are written
  // to a stream that keeps nothing.
  struct Discard : std::streambuf {
    // overflow returns its argument rather than EOF, and xsputn reports every byte as written, so
    // the ostream never enters a failed state while keeping nothing.
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char* /*text*/, std::streamsize count) override { return count; }
  } nothing;
  std::ostream discard(&nothing);
  // VmHWM is the process's peak resident size, so the difference measures how far check pushed the
  // peak above what the test had already reached.
  const std::size_t before = ProcessPeakBytes("VmHWM");
  EXPECT_EQ(meterctl::Run({"check", "big.csv"}, discard, discard), 0);
  const std::size_t growth = ProcessPeakBytes("VmHWM") - before;
  // The bound allows 160 bytes a point, 160 MB for a million, above the hundred or so that the
  // heading comment expects.
  EXPECT_LE(growth, std::size_t{kLines} * 160) << "resident memory grew by " << growth;
}

TEST_F(MeterctlTest, CheckCutsLongLinesShort) {
  // The third line, 100000 'x' bytes, is not a point; check quotes it cut short with its length.
  // The whole output staying under 2000 bytes shows that the line is not echoed anywhere else
  // either.
  folder_.Write("t.csv", "0,0\n1,1\n" + std::string(100000, 'x') + "\n");
  const Result result = Run({"check", "t.csv"});
  EXPECT_NE(result.out.find("(100000 bytes, cut)"), std::string::npos);
  EXPECT_LT(result.out.size(), 2000u) << "the line is not echoed whole";
}

TEST_F(MeterctlTest, EvalAndSweepGiveWhatThePluginWrites) {
  folder_.Write("id.csv", "0,0\n1,1\n");
  // On the identity table, each output is the curve value truncated toward zero as an int32: -2.9
  // gives -2 and 0.5 gives 0. 1e12 lies beyond int32 and gives its lowest value, and the subnormal
  // 1e-310 gives 0. Blanks around "40 " and " 7" are accepted, and inputs are echoed as the
  // shortest decimal, so 1e12 prints as 1e+12.
  Result result = Run({"eval", "id.csv", "16777217", "-2.9", "1e12", "0.5", "1e-310", "40 ", " 7"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            // 16777217 is rounded to float32 (16777216) before the curve.
            "input,panel\n16777217,16777216\n-2.9,-2\n1e+12,-2147483648\n0.5,0\n1e-310,0\n40,40\n7,7\n");
  folder_.Write("t.csv", "0,0\n1,1\n100,50\n");
  // Sweeping down: between (1,1) and (100,50) the slope is 49/99. Input 99 gives 1 + 98 × 49/99 =
  // 49.5, and input 98 gives about 49.01; both truncate to 49. The negative step is accepted
  // because --to lies below --from.
  result = Run({"sweep", "t.csv", "--from", "100", "--to", "98", "--step", "-1"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "input,panel\n100,50\n99,49\n98,49\n");
  EXPECT_EQ(result.err, "") << "nothing to warn about";
}

// With fewer than two points the plug-in writes 0 whatever the input: every
// command that shows values says so, on standard error.
TEST_F(MeterctlTest, ValuesOfATableOfFewerThanTwoPointsComeWithAWarning) {
  folder_.Write("one.csv", "5,5\n");
  const std::string warning =
      "one.csv: warning: the table has 1 point(s): the plug-in writes 0 until it has at least two\n";
  // The one point is (5,5), yet eval at 5 prints 0. The warning goes to standard error while the
  // status stays 0.
  Result result = Run({"eval", "one.csv", "5"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "input,panel\n5,0\n");
  EXPECT_EQ(result.err, warning);
  // sweep and plot give the same warning, word for word.
  result = Run({"sweep", "one.csv", "--from", "0", "--to", "1", "--step", "1"});
  EXPECT_EQ(result.out, "input,panel\n0,0\n1,0\n");
  EXPECT_EQ(result.err, warning);
  result = Run({"plot", "one.csv", "-o", "one.svg"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, warning);
}

// Numbers are read by the table's cell rule: what a cell would not read as
// that number is refused, with a reason.
TEST_F(MeterctlTest, EvalRefusesWhatIsNotADecimalNumber) {
  folder_.Write("id.csv", "0,0\n1,1\n");
  // Each text is refused with status 2 and an error naming eval and quoting the text. The list
  // covers non-finite words, a hexadecimal form, a word, a blank inside digits, a value that
  // overflows a double and the empty string.
  for (const char* text : {"nan", "inf", "0x10", "twelve", "4 0", "1e999", ""}) {
    const Result result = Run({"eval", "id.csv", text});
    EXPECT_EQ(result.status, 2) << text;
    EXPECT_EQ(result.err.rfind("meterctl: error: eval: '", 0), 0u) << result.err;
  }
}

// The end point is reached within rounding, and inputs print as the decimal
// they stand for.
TEST_F(MeterctlTest, SweepIncludesItsEndAndPrintsShortInputs) {
  // The panel is 100 × input here, so a value of 30 for input 0.3 shows that the end was reached.
  // In binary floating point 0.1 + 0.1 + 0.1 is not exactly 0.3, which is the rounding the heading
  // speaks of. The second case spells options as --name=value, and the third shows exponent forms
  // printed as 0.1 and 0.15.
  folder_.Write("id.csv", "0,0\n1,100\n");
  struct Case {
    std::vector<std::string> range;
    std::string expected;
  };
  const Case cases[] = {
      {{"--from", "0", "--to", "0.3", "--step", "0.1"}, "input,panel\n0,0\n0.1,10\n0.2,20\n0.3,30\n"},
      {{"--from=0.3", "--to=0", "--step=-0.1"}, "input,panel\n0.3,30\n0.2,20\n0.1,10\n0,0\n"},
      {{"--from", "1e-1", "--to", "0.2", "--step", "5e-2"}, "input,panel\n0.1,10\n0.15,15\n0.2,20\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"sweep", "id.csv"};
    args.insert(args.end(), c.range.begin(), c.range.end());
    const Result result = Run(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, c.expected);
  }
}

TEST_F(MeterctlTest, BadArgumentsAndUnreadableFiles) {
  folder_.Write("t.csv", "0,0\n1,1\n");
  folder_.Write("s.csv", "speed\n1\n");
  // A folder named like a table, for the unreadable-file loop below.
  std::filesystem::create_directory(folder_.path() / "folder.csv");
  // Each argument list must be refused with status 2. The list covers no command, an unknown
  // command, missing tables, values or options, a step of 0 or one pointing away from --to, and a
  // sweep to 1e300 in steps of 1. It also covers a missing settings file, a repeated --table, a
  // .png output, an output that is the table itself and a reversed plot range.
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
      {"replay", "s.csv", "--table", "t.csv", "--settings", "missing.ini"},
      {"replay", "s.csv", "--plugin", "meter.dll", "--settings", "t.csv"},
      {"replay", "s.csv", "--table", "t.csv", "--table", "t.csv"},
      {"plot", "t.csv", "-o", "curve.png"},
      {"plot", "t.csv", "-o", "t.csv"},
      {"plot", "t.csv", "-o", "x.svg", "--from", "5", "--to", "1"},
  };
  for (const auto& args : bad) {
    const Result result = Run(args);
    std::string joined;
    for (const auto& arg : args) joined += arg + " ";
    EXPECT_EQ(result.status, 2) << joined;
    EXPECT_EQ(result.err.rfind("meterctl: error: ", 0), 0u) << joined << ": " << result.err;
  }
  // The -o t.csv case must be refused before anything is written, so the table keeps its bytes.
  EXPECT_EQ(folder_.Read("t.csv"), "0,0\n1,1\n") << "plot wrote over its input";
  // A folder at the table path cannot be read, whichever command reads it.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"check", "folder.csv"},
                                             {"eval", "folder.csv", "1"},
                                             {"sweep", "folder.csv", "--from", "0", "--to", "1", "--step", "1"},
                                             {"plot", "folder.csv", "-o", "x.svg"},
                                             {"replay", "s.csv", "--table", "folder.csv"}}) {
    // For every command, the error names the path right after "cannot read".
    const Result result = Run(args);
    EXPECT_EQ(result.status, 2) << args[0];
    EXPECT_EQ(result.err.rfind("meterctl: error: cannot read folder.csv: ", 0), 0u) << result.err;
  }
}

TEST_F(MeterctlTest, CommandTableDrivesHelpVersionAndSuggestions) {
  // help without a name prints the full reference, which must hold every command's --help text
  // under a "## name" heading.
  const std::string reference = Run({"help"}).out;
  // Commands() is the table walked here, so each command in it comes under every check in this
  // loop.
  for (const meterctl::Command* command : meterctl::Commands()) {
    const std::string name(command->name);
    const Result result = Run({name, "--help"});
    EXPECT_EQ(result.status, 0) << name;
    EXPECT_EQ(result.out.rfind("usage: meterctl " + name + " ", 0), 0u) << name << ": " << result.out;
    // "help NAME" must print the same text as "NAME --help", and the --help overview must list the
    // name on a line indented by two spaces.
    EXPECT_EQ(Run({"help", name}).out, result.out) << name;
    EXPECT_NE(Run({"--help"}).out.find("\n  " + name + " "), std::string::npos) << name;
    // A command's help is its part of the reference, and names every option.
    EXPECT_NE(reference.find("\n## " + name + "\n\n" + result.out), std::string::npos) << name;
    // Every option in the command's spec must appear somewhere in its help text.
    for (const meterctl::OptionSpec& option : command->options) {
      EXPECT_NE(result.out.find(option.name), std::string::npos) << name << " " << option.name;
    }
  }
  // Printable ASCII and line ends only, whatever the console's code page;
  // no line wider than a terminal but the usage lines; no Markdown fences.
  for (std::size_t start = 0, end = 0; start < reference.size(); start = end + 1) {
    end = reference.find('\n', start);
    const std::string line = reference.substr(start, end - start);
    for (const char c : line) EXPECT_TRUE(c >= ' ' && c <= '~') << line;
    EXPECT_NE(line, "```");
    // Usage lines and their continuations, indented seven spaces to sit under "usage: ", may pass
    // 80 columns; every other line may not.
    if (!line.starts_with("usage: ") && !line.starts_with("       ")) {
      EXPECT_LE(line.size(), 80u) << line;
    }
  }
  const Result version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  // METER_VERSION_TEXT is a string-literal macro, joined to the surrounding text by literal
  // concatenation.
  EXPECT_EQ(version.out, "meterctl " METER_VERSION_TEXT "\n");
  // A near miss gets one suggestion; a word close to no command gets a pointer to the list
  // instead.
  const Result typo = Run({"chekc", "t.csv"});
  EXPECT_EQ(typo.status, 2);
  EXPECT_EQ(typo.err, "meterctl: error: unknown command 'chekc'; did you mean 'check'?\n");
  EXPECT_EQ(Run({"frobnicate"}).err,
            "meterctl: error: unknown command 'frobnicate' (run 'meterctl --help' for the list)\n");
}

// The table (0,0)-(100,50) has slope 0.5, with InputData PANEL7 and OutputPanel 20. Frame 1 sets
// panel7 to 40, which gives 20. Frame 2 leaves panel7 empty, so the input stays 40 and the output
// 20; its speed and keys do not matter with develop 0. Frame 3 sets -100, and the line continued
// below 0 gives -50. The "# frames" line is skipped before the header.
TEST_F(MeterctlTest, ReplayRunsTheCoreFrameByFrame) {
  folder_.Write("t.csv", "0,0\n100,50\n");
  folder_.Write("m.ini", "[DATA]\r\nOutputPanel=20\r\nInputData=PANEL7\r\ndevelop=0\r\n");
  folder_.Write("s.csv", "# frames\npanel7,speed,keys\n40,,\n,5,8 8\n-100,,\n");
  Result result = Run({"replay", "s.csv", "--table", "t.csv", "--settings", "m.ini"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "frame,panel20\n1,20\n2,20\n3,-50\n");

  // With develop=1 and no InputData, slot 3 shows the hand-set value. It is 0 at frame 1 and 2
  // after frame 2's keys cell "8 8". It stays 2 at frame 3, which has no keys.
  folder_.Write("d.ini", "[DATA]\r\nOutputPanel=3\r\ndevelop=1\r\n");
  result = Run({"replay", "s.csv", "--table", "t.csv", "--settings", "d.ini"});
  EXPECT_EQ(result.out, "frame,panel3\n1,0\n2,2\n3,2\n") << "developer keys step the value";
  EXPECT_NE(result.err.find("d.ini:3: note: developer mode is on: the slot shows the hand-set value the plug-in keys "
                            "step, not the table's\n"),
            std::string::npos)
      << result.err;

  // With no settings file and no ATS.INI the defaults apply. OutputPanel -1 names no slot, so the
  // header carries no slot number and every frame shows '-'.
  result = Run({"replay", "s.csv", "--table", "t.csv"});
  EXPECT_EQ(result.out, "frame,panel\n1,-\n2,-\n3,-\n") << "default OutputPanel -1 writes nothing";
  EXPECT_EQ(result.err,
            "meterctl: settings in force, as the plug-in reads them (defaults): develop 0 (the default), OutputPanel "
            "-1 (the default), InputData \"AM\" (the default)\n"
            "meterctl: warning: OutputPanel -1 is outside 0-255: the plug-in writes no panel slot\n"
            "meterctl: note: every frame shows '-': no slot receives the panel value\n")
      << "and says why";

  // ./ATS.INI is read first, as by the plug-in, and replay says where each
  // setting came from.
  folder_.Write("ATS.INI", "[DATA]\r\nOutputPanel=9\r\nInputData=PANEL7\r\n");
  // A one-point table makes every frame 0 in slot 9, whatever panel7 holds. The settings line
  // credits each value to ./ATS.INI or to the default.
  folder_.Write("one.csv", "5,5\n");
  result = Run({"replay", "s.csv", "--table", "one.csv"});
  EXPECT_EQ(result.out, "frame,panel9\n1,0\n2,0\n3,0\n");
  EXPECT_EQ(result.err,
            "meterctl: settings in force, as the plug-in reads them (./ATS.INI): develop 0 (the default), "
            "OutputPanel 9 (./ATS.INI:2), InputData \"PANEL7\" (./ATS.INI:3)\n"
            "meterctl: warning: the table has 1 point(s): the plug-in writes 0 until it has at least two\n");
  // Removed so that the later runs in this test are not read with its settings.
  std::filesystem::remove(folder_.Path("ATS.INI"));

  // An input written in lower case names nothing: the meter shows the
  // curve at 0 throughout, and replay says why.
  folder_.Write("lower.ini", "[DATA]\r\nOutputPanel=4\r\nInputData=speed\r\n");
  result = Run({"replay", "s.csv", "--table", "t.csv", "--settings", "lower.ini"});
  EXPECT_EQ(result.out, "frame,panel4\n1,0\n2,0\n3,0\n");
  EXPECT_NE(result.err.find("lower.ini:3: warning: InputData \"speed\" names no known input (SPEED, AMABS, AM, BC, "
                            "BP, ER, MR, PANELn, SOUNDn with n 0-255): the plug-in keeps the last input value, 0 at "
                            "start; write it in capitals: SPEED\n"),
            std::string::npos)
      << result.err;

  // An unknown column and a speed of 1e300 are both refused with status 2.
  folder_.Write("bad.csv", "speed,wheels\n1,2\n");
  EXPECT_EQ(Run({"replay", "bad.csv", "--table", "t.csv"}).status, 2);
  folder_.Write("huge.csv", "speed\n1e300\n");
  EXPECT_EQ(Run({"replay", "huge.csv", "--table", "t.csv"}).status, 2);

  // Column names in any letter case; a byte-order mark is named and skipped.
  folder_.Write("c.csv", "\xEF\xBB\xBFPanel7,SPEED,Keys\n40,,\n");
  result = Run({"replay", "c.csv", "--table", "t.csv", "--settings", "m.ini"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "frame,panel20\n1,20\n");
  // rfind at position 0 checks that standard error starts with the byte-order-mark warning, so it
  // is the first thing said.
  EXPECT_EQ(result.err.rfind("c.csv:1: warning: the file starts with a UTF-8 byte-order mark, which is skipped\n", 0),
            0u)
      << result.err;
}

// A scenario that cannot be what its author meant is refused, saying where
// and why, in text a terminal shows as it is.
TEST_F(MeterctlTest, ReplayRefusesScenariosItCannotRun) {
  folder_.Write("t.csv", "0,0\n100,50\n");
  // Column names compare without letter case and, for panel columns, without leading zeros in the
  // number, so Panel07 repeats panel7. Keys run 0-15, so 16 and -1 are refused at their line and
  // cell. A carriage return inside a name is shown as \r.
  const std::pair<std::string, std::string> cases[] = {
      {"speed,SPEED\n1,2\n", "s.csv:1: column \"SPEED\" is named twice"},
      {"panel7,Panel07\n1,2\n", "s.csv:1: column \"Panel07\" is named twice"},
      {"speed,keys\n1,8\n2,16\n", "s.csv:3: cell 2: key 16 is not one the simulator sends (its plug-in keys are 0-15)"},
      {"speed,keys\n1,-1\n", "s.csv:2: cell 2: key -1 is not one the simulator sends"},
      {"spe\red,keys\n1,2\n",
       "s.csv:1: unknown column \"spe\\red\" (speed, current, bc, mr, er, bp, panelN, "
       "soundN, keys)"},
  };
  for (const auto& [scenario, message] : cases) {
    folder_.Write("s.csv", scenario);
    const Result result = Run({"replay", "s.csv", "--table", "t.csv"});
    EXPECT_EQ(result.status, 2) << scenario;
    EXPECT_NE(result.err.find("meterctl: error: " + message), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "") << scenario;
  }
}

TEST_F(MeterctlTest, PlotWritesAnSvgChart) {
  folder_.Write("t.csv", "0,0\n10,100\n20,150\n");
  // The title mixes XML's special characters, multi-byte UTF-8 and a lone 0xFF byte.
  const Result result = Run({"plot", "t.csv", "--output=c.svg", "--steps", "--title", "A & <B> \xCE\xA9 \xFF"});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string svg = folder_.Read("c.svg");
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("A &amp; &lt;B&gt; \xCE\xA9 \xEF\xBF\xBD"), std::string::npos)
      << "title escaped, UTF-8 kept, a stray byte replaced";
  // Later SVG elements paint over earlier ones, so the curve's stroke must come first in the file
  // and the steps' stroke after it.
  EXPECT_LT(svg.find("stroke=\"#1f77b4\" stroke-width=\"2.5\""), svg.find("stroke=\"#d45500\""))
      << "the steps are drawn over the curve";
  EXPECT_NE(svg.find("stroke-dasharray"), std::string::npos) << "continuations dashed";
  EXPECT_NE(svg.find("<title>(10, 100)</title>"), std::string::npos) << "points marked";

  // Extreme tables still give a drawable chart, and in bounded time.
  for (const char* table : {"1e308,0\n-1e308,5\n", "1e16,0\n10000000000000010,5\n", "", "5,5\n"}) {
    folder_.Write("x.csv", table);
    EXPECT_EQ(Run({"plot", "x.csv", "-o", "x.svg", "--steps"}).status, 0) << table;
    EXPECT_EQ(folder_.Read("x.svg").find("nan"), std::string::npos) << table;
  }
}

// Where the curve leaves the int32 range the plug-in writes the lowest
// int32, far below the chart: the chart draws where, and says so.
TEST_F(MeterctlTest, PlotStepsShowWhereTheLowestInt32IsWritten) {
  // Slope 1e9: the curve passes int32's highest value, 2147483647, just above input 2.147, so from
  // -2 to 4 the band starts near 2.15. At -2 the curve gives -2e9, which still fits. From -2 to 2
  // the values stay within ±2e9 and no band is drawn.
  folder_.Write("t.csv", "0,0\n1,1000000000\n");
  ASSERT_EQ(Run({"plot", "t.csv", "-o", "c.svg", "--steps", "--from", "-2", "--to", "4"}).status, 0);
  const std::string svg = folder_.Read("c.svg");
  EXPECT_NE(svg.find("where the curve leaves int32 the plug-in writes -2147483648 (band at the bottom): inputs 2.15"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<rect class=\"int32-min\""), std::string::npos) << "the band is drawn";
  ASSERT_EQ(Run({"plot", "t.csv", "-o", "d.svg", "--steps", "--from", "-2", "--to", "2"}).status, 0);
  EXPECT_EQ(folder_.Read("d.svg").find("int32-min"), std::string::npos) << "no band where every value fits";
}

TEST_F(MeterctlTest, PlotDrawsTheRangeAskedForAndStaysSmallForHugeTables) {
  folder_.Write("t.csv", "0,0\n10,100\n20,150\n");
  // Plotting 12 to 18 leaves out the point at x 10 and puts the ticks on the range asked for, such
  // as 14.
  ASSERT_EQ(Run({"plot", "t.csv", "-o", "c.svg", "--from", "12", "--to", "18"}).status, 0);
  const std::string svg = folder_.Read("c.svg");
  EXPECT_EQ(svg.find("<title>(10, 100)</title>"), std::string::npos) << "point outside the range";
  EXPECT_NE(svg.find(">14<"), std::string::npos) << "ticks over the range asked for";

  std::string big;
  // 200000 points must give a chart under 200000 bytes, below one byte a point, with no point
  // markers.
  for (int i = 0; i < 200000; ++i) big += std::to_string(i) + "," + std::to_string(i % 97) + "\n";
  folder_.Write("big.csv", big);
  ASSERT_EQ(Run({"plot", "big.csv", "-o", "big.svg", "--steps"}).status, 0);
  const std::string chart = folder_.Read("big.svg");
  EXPECT_LT(chart.size(), 200000u) << "a few corners per pixel column, not every point";
  EXPECT_EQ(chart.find("<circle cx"), std::string::npos) << "too many points to mark one by one";
}

}  // namespace
}  // namespace meter
