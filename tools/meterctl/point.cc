// meterctl point: adds or replaces one point of a table file and keeps every
// other byte of it, then makes sure the plug-in reads exactly that change.

#include "tools/meterctl/point.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "files/table_file.h"
#include "meter/c_text.h"
#include "tools/common/numbers.h"
#include "tools/meterctl/command.h"
#include "tools/meterctl/input_files.h"
#include "tools/meterctl/report.h"
#include "tools/meterctl/system.h"
#include "tools/common/text.h"

namespace meterctl {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

// Where the plug-in's reader finds each line and its value cells in the text.
struct TableLine {
  std::size_t begin = 0;            // the line's first byte
  std::size_t end = 0;              // just past its last byte, before its line end
  std::size_t valuesBegin = kNone;  // from the second cell to the last before a mark; kNone without one
  std::size_t valuesEnd = kNone;
  bool givesPoint = false;
  double key = 0;  // the key of the points it gives
};

class TableLayout : public meter::TableWalkObserver {
 public:
  explicit TableLayout(std::string_view text) : text_(text) { meter::WalkTableText(text, *this); }

  void Line(std::size_t /*lineNumber*/, std::string_view line) {
    lines_.push_back({Offset(line), Offset(line) + line.size()});
  }
  void Cell(std::size_t /*lineNumber*/, std::size_t cellIndex, std::string_view cell, const meter::CellValue&) {
    if (cellIndex == 0) return;
    TableLine& line = lines_.back();
    if (line.valuesBegin == kNone) line.valuesBegin = Offset(cell);
    line.valuesEnd = Offset(cell) + cell.size();
  }
  void Store(std::size_t /*lineNumber*/, double key, double /*value*/) {
    lines_.back().givesPoint = true;
    lines_.back().key = key;
  }

  // One per line: line n is lines()[n - 1].
  const std::vector<TableLine>& lines() const { return lines_; }

 private:
  std::size_t Offset(std::string_view part) const { return static_cast<std::size_t>(part.data() - text_.data()); }

  std::string_view text_;
  std::vector<TableLine> lines_;
};

// The line end the file uses: CR LF when its first line ends so.
std::string_view LineEnd(std::string_view text) {
  const std::size_t lf = text.find('\n');
  return lf != kNone && lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
}

// The text with the point put in: its value in place of the value cells of
// the line that sets the key last, or a new line. line receives the number of
// the line changed or added.
std::string WithPoint(std::string_view text, double key, double value, std::size_t& line) {
  const TableLayout layout(text);
  const std::vector<TableLine>& lines = layout.lines();
  const std::string valueText = FormatNumber(value);
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (!lines[i].givesPoint || lines[i].key != key) continue;
    line = i + 1;
    // The blanks the old value was written after stay, as the author spaced it.
    std::size_t start = lines[i].valuesBegin;
    while (start < lines[i].valuesEnd && meter::IsCSpace(text[start])) ++start;
    return std::string(text.substr(0, start)) + valueText + std::string(text.substr(lines[i].valuesEnd));
  }

  // A new line: in order when the points are in ascending order, else at the
  // end of what the plug-in reads (a 0x1A byte ends that).
  std::size_t at = std::min(text.find('\x1A'), text.size());
  bool ascending = true;
  const TableLine* previous = nullptr;
  const TableLine* below = nullptr;
  const TableLine* first = nullptr;
  for (const TableLine& candidate : lines) {
    if (!candidate.givesPoint) continue;
    if (previous != nullptr && !(previous->key < candidate.key)) ascending = false;
    if (first == nullptr) first = &candidate;
    if (candidate.key < key) below = &candidate;
    previous = &candidate;
  }
  if (ascending && below != nullptr) {
    at = below->end;
    if (text.substr(at, 2) == "\r\n") {
      at += 2;
    } else if (text.substr(at, 1) == "\n") {
      at += 1;
    }
  } else if (ascending && first != nullptr) {
    at = first->begin;
  }
  const std::string_view lineEnd = LineEnd(text);
  const bool endsLineBefore = at > 0 && text[at - 1] != '\n';  // the line before lacks its end
  const std::string added =
      std::string(endsLineBefore ? lineEnd : "") + FormatNumber(key) + "," + valueText + std::string(lineEnd);
  line = static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n')) +
         (endsLineBefore ? 2 : 1);
  return std::string(text.substr(0, at)) + added + std::string(text.substr(at));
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

  const std::optional<std::string> text = ReadInput(path, error);
  if (!text) return Fail(err, error);
  meter::CalibrationTable before;
  meter::MergeTableText(*text, before);
  meter::CalibrationTable expected = before;
  expected.InsertOrReplace({{*key, *value}});

  std::size_t line = 0;
  const std::string changed = WithPoint(*text, *key, *value, line);
  const std::string at = path + ':' + std::to_string(line) + ": point " + FormatPoint(*key, *value);
  const auto& keys = before.keys();
  const auto found = std::lower_bound(keys.begin(), keys.end(), *key);
  const bool replaces = found != keys.end() && *found == *key;
  const double old = replaces ? before.values()[static_cast<std::size_t>(found - keys.begin())] : 0;
  if (replaces && old == *value) {
    out << at << " is there already; the file is unchanged\n";
    return 0;
  }
  meter::CalibrationTable after;
  meter::MergeTableText(changed, after);
  if (!(after == expected)) {
    return Fail(err, "point: " + path + ':' + std::to_string(line) + ": putting " + FormatPoint(*key, *value) +
                         " there would change the table in more than this point (a line that takes the number "
                         "read last as its key, or one that the plug-in reads otherwise); nothing written: "
                         "edit the file by hand and run 'meterctl check'");
  }
  if (!WriteWholeFile(path, changed, error)) return Fail(err, error);
  const std::optional<meter::CalibrationTable> written = ReadTable(path, error);
  if (!written) return Fail(err, error);
  if (!(*written == expected)) {
    return Fail(err, "point: " + path + " reads back otherwise than written (did something else change it?)");
  }
  out << at << (replaces ? " replaces " + FormatPoint(*key, old) : std::string(" added"))
      << (fromClipboard ? " (the value from the clipboard)" : "") << '\n';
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
    "usage: meterctl point TABLE.csv INPUT [VALUE]\n"
    "\n"
    "Puts the point (INPUT, VALUE) into the table file and keeps every other\n"
    "byte of it: comments, line ends, the order of the lines. When the table has\n"
    "INPUT already, the line that sets it (the last one: a later line wins) gets\n"
    "VALUE in place of its value cells, keeping its key and any comment after\n"
    "them. Otherwise a new line INPUT,VALUE is added, with the file's own line\n"
    "end: after the last point below INPUT when the points are in ascending\n"
    "order, else at the end. INPUT and VALUE are read like table cells.\n"
    "\n"
    "Without VALUE, on Windows, the value is the one the plug-in copies to the\n"
    "clipboard with key 0 in developer mode (a whole number).\n"
    "\n"
    "The changed text is read with the plug-in's own reader before it is\n"
    "written: when the table would change in anything but this point (a line\n"
    "whose empty key cell takes the number read last, say), nothing is written.\n",
    {},
    PointCommand,
};

}  // namespace meterctl
