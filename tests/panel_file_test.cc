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
      // Blanks inside a key's name do not count.
      {"Initial Angle = -90", "initialAngle=-90"},
      {"Last\tAngle = 90", "lastAngle=90"},
      // The first of a key given twice counts, whatever the later one says;
      // the later line is named.
      {"Radius = 1\nRadius = 2",
       "radius=1 3:Radius is given again: the simulator keeps the value at line 2 and "
       "ignores this one"},
      {"Radius = x\nradius = 2",
       "2:Radius \"x\" is not a number: the key counts as not given 3:radius is given again: the simulator keeps the "
       "value at line 2 and ignores this one"},
      {"InitialAngle = 10\nInitial Angle = 20",
       "initialAngle=10 3:Initial Angle is given again: the simulator keeps the value at line 2 and ignores this one"},
      // Radius 0 scales nothing, as no Radius.
      {"Radius = 0", ""},
      {"Radius = -0.0", ""},
      // Backstop as a number: any but 0 is true.
      {"Backstop = 1", "backstop=true"},
      {"Backstop = -2.5", "backstop=true"},
      {"Backstop = 0", ""},
      {"Backstop = True", "backstop=true"},
      // Colours as three numbers.
      {"TransparentColor = 255, 0, 255", "transparentColor=#FF00FF"},
      {"Color = 0,128,255", "color=#0080FF"},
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

// A value read otherwise than it looks, or not at all, is noted at its line,
// quoted as written: what leads as a number counts, else the default.
TEST(PanelFileTest, ValuesReadOtherwiseOrNotAtAll) {
  struct Case {
    std::string line;
    std::string expected;
  };
  const Case cases[] = {
      {"Radius = abc", "3:Radius \"abc\" is not a number: the key counts as not given"},
      {"Radius = inf", "3:Radius \"inf\" is not a number: the key counts as not given"},
      {"Radius = nan", "3:Radius \"nan\" is not a number: the key counts as not given"},
      {"Radius = -inf", "3:Radius \"-inf\" is not a number: the key counts as not given"},
      {"Radius = 1e999", "3:Radius \"1e999\" is not a number: the key counts as not given"},
      {"Radius = +-1", "3:Radius \"+-1\" is not a number: the key counts as not given"},
      {"Radius = .", "3:Radius \".\" is not a number: the key counts as not given"},
      {"Radius =", "3:Radius \"\" is not a number: the key counts as not given"},
      {"Minimum = x", "3:Minimum \"x\" is not a number: the key counts as not given"},
      {"RADIUS = \x01", "3:RADIUS \"\\x01\" is not a number: the key counts as not given"},
      // The longest leading number counts; the rest is named.
      {"InitialAngle = -135deg",
       "initialAngle=-135 3:InitialAngle \"-135deg\" reads as -135: the simulator ignores what follows the number"},
      {"Maximum = 1,000", "maximum=1 3:Maximum \"1,000\" reads as 1: the simulator ignores what follows the number"},
      {"Radius = 12 px", "radius=12 3:Radius \"12 px\" reads as 12: the simulator ignores what follows the number"},
      {"Radius = 0x10", "3:Radius \"0x10\" reads as 0: the simulator ignores what follows the number"},
      {"Radius = 5e", "radius=5 3:Radius \"5e\" reads as 5: the simulator ignores what follows the number"},
      {"Radius = 2e+3x", "radius=2000 3:Radius \"2e+3x\" reads as 2000: the simulator ignores what follows the number"},
      {"Maximum = 90 ; a comment, not text after the number", "maximum=90"},
      {"Backstop = 1 yes",
       "backstop=true 3:Backstop \"1 yes\" reads as 1: the simulator ignores what follows the number"},
      {"Backstop = yes", "3:Backstop \"yes\" is not true, false or a number: the key counts as not given"},
      {"Layer = 1.5", "layer=1 3:Layer \"1.5\" reads as 1: the simulator ignores what follows the whole number"},
      {"Layer = 99999999999",
       "3:Layer \"99999999999\" is not a whole number in the int32 range: the key counts as not given"},
      // Pairs: the first two numbers.
      {"Location = 200, 200, 0",
       "location=200,200 3:Location \"200, 200, 0\" reads as 200, 200: the simulator ignores what follows the second "
       "number"},
      {"Location = 10px, 20",
       "location=10,20 3:Location \"10px, 20\" reads as 10, 20: the simulator ignores what follows the second number"},
      {"Location = 512", "3:Location \"512\" is not a pair of numbers x, y: the key counts as not given"},
      {"Origin = a, 2", "3:Origin \"a, 2\" is not a pair of numbers x, y: the key counts as not given"},
      {"Origin = 1;2", "3:Origin \"1\" is not a pair of numbers x, y: the key counts as not given"},
      // Colours: #RRGGBB or three numbers 0-255, nothing else.
      {"Color = red", "3:Color \"red\" is not a colour #RRGGBB or R, G, B (each 0-255): the key counts as not given"},
      {"Color = #12345",
       "3:Color \"#12345\" is not a colour #RRGGBB or R, G, B (each 0-255): the key counts as not given"},
      {"Color = #1234567",
       "3:Color \"#1234567\" is not a colour #RRGGBB or R, G, B (each 0-255): the key counts as not given"},
      {"TransparentColor = #GG0000",
       "3:TransparentColor \"#GG0000\" is not a colour #RRGGBB or R, G, B (each 0-255): the key counts as not given"},
      {"TransparentColor = #-12345",
       "3:TransparentColor \"#-12345\" is not a colour #RRGGBB or R, G, B (each 0-255): the key counts as not given"},
      {"TransparentColor = 256, 0, 0",
       "3:TransparentColor \"256, 0, 0\" is not a colour #RRGGBB or R, G, B (each 0-255): the key counts as not "
       "given"},
      {"TransparentColor = 255, 0",
       "3:TransparentColor \"255, 0\" is not a colour #RRGGBB or R, G, B (each 0-255): the key counts as not given"},
      {"TransparentColor = -1, 0, 0",
       "3:TransparentColor \"-1, 0, 0\" is not a colour #RRGGBB or R, G, B (each 0-255): the key counts as not given"},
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
      EXPECT_EQ(Differences(file.needles[0]),
                "subject=ats20 6:Radius \"x\" is not a number: the key counts as not given");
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
      "Center = 512, 384\n"
      "TransparentColor = 0, 255, 0\n"
      "NighttimeImage = night.png\n"
      "Layer = -1\n"
      "[This2]\n"
      "Daytime Image = other.png\n"
      "Layer = high\n");
  const PanelBackground& background = file.background;
  EXPECT_EQ(background.line, 1u);
  EXPECT_EQ(background.daytimeImage, "panel\\bg.png");
  EXPECT_EQ(background.nighttimeImage, "night.png");
  EXPECT_EQ(background.transparentColor, 0x00FF00u);
  EXPECT_EQ(background.layer, -1);
  EXPECT_EQ(background.problems,
            (std::vector<PanelProblem>{
                {10, "Daytime Image is given again: the simulator keeps the value at line 2 and ignores this one"},
                {11, "Layer is given again: the simulator keeps the value at line 8 and ignores this one"}}))
      << "every [This] adds to the one background";
  // Where the cab puts the panel, which draws nothing on its face, is set aside.
  std::vector<std::string> other;
  for (const PanelOtherLine& line : file.otherLines) other.push_back(std::to_string(line.line) + " " + line.text);
  EXPECT_EQ(other, (std::vector<std::string>{"3 Resolution = 1024", "4 Left = -1", "5 Center = 512, 384"}));

  const PanelFile none = ReadPanelFile("[Needle]\nDaytimeImage = n.png\n");
  EXPECT_EQ(none.background.line, 0u);
  EXPECT_EQ(none.background.daytimeImage, "");
  EXPECT_FALSE(none.background.transparentColor);
}

std::string Describe(const PanelGauge& gauge) {
  std::string text = std::string(gauge.section) + " " + std::to_string(gauge.line) + " subject=" + gauge.subject;
  if (gauge.location) text += " location=" + Pair(*gauge.location);
  if (!gauge.daytimeImage.empty()) text += " daytimeImage=" + gauge.daytimeImage;
  if (!gauge.nighttimeImage.empty()) text += " nighttimeImage=" + gauge.nighttimeImage;
  text += " transparentColor=" + FormatColor(gauge.transparentColor) + " layer=" + std::to_string(gauge.layer);
  if (!gauge.function.empty()) text += " function=" + gauge.function;
  if (gauge.interval) text += " interval=" + FormatNumber(*gauge.interval);
  if (gauge.kind == GaugeKind::kLinear) {
    text += " range=" + FormatNumber(gauge.minimum) + ".." + FormatNumber(gauge.maximum);
  }
  if (gauge.direction) text += " direction=" + Pair(*gauge.direction);
  if (gauge.width) text += " width=" + FormatNumber(*gauge.width);
  for (const PanelProblem& problem : gauge.problems) text += " " + std::to_string(problem.line) + ":" + problem.message;
  return text;
}

// Several needles in file order, each with its own keys and line, numbered
// sections of a kind read as that kind; the gauges with their keys; sections
// and keys the reader does not know set aside with their lines.
TEST(PanelFileTest, NeedlesGaugesAndOtherSections) {
  const PanelFile file = ReadPanelFile(
      "Version = 1\n"                 // 1: before any section
      "[ Needle1 ]\n"                 // 2
      "Subject = ats20\n"             // 3
      "Minimum = 0\n"                 // 4
      "[DigitalGauge]\n"              // 5
      "Subject = ATS20\n"             // 6
      "Interval = 24\n"               // 7
      "Location = 10, 20\n"           // 8
      "DaytimeImage = digits.png\n"   // 9
      "Maximum = 5\n"                 // 10: a linear gauge's key
      "[PilotLamp]\n"                 // 11
      "Subject = ats20\n"             // 12
      "[NEEDLE2]\n"                   // 13
      "Subject = kmph\n"              // 14
      "Function = ats20 2 *\n"        // 15
      "Minimum = 5\n"                 // 16: its own, not the first needle's
      "[LinearGauge3]\n"              // 17
      "Subject = ats21\n"             // 18
      "Minimum = -10\n"               // 19
      "Maximum = 10\n"                // 20
      "Direction = -1, 0\n"           // 21
      "Width = 80\n"                  // 22
      "TransparentColor = #FF00FF\n"  // 23
      "Layer = 2\n"                   // 24
      "NighttimeImage = bar_n.png\n"  // 25
      "Interval = 3\n"                // 26: a digital gauge's key
      "Width = 90\n"                  // 27
      "[This]\n"                      // 28
      "DaytimeImage = bg.png\n");     // 29
  ASSERT_EQ(file.needles.size(), 2u);
  EXPECT_EQ(file.needles[0].line, 2u);
  EXPECT_EQ(Differences(file.needles[0]), "subject=ats20");
  EXPECT_EQ(file.needles[1].line, 13u);
  EXPECT_EQ(Differences(file.needles[1]), "subject=kmph minimum=5 function=ats20 2 *");
  ASSERT_EQ(file.gauges.size(), 2u);
  EXPECT_EQ(Describe(file.gauges[0]),
            "DigitalGauge 5 subject=ATS20 location=10,20 daytimeImage=digits.png transparentColor=#0000FF layer=0 "
            "interval=24");
  EXPECT_EQ(Describe(file.gauges[1]),
            "LinearGauge 17 subject=ats21 nighttimeImage=bar_n.png transparentColor=#FF00FF layer=2 range=-10..10 "
            "direction=-1,0 width=80 27:Width is given again: the simulator keeps the value at line 22 and ignores "
            "this one");
  EXPECT_EQ(file.background.line, 28u);
  EXPECT_EQ(file.background.daytimeImage, "bg.png");
  std::vector<std::string> other;
  for (const PanelOtherLine& line : file.otherLines) {
    other.push_back(std::to_string(line.line) + " [" + line.section + "] " + line.text);
  }
  EXPECT_EQ(other,
            (std::vector<std::string>{"1 [] Version = 1", "10 [DigitalGauge] Maximum = 5", "11 [PilotLamp] [PilotLamp]",
                                      "12 [PilotLamp] Subject = ats20", "26 [LinearGauge3] Interval = 3"}));
}

TEST(PanelFileTest, FormatColor) {
  EXPECT_EQ(FormatColor(0x0000FF), "#0000FF");
  EXPECT_EQ(FormatColor(0xFFFFFF), "#FFFFFF");
  EXPECT_EQ(FormatColor(0x0A0B0C), "#0A0B0C");
}

}  // namespace
}  // namespace meterctl
