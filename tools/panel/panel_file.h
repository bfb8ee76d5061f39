#pragma once

// The simulator's panel file (panel2.cfg) read into plain records, as the
// simulator reads it: the background, every needle, digital number, digital
// gauge and linear gauge, each with the line it starts on. Text in, records
// out: nothing here touches a file.
//
// The file is INI-style: lines end at CR LF, LF or CR and are trimmed; ';'
// starts a comment to the end of the line. A UTF-8 byte-order mark is
// skipped. Text values (image names, subjects) are kept as the bytes of the
// file, which are UTF-8 or the system code page.
// - Sections: "[Name]" compares without regard to ASCII letter case, with
//   every space inside removed ("[Needle 1]", "[ Needle ]"), and digits after
//   the name number a section of that kind ("[Needle2]"). Only spaces: a tab
//   keeps the name from being known.
// - Keys: the name before '=', trimmed, compares without regard to letter
//   case with its spaces removed ("Initial Angle" is InitialAngle); a tab
//   inside leaves a key nobody knows, which is ignored. A key given twice in
//   one section keeps its first value.
// - Numbers: every blank inside is removed first ("2 400" is 2400), a
//   leading en or em dash (or the replacement character a mis-decoded dash
//   becomes) is a minus sign, and then the longest leading part that is a
//   number counts ("-135deg" reads -135). Whole-number keys (Layer,
//   Interval, Width) are then rounded to the nearest integer, halves to
//   even. A pair (x, y) is the first two comma-separated numbers.
// - Backstop is true only for "1" or "true" (in any case).
// - Colours: "#" and a hexadecimal number whose lowest three bytes are
//   blue, green and red, from the lowest ("#FF" is #0000FF, pure blue;
//   higher bytes do not count), or exactly three comma-separated
//   decimals from 0 to 255 whose fractions are dropped (a part that does
//   not read leaves its channel at 255).
// - Subjects: "atsN" reads the plug-ins' panel slot N, N read leniently
//   ("ats020", "ats 20"); a number that does not read falls back to slot 0.
//   A subject may end in "d" and a number ("ats20d1"): one decimal digit of
//   the value.
//
// Every record holds what the simulator does with the file; where that is
// not what the text seems to say (a later key ignored, text after a number,
// a value it cannot read, a stop that holds a needle still), a problem at
// the line says so. What the file does not say stays unset where the
// simulator's default depends on something else (a needle's Origin on its
// image) or where there is no value at all (a needle's Radius: no scaling);
// every other key holds its default. Keys that draw nothing on the panel's
// face (the background's placement in the cab) and sections of other kinds
// are set aside as text with their lines.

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

// Where the simulator reads a line otherwise than an author most likely
// meant, at that line: a value it cannot read (the key keeps its default),
// text it ignores after a number, a key given again, an element that will
// not move as its keys seem to say.
struct PanelProblem {
  std::size_t line = 0;
  std::string message;  // "InitialAngle \"-135deg\" reads as -135: the simulator ignores \"deg\""

  friend bool operator==(const PanelProblem&, const PanelProblem&) = default;
};

// The panel slots a plug-in writes: ats0 to ats255.
inline constexpr int32_t kPanelSlotCount = 256;

// What an element shows: a plug-in's panel slot, or one decimal digit of
// it, or one of the simulator's own quantities (kmph, bc, ...).
struct PanelSubject {
  std::string text;  // as written; empty when not given
  std::string base;  // in lower case, without the digit suffix: "ats20", "kmph"
  // An "ats" subject: the slot it reads (0 where the number does not read),
  // as read: outside 0-255 it names no slot.
  std::optional<int32_t> slot;
  bool slotFellBack = false;     // the number after "ats" did not read: the simulator shows slot 0
  // "d1": the element shows the digit of 10^1 of the value (d0 the units);
  // 10, the eleventh frame of a number strip, for a value below 10^N (N > 0).
  std::optional<int32_t> digit;
};

// A subject as the simulator reads it.
PanelSubject ReadPanelSubject(std::string_view text);

// Every element's TransparentColor unless it gives one, the background's
// too: its pure blue pixels are the cab's windows.
inline constexpr uint32_t kDefaultTransparentColor = 0x0000FF;

// [This]: the panel's background, drawn at layer 0.
struct PanelBackground {
  std::size_t line = 0;      // the first [This] line; 0 when there is none
  std::string daytimeImage;  // relative to the panel file's folder; empty when not given
  std::string nighttimeImage;
  uint32_t transparentColor = kDefaultTransparentColor;  // 0xRRGGBB; the cab's windows show through it
  std::vector<PanelProblem> problems;
};

// [Needle]: a needle turned about Location by an angle that follows its
// subject.
struct PanelNeedle {
  std::size_t line = 0;  // the [Needle] line
  PanelSubject subject;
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
  // How it swings, not where it rests: damped only when both are given;
  // negative values count as their absolute values.
  std::optional<double> naturalFreq;  // radians per second
  std::optional<double> dampingRatio;
  bool backstop = false;  // the angle is held: below InitialAngle at it, else above LastAngle at it
  int32_t layer = 0;
  std::string function;  // a script that replaces the subject; empty when not given
  std::vector<PanelProblem> problems;
};

// [DigitalNumber]: one frame of an image strip, frames Interval pixels tall
// from the top, picked by the value rounded (0 the top one; none outside the
// strip).
struct PanelDigitalNumber {
  std::size_t line = 0;
  PanelSubject subject;
  std::optional<PanelPair> location;  // the frame's top left corner, in background pixels
  std::string daytimeImage;
  std::string nighttimeImage;
  uint32_t transparentColor = kDefaultTransparentColor;
  std::optional<int32_t> interval;  // the height of one frame
  int32_t layer = 0;
  std::string function;
  std::vector<PanelProblem> problems;
};

// [DigitalGauge]: a sector of a disc of Radius about Location in Color, from
// InitialAngle to the value's angle (a needle's formula and defaults).
struct PanelDigitalGauge {
  std::size_t line = 0;
  PanelSubject subject;
  std::optional<PanelPair> location;  // the disc's centre
  double radius = 0;                  // 0: not drawn
  uint32_t color = 0xFFFFFF;
  double initialAngle = -120;
  double lastAngle = 120;
  double minimum = 0;
  double maximum = 1000;
  double step = 0;  // above 0: the value rounded down to a multiple of it
  int32_t layer = 0;
  std::string function;
  std::vector<PanelProblem> problems;
};

// [LinearGauge]: the image at its own size, its top left corner at Location;
// its texture slides inside it, wrapping round, along Direction as the value
// goes from Minimum to Maximum.
struct PanelLinearGauge {
  std::size_t line = 0;
  PanelSubject subject;
  std::optional<PanelPair> location;
  std::string daytimeImage;
  std::string nighttimeImage;
  uint32_t transparentColor = kDefaultTransparentColor;
  double minimum = 0;  // both 0 unless given: the gauge does not move
  double maximum = 0;
  PanelPair direction{1, 0};  // to the right
  int32_t width = 0;          // 0: the texture travels a whole turn
  int32_t layer = 0;
  std::string function;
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
  // Each kind in file order.
  std::vector<PanelNeedle> needles;
  std::vector<PanelDigitalNumber> digitalNumbers;
  std::vector<PanelDigitalGauge> digitalGauges;
  std::vector<PanelLinearGauge> linearGauges;
  std::vector<PanelOtherLine> otherLines;
  // About lines of no element: a section's name the simulator does not know
  // though it looks like one it does.
  std::vector<PanelProblem> problems;
};

PanelFile ReadPanelFile(std::string_view text);

// The kinds of element a subject moves, by their section's name.
enum class PanelElementKind { kNeedle, kDigitalNumber, kDigitalGauge, kLinearGauge };
std::string_view SectionName(PanelElementKind kind);  // "Needle", ...

// One element of any kind, pointing into the file it came from: its kind,
// its index in that kind's list, and what every kind has.
struct PanelElement {
  PanelElementKind kind = PanelElementKind::kNeedle;
  std::size_t index = 0;
  std::size_t line = 0;
  const PanelSubject* subject = nullptr;
  int32_t layer = 0;
  const std::string* function = nullptr;
  const std::vector<PanelProblem>* problems = nullptr;
};

// Every element of the file, in file order.
std::vector<PanelElement> PanelElements(const PanelFile& file);

// "#RRGGBB" for 0xRRGGBB.
std::string FormatColor(uint32_t color);

}  // namespace meterctl
