/*
 * Checks ReadPanelFile, which turns a panel file's text into a PanelFile. That file holds one
 * background gathered from every [This] section and lists of needles, digital numbers, digital
 * gauges and linear gauges in file order, each with its header line, values and problems. It also
 * holds file-level problems and the lines set aside as otherLines, and each problem carries the
 * line it concerns and what the simulator does there. The helpers Differences and Describe flatten
 * an element into one string of "name=value" items followed by "line:message" problems, so each
 * case compares a single string. ReadPanelSubject, PanelElements, SectionName and FormatColor are
 * checked alongside.
 */
#include "tools/panel/panel_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/common/numbers.h"

namespace meterctl {
namespace {

// Joins a pair's two numbers with a comma through FormatNumber, so a Location of -1.5, 2e2 prints
// as "-1.5,200".
std::string Pair(const PanelPair& pair) { return FormatNumber(pair.x) + "," + FormatNumber(pair.y); }

// The needle's keys that differ from a needle the file says nothing about,
// one "name=value" each, then its problems: a case names what it expects
// and nothing else may change.
std::string Differences(const PanelNeedle& needle) {
  // A default-constructed needle holds what a file that says nothing leaves in force. Plain fields
  // are shown only where they differ from it, while the optional ones (location, origin, radius,
  // naturalFreq, dampingRatio) are shown whenever present.
  const PanelNeedle plain;
  std::string text;
  // Items are joined by single spaces with none at the start, so a needle with no differences
  // gives the empty string.
  const auto add = [&](const std::string& item) { text += (text.empty() ? "" : " ") + item; };
  if (needle.subject.text != plain.subject.text) add("subject=" + needle.subject.text);
  if (needle.location) add("location=" + Pair(*needle.location));
  if (needle.daytimeImage != plain.daytimeImage) add("daytimeImage=" + needle.daytimeImage);
  if (needle.nighttimeImage != plain.nighttimeImage) add("nighttimeImage=" + needle.nighttimeImage);
  // Colours print through FormatColor as #RRGGBB, so a file's #00ff80 prints as #00FF80.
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
  // NeedleDefaults shows that backstop defaults to false, so only "backstop=true" can appear here.
  if (needle.backstop != plain.backstop) add(needle.backstop ? "backstop=true" : "backstop=false");
  if (needle.layer != plain.layer) add("layer=" + std::to_string(needle.layer));
  if (needle.function != plain.function) add("function=" + needle.function);
  // Problems follow all keys in the needle's own order, each as its line and message.
  for (const PanelProblem& problem : needle.problems) add(std::to_string(problem.line) + ":" + problem.message);
  return text;
}

TEST(PanelFileTest, NeedleDefaults) {
  // A header with no keys yields one needle whose line is the header's, 1.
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
  // Ties Differences to the defaults checked above: a needle equal to plain gives no items.
  EXPECT_EQ(Differences(needle), "");
}

// Each key, and the ways of writing it: letter case, blanks, comments.
TEST(PanelFileTest, NeedleKeys) {
  struct Case {
    std::string line;  // after "[Needle]\n", so on line 2
    // Everything Differences shows for the one needle: changed keys and problems, whose line
    // numbers start at 2.
    std::string expected;
  };
  // Worked colours: "#ff8" is 0x000FF8, and "#1FF00FF" keeps its lowest three bytes, 0xFF00FF.
  // "#00000000FF" reduces to 0x0000FF, the default, so nothing shows. "127.9, 0.5, 1e2" drops its
  // fractions to 127, 0 and 100, that is #7F0064. "Backstop = FALSE" and "Radius = 0" also equal
  // the plain needle, hence empty. Layers round halves to even: 2.5 to 2, 3.5 to 4, -2.5 to -2,
  // while 3.0 is whole and draws no note.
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
      {"NaturalFreq = 20\nDampingRatio = 0.5", "naturalFreq=20 dampingRatio=0.5"},
      {"Backstop = true", "backstop=true"},
      {"Backstop = FALSE", ""},
      {"Layer = 3", "layer=3"},
      {"Layer = -2", "layer=-2"},
      {"Layer = 3.0", "layer=3"},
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
      // Spaces inside a key's name do not count; a tab does: the key is
      // nobody's, which is said.
      {"Initial Angle = -90", "initialAngle=-90"},
      {" Mini mum  = 5", "minimum=5"},
      {"Last\tAngle = 90",
       "2:\"Last\\tAngle\" has a tab in its name: the simulator removes only spaces from a key's name, so it does "
       "not know this key (LastAngle) and ignores the line"},
      {"Frob\tnicate = 90", ""},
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
      // Backstop: only 1 and true are true; what else seems to say so is
      // said.
      {"Backstop = 1", "backstop=true"},
      {"Backstop = tRUE", "backstop=true"},
      {"Backstop = 0", ""},
      {"Backstop = false", ""},
      {"Backstop = 2", "2:Backstop \"2\" is false: the simulator takes only 1 or true as true"},
      {"Backstop = -1", "2:Backstop \"-1\" is false: the simulator takes only 1 or true as true"},
      {"Backstop = 1.0", "2:Backstop \"1.0\" is false: the simulator takes only 1 or true as true"},
      {"Backstop = yes", "2:Backstop \"yes\" is false: the simulator takes only 1 or true as true"},
      // Colours: # and any number of hexadecimal digits, the lowest three
      // bytes counting; three decimals, their fractions dropped.
      {"TransparentColor = 255, 0, 255", "transparentColor=#FF00FF"},
      {"Color = 0,128,255", "color=#0080FF"},
      {"Color = #FF", "color=#0000FF"},
      {"Color = #ff8", "color=#000FF8"},
      {"TransparentColor = #1FF00FF", "transparentColor=#FF00FF"},
      {"TransparentColor = #00000000FF", ""},
      {"TransparentColor = 255.0, 0, 255", "transparentColor=#FF00FF"},
      {"Color = 127.9, 0.5, 1e2", "color=#7F0064"},
      // Numbers: every blank gone, an en or em dash a minus, whole numbers
      // rounded halves to even.
      {"Maximum = 2 400", "maximum=2400"},
      {"Maximum = 1\t500", "maximum=1500"},
      {"InitialAngle = - 90", "initialAngle=-90"},
      {"InitialAngle = \xE2\x80\x93" "90", "initialAngle=-90"},
      {"InitialAngle = \xE2\x80\x94" "135", "initialAngle=-135"},
      {"InitialAngle = \xEF\xBF\xBD" "45", "initialAngle=-45"},
      {"Maximum = 1\xC2\xA0" "500", "maximum=1500"},
      {"Location = 1 024, - 5", "location=1024,-5"},
      {"Layer = 2.7", "layer=3 2:Layer \"2.7\" is no whole number: the simulator rounds it to 3 (halves to the even "
                      "neighbour)"},
      {"Layer = 2.5", "layer=2 2:Layer \"2.5\" is no whole number: the simulator rounds it to 2 (halves to the even "
                      "neighbour)"},
      {"Layer = 3.5", "layer=4 2:Layer \"3.5\" is no whole number: the simulator rounds it to 4 (halves to the even "
                      "neighbour)"},
      {"Layer = -2.5", "layer=-2 2:Layer \"-2.5\" is no whole number: the simulator rounds it to -2 (halves to the "
                       "even neighbour)"},
      // Damping: a negative value counts as positive, said.
      {"NaturalFreq = -10", "naturalFreq=10 2:NaturalFreq \"-10\" is negative: the simulator takes 10 (and reports "
                            "it) 2:NaturalFreq without DampingRatio: the simulator damps a needle only when both are "
                            "given, so this one jumps"},
      // Not read: set aside, the needle unchanged.
      {"Frobnicate = 3", ""},
      {"Subject ats20", ""},
  };
  // A repeated key counts even when its first value failed: after "Radius = x", "radius = 2" is
  // still named a repeat and the radius stays unset. Key names lose their spaces, so "Initial
  // Angle" repeats InitialAngle. A tab is reported only in a name that would otherwise be known,
  // so nothing is said for "Frob\tnicate". A negative NaturalFreq on its own draws two problems on
  // the same line.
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
  // Worked: "1,000" reads as 1, and "0x10" as 0 with the rest ignored; a Radius of 0 then counts
  // as not given, so no radius item appears. "5e" reads as 5, since an exponent with no digits is
  // no part of the number. In "Origin = 1;2" the comment leaves only "1", one number, not a pair.
  // In "0, x, -1" the x and the -1 each fall back to 255, which gives #00FFFF.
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
      {"Layer = 4x", "layer=4 3:Layer \"4x\" reads as 4: the simulator ignores what follows the number"},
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
      // Colours: # and hexadecimal digits, or three parts; a part that does
      // not read leaves its channel at 255.
      {"Color = red", "3:Color \"red\" is not a colour: # and hexadecimal digits, or R, G, B: the key counts as not "
                      "given"},
      {"Color = #", "3:Color \"#\" is not a colour: # and hexadecimal digits, or R, G, B: the key counts as not given"},
      {"TransparentColor = #GG0000",
       "3:TransparentColor \"#GG0000\" is not a colour: # and hexadecimal digits, or R, G, B: the key counts as not "
       "given"},
      {"TransparentColor = #-12345",
       "3:TransparentColor \"#-12345\" is not a colour: # and hexadecimal digits, or R, G, B: the key counts as not "
       "given"},
      {"TransparentColor = 255, 0",
       "3:TransparentColor \"255, 0\" is not a colour: # and hexadecimal digits, or R, G, B: the key counts as not "
       "given"},
      {"TransparentColor = 1, 2, 3, 4",
       "3:TransparentColor \"1, 2, 3, 4\" is not a colour: # and hexadecimal digits, or R, G, B: the key counts as "
       "not given"},
      {"TransparentColor = 256, 0, 0",
       "transparentColor=#FF0000 3:TransparentColor \"256, 0, 0\" reads as #FF0000: the simulator takes 255 for a "
       "part that is no number from 0 to 255 (\"256\")"},
      {"Color = 0, x, -1",
       "color=#00FFFF 3:Color \"0, x, -1\" reads as #00FFFF: the simulator takes 255 for a part that is no number "
       "from 0 to 255 (\"x\", \"-1\")"},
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
  // LF, CRLF and lone CR, each with and without a leading UTF-8 byte-order mark, must all give the
  // same result.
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
      // Nothing in these six lines is set aside: [This] with its DaytimeImage and [Needle] with
      // its keys are all read.
      EXPECT_TRUE(file.otherLines.empty());
    }
  }
  // A mark anywhere but at the start is part of the text.
  const PanelFile late = ReadPanelFile("[Needle]\n\xEF\xBB\xBFSubject = ats20\n");
  EXPECT_FALSE(late.byteOrderMark);
  EXPECT_EQ(Differences(late.needles.at(0)), "");
  // A file ending without a line end still reads its last line.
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
  // The three decimals 0, 255, 0 give 0x00FF00.
  EXPECT_EQ(background.transparentColor, 0x00FF00u);
  EXPECT_EQ(background.problems,
            (std::vector<PanelProblem>{
                {10, "Daytime Image is given again: the simulator keeps the value at line 2 and ignores this one"}}))
      << "every [This] adds to the one background";
  // Where the cab puts the panel, which draws nothing on its face, is set
  // aside; so is a Layer: the background lies at layer 0.
  std::vector<std::string> other;
  // Resolution, Left, Center and both Layer lines are set aside with their line numbers, even
  // "high", which is never read as a number.
  for (const PanelOtherLine& line : file.otherLines) other.push_back(std::to_string(line.line) + " " + line.text);
  EXPECT_EQ(other, (std::vector<std::string>{"3 Resolution = 1024", "4 Left = -1", "5 Center = 512, 384",
                                             "8 Layer = -1", "11 Layer = high"}));

  const PanelFile none = ReadPanelFile("[Needle]\nDaytimeImage = n.png\n");
  EXPECT_EQ(none.background.line, 0u);
  EXPECT_EQ(none.background.daytimeImage, "");
  EXPECT_EQ(none.background.transparentColor, 0x0000FFu) << "pure blue is the cab's windows unless said otherwise";
}

// A section's name: any letter case, spaces anywhere, digits after it; a
// tab keeps it unknown, which is said when it would otherwise be known.
TEST(PanelFileTest, SectionNames) {
  // Spaces are removed from a section name before it is matched, and digits may follow, so "[Nee
  // dle12]" is a needle. A letter after the digits, or another word, makes no needle. A tab is
  // reported only where the name would match with the tab dropped, so "[Pilot\tLamp]" draws no
  // problem; PilotLamp is a section this reader sets aside anyway.
  struct Case {
    std::string header;
    int needles;
    std::string problem;  // at line 1; empty for none
  };
  const Case cases[] = {
      {"[Needle]", 1, ""},
      {"[needle]", 1, ""},
      {"[ Needle ]", 1, ""},
      {"[Needle 1]", 1, ""},
      {"[Nee dle12]", 1, ""},
      {"[NEEDLE007]", 1, ""},
      {"[Needle] ; the speedometer", 1, ""},
      {"[Needles]", 0, ""},
      {"[Needle1a]", 0, ""},
      {"[Needle\t1]", 0,
       "\"[Needle\\t1]\" has a tab in its name: the simulator removes only spaces from a section's name, so it does "
       "not know this section and ignores it"},
      {"[\tNeedle]", 0,
       "\"[\\tNeedle]\" has a tab in its name: the simulator removes only spaces from a section's name, so it does "
       "not know this section and ignores it"},
      {"[Pilot\tLamp]", 0, ""},
  };
  for (const Case& c : cases) {
    const PanelFile file = ReadPanelFile(c.header + "\nSubject = ats3\n");
    EXPECT_EQ(static_cast<int>(file.needles.size()), c.needles) << c.header;
    std::string problems;
    for (const PanelProblem& problem : file.problems) problems += std::to_string(problem.line) + ":" + problem.message;
    EXPECT_EQ(problems, c.problem.empty() ? "" : "1:" + c.problem) << c.header;
  }
}

// A subject as the simulator reads it: the slot of an ats subject, read
// leniently, falling back to slot 0; a digit suffix; the simulator's own
// quantities.
TEST(PanelFileTest, Subjects) {
  // ReadPanelSubject parses a subject on its own, yielding either a slot or a base, a fall-back
  // flag and an optional digit.
  struct Case {
    std::string text;
    std::string expected;  // "slot N" (with " fell back"), " digit N", or the base
  };
  // An ats number may carry blanks, a plus sign, leading zeros or a tab before it, and may lie
  // outside the panel range (256, -1). Blanks between digits, brackets, letters, no digits or a
  // number past int32 fall back to slot 0. A "d" suffix needs its digit: "ats20d" falls back with
  // no digit, while "atsd1" falls back yet keeps digit 1. Other bases read in lower case, so BC
  // becomes bc.
  const Case cases[] = {
      {"ats20", "slot 20"},
      {"ATS20", "slot 20"},
      {"ats020", "slot 20"},
      {"ats 20", "slot 20"},
      {"ats20 ", "slot 20"},
      {"ats\t20", "slot 20"},
      {"ats+20", "slot 20"},
      {"ats0", "slot 0"},
      {"ats255", "slot 255"},
      {"ats256", "slot 256"},
      {"ats-1", "slot -1"},
      {"ats 2 0", "slot 0 fell back"},
      {"ats[12]", "slot 0 fell back"},
      {"atsX", "slot 0 fell back"},
      {"ats", "slot 0 fell back"},
      {"ats99999999999", "slot 0 fell back"},
      {"ats20d1", "slot 20 digit 1"},
      {"ATS20D0", "slot 20 digit 0"},
      {"ats 7d2", "slot 7 digit 2"},
      {"ats20d", "slot 0 fell back"},
      {"atsd1", "slot 0 fell back digit 1"},
      {"kmph", "kmph"},
      {"BC", "bc"},
      {"kmphd0", "kmph digit 0"},
      {"", ""},
  };
  for (const Case& c : cases) {
    const PanelSubject subject = ReadPanelSubject(c.text);
    // Renders what was read in the form the expected column uses: the slot when present, else the
    // base.
    std::string read = subject.slot ? "slot " + std::to_string(*subject.slot) : subject.base;
    if (subject.slotFellBack) read += " fell back";
    if (subject.digit) read += " digit " + std::to_string(*subject.digit);
    EXPECT_EQ(read, c.expected) << c.text;
    // The text is kept up to its last non-space. For the empty subject find_last_not_of gives
    // npos, and npos + 1 wraps to 0, so the expected text is empty.
    EXPECT_EQ(subject.text, c.text.substr(0, c.text.find_last_not_of(' ') + 1)) << "kept as written";
  }
  // In a file: a subject that falls back or names no slot is said.
  const PanelFile file = ReadPanelFile("[Needle]\nSubject = ats[12]\n[Needle]\nSubject = ats300\n");
  ASSERT_EQ(file.needles.size(), 2u);
  EXPECT_EQ(Differences(file.needles[0]),
            "subject=ats[12] 2:Subject \"ats[12]\" is not ats and a whole number: the simulator shows slot 0 (ats0) "
            "there");
  EXPECT_EQ(Differences(file.needles[1]),
            "subject=ats300 4:Subject \"ats300\" names no panel slot (ats0 to ats255): the element shows 0");
}

// What a needle's keys make the simulator do together, said at the line
// that matters.
TEST(PanelFileTest, NeedleKeysTogether) {
  struct Case {
    std::string lines;  // from line 2
    std::string expected;
  };
  // InitialAngle 90 above LastAngle -90 makes the needle turn counter-clockwise, and only with
  // Backstop is that noted, at the Backstop line, 4. NaturalFreq 0 with a DampingRatio is noted at
  // NaturalFreq's line, 3. The negative DampingRatio -0.5 and NaturalFreq -3 become 0.5 and 3, and
  // since both are given no lone-key note follows.
  const Case cases[] = {
      // A clockwise needle's stop holds it between its angles: nothing to say.
      {"Backstop = true", "backstop=true"},
      {"InitialAngle = 90\nLastAngle = -90\nBackstop = 1",
       "initialAngle=90 lastAngle=-90 backstop=true 4:Backstop on a needle that turns counter-clockwise "
       "(InitialAngle 90 above LastAngle -90): the simulator's stop shows InitialAngle for every value above Minimum "
       "and LastAngle for Minimum and below, so the needle does not follow its value; swap InitialAngle with "
       "LastAngle and Minimum with Maximum, or remove Backstop"},
      {"InitialAngle = 90\nLastAngle = -90", "initialAngle=90 lastAngle=-90"},
      {"NaturalFreq = 10\nDampingRatio = 0.3", "naturalFreq=10 dampingRatio=0.3"},
      {"DampingRatio = 0.3\nNaturalFreq = 0",
       "naturalFreq=0 dampingRatio=0.3 3:NaturalFreq 0 with a DampingRatio: the simulator freezes the needle at "
       "angle 0 (straight up), whatever its value"},
      {"DampingRatio = 0.3",
       "dampingRatio=0.3 2:DampingRatio without NaturalFreq: the simulator damps a needle only when both are given, "
       "so this one jumps"},
      {"DampingRatio = -0.5\nNaturalFreq = -3",
       "naturalFreq=3 dampingRatio=0.5 2:DampingRatio \"-0.5\" is negative: the simulator takes 0.5 (and reports it) "
       "3:NaturalFreq \"-3\" is negative: the simulator takes 3 (and reports it)"},
  };
  for (const Case& c : cases) {
    // A [This] section follows each needle, so the needle's keys are judged together when another
    // section starts, not only at the end of the text.
    const PanelFile file = ReadPanelFile("[Needle]\n" + c.lines + "\n[This]\n");
    ASSERT_EQ(file.needles.size(), 1u) << c.lines;
    EXPECT_EQ(Differences(file.needles[0]), c.expected) << c.lines;
  }
}

// Always printed, so an element with no Subject shows "subject=".
std::string Subject(const PanelSubject& subject) { return " subject=" + subject.text; }
// Empty when no Location was given.
std::string Location(const std::optional<PanelPair>& location) {
  return location ? " location=" + Pair(*location) : "";
}
// Each problem as " line:message", the leading space letting it follow the items.
std::string Problems(const std::vector<PanelProblem>& problems) {
  std::string text;
  for (const PanelProblem& problem : problems) text += " " + std::to_string(problem.line) + ":" + problem.message;
  return text;
}

// Optional strings appear only when set, while transparentColor and layer always appear, so their
// defaults show as #0000FF and 0.
std::string Describe(const PanelDigitalNumber& number) {
  std::string text = "DigitalNumber " + std::to_string(number.line) + Subject(number.subject) + Location(number.location);
  if (!number.daytimeImage.empty()) text += " daytimeImage=" + number.daytimeImage;
  if (!number.nighttimeImage.empty()) text += " nighttimeImage=" + number.nighttimeImage;
  text += " transparentColor=" + FormatColor(number.transparentColor) + " layer=" + std::to_string(number.layer);
  if (!number.function.empty()) text += " function=" + number.function;
  if (number.interval) text += " interval=" + std::to_string(*number.interval);
  return text + Problems(number.problems);
}

// Every numeric field is printed, default or not, so the defaults show: radius 0, color #FFFFFF,
// angles -120..120, range 0..1000, step 0.
std::string Describe(const PanelDigitalGauge& gauge) {
  std::string text = "DigitalGauge " + std::to_string(gauge.line) + Subject(gauge.subject) + Location(gauge.location);
  text += " radius=" + FormatNumber(gauge.radius) + " color=" + FormatColor(gauge.color) + " angles=" +
          FormatNumber(gauge.initialAngle) + ".." + FormatNumber(gauge.lastAngle) + " range=" +
          FormatNumber(gauge.minimum) + ".." + FormatNumber(gauge.maximum) + " step=" + FormatNumber(gauge.step) +
          " layer=" + std::to_string(gauge.layer);
  if (!gauge.function.empty()) text += " function=" + gauge.function;
  return text + Problems(gauge.problems);
}

// Range, direction and width always print; the defaults seen below are range 0..0, direction 1,0
// and width 0.
std::string Describe(const PanelLinearGauge& gauge) {
  std::string text = "LinearGauge " + std::to_string(gauge.line) + Subject(gauge.subject) + Location(gauge.location);
  if (!gauge.daytimeImage.empty()) text += " daytimeImage=" + gauge.daytimeImage;
  if (!gauge.nighttimeImage.empty()) text += " nighttimeImage=" + gauge.nighttimeImage;
  text += " transparentColor=" + FormatColor(gauge.transparentColor) + " layer=" + std::to_string(gauge.layer);
  if (!gauge.function.empty()) text += " function=" + gauge.function;
  text += " range=" + FormatNumber(gauge.minimum) + ".." + FormatNumber(gauge.maximum) +
          " direction=" + Pair(gauge.direction) + " width=" + std::to_string(gauge.width);
  return text + Problems(gauge.problems);
}

// Each kind of element with its keys and defaults, and what the simulator
// does otherwise than they seem to say.
TEST(PanelFileTest, ElementsOfEachKind) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"[DigitalNumber]\nSubject = ats20d1\nLocation = 10, 20\nDaytimeImage = digits.png\nInterval = 24\n"
       "NighttimeImage = digits_n.png\nTransparentColor = #FF00FF\nLayer = 2\n",
       "DigitalNumber 1 subject=ats20d1 location=10,20 daytimeImage=digits.png nighttimeImage=digits_n.png "
       "transparentColor=#FF00FF layer=2 interval=24"},
      {"[DigitalNumber]\nInterval = 23.5\n",
       "DigitalNumber 1 subject= transparentColor=#0000FF layer=0 interval=24 2:Interval \"23.5\" is no whole number: "
       "the simulator rounds it to 24 (halves to the even neighbour)"},
      {"[DigitalNumber]\nSubject = ats1\n",
       "DigitalNumber 1 subject=ats1 transparentColor=#0000FF layer=0 1:the [DigitalNumber] has no Interval above 0: "
       "its strip has no frames to show"},
      {"[DigitalGauge]\nSubject = ats20\nLocation = 700, 560\nRadius = 24\nColor = #FFAA00\nInitialAngle = -90\n"
       "LastAngle = 90\nMaximum = 250\nStep = 1\nLayer = 1\n",
       "DigitalGauge 1 subject=ats20 location=700,560 radius=24 color=#FFAA00 angles=-90..90 range=0..250 step=1 "
       "layer=1"},
      {"[DigitalGauge]\nRadius = 5\n",
       "DigitalGauge 1 subject= radius=5 color=#FFFFFF angles=-120..120 range=0..1000 step=0 layer=0"},
      {"[DigitalGauge]\nSubject = ats20\nDaytimeImage = digits.png\nInterval = 20\n",
       "DigitalGauge 1 subject=ats20 radius=0 color=#FFFFFF angles=-120..120 range=0..1000 step=0 layer=0 1:the "
       "[DigitalGauge] has no Radius other than 0: the simulator draws nothing for it 3:DaytimeImage: a "
       "[DigitalGauge] has no image: the simulator draws a sector of a disc in its Color; a strip of digits is a "
       "[DigitalNumber] 4:Interval: a [DigitalGauge] has no image: the simulator draws a sector of a disc in its "
       "Color; a strip of digits is a [DigitalNumber]"},
      {"[DigitalGauge]\nRadius = 5\nMaximum = 0\n",
       "DigitalGauge 1 subject= radius=5 color=#FFFFFF angles=-120..120 range=0..0 step=0 layer=0 1:the "
       "[DigitalGauge]'s Minimum and Maximum are both 0: the simulator draws nothing for it"},
      {"[LinearGauge]\nSubject = ats21\nLocation = 5, 6\nDaytimeImage = bar.png\nMinimum = -10\nMaximum = 10\n"
       "Direction = 0, 1\nWidth = 80\n",
       "LinearGauge 1 subject=ats21 location=5,6 daytimeImage=bar.png transparentColor=#0000FF layer=0 range=-10..10 "
       "direction=0,1 width=80"},
      {"[LinearGauge]\nDaytimeImage = bar.png\n",
       "LinearGauge 1 subject= daytimeImage=bar.png transparentColor=#0000FF layer=0 range=0..0 direction=1,0 width=0 "
       "1:the [LinearGauge] gives neither Minimum nor Maximum: both are 0, so it does not move"},
      {"[LinearGauge]\nMinimum = 10\nMaximum = 5\n",
       "LinearGauge 1 subject= transparentColor=#0000FF layer=0 range=10..5 direction=1,0 width=0 1:the "
       "[LinearGauge]'s Maximum 5 is below its Minimum 10: the simulator refuses the gauge and draws nothing for it"},
      {"[LinearGauge]\nMaximum = 5\n",
       "LinearGauge 1 subject= transparentColor=#0000FF layer=0 range=0..5 direction=1,0 width=0"},
  };
  // Each case holds one element, so joining the three kinds' descriptions in a fixed order still
  // gives that single element's text.
  for (const Case& c : cases) {
    const PanelFile file = ReadPanelFile(c.text);
    std::string described;
    for (const PanelDigitalNumber& each : file.digitalNumbers) described += Describe(each);
    for (const PanelDigitalGauge& each : file.digitalGauges) described += Describe(each);
    for (const PanelLinearGauge& each : file.linearGauges) described += Describe(each);
    EXPECT_EQ(described, c.expected) << c.text;
  }
}

// Several elements in file order, each with its own keys and line, numbered
// sections of a kind read as that kind; keys of another kind and sections
// the reader does not know set aside with their lines.
TEST(PanelFileTest, ElementsInFileOrderAndOtherSections) {
  const PanelFile file = ReadPanelFile(
      "Version = 1\n"                 // 1: before any section
      "[ Needle1 ]\n"                 // 2
      "Subject = ats20\n"             // 3
      "Minimum = 0\n"                 // 4
      "[DigitalNumber]\n"             // 5
      "Subject = ATS20\n"             // 6
      "Interval = 24\n"               // 7
      "Maximum = 5\n"                 // 8: a linear gauge's key
      "[PilotLamp]\n"                 // 9
      "Subject = ats20\n"             // 10
      "[NEEDLE2]\n"                   // 11
      "Subject = kmph\n"              // 12
      "Function = ats20 2 *\n"        // 13
      "Minimum = 5\n"                 // 14: its own, not the first needle's
      "Layer = -1\n"                  // 15
      "[LinearGauge3]\n"              // 16
      "Subject = ats21\n"             // 17
      "Maximum = 10\n"                // 18
      "Interval = 3\n"                // 19: a digital number's key
      "Width = 90\n"                  // 20
      "Width = 80\n"                  // 21
      "[Digital Gauge]\n"             // 22
      "Subject = ats22\n"             // 23
      "Radius = 9\n"                  // 24
      "[This]\n"                      // 25
      "DaytimeImage = bg.png\n");     // 26
  ASSERT_EQ(file.needles.size(), 2u);
  EXPECT_EQ(file.needles[0].line, 2u);
  EXPECT_EQ(Differences(file.needles[0]), "subject=ats20");
  EXPECT_EQ(file.needles[1].line, 11u);
  EXPECT_EQ(Differences(file.needles[1]), "subject=kmph minimum=5 layer=-1 function=ats20 2 *");
  ASSERT_EQ(file.digitalNumbers.size(), 1u);
  EXPECT_EQ(Describe(file.digitalNumbers[0]), "DigitalNumber 5 subject=ATS20 transparentColor=#0000FF layer=0 interval=24");
  ASSERT_EQ(file.linearGauges.size(), 1u);
  EXPECT_EQ(Describe(file.linearGauges[0]),
            "LinearGauge 16 subject=ats21 transparentColor=#0000FF layer=0 range=0..10 direction=1,0 width=90 "
            "21:Width is given again: the simulator keeps the value at line 20 and ignores this one");
  ASSERT_EQ(file.digitalGauges.size(), 1u);
  EXPECT_EQ(file.digitalGauges[0].line, 22u);
  EXPECT_EQ(file.background.line, 25u);
  EXPECT_EQ(file.background.daytimeImage, "bg.png");
  std::vector<std::string> other;
  for (const PanelOtherLine& line : file.otherLines) {
    other.push_back(std::to_string(line.line) + " [" + line.section + "] " + line.text);
  }
  EXPECT_EQ(other,
            (std::vector<std::string>{"1 [] Version = 1", "8 [DigitalNumber] Maximum = 5", "9 [PilotLamp] [PilotLamp]",
                                      "10 [PilotLamp] Subject = ats20", "19 [LinearGauge3] Interval = 3"}));

  // Every element, whatever its kind, in file order.
  std::vector<std::string> elements;
  for (const PanelElement& element : PanelElements(file)) {
    elements.push_back(std::string(SectionName(element.kind)) + " " + std::to_string(element.line) + " " +
                       element.subject->text + " " + std::to_string(element.layer) + " " + *element.function);
  }
  // Layer shows -1 only for the second needle; every other element has no function, hence the
  // trailing space.
  EXPECT_EQ(elements, (std::vector<std::string>{"Needle 2 ats20 0 ", "DigitalNumber 5 ATS20 0 ",
                                                "Needle 11 kmph -1 ats20 2 *", "LinearGauge 16 ats21 0 ",
                                                "DigitalGauge 22 ats22 0 "}));
}

// Six uppercase hexadecimal digits padded with leading zeros, as 0x0A0B0C shows.
TEST(PanelFileTest, FormatColor) {
  EXPECT_EQ(FormatColor(0x0000FF), "#0000FF");
  EXPECT_EQ(FormatColor(0xFFFFFF), "#FFFFFF");
  EXPECT_EQ(FormatColor(0x0A0B0C), "#0A0B0C");
}

}  // namespace
}  // namespace meterctl
