// meterctl plot: an SVG chart of the calibration curve.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <vector>

#include "meter/c_text.h"
#include "meter/curve.h"
#include "meter/meter_update.h"
#include "tools/common/numbers.h"
#include "tools/common/text.h"
#include "tools/meterctl/command.h"
#include "tools/meterctl/input_files.h"
#include "tools/meterctl/report.h"
#include "tools/meterctl/system.h"

namespace meterctl {
namespace {

// The plot area is what the margins leave of the 900 by 560 canvas: 780 wide from x 90 and 430
// high from y 60. Everything drawn inside the chart is placed in that rectangle.
constexpr double kWidth = 900;
constexpr double kHeight = 560;
constexpr double kLeft = 90;
constexpr double kRight = 30;
constexpr double kTop = 60;
constexpr double kBottom = 70;
constexpr double kPlotWidth = kWidth - kLeft - kRight;
constexpr double kPlotHeight = kHeight - kTop - kBottom;
constexpr std::size_t kMostMarkers = 400;  // beyond this the points are not marked one by one

// Text for an XML document declared UTF-8: markup characters escaped, control
// characters (which XML forbids) and bytes that are not UTF-8 replaced by
// U+FFFD; everything else, other scripts included, kept as it is.
std::string Escaped(std::string_view text) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string escaped;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      switch (byte) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        // Printable ASCII and DEL are kept as they are. Tab, LF and CR are below 0x20 too, so they
        // are replaced like the other control characters.
        default: escaped += byte < 0x20 ? kReplacement : std::string_view(&text[i], 1);
      }
      ++i;
      continue;
    }
    // A length of 0 stands for a byte that starts no valid sequence. Only that one byte is
    // replaced, and the scan goes on at the next byte, so a valid sequence right after it is still
    // kept.
    const std::size_t length = Utf8SequenceLength(text, i);
    if (length != 0) {
      escaped += text.substr(i, length);
      i += length;
    } else {
      escaped += kReplacement;
      ++i;
    }
  }
  return escaped;
}

// Gives SVG coordinates with two fixed decimals, e.g. 480.456 becomes "480.46".
std::string Num(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// A "nice" tick step (1, 2 or 5 times a power of ten) for about `count` ticks.
double TickStep(double span, int count) {
  // Example: a span of 17.3 over 8 ticks gives raw 2.16, magnitude 1 and fraction 2.16, so the
  // step is 2. A span of 0.43 over 6 ticks gives raw 0.0717 and magnitude 0.01; the fraction 7.17
  // picks 5, so the step is 0.05.
  const double raw = span / count;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double fraction = raw / magnitude;
  return (fraction < 1.5 ? 1 : fraction < 3.5 ? 2 : fraction < 7.5 ? 5 : 10) * magnitude;
}

std::string TickLabel(double value, double step) {
  // (first + i) * step can land a hair off zero, e.g. -1e-17, which would print as "-0.00".
  // Snapping it to 0 prints "0".
  if (std::fabs(value) < step * 1e-9) value = 0;
  char text[32];
  // Huge values, or steps finer than 0.001, would need too many digits in fixed form, so they use
  // %g instead.
  if (std::fabs(value) >= 1e6 || (step < 1e-3 && value != 0)) {
    std::snprintf(text, sizeof text, "%g", value);
  } else {
    // The decimals are just enough to show the step: 0.05 gives ceil(1.30) = 2, so "0.15"; 0.2
    // gives 1; steps of 1 or more give none.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
  }
  return text;
}

struct Range {
  double low;
  double high;
  void Include(double v) {
    // NaN and infinite values are ignored, so the range only ever holds finite bounds.
    if (!std::isfinite(v)) return;
    low = std::min(low, v);
    high = std::max(high, v);
  }
  void Pad(double fraction) {
    // Keep the span and its padding finite; points beyond are clipped.
    constexpr double kLimit = 1e306;
    low = std::clamp(low, -kLimit, kLimit);
    high = std::clamp(high, -kLimit, kLimit);
    double span = high - low;
    // !(span > 0) also catches NaN. A single value or equal ends widen by the value's size, or by
    // 1 at zero. For example, 5..5 padded by 0.08 becomes 4.6..5.4, and 0..0 becomes -0.08..0.08.
    if (!(span > 0)) span = std::max(1.0, std::fabs(low));
    low -= span * fraction;
    high += span * fraction;
  }
};

// The multiples of step inside the range, counted rather than summed: near
// large values a sum may never move past the next representable double.
std::vector<double> Ticks(const Range& range, double step) {
  std::vector<double> ticks;
  // A zero, negative, NaN or infinite step gives no ticks at all.
  if (!(step > 0) || !std::isfinite(step)) return ticks;
  const double first = std::ceil(range.low / step);
  // At most 50 ticks are made. The test !(tick <= high) also ends the loop on NaN.
  for (int i = 0; i < 50; ++i) {
    const double tick = (first + i) * step;
    if (!(tick <= range.high)) break;
    // At large magnitudes, neighbouring multiples can round to the same double; only ticks above
    // the last one are kept, so no duplicate gridlines appear.
    if (ticks.empty() || tick > ticks.back()) ticks.push_back(tick);
  }
  return ticks;
}

// The chart's coordinates: input on x, panel value on y.
struct Chart {
  // This is a reference: the table must outlive the Chart.
  const meter::CalibrationTable& table;
  Range x;
  Range y;
  // Maps x.low to the plot's left edge and x.high to its right edge. For x 0..10, the value 5
  // lands at 90 + 0.5 * 780 = 480.
  double X(double v) const { return kLeft + (v - x.low) / (x.high - x.low) * kPlotWidth; }
  // Inverted so that y.high is at the top edge, since SVG y grows downward.
  double Y(double v) const { return kTop + (y.high - v) / (y.high - y.low) * kPlotHeight; }
  // With fewer than two points, no curve, continuation or step line is drawn.
  bool curve() const { return table.size() >= 2; }
  // The indices of the points whose inputs lie in the drawn range.
  std::pair<std::size_t, std::size_t> InView() const {
    // lower_bound and upper_bound need the keys sorted ascending. The result is the half-open
    // index range [begin, end).
    const auto& keys = table.keys();
    return {static_cast<std::size_t>(std::lower_bound(keys.begin(), keys.end(), x.low) - keys.begin()),
            static_cast<std::size_t>(std::upper_bound(keys.begin(), keys.end(), x.high) - keys.begin())};
  }
};

Chart MakeChart(const meter::CalibrationTable& table, std::optional<double> from, std::optional<double> to) {
  const auto& keys = table.keys();
  const auto& values = table.values();
  Chart chart{table, {keys.empty() ? 0 : keys.front(), keys.empty() ? 1 : keys.back()}, {0, 1}};
  // Without bounds, the x range is the first to last key padded by 8%: keys 0..100 give -8..108.
  // An empty table gives -0.08..1.08. --from and --to then replace each end separately.
  chart.x.Pad(0.08);
  if (from) chart.x.low = *from;
  if (to) chart.x.high = *to;
  chart.y = {values.empty() ? 0 : values.front(), values.empty() ? 1 : values.front()};
  // Only the values of points whose keys lie in the drawn x range widen the y range.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] >= chart.x.low && keys[i] <= chart.x.high) chart.y.Include(values[i]);
  }
  if (chart.curve()) {
    // The curve's values at both edges are included, so the dashed continuations and the segment
    // ends stay inside the chart.
    chart.y.Include(meter::EvaluateCurve(table, chart.x.low));
    chart.y.Include(meter::EvaluateCurve(table, chart.x.high));
  }
  chart.y.Pad(0.06);
  return chart;
}

void DrawAxes(const Chart& chart, std::ostream& svg) {
  svg << "<g stroke=\"#e4e4e4\" stroke-width=\"1\">\n";
  // About 8 ticks on x and 6 on y. TickStep rounds the step to 1, 2 or 5 times a power of ten.
  const double xStep = TickStep(chart.x.high - chart.x.low, 8);
  const double yStep = TickStep(chart.y.high - chart.y.low, 6);
  // Labels are gathered apart from the gridlines. The lines go out in one light-grey stroke group,
  // and the labels follow in one text-styled group.
  std::ostringstream labels;
  for (const double t : Ticks(chart.x, xStep)) {
    svg << "<line x1=\"" << Num(chart.X(t)) << "\" y1=\"" << kTop << "\" x2=\"" << Num(chart.X(t)) << "\" y2=\""
        << kTop + kPlotHeight << "\"/>\n";
    labels << "<text x=\"" << Num(chart.X(t)) << "\" y=\"" << kTop + kPlotHeight + 20 << "\" text-anchor=\"middle\">"
           << TickLabel(t, xStep) << "</text>\n";
  }
  for (const double t : Ticks(chart.y, yStep)) {
    svg << "<line x1=\"" << kLeft << "\" y1=\"" << Num(chart.Y(t)) << "\" x2=\"" << kLeft + kPlotWidth << "\" y2=\""
        << Num(chart.Y(t)) << "\"/>\n";
    // The +4 centres the 12-pixel label on its gridline.
    labels << "<text x=\"" << kLeft - 8 << "\" y=\"" << Num(chart.Y(t) + 4) << "\" text-anchor=\"end\">"
           << TickLabel(t, yStep) << "</text>\n";
  }
  svg << "</g>\n<g font-size=\"12\" fill=\"#444\">\n" << labels.str() << "</g>\n";
  svg << "<rect x=\"" << kLeft << "\" y=\"" << kTop << "\" width=\"" << kPlotWidth << "\" height=\"" << kPlotHeight
      << "\" fill=\"none\" stroke=\"#888\"/>\n";
  svg << "<text x=\"" << kLeft + kPlotWidth / 2 << "\" y=\"" << kHeight - 20
      << "\" text-anchor=\"middle\" font-size=\"14\" fill=\"#222\">input</text>\n"
      << "<text transform=\"translate(24 " << kTop + kPlotHeight / 2
      << ") rotate(-90)\" text-anchor=\"middle\" font-size=\"14\" fill=\"#222\">panel value</text>\n";
}

// The segments between the points, at most four corners per pixel column
// (first, lowest, highest, last), so that a table of millions of points
// draws as a few thousand.
void DrawSegments(const Chart& chart, std::ostream& svg) {
  const auto& keys = chart.table.keys();
  const auto& values = chart.table.values();
  // The points in view, and one on each side so that the line leaves it.
  const auto [begin, end] = chart.InView();
  // One point beyond each side of the view keeps the polyline running off the plot edge, where the
  // clip path cuts it.
  const std::size_t first = begin > 0 ? begin - 1 : 0;
  const std::size_t last = std::min(end + 1, keys.size());
  svg << "<polyline fill=\"none\" stroke=\"#1f77b4\" stroke-width=\"2.5\" stroke-linejoin=\"round\" points=\"";
  std::size_t i = first;
  while (i < last) {
    // Points whose x coordinates floor to the same pixel column form one group, from i to j - 1.
    const double column = std::floor(chart.X(keys[i]));
    std::size_t low = i;
    std::size_t high = i;
    std::size_t j = i + 1;
    for (; j < last && std::floor(chart.X(keys[j])) == column; ++j) {
      if (values[j] < values[low]) low = j;
      if (values[j] > values[high]) high = j;
    }
    // The corners are in index order, so the line keeps its left-to-right order inside the column.
    // Repeated indices are skipped: a lone point in its column gives four equal indices and is
    // written once.
    std::size_t corners[] = {i, std::min(low, high), std::max(low, high), j - 1};
    for (std::size_t k = 0; k < 4; ++k) {
      if (k > 0 && corners[k] == corners[k - 1]) continue;
      svg << Num(chart.X(keys[corners[k]])) << ',' << Num(chart.Y(values[corners[k]])) << ' ';
    }
    i = j;
  }
  svg << "\"/>\n";
}

// The straight continuations beyond the ends, dashed (where the curve has a
// value there: a huge span of keys can overflow it).
void DrawContinuations(const Chart& chart, std::ostream& svg) {
  const auto& keys = chart.table.keys();
  const auto& values = chart.table.values();
  svg << "<g stroke=\"#1f77b4\" stroke-width=\"2\" stroke-dasharray=\"7 5\" fill=\"none\">\n";
  const auto line = [&](double x1, double y1, double x2, double y2) {
    // Nothing is drawn when the edge does not lie beyond the end key, e.g. --from above the first
    // key, or when the curve's value there maps to no finite y.
    if (!(x1 < x2) || !std::isfinite(chart.Y(y1)) || !std::isfinite(chart.Y(y2))) return;
    svg << "<line x1=\"" << Num(chart.X(x1)) << "\" y1=\"" << Num(chart.Y(y1)) << "\" x2=\"" << Num(chart.X(x2))
        << "\" y2=\"" << Num(chart.Y(y2)) << "\"/>\n";
  };
  line(chart.x.low, meter::EvaluateCurve(chart.table, chart.x.low), keys.front(), values.front());
  line(keys.back(), values.back(), chart.x.high, meter::EvaluateCurve(chart.table, chart.x.high));
  svg << "</g>\n";
}

// Where the written value is not the curve's: the pixel columns (and their
// inputs) in which the curve leaves the int32 range, so that the plug-in
// writes the lowest int32 instead.
struct OutOfRange {
  int firstColumn;
  int lastColumn;
  double firstInput;
  double lastInput;
};

double ColumnInput(const Chart& chart, int column) {
  // Column 0 maps to x.low and column 780 to x.high.
  return chart.x.low + (chart.x.high - chart.x.low) * column / kPlotWidth;
}

std::vector<OutOfRange> ColumnsOutOfRange(const Chart& chart) {
  std::vector<OutOfRange> ranges;
  // 781 samples, one per pixel column, both plot edges included.
  const int columns = static_cast<int>(kPlotWidth);
  for (int column = 0; column <= columns; ++column) {
    const double input = ColumnInput(chart, column);
    // Each sample is rounded to float32 before the curve is evaluated and its truncation is
    // checked against int32.
    if (meter::TruncationFitsInt32(meter::EvaluateCurve(chart.table, meter::RoundToFloat32(input)))) continue;
    // Adjacent failing columns merge into one range. Columns 10, 11, 12 and 20 give 10–12 and
    // 20–20.
    if (!ranges.empty() && ranges.back().lastColumn == column - 1) {
      ranges.back().lastColumn = column;
      ranges.back().lastInput = input;
    } else {
      ranges.push_back({column, column, input, input});
    }
  }
  return ranges;
}

// The integer the plug-in writes, one sample per pixel column, drawn over
// the curve in a colour of its own.
void DrawSteps(const Chart& chart, std::ostream& svg) {
  svg << "<path fill=\"none\" stroke=\"#d45500\" stroke-width=\"2\" d=\"";
  bool drawing = false;
  double lastY = 0;
  const int columns = static_cast<int>(kPlotWidth);
  for (int column = 0; column <= columns; ++column) {
    const double input = ColumnInput(chart, column);
    const double panel = meter::ComputePanelValue(chart.table, input);
    const double at = chart.Y(panel);
    // A sample outside the y range ends the current subpath. The next visible sample starts a new
    // one with M, so no line crosses the gap.
    if (panel < chart.y.low || panel > chart.y.high) {
      drawing = false;
      continue;
    }
    if (!drawing) {
      svg << 'M' << Num(kLeft + column) << ' ' << Num(at);
    } else if (at != lastY) {
      // H then V draws a staircase: the old level is held up to this column, then the line steps
      // to the new one.
      svg << 'H' << Num(kLeft + column) << 'V' << Num(at);
    }
    drawing = true;
    lastY = at;
    if (column == columns) svg << 'H' << Num(kLeft + column);
  }
  svg << "\"/>\n";
  // Where the plug-in writes the lowest int32, which lies far below any
  // chart of a real curve: a band along the bottom edge, and its inputs.
  for (const OutOfRange& range : ColumnsOutOfRange(chart)) {
    // The -0.5 centres the band on its pixel columns: a single column gives a band 1 wide around
    // it.
    const double x = kLeft + range.firstColumn - 0.5;
    const double width = range.lastColumn - range.firstColumn + 1;
    svg << "<rect class=\"int32-min\" x=\"" << Num(x) << "\" y=\"" << Num(kTop + kPlotHeight - 10) << "\" width=\""
        << Num(width) << "\" height=\"10\" fill=\"#d45500\" fill-opacity=\"0.6\"><title>the plug-in writes "
        << OutOfRangePanelText() << " for inputs " << FormatNumber(range.firstInput) << " to "
        << FormatNumber(range.lastInput) << "</title></rect>\n";
  }
}

// The chart says in words where the written value leaves the curve.
std::string OutOfRangeNote(const Chart& chart) {
  const std::vector<OutOfRange> ranges = ColumnsOutOfRange(chart);
  if (ranges.empty()) return {};
  const auto shortText = [](double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value);
    return std::string(text);
  };
  std::string note =
      "; where the curve leaves int32 the plug-in writes " + OutOfRangePanelText() + " (band at the bottom): inputs ";
  // At most three ranges are listed, each with %.4g (12345.678 becomes "1.235e+04"). Any more are
  // summed up as "and elsewhere".
  for (std::size_t i = 0; i < ranges.size() && i < 3; ++i) {
    if (i > 0) note += ", ";
    note += shortText(ranges[i].firstInput) + " to " + shortText(ranges[i].lastInput);
  }
  if (ranges.size() > 3) note += " and elsewhere";
  return note;
}

// Marks the points in view, each with its value as a tooltip, when there are
// few enough to tell apart.
std::size_t DrawPoints(const Chart& chart, std::ostream& svg) {
  const auto& keys = chart.table.keys();
  const auto& values = chart.table.values();
  const auto [begin, end] = chart.InView();
  const std::size_t inView = end - begin;
  // Over 400 points in view, nothing is drawn and only the count is returned, so the legend can
  // say the points are not marked.
  if (inView > kMostMarkers) return inView;
  svg << "<g fill=\"#ffffff\" stroke=\"#d62728\" stroke-width=\"2\">\n";
  for (std::size_t i = begin; i < end; ++i) {
    svg << "<circle cx=\"" << Num(chart.X(keys[i])) << "\" cy=\"" << Num(chart.Y(values[i])) << "\" r=\"4.5\"><title>("
        << FormatNumber(keys[i]) << ", " << FormatNumber(values[i]) << ")</title></circle>\n";
  }
  svg << "</g>\n";
  return inView;
}

void DrawLegend(const Chart& chart, bool steps, bool markers, std::ostream& svg) {
  // In the lower corner when the curve ends high on the right, else the upper.
  const bool risesToTheRight =
      chart.curve() && meter::EvaluateCurve(chart.table, chart.x.high) > (chart.y.low + chart.y.high) / 2;
  const double lx = kLeft + kPlotWidth - 210;
  // The rows are 18 apart; the steps row makes the box 78 high instead of 60.
  const double height = steps ? 78 : 60;
  const double ly = risesToTheRight ? kTop + kPlotHeight - height + 4 : kTop + 14;
  svg << "<g font-size=\"12\" fill=\"#333\">\n"
      << "<rect x=\"" << lx - 10 << "\" y=\"" << ly - 12 << "\" width=\"210\" height=\"" << height
      << "\" fill=\"#ffffff\" fill-opacity=\"0.9\" stroke=\"#ccc\"/>\n";
  if (markers) {
    svg << "<circle cx=\"" << lx + 12 << "\" cy=\"" << ly
        << "\" r=\"4.5\" fill=\"#fff\" stroke=\"#d62728\" stroke-width=\"2\"/>";
  }
  svg << "<text x=\"" << lx + 30 << "\" y=\"" << ly + 4 << "\">" << (markers ? "table point" : "points not marked")
      << "</text>\n"
      << "<line x1=\"" << lx << "\" y1=\"" << ly + 18 << "\" x2=\"" << lx + 24 << "\" y2=\"" << ly + 18
      << "\" stroke=\"#1f77b4\" stroke-width=\"2.5\"/><text x=\"" << lx + 30 << "\" y=\"" << ly + 22
      << "\">curve between points</text>\n"
      << "<line x1=\"" << lx << "\" y1=\"" << ly + 36 << "\" x2=\"" << lx + 24 << "\" y2=\"" << ly + 36
      << "\" stroke=\"#1f77b4\" stroke-width=\"2\" stroke-dasharray=\"7 5\"/><text x=\"" << lx + 30 << "\" y=\""
      << ly + 40 << "\">continued beyond the ends</text>\n";
  if (steps) {
    svg << "<line x1=\"" << lx << "\" y1=\"" << ly + 54 << "\" x2=\"" << lx + 24 << "\" y2=\"" << ly + 54
        << "\" stroke=\"#d45500\" stroke-width=\"2\"/><text x=\"" << lx + 30 << "\" y=\"" << ly + 58
        << "\">panel value written</text>\n";
  }
  svg << "</g>\n";
}

std::string RenderSvg(const Chart& chart, const std::string& title, bool steps) {
  std::ostringstream svg;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << kHeight
      << "\" viewBox=\"0 0 " << kWidth << ' ' << kHeight << "\" font-family=\"Helvetica, Arial, sans-serif\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
      << "<text x=\"" << kLeft << "\" y=\"32\" font-size=\"18\" font-weight=\"bold\" fill=\"#222\">" << Escaped(title)
      << "</text>\n"
      << "<text x=\"" << kLeft << "\" y=\"50\" font-size=\"12\" fill=\"#666\">" << chart.table.size() << " point(s)"
      << (chart.curve() ? "" : ": the plug-in writes 0 until the table has two")
      << (chart.curve() && steps ? Escaped(OutOfRangeNote(chart)) : std::string()) << "</text>\n";
  DrawAxes(chart, svg);
  // Only the data layers are clipped to the plot rectangle. The axes, title and legend lie outside
  // the clip.
  svg << "<clipPath id=\"plot\"><rect x=\"" << kLeft << "\" y=\"" << kTop << "\" width=\"" << kPlotWidth
      << "\" height=\"" << kPlotHeight << "\"/></clipPath>\n<g clip-path=\"url(#plot)\">\n";
  if (chart.curve()) {
    // Order is stacking order: continuations, then segments, then steps, then point markers on
    // top.
    DrawContinuations(chart, svg);
    DrawSegments(chart, svg);
    if (steps) DrawSteps(chart, svg);
  }
  const bool markers = DrawPoints(chart, svg) <= kMostMarkers;
  svg << "</g>\n";
  DrawLegend(chart, steps, markers, svg);
  svg << "</svg>\n";
  return svg.str();
}

int Plot(const Arguments& args, std::ostream& out, std::ostream& err) {
  const auto& positional = args.positional();
  const std::optional<std::string> output = args.Value("-o");
  // Exactly one positional argument, the table, and -o are required. "-o -" writes to standard
  // output.
  if (positional.size() != 1 || !output) return Fail(err, "plot: a table and -o CURVE.svg are needed");
  const std::string& table = positional[0];
  if (meter::EndsWithIgnoringCase(*output, ".png"))
    return Fail(err, "plot: it writes SVG, not PNG: name the output CURVE.svg");
  if (*output != "-" && SameFile(*output, table)) {
    return Fail(err, "plot: " + *output + " is the table itself; name another output");
  }
  std::string error;
  std::optional<double> from;
  std::optional<double> to;
  // Both bounds are parsed the same way. The first one that is not a number fails the command with
  // its option's name.
  for (const auto& [option, bound] : {std::pair{"--from", &from}, std::pair{"--to", &to}}) {
    if (const auto text = args.Value(option)) {
      *bound = ParseNumber(*text, error);
      if (!*bound) return Fail(err, std::string("plot: ") + option + ": " + error);
    }
  }
  if ((from && to && !(*from < *to))) {
    return Fail(err, "plot: --from must be below --to");
  }
  const std::optional<meter::CalibrationTable> curve = ReadTable(table, error);
  if (!curve) return Fail(err, error);
  Reporter reporter(err);
  WarnAboutTooFewPoints(reporter, table, curve->size());
  Chart chart = MakeChart(*curve, from, to);
  // Checked again after MakeChart, since one bound alone can cross the padded other end. For
  // example, --from 200 on keys 0..100 gives 200..108.
  if (!(chart.x.low < chart.x.high)) return Fail(err, "plot: --from must be below --to");
  const std::string svg =
      RenderSvg(chart, args.Value("--title").value_or("Calibration curve: " + table), args.Has("--steps"));
  if (*output == "-") {
    out << svg;
    return 0;
  }
  if (!WriteWholeFile(*output, svg, error)) return Fail(err, error);
  return 0;
}

// The boolean marks options that take a value, read with Value; --steps is a flag tested with Has.
// -o may also be written --output.
constexpr OptionSpec kPlotOptions[] = {
    {"-o", true, "--output"}, {"--title", true}, {"--steps", false}, {"--from", true}, {"--to", true}};

}  // namespace

const Command kPlotCommand = {
    "plot",
    "draw the curve as an SVG chart",
    kPlotOptions,
    Plot,
};

}  // namespace meterctl
