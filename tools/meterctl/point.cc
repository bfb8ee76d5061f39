// meterctl point: adds or replaces one point of a table file and keeps every
// other byte of it, checking with the plug-in's own reader that exactly that
// point changes. It holds the file's text and a few facts about it, and
// writes the new file from pieces of that text, so that its memory follows
// the file's size, as the plug-in's load does.

#include "tools/meterctl/point.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "files/table_file.h"
#include "meter/c_text.h"
#include "meter/meter_update.h"
#include "platform/platform.h"
#include "tools/common/numbers.h"
#include "tools/common/text.h"
#include "tools/meterctl/command.h"
#include "tools/meterctl/report.h"
#include "tools/meterctl/system.h"
#include "tools/meterctl/table_warnings.h"
#include "tools/panel/image_header.h"

namespace meterctl {
namespace {

constexpr std::size_t kNone = std::string_view::npos;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A line of the text that gives a point, where the plug-in's reader found
// its parts.
struct PointLine {
  std::size_t number = 0;       // 0: none
  std::size_t begin = 0;        // its first byte
  std::size_t end = 0;          // just past its last byte, before its line end
  std::size_t valuesBegin = 0;  // the first value cell
  std::size_t valuesEnd = 0;    // the end of the last value cell's number (the rest of that cell stays)
  bool header = false;          // the key cell is no number: a header without '#', read as key 0
  double key = 0;
  double value = 0;  // the last value on the line, the one that counts
  std::string_view text;
};

// What one walk through the text learns about a key: the line that gives it
// last (the one in force), where a new line for it goes, and its neighbours.
// A few facts, however large the file.
class KeySurvey : public meter::TableWalkObserver {
 public:
  KeySurvey(std::string_view text, double key) : text_(text), key_(key) {
    meter::WalkTableText(text, *this);
    Finish();
  }

  void Line(std::size_t number, std::string_view line) {
    Finish();
    line_ = PointLine{};
    line_.number = number;
    line_.begin = Offset(line);
    line_.end = line_.begin + line.size();
    line_.text = line;
    gives_ = false;
    values_ = false;
  }
  void Cell(std::size_t /*number*/, std::size_t cellIndex, std::string_view cell, const meter::CellValue& value) {
    if (cellIndex == 0) {
      line_.header = value.kind == meter::CellKind::kNotANumber;
      return;
    }
    if (!values_) line_.valuesBegin = Offset(cell);
    values_ = true;
    // Only the number is the value: a comment after it in the same cell
    // ("92 # the 40 mark") stays, and so do blanks before and after it.
    std::size_t end = cell.size();
    if (value.kind == meter::CellKind::kNumber) {
      end = value.end;
    } else {
      while (end > 0 && meter::IsCSpace(cell[end - 1])) --end;
    }
    line_.valuesEnd = Offset(cell) + end;
  }
  void Store(std::size_t /*number*/, double key, double value) {
    gives_ = true;
    line_.key = key;
    line_.value = value;
  }

  const PointLine& last() const { return last_; }       // the line in force for the key
  std::size_t earlier() const { return earlier_; }      // the line before it that gives the key
  const PointLine& below() const { return below_; }     // the last line with a key below
  const PointLine& first() const { return first_; }     // the first line that gives a point
  bool ascending() const { return ascending_; }         // every line's key above the one before
  bool fewerThanTwoKeys() const { return !otherKey_; }  // besides the key itself
  const std::optional<std::pair<double, double>>& lower() const { return lower_; }  // the next point down
  const std::optional<std::pair<double, double>>& upper() const { return upper_; }  // the next point up
  bool anyPoint() const { return first_.number != 0; }

 private:
  std::size_t Offset(std::string_view part) const { return static_cast<std::size_t>(part.data() - text_.data()); }

  void Finish() {
    if (line_.number == 0 || !gives_) return;
    const double key = line_.key;
    if (first_.number == 0) first_ = line_;
    if (first_.number != line_.number && !(previousKey_ < key)) ascending_ = false;
    previousKey_ = key;
    if (key != key_) otherKey_ = true;
    if (key == key_) {
      earlier_ = last_.number;
      last_ = line_;
    } else if (key < key_) {
      below_ = line_;
      Nearer(lower_, key, [](double a, double b) { return a > b; });
    } else {
      Nearer(upper_, key, [](double a, double b) { return a < b; });
    }
    line_.number = 0;
  }

  // Keeps the key nearest to the point's, with the value in force for it.
  template <class Closer>
  void Nearer(std::optional<std::pair<double, double>>& nearest, double key, Closer closer) {
    if (!nearest || closer(key, nearest->first)) {
      nearest.emplace(key, line_.value);
    } else if (key == nearest->first) {
      nearest->second = line_.value;
    }
  }

  std::string_view text_;
  double key_;
  PointLine line_;
  bool gives_ = false;
  bool values_ = false;
  PointLine last_;
  std::size_t earlier_ = 0;
  PointLine below_;
  PointLine first_;
  bool ascending_ = true;
  double previousKey_ = 0;
  bool otherKey_ = false;
  std::optional<std::pair<double, double>> lower_;
  std::optional<std::pair<double, double>> upper_;
};

// The change to the text: the bytes [begin, end) give way to text.
struct Edit {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string text;
  std::size_t line = 0;  // the line number of the point written
  bool replaces = false;
};

// The line end the file uses: that of its first line; CR LF, as on Windows
// where the plug-in runs, when no line ends with LF (a new or one-line file,
// or CR-only line ends, which the plug-in does not take for line ends).
std::string_view LineEnd(std::string_view text) {
  const std::size_t lf = text.find('\n');
  return lf != kNone && (lf == 0 || text[lf - 1] != '\r') ? "\n" : "\r\n";
}

// The offset just past the line end after at (at itself at the end).
std::size_t PastLineEnd(std::string_view text, std::size_t at) {
  const std::size_t lf = text.find('\n', at);
  return lf == kNone ? text.size() : lf + 1;
}

Edit PlanEdit(std::string_view text, double key, double value, const KeySurvey& survey) {
  Edit edit;
  const std::string valueText = FormatNumber(value);
  const PointLine& last = survey.last();
  // The line in force gets the new value in place of its values, unless it
  // is a header without '#': that stays as the author wrote it, and the
  // point goes on a line of its own after it, where it overrides it.
  if (last.number != 0 && !last.header) {
    edit.begin = last.valuesBegin;
    while (edit.begin < last.valuesEnd && meter::IsCSpace(text[edit.begin])) ++edit.begin;
    edit.end = last.valuesEnd;
    edit.text = valueText;
    edit.line = last.number;
    edit.replaces = true;
    return edit;
  }
  // A new line: in order when the points are in ascending order, else at the
  // end of what the plug-in reads (a 0x1A byte ends that), never before a
  // byte-order mark, where it would no longer be one.
  std::size_t at = std::min(text.find('\x1A'), text.size());
  if (last.number != 0) {
    at = PastLineEnd(text, last.end);
  } else if (survey.ascending() && survey.below().number != 0) {
    at = PastLineEnd(text, survey.below().end);
  } else if (survey.ascending() && survey.anyPoint() &&
             !(survey.first().begin == 0 && text.starts_with(kByteOrderMark))) {
    at = survey.first().begin;
  }
  const std::string_view lineEnd = LineEnd(text);
  const bool endsLineBefore = at > 0 && text[at - 1] != '\n';  // the line before lacks its end
  edit.begin = at;
  edit.end = at;
  // A line that ends in a lone CR needs only the LF to end for the plug-in.
  const std::string_view before = !endsLineBefore ? "" : text[at - 1] == '\r' && lineEnd == "\r\n" ? "\n" : lineEnd;
  edit.text = std::string(before) + FormatNumber(key) + "," + valueText + std::string(lineEnd);
  edit.line = static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n')) +
              (endsLineBefore ? 2 : 1);
  return edit;
}

// The number read last before the byte at: what a blank cell there repeats.
double NumberReadBefore(std::string_view text, std::size_t at) {
  struct LastNumber : meter::TableWalkObserver {
    double number = 0;
    void Cell(std::size_t, std::size_t, std::string_view, const meter::CellValue& value) {
      if (value.kind != meter::CellKind::kBlank) number = value.value;
    }
  } last;
  meter::WalkTableText(text.substr(0, at), last);
  return last.number;
}

// Whether a line holds a cell that is not blank before any mark: after it,
// what the lines before left behind no longer matters.
bool HoldsNumberCell(std::string_view line) {
  while (true) {
    const std::size_t comma = line.find(',');
    const std::string_view cell = line.substr(0, comma);
    if (!cell.empty() && (cell[0] == 'b' || cell[0] == 'B' || cell[0] == '#')) return false;
    if (!meter::IsCBlank(cell)) return true;
    if (comma == kNone) return false;
    line.remove_prefix(comma + 1);
  }
}

// The points a text gives, one per line, with their lines.
struct Stores : meter::TableWalkObserver {
  static constexpr bool kEveryCell = false;
  std::vector<std::pair<std::size_t, std::pair<double, double>>> points;
  void Store(std::size_t line, double k, double v) { points.push_back({line, {k, v}}); }
};

// Whether the edit changes the table the plug-in reads in the point alone.
// The reader carries only the number read last from line to line, so the
// lines before the edit read alike, and so do the lines after the first one
// past it that holds a number cell: only the lines between are read again,
// in the old and the new text, each behind a line that leaves the number
// the lines before the edit leave.
bool ChangesOnlyThePoint(std::string_view text, const Edit& edit, double key, double value) {
  const std::size_t lineEndBefore = edit.begin == 0 ? kNone : text.rfind('\n', edit.begin - 1);
  const std::size_t windowBegin = lineEndBefore == kNone ? 0 : lineEndBefore + 1;
  std::size_t windowEnd = edit.replaces ? PastLineEnd(text, edit.end) : edit.end;
  while (windowEnd < text.size()) {
    const std::size_t next = PastLineEnd(text, windowEnd);
    const bool number = HoldsNumberCell(text.substr(windowEnd, next - windowEnd));
    windowEnd = next;
    if (number) break;
  }
  const std::string lead = FormatNumber(NumberReadBefore(text, windowBegin)) + "\n";
  Stores before;
  const std::string oldWindow = lead + std::string(text.substr(windowBegin, windowEnd - windowBegin));
  meter::WalkTableText(oldWindow, before);
  Stores after;
  const std::string newWindow = lead + std::string(text.substr(windowBegin, edit.begin - windowBegin)) + edit.text +
                                std::string(text.substr(edit.end, windowEnd - edit.end));
  meter::WalkTableText(newWindow, after);
  // The window's line of the point: behind the lead, and behind the line
  // end an added line may start with.
  const std::size_t pointLine =
      2 + static_cast<std::size_t>(std::count(edit.text.begin(), edit.text.end(), '\n') - (edit.replaces ? 0 : 1));
  std::vector<std::pair<double, double>> kept;
  for (const auto& [line, point] : before.points) {
    if (!(edit.replaces && line == pointLine)) kept.push_back(point);
  }
  std::vector<std::pair<double, double>> others;
  bool written = false;
  for (const auto& [line, point] : after.points) {
    if (line != pointLine) {
      others.push_back(point);
    } else {
      written = point.first == key && point.second == value;
    }
  }
  return written && others == kept;
}

// What a file of the bytes is when the plug-in would read no text in it:
// its format, told by its first bytes, or UTF-16 text. Nothing for bytes
// of no known kind.
std::optional<std::string> BinaryKind(std::string_view text) {
  static constexpr std::pair<std::string_view, std::string_view> kSignatures[] = {
      {"MZ", "a Windows program or DLL (it starts with the executable header MZ)"},
      {"\177ELF", "a program (it starts with an ELF header)"},
      {"PK\x03\x04", "a ZIP archive (a spreadsheet saved as .xlsx is one: save it as CSV)"},
      {"PK\x05\x06", "a ZIP archive (an empty one)"},
      {"7z\xBC\xAF\x27\x1C", "a 7z archive"},
      {"Rar!\x1A\x07", "a RAR archive"},
      {"\x1F\x8B", "a gzip archive"},
      {"BZh", "a bzip2 archive"},
      {"\xFD" "7zXZ", "an xz archive"},
      {"\x28\xB5\x2F\xFD", "a zstd archive"},
      {"MSCF", "a cabinet (.cab) archive"},
      {"\xD0\xCF\x11\xE0", "an Office document (a spreadsheet saved as .xls: save it as CSV)"},
      {"%PDF", "a PDF document"},
  };
  for (const auto& [signature, what] : kSignatures) {
    if (text.starts_with(signature)) return std::string(what);
  }
  const ImageHeader image = ReadImageHeader(text);
  if (!image.format.empty()) return "a " + std::string(image.format) + " image";
  if (LooksLikeUtf16(text)) return "UTF-16 text (\"Unicode\") without a byte-order mark";
  return std::nullopt;
}

// What the file is when it is no text table: the plug-in would read nothing
// useful in it, and writing a line into it would damage it. Only bytes no
// text table holds (NUL and control bytes) make a file binary, so a table
// whose first line happens to start like a signature ("BM", a comment) is
// still a table.
std::optional<std::string> NotATable(std::string_view text) {
  static constexpr std::string_view kSaveAsText =
      ", and the plug-in reads no UTF-16 table; save it as ANSI or UTF-8 (in Notepad: File > Save As, Encoding "
      "\"ANSI\" or \"UTF-8\") and run point again";
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
    return "is UTF-16 text (\"Unicode\")" + std::string(kSaveAsText);
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f' || byte == '\v' || byte == 0x1A) {
      continue;
    }
    if (std::optional<std::string> kind = BinaryKind(text)) {
      return "is " + *kind + (kind->starts_with("UTF-16") ? std::string(kSaveAsText) : ", not a table");
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", byte);
    return std::string(byte == 0 ? "holds NUL bytes" : "holds the control byte " + std::string(hex)) + " (byte " +
           std::to_string(i + 1) + "): it is a binary file, not a text table";
  }
  return std::nullopt;
}

// VALUE taken from the clipboard.
std::optional<double> ClipboardValue(std::string& error) {
  static constexpr std::string_view kHint = " (give VALUE, or copy the hand-set value with key 0 in developer mode)";
  std::string reason;
  const std::optional<std::string> clipboard = ReadClipboardText(reason);
  if (!clipboard) {
    error = "no VALUE given, and " + reason + std::string(kHint);
    return std::nullopt;
  }
  const std::optional<int32_t> value = HandSetValue(*clipboard);
  if (!value) {
    error =
        "no VALUE given, and the clipboard holds " + Quoted(*clipboard) + ", not a whole number" + std::string(kHint);
    return std::nullopt;
  }
  return *value;
}

// check's warnings about the point as written, and about what decides
// whether the plug-in reads it so.
void WarnAboutThePoint(const std::string& path, std::string_view text, const Edit& edit, double key, double value,
                       const KeySurvey& survey, std::ostream& err) {
  Reporter reporter(err);
  if (text.starts_with(kByteOrderMark)) reporter.Warn(path, 1, ByteOrderMarkWarning());
  const PointLine& last = survey.last();
  if (last.header) reporter.Warn(path, last.number, HeaderWarning(last.text, last.key, last.value));
  const LoneCarriageReturns lone = FindLoneCarriageReturns(text);
  if (lone.count > 0) reporter.Warn(path, lone.firstLine, LoneCarriageReturnWarning(lone.count));
  if (edit.replaces && survey.earlier() != 0) {
    reporter.Warn(path, edit.line, RepeatedKeyWarning(key, survey.earlier(), value));
  }
  if (!meter::TruncationFitsInt32(value)) reporter.Warn(path, edit.line, OutOfInt32Warning(value));
  std::vector<std::pair<double, double>> neighbours = {{key, value}};
  if (survey.lower()) neighbours.push_back(*survey.lower());
  if (survey.upper()) neighbours.push_back(*survey.upper());
  meter::CalibrationTable local;
  local.InsertOrReplace(std::move(neighbours));
  if (std::optional<std::string> shown = PointNotShownWarning(local, survey.lower() ? 1 : 0)) {
    reporter.Warn(path, edit.line, *shown);
  }
  WarnAboutTooFewPoints(reporter, path, survey.fewerThanTwoKeys() ? 1 : 2);
}

int PointCommand(const Arguments& args, std::ostream& out, std::ostream& err) {
  const auto& positional = args.positional();
  if (positional.size() != 2 && positional.size() != 3) return Fail(err, "point: a table, INPUT and VALUE are needed");
  const std::string& path = positional[0];
  std::string error;
  const std::optional<double> key = ParseNumber(positional[1], error);
  if (!key) return Fail(err, "point: INPUT: " + error);
  const bool fromClipboard = positional.size() == 2;
  const std::optional<double> value = fromClipboard ? ClipboardValue(error) : ParseNumber(positional[2], error);
  if (!value) return Fail(err, fromClipboard ? "point: " + error : "point: VALUE: " + error);

  meter::FileBytes file = meter::DefaultPlatform().ReadFile(path);
  const bool created = file.failure == meter::ReadFailure::kNotFound;
  if (!file.ok() && !created) {
    return Fail(err, "cannot read " + path + ": " + std::string(meter::DescribeReadFailure(file.failure)));
  }
  const std::string text = std::move(file.bytes);
  if (std::optional<std::string> what = NotATable(text)) {
    return Fail(err, "point: " + path + " " + *what + "; nothing written");
  }

  const KeySurvey survey(text, *key);
  const Edit edit = PlanEdit(text, *key, *value, survey);
  const std::string at = path + ':' + std::to_string(edit.line) + ": point " + FormatPoint(*key, *value);
  if (edit.replaces && survey.last().value == *value) {
    out << at << " is there already; the file is unchanged\n";
    return 0;
  }
  if (!ChangesOnlyThePoint(text, edit, *key, *value)) {
    return Fail(err, "point: " + path + ':' + std::to_string(edit.line) + ": putting " + FormatPoint(*key, *value) +
                         " there would change the table in more than this point (a line that takes the number "
                         "read last as its key, or one that the plug-in reads otherwise); nothing written: "
                         "edit the file by hand and run 'meterctl check'");
  }
  // A new file takes the name's place: other names of the old file (hard
  // links) keep the old text, which the author should know.
  const uint64_t names = created ? 1 : LinkCount(path).value_or(1);
  // Written from the pieces of the text, never a second copy of it.
  const std::string_view whole = text;
  const std::unique_ptr<WholeFileWriter> writer = StartWholeFile(path, error);
  if (writer == nullptr || !writer->Write(whole.substr(0, edit.begin), error) || !writer->Write(edit.text, error) ||
      !writer->Write(whole.substr(edit.end), error) || !writer->Commit(error)) {
    return Fail(err, error);
  }
  out << at
      << (edit.replaces ? " replaces " + FormatPoint(*key, survey.last().value)
                        : std::string(created ? " added to a new table" : " added"))
      << (fromClipboard ? " (the value from the clipboard)" : "") << '\n';
  WarnAboutThePoint(path, text, edit, *key, *value, survey, err);
  if (names > 1) {
    Reporter(err).Warn(path, 0,
                       "the table had " + std::to_string(names) +
                           " names (hard links): point wrote a new file under this one, and the other " +
                           (names == 2 ? std::string("name still holds") : std::to_string(names - 1) + " names still hold") +
                           " the old table");
  }
  return 0;
}

}  // namespace

std::optional<int32_t> HandSetValue(std::string_view clipboard) {
  const std::string_view text = meter::TrimCSpace(clipboard);
  const std::string_view digits = text.substr(text.starts_with('-') ? 1 : 0);
  if (digits.empty() || digits.find_first_not_of("0123456789") != kNone) return std::nullopt;
  std::string ignored;
  return ParseInteger(text, ignored);
}

const Command kPointCommand = {
    "point",
    "add or replace one point of a table",
    {},
    PointCommand,
};

}  // namespace meterctl
