#pragma once

// The simulator's panel file (panel2.cfg) read into plain records: the
// background, every needle and the other gauges, each with the line it starts
// on. Text in, records out: nothing here touches a file.
//
// The file is INI-style: lines end at CR LF, LF or CR and are trimmed; ';'
// starts a comment to the end of the line; section and key names compare
// without regard to ASCII letter case; numbers use '.'; pairs are "x, y";
// colours "#RRGGBB". A UTF-8 byte-order mark is skipped. Text values (image
// names, subjects) are kept as the bytes of the file, which are UTF-8 or the
// system code page.
//
// What the file does not say stays unset where the simulator's default
// depends on something else (a needle's Origin on its image) or where there is
// no value at all (Radius: no scaling); every other key holds its default.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace meterctl {

struct PanelPair {
  double x = 0;
  double y = 0;

  friend bool operator==(const PanelPair&, const PanelPair&) = default;
};

// A value the reader could not take, at its line: the key keeps its default.
struct PanelProblem {
  std::size_t line = 0;
  std::string message;  // "Radius \"abc\" is not a number"

  friend bool operator==(const PanelProblem&, const PanelProblem&) = default;
};

// [This]: the panel's background.
struct PanelBackground {
  std::size_t line = 0;      // the first [This] line; 0 when there is none
  std::string daytimeImage;  // relative to the panel file's folder; empty when not given
  std::optional<double> resolution;
  std::optional<double> left;
  std::optional<double> right;
  std::optional<double> top;
  std::optional<double> bottom;
  std::optional<PanelPair> center;
  std::optional<PanelPair> origin;
  std::optional<uint32_t> transparentColor;  // 0xRRGGBB
  std::vector<PanelProblem> problems;
};

// [Needle]: a needle turned about Location by an angle that follows its
// subject.
struct PanelNeedle {
  std::size_t line = 0;               // the [Needle] line
  std::string subject;                // "ats20"; empty when not given
  std::optional<PanelPair> location;  // the centre of rotation, in background pixels
  std::string daytimeImage;           // the needle drawn pointing up; empty when not given
  std::string nighttimeImage;
  uint32_t transparentColor = 0x0000FF;
  std::optional<PanelPair> origin;  // the centre of rotation in the image; unset: half its size
  std::optional<double> radius;     // scales the image by radius / origin.y; unset: no scaling
  uint32_t color = 0xFFFFFF;        // multiplies the image
  double initialAngle = -120;       // degrees clockwise from 12 o'clock, at minimum
  double lastAngle = 120;           // at maximum
  double minimum = 0;
  double maximum = 1000;
  std::optional<double> naturalFreq;  // how it swings, not where it rests
  std::optional<double> dampingRatio;
  bool backstop = false;  // the angle is held between the two angles
  int32_t layer = 0;
  std::string function;  // a script that replaces the subject; empty when not given
  std::vector<PanelProblem> problems;
};

// A [DigitalGauge] or [LinearGauge], which the dial page does not draw.
struct PanelGauge {
  std::string_view section;  // "DigitalGauge" or "LinearGauge"
  std::size_t line = 0;
  std::string subject;
};

// A line the reader set aside: a section it does not know and the lines in
// it, a key it does not read, a line that is neither a section nor a key.
struct PanelOtherLine {
  std::size_t line = 0;
  std::string section;  // the section it is in, as written; empty before the first
  std::string text;     // the line, trimmed, without its comment
};

struct PanelFile {
  bool byteOrderMark = false;  // the text is UTF-8 for certain
  PanelBackground background;
  std::vector<PanelNeedle> needles;  // in file order
  std::vector<PanelGauge> gauges;    // in file order
  std::vector<PanelOtherLine> otherLines;
};

PanelFile ReadPanelFile(std::string_view text);

// "#RRGGBB" for 0xRRGGBB.
std::string FormatColor(uint32_t color);

}  // namespace meterctl
