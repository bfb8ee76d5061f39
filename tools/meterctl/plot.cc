// meterctl plot: an SVG chart of the calibration curve.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <vector>

#include "files/table_file.h"
#include "meter/curve.h"
#include "meter/meter_update.h"
#include "tools/meterctl/meterctl.h"

namespace meterctl {
namespace {

constexpr const char* kPlotHelp =
    "usage: meterctl plot TABLE.csv -o CURVE.svg [--steps] [--title TEXT]\n"
    "\n"
    "Draws the calibration curve as an SVG chart: the table's points marked, the\n"
    "segments between them, the straight continuations beyond the ends dashed,\n"
    "and axes with ticks and labels. --steps adds the integer panel value the\n"
    "plug-in writes (float32 input, truncation) as a step line. '-o -' writes\n"
    "the chart to standard output.\n";

constexpr double kWidth = 900;
constexpr double kHeight = 560;
constexpr double kLeft = 90;
constexpr double kRight = 30;
constexpr double kTop = 60;
constexpr double kBottom = 70;

std::string Escaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&apos;"; break;
      default:
        // XML 1.0 allows no control characters but tab, LF, CR; bytes above
        // 0x7F may not be valid UTF-8, so they are shown as '?'.
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
          escaped += '?';
        } else {
          escaped += c;
        }
    }
  }
  return escaped;
}

std::string Num(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// A "nice" tick step (1, 2 or 5 times a power of ten) for about `count` ticks.
double TickStep(double span, int count) {
  const double raw = span / count;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double fraction = raw / magnitude;
  return (fraction < 1.5 ? 1 : fraction < 3.5 ? 2 : fraction < 7.5 ? 5 : 10) * magnitude;
}

std::string TickLabel(double value, double step) {
  if (std::fabs(value) < step * 1e-9) value = 0;
  char text[32];
  if (std::fabs(value) >= 1e6 || (step < 1e-3 && value != 0)) {
    std::snprintf(text, sizeof text, "%g", value);
  } else {
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
  }
  return text;
}

struct Range {
  double low;
  double high;
  void Include(double v) {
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
    if (!(span > 0)) span = std::max(1.0, std::fabs(low));
    low -= span * fraction;
    high += span * fraction;
  }
};

// The multiples of step inside the range, counted rather than summed: near
// large values a sum may never move past the next representable double.
std::vector<double> Ticks(const Range& range, double step) {
  std::vector<double> ticks;
  if (!(step > 0) || !std::isfinite(step)) return ticks;
  const double first = std::ceil(range.low / step);
  for (int i = 0; i < 50; ++i) {
    const double tick = (first + i) * step;
    if (!(tick <= range.high)) break;
    if (ticks.empty() || tick > ticks.back()) ticks.push_back(tick);
  }
  return ticks;
}

std::string RenderSvg(const meter::CalibrationTable& table, const std::string& title, bool steps) {
  const auto& keys = table.keys();
  const auto& values = table.values();
  const bool curve = keys.size() >= 2;

  Range x{keys.empty() ? 0 : keys.front(), keys.empty() ? 1 : keys.back()};
  x.Pad(0.08);
  Range y{values.empty() ? 0 : values.front(), values.empty() ? 1 : values.front()};
  for (const double v : values) y.Include(v);
  if (curve) {
    y.Include(meter::EvaluateCurve(table, x.low));
    y.Include(meter::EvaluateCurve(table, x.high));
  }
  y.Pad(0.06);

  const double plotWidth = kWidth - kLeft - kRight;
  const double plotHeight = kHeight - kTop - kBottom;
  const auto px = [&](double v) { return kLeft + (v - x.low) / (x.high - x.low) * plotWidth; };
  const auto py = [&](double v) { return kTop + (y.high - v) / (y.high - y.low) * plotHeight; };

  std::ostringstream svg;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << kHeight
      << "\" viewBox=\"0 0 " << kWidth << ' ' << kHeight << "\" font-family=\"Helvetica, Arial, sans-serif\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
      << "<text x=\"" << kLeft << "\" y=\"32\" font-size=\"18\" font-weight=\"bold\" fill=\"#222\">"
      << Escaped(title) << "</text>\n"
      << "<text x=\"" << kLeft << "\" y=\"50\" font-size=\"12\" fill=\"#666\">" << keys.size()
      << " point(s)" << (curve ? "" : ": the plug-in writes 0 until the table has two") << "</text>\n";

  // Grid, ticks and labels.
  svg << "<g stroke=\"#e4e4e4\" stroke-width=\"1\">\n";
  const double xStep = TickStep(x.high - x.low, 8);
  const double yStep = TickStep(y.high - y.low, 6);
  std::ostringstream labels;
  for (const double t : Ticks(x, xStep)) {
    svg << "<line x1=\"" << Num(px(t)) << "\" y1=\"" << kTop << "\" x2=\"" << Num(px(t)) << "\" y2=\""
        << kTop + plotHeight << "\"/>\n";
    labels << "<text x=\"" << Num(px(t)) << "\" y=\"" << kTop + plotHeight + 20
           << "\" text-anchor=\"middle\">" << TickLabel(t, xStep) << "</text>\n";
  }
  for (const double t : Ticks(y, yStep)) {
    svg << "<line x1=\"" << kLeft << "\" y1=\"" << Num(py(t)) << "\" x2=\"" << kLeft + plotWidth
        << "\" y2=\"" << Num(py(t)) << "\"/>\n";
    labels << "<text x=\"" << kLeft - 8 << "\" y=\"" << Num(py(t) + 4)
           << "\" text-anchor=\"end\">" << TickLabel(t, yStep) << "</text>\n";
  }
  svg << "</g>\n<g font-size=\"12\" fill=\"#444\">\n" << labels.str() << "</g>\n";
  svg << "<rect x=\"" << kLeft << "\" y=\"" << kTop << "\" width=\"" << plotWidth << "\" height=\""
      << plotHeight << "\" fill=\"none\" stroke=\"#888\"/>\n";
  svg << "<text x=\"" << kLeft + plotWidth / 2 << "\" y=\"" << kHeight - 20
      << "\" text-anchor=\"middle\" font-size=\"14\" fill=\"#222\">input</text>\n"
      << "<text transform=\"translate(24 " << kTop + plotHeight / 2
      << ") rotate(-90)\" text-anchor=\"middle\" font-size=\"14\" fill=\"#222\">panel value</text>\n";

  svg << "<g clip-path=\"url(#plot)\">\n<clipPath id=\"plot\"><rect x=\"" << kLeft << "\" y=\"" << kTop
      << "\" width=\"" << plotWidth << "\" height=\"" << plotHeight << "\"/></clipPath>\n";
  if (curve) {
    if (steps) {
      // One sample per pixel column: the integer the plug-in writes there.
      svg << "<path fill=\"none\" stroke=\"#ff7f0e\" stroke-width=\"1.5\" stroke-opacity=\"0.85\" d=\"";
      bool drawing = false;
      double lastY = 0;
      for (int column = 0; column <= static_cast<int>(plotWidth); ++column) {
        const double input = x.low + (x.high - x.low) * column / plotWidth;
        const double panel = meter::ComputePanelValue(table, input);
        const double at = py(panel);
        if (panel < y.low || panel > y.high) {
          drawing = false;
          continue;
        }
        if (!drawing) {
          svg << 'M' << Num(kLeft + column) << ' ' << Num(at);
        } else if (at != lastY) {
          svg << 'H' << Num(kLeft + column) << 'V' << Num(at);
        }
        drawing = true;
        lastY = at;
        if (column == static_cast<int>(plotWidth)) svg << 'H' << Num(kLeft + column);
      }
      svg << "\"/>\n";
    }
    // The straight continuations beyond the ends (where the curve has a
    // value there: a huge span of keys can overflow it).
    svg << "<g stroke=\"#1f77b4\" stroke-width=\"2\" stroke-dasharray=\"7 5\" fill=\"none\">\n";
    const auto line = [&](double x1, double y1, double x2, double y2) {
      if (!std::isfinite(py(y1)) || !std::isfinite(py(y2))) return;
      svg << "<line x1=\"" << Num(px(x1)) << "\" y1=\"" << Num(py(y1)) << "\" x2=\"" << Num(px(x2))
          << "\" y2=\"" << Num(py(y2)) << "\"/>\n";
    };
    line(x.low, meter::EvaluateCurve(table, x.low), keys.front(), values.front());
    line(keys.back(), values.back(), x.high, meter::EvaluateCurve(table, x.high));
    svg << "</g>\n";
    svg << "<polyline fill=\"none\" stroke=\"#1f77b4\" stroke-width=\"2.5\" stroke-linejoin=\"round\" points=\"";
    for (std::size_t i = 0; i < keys.size(); ++i) svg << Num(px(keys[i])) << ',' << Num(py(values[i])) << ' ';
    svg << "\"/>\n";
  }
  svg << "</g>\n<g fill=\"#ffffff\" stroke=\"#d62728\" stroke-width=\"2\">\n";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    svg << "<circle cx=\"" << Num(px(keys[i])) << "\" cy=\"" << Num(py(values[i])) << "\" r=\"4.5\"><title>("
        << FormatNumber(keys[i]) << ", " << FormatNumber(values[i]) << ")</title></circle>\n";
  }
  svg << "</g>\n";

  // Legend.
  // In the lower corner when the curve ends high on the right, else the upper.
  const bool risesToTheRight = curve && meter::EvaluateCurve(table, x.high) > (y.low + y.high) / 2;
  const double lx = kLeft + plotWidth - 210;
  const double ly = risesToTheRight ? kTop + plotHeight - (steps ? 74 : 56) : kTop + 14;
  svg << "<g font-size=\"12\" fill=\"#333\">\n"
      << "<rect x=\"" << lx - 10 << "\" y=\"" << ly - 12 << "\" width=\"210\" height=\"" << (steps ? 78 : 60)
      << "\" fill=\"#ffffff\" fill-opacity=\"0.9\" stroke=\"#ccc\"/>\n"
      << "<circle cx=\"" << lx + 12 << "\" cy=\"" << ly << "\" r=\"4.5\" fill=\"#fff\" stroke=\"#d62728\" stroke-width=\"2\"/>"
      << "<text x=\"" << lx + 30 << "\" y=\"" << ly + 4 << "\">table point</text>\n"
      << "<line x1=\"" << lx << "\" y1=\"" << ly + 18 << "\" x2=\"" << lx + 24 << "\" y2=\"" << ly + 18
      << "\" stroke=\"#1f77b4\" stroke-width=\"2.5\"/><text x=\"" << lx + 30 << "\" y=\"" << ly + 22
      << "\">curve between points</text>\n"
      << "<line x1=\"" << lx << "\" y1=\"" << ly + 36 << "\" x2=\"" << lx + 24 << "\" y2=\"" << ly + 36
      << "\" stroke=\"#1f77b4\" stroke-width=\"2\" stroke-dasharray=\"7 5\"/><text x=\"" << lx + 30
      << "\" y=\"" << ly + 40 << "\">continued beyond the ends</text>\n";
  if (steps) {
    svg << "<line x1=\"" << lx << "\" y1=\"" << ly + 54 << "\" x2=\"" << lx + 24 << "\" y2=\"" << ly + 54
        << "\" stroke=\"#ff7f0e\" stroke-width=\"1.5\"/><text x=\"" << lx + 30 << "\" y=\"" << ly + 58
        << "\">panel value written</text>\n";
  }
  svg << "</g>\n</svg>\n";
  return svg.str();
}

}  // namespace

int Plot(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string table;
  std::string output;
  std::string title;
  bool steps = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      out << kPlotHelp;
      return 0;
    }
    if ((args[i] == "-o" || args[i] == "--output") && i + 1 < args.size()) {
      output = args[++i];
    } else if (args[i] == "--title" && i + 1 < args.size()) {
      title = args[++i];
    } else if (args[i] == "--steps") {
      steps = true;
    } else if (table.empty() && !args[i].empty() && args[i][0] != '-') {
      table = args[i];
    } else {
      err << "meterctl plot: unexpected argument '" << args[i] << "'\n\n" << kPlotHelp;
      return 2;
    }
  }
  if (table.empty() || output.empty()) {
    err << "meterctl plot: a table and -o CURVE.svg are needed\n\n" << kPlotHelp;
    return 2;
  }
  const std::optional<std::string> bytes = meter::DefaultPlatform().ReadFile(table);
  if (!bytes) {
    err << "meterctl plot: cannot read " << table << '\n';
    return 2;
  }
  meter::CalibrationTable curve;
  meter::MergeTableText(*bytes, curve);
  const std::string svg = RenderSvg(curve, title.empty() ? "Calibration curve: " + table : title, steps);
  if (output == "-") {
    out << svg;
    return 0;
  }
  std::ofstream file(output, std::ios::binary);
  file << svg;
  if (!file.flush()) {
    err << "meterctl plot: cannot write " << output << '\n';
    return 2;
  }
  return 0;
}

}  // namespace meterctl
