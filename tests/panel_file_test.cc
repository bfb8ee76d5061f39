#include "tools/panel/panel_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/common/numbers.h"

namespace meterctl {
namespace {

std::string Pair(const PanelPair& pair) { return FormatNumber(pair.x) + "," + FormatNumber(pair.y); }

// The needle's keys that differ from a needle the file says nothing about,
// one "name=value" each, then its problems: a case names what it expects
// and nothing else may change.
std::string Differences(const PanelNeedle& needle) {
  const PanelNeedle plain;
  std::string text;
  const auto add = [&](const std::string& item) { text += (text.empty() ? "" : " ") + item; };
  if (needle.subject != plain.subject) add("subject=" + needle.subject);
  if (needle.location) add("location=" + Pair(*needle.location));
  if (needle.daytimeImage != plain.daytimeImage) add("daytimeImage=" + needle.daytimeImage);
  if (needle.nighttimeImage != plain.nighttimeImage) add("nighttimeImage=" + needle.nighttimeImage);
  if (needle.transparentColor != plain.transparentColor) {
    add("transparentColor=" + FormatColor(needle.transparentColor));
  }
  if (needle.origin) add("origin=" + Pair(*needle.origin));
  if (needle.radius) add("radius=" + FormatNumber(*needle.radius));
  if (needle.color != plain.color) add("color=" + FormatColor(needle.color));
  if (needle.initialAngle != plain.initialAngle) add("initialAngle=" + FormatNumber(needle.initialAngle));
  if (needle.lastAngle != plain.lastAngle) add("lastAngle=" + FormatNumber(needle.lastAngle));
  if (needle.minimum != plain.minimum) add("minimum=" + FormatNumber(needle.minimum));
  if (needle.maximum != plain.maximum) add("maximum=" + FormatNumber(needle.maximum));
  if (needle.naturalFreq) add("naturalFreq=" + FormatNumber(*needle.naturalFreq));
  if (needle.dampingRatio) add("dampingRatio=" + FormatNumber(*needle.dampingRatio));
  if (needle.backstop != plain.backstop) add(needle.backstop ? "backstop=true" : "backstop=false");
  if (needle.layer != plain.layer) add("layer=" + std::to_string(needle.layer));
  if (needle.function != plain.function) add("function=" + needle.function);
  for (const PanelProblem& problem : needle.problems) add(std::to_string(problem.line) + ":" + problem.message);
  return text;
}

TEST(PanelFileTest, NeedleDefaults) {
  const PanelFile file = ReadPanelFile("[Needle]\n");
  ASSERT_EQ(file.needles.size(), 1u);
  const PanelNeedle& needle = file.needles[0];
  EXPECT_EQ(needle.line, 1u);
  EXPECT_EQ(needle.initialAngle, -120);
  EXPECT_EQ(needle.lastAngle, 120);
  EXPECT_EQ(needle.minimum, 0);
  EXPECT_EQ(needle.maximum, 1000);
  EXPECT_EQ(FormatColor(needle.transparentColor), "#0000FF");
  EXPECT_EQ(FormatColor(needle.color), "#FFFFFF");
  EXPECT_FALSE(needle.backstop);
  EXPECT_EQ(needle.layer, 0);
  EXPECT_FALSE(needle.origin) << "half the image's size, which only the image tells";
  EXPECT_FALSE(needle.radius) << "no scaling";
  EXPECT_FALSE(needle.location);
  EXPECT_EQ(Differences(needle), "");
}

// Each key, and the ways of writing it: letter case, blanks, comments.
TEST(PanelFileTest, NeedleKeys) {
  struct Case {
    std::string line;  // after "[Needle]\n", so on line 2
    std::string expected;
  };
  const Case cases[] = {
      {"Subject = ats20", "subject=ats20"},
      {"Location = 512, 400", "location=512,400"},
      {"Location=-1.5,2e2", "location=-1.5,200"},
      {"DaytimeImage = needle.png", "daytimeImage=needle.png"},
      {"DaytimeImage = parts\\needle red.png", "daytimeImage=parts\\needle red.png"},
      {"NighttimeImage = needle_n.png", "nighttimeImage=needle_n.png"},
      {"TransparentColor = #00ff80", "transparentColor=#00FF80"},
      {"Origin = 12.5, 180", "origin=12.5,180"},
      {"Radius = 170", "radius=170"},
      {"Color = #FF8000", "color=#FF8000"},
      {"InitialAngle = -135", "initialAngle=-135"},
      {"LastAngle = 135.5", "lastAngle=135.5"},
      {"Minimum = -20", "minimum=-20"},
      {"Maximum = 160", "maximum=160"},
      {"NaturalFreq = 20", "naturalFreq=20"},
      {"DampingRatio = 0.5", "dampingRatio=0.5"},
      {"Backstop = true", "backstop=true"},
      {"Backstop = FALSE", ""},
      {"Layer = 3", "layer=3"},
      {"Layer = -2", "layer=-2"},
      {"Function = ats20 2 *", "function=ats20 2 *"},
      // Names in any letter case, blanks around everything.
      {"sUbJeCt=ats20", "subject=ats20"},
      {"  MAXIMUM \t=\t 160  ", "maximum=160"},
      // A comment ends the line, inside a value too.
      {"Subject = ats20 ; the speedometer", "subject=ats20"},
      {"; Subject = ats20", ""},
      {"DaytimeImage = a;b.png", "daytimeImage=a"},
      // Numbers: a sign, a point, an exponent.
      {"Radius = +1.5", "radius=1.5"},
      {"Radius = .5", "radius=0.5"},
      {"Radius = 5.", "radius=5"},
      {"Radius = 1E2", "radius=100"},
      // A later key wins.
      {"Radius = 1\nRadius = 2", "radius=2"},
      // Not read: set aside, the needle unchanged.
      {"Frobnicate = 3", ""},
      {"Subject ats20", ""},
  };
  for (const Case& c : cases) {
    const PanelFile file = ReadPanelFile("[Needle]\n" + c.line + "\n");
    ASSERT_EQ(file.needles.size(), 1u) << c.line;
    EXPECT_EQ(Differences(file.needles[0]), c.expected) << c.line;
  }
}

// A value that does not parse keeps the default and is noted at its line,
// quoted as written.
TEST(PanelFileTest, ValuesThatDoNotParse) {
  struct Case {
    std::string line;
    std::string expected;
  };
  const Case cases[] = {
      {"Radius = abc", "3:Radius \"abc\" is not a number"},
      {"Radius = 1,5", "3:Radius \"1,5\" is not a number"},
      {"Radius = 0x10", "3:Radius \"0x10\" is not a number"},
      {"Radius = inf", "3:Radius \"inf\" is not a number"},
      {"Radius = nan", "3:Radius \"nan\" is not a number"},
      {"Radius = -inf", "3:Radius \"-inf\" is not a number"},
      {"Radius = 1e999", "3:Radius \"1e999\" is not a number"},
      {"Radius = +-1", "3:Radius \"+-1\" is not a number"},
      {"Radius = 12 px", "3:Radius \"12 px\" is not a number"},
      {"Radius =", "3:Radius \"\" is not a number"},
      {"Minimum = x", "3:Minimum \"x\" is not a number"},
      {"Location = 512", "3:Location \"512\" is not a pair of numbers x, y"},
      {"Location = 1, 2, 3", "3:Location \"1, 2, 3\" is not a pair of numbers x, y"},
      {"Origin = a, 2", "3:Origin \"a, 2\" is not a pair of numbers x, y"},
      {"Origin = 1;2", "3:Origin \"1\" is not a pair of numbers x, y"},
      {"Color = red", "3:Color \"red\" is not a colour #RRGGBB"},
      {"Color = #12345", "3:Color \"#12345\" is not a colour #RRGGBB"},
      {"Color = #1234567", "3:Color \"#1234567\" is not a colour #RRGGBB"},
      {"TransparentColor = #GG0000", "3:TransparentColor \"#GG0000\" is not a colour #RRGGBB"},
      {"TransparentColor = #-12345", "3:TransparentColor \"#-12345\" is not a colour #RRGGBB"},
      {"Backstop = yes", "3:Backstop \"yes\" is not true or false"},
      {"Layer = 1.5", "3:Layer \"1.5\" is not a whole number"},
      {"Layer = 99999999999", "3:Layer \"99999999999\" is not a whole number"},
      {"RADIUS = \x01", "3:RADIUS \"\\x01\" is not a number"},
  };
  for (const Case& c : cases) {
    const PanelFile file = ReadPanelFile("; a panel\n[Needle]\n" + c.line + "\n");
    ASSERT_EQ(file.needles.size(), 1u) << c.line;
    EXPECT_EQ(Differences(file.needles[0]), c.expected) << c.line;
  }
}

// The same file with any line end and with or without a byte-order mark
// reads alike, line numbers included.
TEST(PanelFileTest, LineEndsAndByteOrderMark) {
  const std::string lines[] = {"[This]", "DaytimeImage = bg.png", "", "[Needle]", "Subject = ats20", "Radius = x"};
  for (const std::string lineEnd : {"\n", "\r\n", "\r"}) {
    for (const bool mark : {false, true}) {
      std::string text = mark ? "\xEF\xBB\xBF" : "";
      for (const std::string& line : lines) text += line + lineEnd;
      const PanelFile file = ReadPanelFile(text);
      EXPECT_EQ(file.byteOrderMark, mark);
      EXPECT_EQ(file.background.line, 1u);
      EXPECT_EQ(file.background.daytimeImage, "bg.png");
      ASSERT_EQ(file.needles.size(), 1u);
      EXPECT_EQ(file.needles[0].line, 4u);
      EXPECT_EQ(Differences(file.needles[0]), "subject=ats20 6:Radius \"x\" is not a number");
      EXPECT_TRUE(file.otherLines.empty());
    }
  }
  // A mark anywhere but at the start is part of the text.
  const PanelFile late = ReadPanelFile("[Needle]\n\xEF\xBB\xBFSubject = ats20\n");
  EXPECT_FALSE(late.byteOrderMark);
  EXPECT_EQ(Differences(late.needles.at(0)), "");
  EXPECT_EQ(ReadPanelFile("\xEF\xBB\xBF[Needle]").needles.size(), 1u) << "the last line needs no line end";
}

TEST(PanelFileTest, Background) {
  const PanelFile file = ReadPanelFile(
      "[this] ; the panel\n"
      "DaytimeImage = panel\\bg.png\n"
      "Resolution = 1024\n"
      "Left = -1\n"
      "Right = 1.5\n"
      "Top = 2\n"
      "Bottom = 3\n"
      "Center = 512, 384\n"
      "Origin = 0, 10\n"
      "TransparentColor = #00FF00\n"
      "Top = high\n"
      "NighttimeImage = night.png\n");
  const PanelBackground& background = file.background;
  EXPECT_EQ(background.line, 1u);
  EXPECT_EQ(background.daytimeImage, "panel\\bg.png");
  EXPECT_EQ(background.resolution, 1024);
  EXPECT_EQ(background.left, -1);
  EXPECT_EQ(background.right, 1.5);
  EXPECT_EQ(background.top, 2) << "a value that does not parse leaves the earlier one";
  EXPECT_EQ(background.bottom, 3);
  EXPECT_EQ(background.center, (PanelPair{512, 384}));
  EXPECT_EQ(background.origin, (PanelPair{0, 10}));
  EXPECT_EQ(background.transparentColor, 0x00FF00u);
  EXPECT_EQ(background.problems, (std::vector<PanelProblem>{{11, "Top \"high\" is not a number"}}));
  ASSERT_EQ(file.otherLines.size(), 1u);
  EXPECT_EQ(file.otherLines[0].line, 12u);
  EXPECT_EQ(file.otherLines[0].section, "this");
  EXPECT_EQ(file.otherLines[0].text, "NighttimeImage = night.png");

  const PanelFile none = ReadPanelFile("[Needle]\nDaytimeImage = n.png\n");
  EXPECT_EQ(none.background.line, 0u);
  EXPECT_EQ(none.background.daytimeImage, "");
}

// Several needles in file order, each with its own keys and line; the other
// gauges with their subjects; sections and keys the reader does not know set
// aside with their lines.
TEST(PanelFileTest, NeedlesGaugesAndOtherSections) {
  const PanelFile file = ReadPanelFile(
      "Version = 1\n"              // 1: before any section
      "[ Needle ]\n"               // 2
      "Subject = ats20\n"          // 3
      "Minimum = 0\n"              // 4
      "[DigitalGauge]\n"           // 5
      "Subject = ATS20\n"          // 6
      "Interval = 1\n"             // 7
      "[PilotLamp]\n"              // 8
      "Subject = ats20\n"          // 9
      "[NEEDLE]\n"                 // 10
      "Subject = kmph\n"           // 11
      "Function = ats20 2 *\n"     // 12
      "[LinearGauge]\n"            // 13
      "Subject = ats21\n"          // 14
      "[This]\n"                   // 15
      "DaytimeImage = bg.png\n");  // 16
  ASSERT_EQ(file.needles.size(), 2u);
  EXPECT_EQ(file.needles[0].line, 2u);
  EXPECT_EQ(Differences(file.needles[0]), "subject=ats20");
  EXPECT_EQ(file.needles[1].line, 10u);
  EXPECT_EQ(Differences(file.needles[1]), "subject=kmph function=ats20 2 *");
  ASSERT_EQ(file.gauges.size(), 2u);
  EXPECT_EQ(file.gauges[0].section, "DigitalGauge");
  EXPECT_EQ(file.gauges[0].line, 5u);
  EXPECT_EQ(file.gauges[0].subject, "ATS20");
  EXPECT_EQ(file.gauges[1].section, "LinearGauge");
  EXPECT_EQ(file.gauges[1].line, 13u);
  EXPECT_EQ(file.gauges[1].subject, "ats21");
  EXPECT_EQ(file.background.line, 15u);
  EXPECT_EQ(file.background.daytimeImage, "bg.png");
  std::vector<std::string> other;
  for (const PanelOtherLine& line : file.otherLines) {
    other.push_back(std::to_string(line.line) + " [" + line.section + "] " + line.text);
  }
  EXPECT_EQ(other, (std::vector<std::string>{"1 [] Version = 1", "7 [DigitalGauge] Interval = 1",
                                             "8 [PilotLamp] [PilotLamp]", "9 [PilotLamp] Subject = ats20"}));
}

TEST(PanelFileTest, FormatColor) {
  EXPECT_EQ(FormatColor(0x0000FF), "#0000FF");
  EXPECT_EQ(FormatColor(0xFFFFFF), "#FFFFFF");
  EXPECT_EQ(FormatColor(0x0A0B0C), "#0A0B0C");
}

}  // namespace
}  // namespace meterctl
