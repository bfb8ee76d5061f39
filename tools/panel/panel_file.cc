/*
 * Reads a panel file's text into a PanelFile as the simulator reads it, noting each place where
 * the simulator's reading differs from what the text seems to say. ReadPanelFile cuts the text
 * into lines, drops comments and blanks, and feeds each line to a Reader. The Reader tracks the
 * current section, adds a record for each known section header, and hands each key found in that
 * section's KeyRule table to an Entry method that converts the value into the record and notes
 * problems. Ending a section runs its whole-section checks and sorts its notes by line; lines not
 * taken go to otherLines, and PanelElements lists the records of all kinds by line.
 */
#include "tools/panel/panel_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "files/table_file.h"
#include "meter/c_text.h"
#include "tools/common/numbers.h"
#include "tools/common/text.h"

namespace meterctl {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = meter::ToLowerAscii(c);
  return lower;
}

// The length of the blank at the start of text: ASCII white space, and the
// no-break and ideographic spaces in UTF-8; 0 when none starts there.
std::size_t BlankAt(std::string_view text) {
  // Only one blank is measured; WithoutBlanks calls it again at each position.
  if (text.empty()) return 0;
  if (meter::IsCSpace(text[0])) return 1;
  if (text.starts_with("\xC2\xA0")) return 2;
  if (text.starts_with("\xE3\x80\x80")) return 3;
  return 0;
}

// The text without any blank, as the simulator reads a number.
std::string WithoutBlanks(std::string_view text) {
  std::string kept;
  for (std::size_t i = 0; i < text.size();) {
    // Blanks anywhere go, not only at the ends: "1 000" reads as 1000 and "- 5" as -5.
    const std::size_t blank = BlankAt(text.substr(i));
    if (blank > 0) {
      i += blank;
    } else {
      kept += text[i++];
    }
  }
  return kept;
}

// The dashes an author's editor may put for a minus: en dash, em dash and,
// in UTF-8, the replacement character a dash saved in a code page becomes
// when read as UTF-8 (or that lone byte itself, 0x96 or 0x97).
constexpr std::string_view kDashes[] = {"\xE2\x80\x93", "\xE2\x80\x94", "\xEF\xBF\xBD", "\x96", "\x97"};

// The count of ASCII digits from at on; 0 when at is at or past the end.
std::size_t DigitsAt(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && IsDigit(text[end])) ++end;
  return end - at;
}

// The longest leading part of a value that is a decimal number (sign,
// digits, point, exponent; no hexadecimal, no words such as inf or nan)
// once its blanks are gone and a leading dash is a minus, and what follows
// it.
struct Leading {
  std::optional<double> number;  // nothing when no number leads, or it is beyond a float64
  std::string rest;              // after the number, without blanks
};

Leading ReadLeadingNumber(std::string_view value) {
  std::string text = WithoutBlanks(value);
  // Only a dash at the very start becomes a minus, and only the first of kDashes that matches; a
  // dash anywhere else stays and ends the number.
  for (const std::string_view dash : kDashes) {
    if (text.starts_with(dash)) {
      text.replace(0, dash.size(), "-");
      break;
    }
  }
  // An optional sign, then digits, a point and more digits.
  std::size_t at = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
  const std::size_t whole = DigitsAt(text, at);
  at += whole;
  std::size_t fraction = 0;
  if (at < text.size() && text[at] == '.') {
    fraction = DigitsAt(text, at + 1);
    // A point counts only with a digit on one side: "5." and ".5" read, while "." alone or "-."
    // read as no number.
    if (whole + fraction > 0) at += 1 + fraction;
  }
  // With no number, rest holds the whole text without blanks.
  if (whole + fraction == 0) return {std::nullopt, text};
  // An exponent is taken only with digits after it: "2e" reads as 2 with rest "e", and " 1 2.5e3x"
  // as 12500 with rest "x".
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    const std::size_t sign = at + 1 < text.size() && (text[at + 1] == '+' || text[at + 1] == '-') ? 1 : 0;
    const std::size_t exponent = DigitsAt(text, at + 1 + sign);
    if (exponent > 0) at += 1 + sign + exponent;
  }
  // The plug-in's own conversion, on exactly the text that makes the number.
  const meter::CellValue cell = meter::ConvertCell(std::string_view(text).substr(0, at));
  // Whenever the conversion yields anything but a number, the value counts as having none.
  if (cell.kind != meter::CellKind::kNumber) return {std::nullopt, text};
  return {cell.value, text.substr(at)};
}

// The comma-separated parts of a value, trimmed.
std::vector<std::string_view> CommaParts(std::string_view text) {
  // Each part is trimmed: "1,,2" gives three parts with an empty middle one, and text with no
  // comma gives one part, empty for empty text.
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t comma = text.find(',');
    parts.push_back(meter::TrimCSpace(text.substr(0, comma)));
    if (comma == std::string_view::npos) return parts;
    text.remove_prefix(comma + 1);
  }
}

// "#" and hexadecimal digits: the lowest three bytes of that number.
std::optional<uint32_t> ParseHexColor(std::string_view text) {
  // Every character after "#" must be a hexadecimal digit, so "#" alone or "# FF" gives nothing.
  if (text.size() < 2 || text[0] != '#' || !std::all_of(text.begin() + 1, text.end(), IsHexDigit)) {
    return std::nullopt;
  }
  // More than six digits keep the last six: "#12345678" gives 0x345678, while "#FFF" stays
  // 0x000FFF, not a shorthand. At most six digits always fit in 32 bits.
  const std::string_view low = text.substr(text.size() > 7 ? text.size() - 6 : 1);
  uint32_t color = 0;
  std::from_chars(low.data(), low.data() + low.size(), color, 16);
  return color;
}

// One channel of "R, G, B": a number 0 to 255 with its fraction dropped.
std::optional<uint32_t> ReadChannel(std::string_view part) {
  const Leading read = ReadLeadingNumber(part);
  if (!read.number || !read.rest.empty()) return std::nullopt;
  // The fraction is dropped toward zero: "12.9" gives 12 and "-0.5" gives 0, while "256" or "12x"
  // give nothing.
  const double channel = std::trunc(*read.number);
  if (!(channel >= 0 && channel <= 255)) return std::nullopt;
  return static_cast<uint32_t>(channel);
}

// A key's name as the simulator compares it: trimmed, without its spaces
// (a tab stays).
std::string KeyName(std::string_view key) {
  // Every space goes, not only those at the ends: "Daytime Image" matches DaytimeImage, while a
  // tab stays and so leaves the key unknown.
  std::string name;
  for (const char c : key) {
    if (c != ' ') name += c;
  }
  return name;
}

// Used only to tell that a name would be known with its tabs removed, so the note can say why it
// is not.
std::string WithoutTabs(std::string_view name) {
  std::string kept;
  for (const char c : name) {
    if (c != '\t') kept += c;
  }
  return kept;
}

// The keys a record has taken, with the line of each: the first one counts.
class KeysSeen {
 public:
  // The line that already gave the key, or 0 after noting this one.
  std::size_t FirstLine(std::string_view name, std::size_t line) {
    // Names compare ignoring case, so "radius" after "Radius" is a repeat. Line numbers start at
    // 1, which leaves 0 free to mean not seen.
    const std::size_t seen = LineOf(name);
    if (seen == 0) seen_.emplace_back(name, line);
    return seen;
  }
  // The line that gave the key; 0 when none did.
  std::size_t LineOf(std::string_view name) const {
    for (const auto& [seen, at] : seen_) {
      if (meter::EqualsIgnoringCase(seen, name)) return at;
    }
    return 0;
  }

 private:
  std::vector<std::pair<std::string, std::size_t>> seen_;
};

// One "Key = Value" line of a section the reader knows, taken into a record.
struct Entry {
  std::size_t line;
  std::string_view key;  // as written
  std::string_view value;
  // problems and seen refer to the current record's notes and the section's keys; an Entry lives
  // only for the one call to its KeyRule's take.
  std::vector<PanelProblem>& problems;
  KeysSeen& seen;
  std::string_view name;  // as the table of keys spells it

  // Each message starts with the key as written, so the author finds the spelling used.
  void Problem(const std::string& message) const { problems.push_back({line, std::string(key) + ' ' + message}); }
  void NotA(std::string_view expected) const {
    Problem(Quoted(value) + " is not " + std::string(expected) + ": the key counts as not given");
  }
  void ReadAs(const std::string& read, std::string_view after) const {
    Problem(Quoted(value) + " reads as " + read + ": the simulator ignores what follows the " + std::string(after));
  }

  // Whether the section gave the key before, which then keeps its first
  // value whatever this one is: said at this line.
  bool Again() const {
    // Each taker calls Again first, so the key is noted even when its value turns out unreadable:
    // a first Minimum that is no number still makes a later Minimum ignored, and still counts as
    // given in the section's final checks.
    const std::size_t first = seen.FirstLine(name, line);
    if (first != 0) {
      Problem("is given again: the simulator keeps the value at line " + std::to_string(first) +
              " and ignores this one");
    }
    return first != 0;
  }

  void Text(std::string& target) const {
    // The value is taken as written, trimmed but otherwise unchecked.
    if (!Again()) target = value;
  }

  void Subject(PanelSubject& target) const {
    if (Again()) return;
    // Out-of-range slots are kept in the record and only reported.
    target = ReadPanelSubject(value);
    if (target.slotFellBack) {
      Problem(Quoted(value) + " is not ats and a whole number: the simulator shows slot 0 (ats0) there");
    } else if (target.slot && (*target.slot < 0 || *target.slot >= kPanelSlotCount)) {
      Problem(Quoted(value) + " names no panel slot (ats0 to ats" + std::to_string(kPanelSlotCount - 1) +
              "): the element shows 0");
    }
  }

  // A number; nothing, with the problem said, when none leads.
  std::optional<double> ReadNumber() const {
    const Leading read = ReadLeadingNumber(value);
    if (!read.number) {
      NotA("a number");
      return std::nullopt;
    }
    // A number with trailing text is kept: "12abc" gives 12, with a note that the rest is ignored.
    if (!read.rest.empty()) ReadAs(FormatNumber(*read.number), "number");
    return read.number;
  }

  // The field keeps its earlier value when no number leads.
  template <class Target>
  void Number(Target& target) const {
    if (Again()) return;
    if (const std::optional<double> number = ReadNumber()) target = *number;
  }

  // NaturalFreq and DampingRatio: a negative value counts as positive.
  void Magnitude(std::optional<double>& target) const {
    if (Again()) return;
    const std::optional<double> number = ReadNumber();
    if (!number) return;
    // "-3" gives 3 with a note; 0 stays 0, which FinishNeedle checks.
    target = std::fabs(*number);
    if (*number < 0) {
      Problem(Quoted(value) + " is negative: the simulator takes " + FormatNumber(*target) + " (and reports it)");
    }
  }

  // Radius 0 scales nothing, as no Radius.
  void Scale(std::optional<double>& target) const {
    if (Again()) return;
    const std::optional<double> number = ReadNumber();
    // A 0 leaves the field unset without a note, as if no Radius were given; a value with no
    // number leaves it unset with ReadNumber's note.
    if (number && *number != 0) target = *number;
  }

  // A number rounded to the nearest integer, halves to even.
  template <class Target>
  void Whole(Target& target) const {
    if (Again()) return;
    const Leading read = ReadLeadingNumber(value);
    const double rounded = read.number ? std::nearbyint(*read.number) + 0.0 : 0;  // + 0.0: no -0
    if (!read.number || !(rounded >= std::numeric_limits<int32_t>::min() &&
                          rounded <= std::numeric_limits<int32_t>::max())) {
      return NotA("a whole number in the int32 range");
    }
    // Under the default rounding mode "2.5" gives 2 and "3.5" gives 4, each with the rounding note
    // below; "3e10" failed the range test above and left the field as it was.
    target = static_cast<int32_t>(rounded);
    if (!read.rest.empty()) {
      ReadAs(FormatNumber(*read.number), "number");
    }
    if (rounded != *read.number) {
      Problem(Quoted(value) + " is no whole number: the simulator rounds it to " + FormatNumber(rounded) +
              " (halves to the even neighbour)");
    }
  }

  void Pair(std::optional<PanelPair>& target) const {
    if (Again()) return;
    const std::vector<std::string_view> parts = CommaParts(value);
    // Fewer than two parts is no pair, so "5" alone fails.
    if (parts.size() < 2) return NotA("a pair of numbers x, y");
    const Leading x = ReadLeadingNumber(parts[0]);
    const Leading y = ReadLeadingNumber(parts[1]);
    if (!x.number || !y.number) return NotA("a pair of numbers x, y");
    target = PanelPair{*x.number, *y.number};
    // Extra text or a third part is ignored with a note: "1, 2, 3" gives (1, 2).
    if (!x.rest.empty() || !y.rest.empty() || parts.size() > 2) {
      ReadAs(FormatNumber(*x.number) + ", " + FormatNumber(*y.number), "second number");
    }
  }

  // The plain field is overwritten only when a pair was read; the repeat check runs inside the
  // optional overload.
  void Pair(PanelPair& target) const {
    std::optional<PanelPair> read;
    Pair(read);
    if (read) target = *read;
  }

  void Color(uint32_t& target) const {
    if (Again()) return;
    // A hexadecimal colour is taken with no further check; anything else must be exactly three
    // comma parts.
    if (const std::optional<uint32_t> hex = ParseHexColor(value)) {
      target = *hex;
      return;
    }
    const std::vector<std::string_view> parts = CommaParts(value);
    if (parts.size() != 3) return NotA("a colour: # and hexadecimal digits, or R, G, B");
    uint32_t color = 0;
    std::string unread;
    for (const std::string_view part : parts) {
      const std::optional<uint32_t> channel = ReadChannel(part);
      if (!channel) unread += (unread.empty() ? "" : ", ") + Quoted(part);
      // Three parts of eight bits fill the low 24 bits, red highest: "10, x, 300" gives 0x0AFFFF,
      // shown as #0AFFFF, with "x" and "300" listed as unread.
      color = color << 8 | channel.value_or(255);
    }
    target = color;
    if (!unread.empty()) {
      Problem(Quoted(value) + " reads as " + FormatColor(color) +
              ": the simulator takes 255 for a part that is no number from 0 to 255 (" + unread + ")");
    }
  }

  // True only for "1" or "true".
  void Truth(bool& target) const {
    if (Again()) return;
    // Case is ignored for the words: "TRUE" is true, "yes" or "2" is false with a note, and "0" or
    // "false" are false without one.
    target = value == "1" || meter::EqualsIgnoringCase(value, "true");
    if (!target && value != "0" && !meter::EqualsIgnoringCase(value, "false")) {
      Problem(Quoted(value) + " is false: the simulator takes only 1 or true as true");
    }
  }
};

// A key a section knows: its name as the simulator spells it and how its
// value goes into the record.
template <class Record>
struct KeyRule {
  // Matched, ignoring case, against the key with its spaces removed.
  std::string_view name;
  // A captureless lambda converts to this function pointer, which lets the tables below be
  // constexpr.
  void (*take)(Record&, const Entry&);
};

// The tables decide which keys each section knows; a key missing from its section's table goes to
// otherLines.
constexpr KeyRule<PanelBackground> kBackgroundKeys[] = {
    {"DaytimeImage", [](PanelBackground& r, const Entry& e) { e.Text(r.daytimeImage); }},
    {"NighttimeImage", [](PanelBackground& r, const Entry& e) { e.Text(r.nighttimeImage); }},
    {"TransparentColor", [](PanelBackground& r, const Entry& e) { e.Color(r.transparentColor); }},
};

// Radius goes through Scale, so 0 means none; NaturalFreq and DampingRatio go through Magnitude.
constexpr KeyRule<PanelNeedle> kNeedleKeys[] = {
    {"Subject", [](PanelNeedle& r, const Entry& e) { e.Subject(r.subject); }},
    {"Location", [](PanelNeedle& r, const Entry& e) { e.Pair(r.location); }},
    {"DaytimeImage", [](PanelNeedle& r, const Entry& e) { e.Text(r.daytimeImage); }},
    {"NighttimeImage", [](PanelNeedle& r, const Entry& e) { e.Text(r.nighttimeImage); }},
    {"TransparentColor", [](PanelNeedle& r, const Entry& e) { e.Color(r.transparentColor); }},
    {"Origin", [](PanelNeedle& r, const Entry& e) { e.Pair(r.origin); }},
    {"Radius", [](PanelNeedle& r, const Entry& e) { e.Scale(r.radius); }},
    {"Color", [](PanelNeedle& r, const Entry& e) { e.Color(r.color); }},
    {"InitialAngle", [](PanelNeedle& r, const Entry& e) { e.Number(r.initialAngle); }},
    {"LastAngle", [](PanelNeedle& r, const Entry& e) { e.Number(r.lastAngle); }},
    {"Minimum", [](PanelNeedle& r, const Entry& e) { e.Number(r.minimum); }},
    {"Maximum", [](PanelNeedle& r, const Entry& e) { e.Number(r.maximum); }},
    {"NaturalFreq", [](PanelNeedle& r, const Entry& e) { e.Magnitude(r.naturalFreq); }},
    {"DampingRatio", [](PanelNeedle& r, const Entry& e) { e.Magnitude(r.dampingRatio); }},
    {"Backstop", [](PanelNeedle& r, const Entry& e) { e.Truth(r.backstop); }},
    {"Layer", [](PanelNeedle& r, const Entry& e) { e.Whole(r.layer); }},
    {"Function", [](PanelNeedle& r, const Entry& e) { e.Text(r.function); }},
};

constexpr KeyRule<PanelDigitalNumber> kDigitalNumberKeys[] = {
    {"Subject", [](PanelDigitalNumber& r, const Entry& e) { e.Subject(r.subject); }},
    {"Location", [](PanelDigitalNumber& r, const Entry& e) { e.Pair(r.location); }},
    {"DaytimeImage", [](PanelDigitalNumber& r, const Entry& e) { e.Text(r.daytimeImage); }},
    {"NighttimeImage", [](PanelDigitalNumber& r, const Entry& e) { e.Text(r.nighttimeImage); }},
    {"TransparentColor", [](PanelDigitalNumber& r, const Entry& e) { e.Color(r.transparentColor); }},
    {"Interval", [](PanelDigitalNumber& r, const Entry& e) { e.Whole(r.interval); }},
    {"Layer", [](PanelDigitalNumber& r, const Entry& e) { e.Whole(r.layer); }},
    {"Function", [](PanelDigitalNumber& r, const Entry& e) { e.Text(r.function); }},
};

// Radius goes through Number rather than Scale, so a 0 is kept and FinishDigitalGauge reports it.
constexpr KeyRule<PanelDigitalGauge> kDigitalGaugeKeys[] = {
    {"Subject", [](PanelDigitalGauge& r, const Entry& e) { e.Subject(r.subject); }},
    {"Location", [](PanelDigitalGauge& r, const Entry& e) { e.Pair(r.location); }},
    {"Radius", [](PanelDigitalGauge& r, const Entry& e) { e.Number(r.radius); }},
    {"Color", [](PanelDigitalGauge& r, const Entry& e) { e.Color(r.color); }},
    {"InitialAngle", [](PanelDigitalGauge& r, const Entry& e) { e.Number(r.initialAngle); }},
    {"LastAngle", [](PanelDigitalGauge& r, const Entry& e) { e.Number(r.lastAngle); }},
    {"Minimum", [](PanelDigitalGauge& r, const Entry& e) { e.Number(r.minimum); }},
    {"Maximum", [](PanelDigitalGauge& r, const Entry& e) { e.Number(r.maximum); }},
    {"Step", [](PanelDigitalGauge& r, const Entry& e) { e.Number(r.step); }},
    {"Layer", [](PanelDigitalGauge& r, const Entry& e) { e.Whole(r.layer); }},
    {"Function", [](PanelDigitalGauge& r, const Entry& e) { e.Text(r.function); }},
};

constexpr KeyRule<PanelLinearGauge> kLinearGaugeKeys[] = {
    {"Subject", [](PanelLinearGauge& r, const Entry& e) { e.Subject(r.subject); }},
    {"Location", [](PanelLinearGauge& r, const Entry& e) { e.Pair(r.location); }},
    {"DaytimeImage", [](PanelLinearGauge& r, const Entry& e) { e.Text(r.daytimeImage); }},
    {"NighttimeImage", [](PanelLinearGauge& r, const Entry& e) { e.Text(r.nighttimeImage); }},
    {"TransparentColor", [](PanelLinearGauge& r, const Entry& e) { e.Color(r.transparentColor); }},
    {"Minimum", [](PanelLinearGauge& r, const Entry& e) { e.Number(r.minimum); }},
    {"Maximum", [](PanelLinearGauge& r, const Entry& e) { e.Number(r.maximum); }},
    {"Direction", [](PanelLinearGauge& r, const Entry& e) { e.Pair(r.direction); }},
    {"Width", [](PanelLinearGauge& r, const Entry& e) { e.Whole(r.width); }},
    {"Layer", [](PanelLinearGauge& r, const Entry& e) { e.Whole(r.layer); }},
    {"Function", [](PanelLinearGauge& r, const Entry& e) { e.Text(r.function); }},
};

// Returns a pointer into the static table, or null; the first name that matches ignoring case
// wins.
template <class Record, std::size_t N>
const KeyRule<Record>* FindKey(const KeyRule<Record> (&keys)[N], std::string_view name) {
  for (const KeyRule<Record>& key : keys) {
    if (meter::EqualsIgnoringCase(key.name, name)) return &key;
  }
  return nullptr;
}

// kNone stands before the first header and after each Finish; kOther is a header this reader does
// not know, whose lines all go to otherLines.
enum class Section { kNone, kThis, kNeedle, kDigitalNumber, kDigitalGauge, kLinearGauge, kOther };

// The kind of section a name (its spaces gone) is: without the digits that
// number sections of one kind ([Needle2]).
Section SectionKind(std::string_view name) {
  while (!name.empty() && IsDigit(name.back())) name.remove_suffix(1);
  // Trailing digits go first: "Needle2" and "Needle" are both kNeedle, "This1" is kThis, and a
  // name of digits only is kOther.
  if (meter::EqualsIgnoringCase(name, "This")) return Section::kThis;
  if (meter::EqualsIgnoringCase(name, "Needle")) return Section::kNeedle;
  if (meter::EqualsIgnoringCase(name, "DigitalNumber")) return Section::kDigitalNumber;
  if (meter::EqualsIgnoringCase(name, "DigitalGauge")) return Section::kDigitalGauge;
  if (meter::EqualsIgnoringCase(name, "LinearGauge")) return Section::kLinearGauge;
  return Section::kOther;
}

// What a section's keys all together make the simulator do otherwise than
// they seem to say, said once the section has ended. seen holds the
// section's keys and their lines.
void FinishNeedle(PanelNeedle& needle, const KeysSeen& seen) {
  std::vector<PanelProblem>& problems = needle.problems;
  // The note goes at the Backstop line; when LineOf gives 0, Finish puts the header's line
  // instead.
  if (needle.backstop && needle.initialAngle > needle.lastAngle) {
    problems.push_back({seen.LineOf("Backstop"),
                        "Backstop on a needle that turns counter-clockwise (InitialAngle " +
                            FormatNumber(needle.initialAngle) + " above LastAngle " + FormatNumber(needle.lastAngle) +
                            "): the simulator's stop shows InitialAngle for every value above Minimum and LastAngle "
                            "for Minimum and below, so the needle does not follow its value; swap InitialAngle with "
                            "LastAngle and Minimum with Maximum, or remove Backstop"});
  }
  const std::size_t frequencyLine = seen.LineOf("NaturalFreq");
  const std::size_t ratioLine = seen.LineOf("DampingRatio");
  // Both given with frequency 0 is one case and exactly one given is the other; both given and
  // nonzero, or neither, get no note. With one given, the other's line is 0, so the max is the
  // given key's line.
  if (needle.naturalFreq && needle.dampingRatio && *needle.naturalFreq == 0) {
    problems.push_back({frequencyLine,
                        "NaturalFreq 0 with a DampingRatio: the simulator freezes the needle at angle 0 (straight "
                        "up), whatever its value"});
  } else if (needle.naturalFreq.has_value() != needle.dampingRatio.has_value()) {
    problems.push_back({std::max(frequencyLine, ratioLine),
                        std::string(needle.naturalFreq ? "NaturalFreq without DampingRatio" :
                                                         "DampingRatio without NaturalFreq") +
                            ": the simulator damps a needle only when both are given, so this one jumps"});
  }
}

void FinishDigitalNumber(PanelDigitalNumber& number, const KeysSeen&) {
  // A missing Interval and one of 0 or below get the same note, at the header line.
  if (!number.interval || *number.interval <= 0) {
    number.problems.push_back({number.line, "the [DigitalNumber] has no Interval above 0: its strip has no frames "
                                            "to show"});
  }
}

void FinishDigitalGauge(PanelDigitalGauge& gauge, const KeysSeen& seen) {
  // The note goes at the Radius line when one was given, else at the header; a Radius never given
  // is judged by the value the record started with.
  if (gauge.radius == 0) {
    gauge.problems.push_back({seen.LineOf("Radius") != 0 ? seen.LineOf("Radius") : gauge.line,
                              "the [DigitalGauge] has no Radius other than 0: the simulator draws nothing for it"});
  }
  // Checked apart from the radius, so one gauge can get both notes.
  if (gauge.minimum == gauge.maximum) {
    gauge.problems.push_back({gauge.line, "the [DigitalGauge]'s Minimum and Maximum are both " +
                                              FormatNumber(gauge.minimum) + ": the simulator draws nothing for it"});
  }
}

void FinishLinearGauge(PanelLinearGauge& gauge, const KeysSeen& seen) {
  // The missing-keys check runs only when Maximum is not below Minimum; a Minimum or Maximum given
  // with no number still counts as given.
  if (gauge.maximum < gauge.minimum) {
    gauge.problems.push_back({gauge.line, "the [LinearGauge]'s Maximum " + FormatNumber(gauge.maximum) +
                                              " is below its Minimum " + FormatNumber(gauge.minimum) +
                                              ": the simulator refuses the gauge and draws nothing for it"});
  } else if (seen.LineOf("Minimum") == 0 && seen.LineOf("Maximum") == 0) {
    gauge.problems.push_back(
        {gauge.line, "the [LinearGauge] gives neither Minimum nor Maximum: both are 0, so it does not move"});
  }
}

// An image's keys in a [DigitalGauge], which has no image: the author most
// likely meant a [DigitalNumber].
bool IsImageKey(std::string_view name) {
  for (const std::string_view key : {"DaytimeImage", "NighttimeImage", "Interval", "TransparentColor"}) {
    if (meter::EqualsIgnoringCase(name, key)) return true;
  }
  return false;
}

// Stable, so notes on one line keep the order they were found in.
void SortByLine(std::vector<PanelProblem>& problems) {
  std::stable_sort(problems.begin(), problems.end(),
                   [](const PanelProblem& a, const PanelProblem& b) { return a.line < b.line; });
}

// Reads the lines of the text into the file's records.
class Reader {
 public:
  // The file must outlive the Reader; records are added to its vectors as headers come.
  explicit Reader(PanelFile& file) : file_(file) {}

  // The caller passes a trimmed, non-empty line, as front and back need one. A line that is no
  // header, has no "=", lies outside a known section or has a key its section does not know goes
  // to otherLines under the current section's name.
  void Line(std::size_t number, std::string_view line) {
    if (line.front() == '[' && line.back() == ']') return Header(number, line);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || !Known(section_) || !Key(number, line, equals)) {
      file_.otherLines.push_back({number, sectionName_, std::string(line)});
    }
  }

  // Must follow the last line, or the last section's final checks never run.
  void End() { Finish(); }

 private:
  static bool Known(Section section) { return section != Section::kNone && section != Section::kOther; }

  void Header(std::size_t number, std::string_view line) {
    // The previous section is finished first, while its record is still the back of its vector.
    Finish();
    const std::string_view inside = line.substr(1, line.size() - 2);
    // sectionName_ keeps inner spaces for otherLines, while the kind comes from the name with its
    // spaces removed: "[ Needle 2 ]" is a needle.
    sectionName_ = meter::TrimCSpace(inside);
    section_ = SectionKind(KeyName(inside));
    // Each section starts with no keys seen; [This] uses backgroundKeys_ instead, which is never
    // reset.
    sectionKeys_ = KeysSeen();
    switch (section_) {
      case Section::kThis:
        // Every [This] adds to the one background, which keeps the line of the first.
        if (file_.background.line == 0) file_.background.line = number;
        break;
      case Section::kNeedle: file_.needles.emplace_back().line = number; break;
      case Section::kDigitalNumber: file_.digitalNumbers.emplace_back().line = number; break;
      case Section::kDigitalGauge: file_.digitalGauges.emplace_back().line = number; break;
      case Section::kLinearGauge: file_.linearGauges.emplace_back().line = number; break;
      case Section::kNone:
      case Section::kOther: {
        file_.otherLines.push_back({number, sectionName_, std::string(line)});
        const std::string untabbed = WithoutTabs(KeyName(inside));
        // The note comes only when removing tabs changes the name and gives a known kind, so an
        // unknown "[Extras]" gets none.
        if (untabbed != KeyName(inside) && SectionKind(untabbed) != Section::kOther) {
          file_.problems.push_back({number, Quoted(line) + " has a tab in its name: the simulator removes only "
                                                           "spaces from a section's name, so it does not know this "
                                                           "section and ignores it"});
        }
        break;
      }
    }
  }

  // Takes a key of a known section; false when the section does not know it.
  bool Key(std::size_t number, std::string_view line, std::size_t equals) {
    // The key ends at the first "=", so a value may itself hold "=".
    const std::string_view key = meter::TrimCSpace(line.substr(0, equals));
    const std::string_view value = meter::TrimCSpace(line.substr(equals + 1));
    const std::string name = KeyName(key);
    switch (section_) {
      case Section::kThis:
        // [This] notes its keys in backgroundKeys_, so a key repeated in a later [This] is ignored
        // too.
        return Take(file_.background, kBackgroundKeys, backgroundKeys_, number, key, name, value);
      case Section::kNeedle:
        return Take(file_.needles.back(), kNeedleKeys, sectionKeys_, number, key, name, value);
      case Section::kDigitalNumber:
        return Take(file_.digitalNumbers.back(), kDigitalNumberKeys, sectionKeys_, number, key, name, value);
      case Section::kDigitalGauge: {
        PanelDigitalGauge& gauge = file_.digitalGauges.back();
        if (Take(gauge, kDigitalGaugeKeys, sectionKeys_, number, key, name, value)) return true;
        // Such a key still goes to otherLines, now with a note on what a gauge draws.
        if (IsImageKey(name)) {
          gauge.problems.push_back({number, std::string(key) +
                                                ": a [DigitalGauge] has no image: the simulator draws a sector of a "
                                                "disc in its Color; a strip of digits is a [DigitalNumber]"});
        }
        return false;
      }
      case Section::kLinearGauge:
        return Take(file_.linearGauges.back(), kLinearGaugeKeys, sectionKeys_, number, key, name, value);
      case Section::kNone:
      case Section::kOther: break;
    }
    return false;
  }

  template <class Record, std::size_t N>
  bool Take(Record& record, const KeyRule<Record> (&keys)[N], KeysSeen& seen, std::size_t number,
            std::string_view key, const std::string& name, std::string_view value) {
    const KeyRule<Record>* rule = FindKey(keys, name);
    if (rule == nullptr) {
      // An unknown name that would be known without its tabs gets a note; either way the false
      // return sends the line to otherLines.
      if (const KeyRule<Record>* meant = FindKey(keys, WithoutTabs(name)); meant != nullptr) {
        record.problems.push_back({number, Quoted(key) + " has a tab in its name: the simulator removes only spaces "
                                                         "from a key's name, so it does not know this key (" +
                                               std::string(meant->name) + ") and ignores the line"});
      }
      return false;
    }
    // The record is the back of its vector and stays in place for this call, since nothing is
    // added to the vector during it.
    rule->take(record, Entry{number, key, value, record.problems, seen, rule->name});
    return true;
  }

  // The section that ends: what its keys make the simulator do together.
  void Finish() {
    switch (section_) {
      case Section::kNeedle: Finish(file_.needles.back(), FinishNeedle); break;
      case Section::kDigitalNumber: Finish(file_.digitalNumbers.back(), FinishDigitalNumber); break;
      case Section::kDigitalGauge: Finish(file_.digitalGauges.back(), FinishDigitalGauge); break;
      case Section::kLinearGauge: Finish(file_.linearGauges.back(), FinishLinearGauge); break;
      case Section::kThis:
      case Section::kNone:
      case Section::kOther: break;
    }
    // Setting kNone makes a second call do nothing, so End finishes the last section once.
    section_ = Section::kNone;
  }

  template <class Record>
  void Finish(Record& record, void (*finish)(Record&, const KeysSeen&)) {
    finish(record, sectionKeys_);
    for (PanelProblem& problem : record.problems) {
      if (problem.line == 0) problem.line = record.line;
    }
    SortByLine(record.problems);
  }

  PanelFile& file_;
  Section section_ = Section::kNone;
  std::string sectionName_;
  KeysSeen backgroundKeys_;  // every [This] section adds to the one background
  // The keys of the current section other than [This], reset at each header.
  KeysSeen sectionKeys_;
};

}  // namespace

PanelSubject ReadPanelSubject(std::string_view text) {
  PanelSubject subject;
  subject.text = meter::TrimCSpace(text);
  // base is the lowercased text; it then loses any digit suffix and is matched against "ats".
  subject.base = LowerCase(subject.text);
  // "d" and a number at the end: a digit of the value.
  const std::size_t d = subject.base.rfind('d');
  // A "d" at the start or at the end does not count: "d5" and "kmphd" keep base whole, while
  // "ats12d3" gives digit 3 and base "ats12".
  if (d != std::string::npos && d > 0 && d + 1 < subject.base.size()) {
    const std::string_view digits = std::string_view(subject.base).substr(d + 1);
    int32_t digit = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), digit);
    // Only plain digits count; a sign, or a number beyond int32, leaves the suffix in base.
    if (std::all_of(digits.begin(), digits.end(), IsDigit) && error == std::errc() &&
        end == digits.data() + digits.size()) {
      subject.digit = digit;
      subject.base.resize(d);
    }
  }
  // Without "ats", neither slot nor slotFellBack is set here.
  if (!subject.base.starts_with("ats")) return subject;
  // The number after "ats", blanks before and after it allowed.
  const std::string_view number = meter::TrimCSpace(std::string_view(subject.base).substr(3));
  const std::size_t sign = !number.empty() && (number[0] == '+' || number[0] == '-') ? 1 : 0;
  int32_t slot = 0;
  // from_chars takes no "+", so it is stepped over; a "-" is passed on, so "ats-1" gives slot -1,
  // which Entry::Subject reports as naming no slot.
  const char* first = number.data() + (sign == 1 && number[0] == '+' ? 1 : 0);
  const auto [end, error] = std::from_chars(first, number.data() + number.size(), slot);
  // At least one digit after any sign, and digits only: "ats 5" gives 5, while "ats", "ats+" and
  // "ats5x" fall back to slot 0.
  const bool whole = number.size() > sign && DigitsAt(number, sign) == number.size() - sign;
  if (whole && error == std::errc() && end == number.data() + number.size()) {
    subject.slot = slot;
  } else {
    subject.slot = 0;
    subject.slotFellBack = true;
  }
  return subject;
}

PanelFile ReadPanelFile(std::string_view text) {
  PanelFile file;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    file.byteOrderMark = true;
    text.remove_prefix(3);
  }
  Reader reader(file);
  std::size_t lineNumber = 0;
  // Each "\r\n", lone "\r" or lone "\n" ends a line, and every line counts toward the numbers,
  // blank ones included; they start at 1.
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    if (end == std::string_view::npos) {
      text = {};
    } else {
      text.remove_prefix(text.substr(end, 2) == "\r\n" ? end + 2 : end + 1);
    }
    // Everything from the first ";" on is dropped, even inside a value; lines left empty are
    // skipped, which keeps Reader::Line's need for a non-empty line.
    line = meter::TrimCSpace(line.substr(0, line.find(';')));
    if (!line.empty()) reader.Line(lineNumber, line);
  }
  reader.End();
  return file;
}

// Falls back to "" for a value outside the listed kinds.
std::string_view SectionName(PanelElementKind kind) {
  switch (kind) {
    case PanelElementKind::kNeedle: return "Needle";
    case PanelElementKind::kDigitalNumber: return "DigitalNumber";
    case PanelElementKind::kDigitalGauge: return "DigitalGauge";
    case PanelElementKind::kLinearGauge: return "LinearGauge";
  }
  return "";
}

std::vector<PanelElement> PanelElements(const PanelFile& file) {
  std::vector<PanelElement> elements;
  // Each element points at fields of its record, so the list stays valid only while file lives and
  // its vectors are unchanged; i is the position within its own kind.
  const auto add = [&](PanelElementKind kind, const auto& records) {
    for (std::size_t i = 0; i < records.size(); ++i) {
      const auto& record = records[i];
      elements.push_back({kind, i, record.line, &record.subject, record.layer, &record.function, &record.problems});
    }
  };
  add(PanelElementKind::kNeedle, file.needles);
  add(PanelElementKind::kDigitalNumber, file.digitalNumbers);
  add(PanelElementKind::kDigitalGauge, file.digitalGauges);
  add(PanelElementKind::kLinearGauge, file.linearGauges);
  // Orders the elements of all kinds by header line, as they stand in the file.
  std::stable_sort(elements.begin(), elements.end(),
                   [](const PanelElement& a, const PanelElement& b) { return a.line < b.line; });
  return elements;
}

std::string FormatColor(uint32_t color) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text = "#";
  // Six uppercase hexadecimal digits, from bits 20 to 23 down to bits 0 to 3; higher bits are
  // dropped, so 0x0AFFFF gives "#0AFFFF".
  for (int shift = 20; shift >= 0; shift -= 4) text += kHex[(color >> shift) & 15];
  return text;
}

}  // namespace meterctl
