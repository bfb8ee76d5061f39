#pragma once

// The simulator's panel file (panel2.cfg) read into plain records, as the
// simulator reads it: the background, every needle and the digital and linear
// gauges, each with the line it starts on. Text in, records out: nothing here
// touches a file.
//
// The file is INI-style: lines end at CR LF, LF or CR and are trimmed; ';'
// starts a comment to the end of the line. Section names compare without
// regard to ASCII letter case, and digits after one ([Needle2]) number a
// section of that kind. Key names compare without regard to letter case and
// with their blanks removed ("Initial Angle" is InitialAngle); a key given
// twice in one section keeps its first value. A number is the longest leading
// part of the value that is one ("-135deg" reads -135); a pair (x, y) is the
// first two comma-separated numbers; a colour "#RRGGBB" or "R, G, B". A UTF-8
// byte-order mark is skipped. Text values (image names, subjects) are kept as
// the bytes of the file, which are UTF-8 or the system code page.
//
// Every record holds what the simulator does with the file; where that is
// not what the text seems to say (a later key ignored, text after a number, a
// value it cannot read), a problem at the line says so. What the file does not
// say stays unset where the simulator's default depends on something else (a
// needle's Origin on its image) or where there is no value at all (Radius: no
// scaling); every other key holds its default. Keys that draw nothing on the
// panel's face (the background's placement in the cab) and sections of other
// kinds are set aside as text with their lines.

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

// Where the simulator reads a line otherwise than an author most likely meant,
// at that line: a value it cannot read (the key keeps its default), text it
// ignores after a number, a key given again.
struct PanelProblem {
  std::size_t line = 0;
  std::string message;  // "InitialAngle \"-135deg\" reads as -135: the simulator ignores \"deg\""

  friend bool operator==(const PanelProblem&, const PanelProblem&) = default;
};

// Every element's TransparentColor unless it gives one; the background has
// none unless it gives one.
inline constexpr uint32_t kDefaultTransparentColor = 0x0000FF;

// [This]: the panel's background.
struct PanelBackground {
  std::size_t line = 0;      // the first [This] line; 0 when there is none
  std::string daytimeImage;  // relative to the panel file's folder; empty when not given
  std::string nighttimeImage;
  std::optional<uint32_t> transparentColor;  // 0xRRGGBB; the cab's windows show through it
  int32_t layer = 0;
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
  uint32_t transparentColor = kDefaultTransparentColor;
  std::optional<PanelPair> origin;  // the centre of rotation in the image; unset: half its size
  std::optional<double> radius;     // scales the image by radius / origin.y; unset (or 0): no scaling
  uint32_t color = 0xFFFFFF;        // multiplies the image
  double initialAngle = -120;       // degrees clockwise from 12 o'clock, at minimum
  double lastAngle = 120;           // at maximum
  double minimum = 0;
  double maximum = 1000;
  std::optional<double> naturalFreq;  // how it swings, not where it rests
  std::optional<double> dampingRatio;
  bool backstop = false;  // the value is held between Minimum and Maximum
  int32_t layer = 0;
  std::string function;  // a script that replaces the subject; empty when not given
  std::vector<PanelProblem> problems;
};

enum class GaugeKind { kDigital, kLinear };

// A [DigitalGauge] (one frame of a strip of frames Interval pixels tall, by
// the subject's value) or a [LinearGauge] (an image slid along Direction
// within Width pixels as the value goes from Minimum to Maximum).
struct PanelGauge {
  GaugeKind kind = GaugeKind::kDigital;
  std::string_view section;  // "DigitalGauge" or "LinearGauge"
  std::size_t line = 0;
  std::string subject;
  std::optional<PanelPair> location;  // the image's top left corner, in background pixels
  std::string daytimeImage;
  std::string nighttimeImage;
  uint32_t transparentColor = kDefaultTransparentColor;
  int32_t layer = 0;
  std::string function;
  std::optional<double> interval;  // digital: the height of one frame
  double minimum = 0;              // linear
  double maximum = 1000;
  std::optional<PanelPair> direction;  // linear: (-1, 0, 1 each) the way the image slides
  std::optional<double> width;         // linear: how far it slides
  std::vector<PanelProblem> problems;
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
