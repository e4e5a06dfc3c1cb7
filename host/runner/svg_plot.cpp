/*
 * Builds a chart as one SVG string and thins dense curves before they are drawn. RenderSvg turns
 * data values into pixels through a Frame, which clamps them to the plot area, and picks tick
 * spacing with TickStep. SVG paints in document order, so the order of the appends is the stacking
 * order: background, bands, grid, frame, curves, markers, legend. ReduceForDrawing is separate: a
 * caller runs it first and puts its output into a series.
 */
#include "host/runner/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kWidth = 820, kHeight = 460;
// These margins leave a plot area of 724 by 358 pixels for the curves; the labels and title are
// placed in the margins.
constexpr double kLeft = 72, kRight = 24, kTop = 44, kBottom = 58;

// Works byte by byte, so multi-byte UTF-8 characters pass through unchanged.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

// A tick step of 1, 2 or 5 times a power of ten giving about `wanted` intervals over span.
double TickStep(double span, int wanted) {
  // The negated test also catches NaN; without this exit the logarithm below could yield a step
  // that is not a usable number.
  if (!(span > 0) || !std::isfinite(span)) return 1.0;
  const double raw = span / wanted;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  const double m = raw / power;
  // For a span of 24000 and 10 wanted, raw is 2400, power 1000 and m 2.4, so the step is 2000 and
  // there are 12 intervals.
  return (m < 1.5 ? 1.0 : m < 3.5 ? 2.0 : m < 7.5 ? 5.0 : 10.0) * power;
}

std::string TickLabel(double v, double step) {
  char text[32];
  // A step of 0.05 needs two decimals, as 1.30 rounds up to 2. The small subtraction keeps a step
  // of 0.1 at one decimal when its logarithm comes out slightly above 1.
  const int decimals = step >= 1.0 ? 0 : std::min(6, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
  // Repeated adding of the step can leave a tiny negative value where zero belongs, which would
  // print as "-0".
  std::snprintf(text, sizeof text, "%.*f", decimals, std::fabs(v) < step * 1e-9 ? 0.0 : v);
  return text;
}

// Maps data to pixels. Both ranges must be non-empty, since X and Y divide by them; RenderSvg
// ensures this.
struct Frame {
  double x0, x1, y0, y1;
  double X(double x) const {
    const double t = (x - x0) / (x1 - x0);
    return kLeft + std::min(1.0, std::max(0.0, t)) * (kWidth - kLeft - kRight);
  }
  double Y(double y) const {
    // Positive infinity goes to the top edge, negative infinity and NaN to the bottom.
    if (!std::isfinite(y)) y = y > 0 ? y1 : y0;
    const double t = (y - y0) / (y1 - y0);
    // SVG's y axis points down, so the value is subtracted from the bottom edge: with a range of
    // -100 to 0, -50 lands at 402 - 179 = 223.
    return kHeight - kBottom - std::min(1.0, std::max(0.0, t)) * (kHeight - kTop - kBottom);
  }
};

}  // namespace

std::string RenderSvg(const Plot& plot) {
  // An empty or reversed range is widened to one unit above its minimum, so 5 to 5 becomes 5 to 6
  // and Frame never divides by zero.
  Frame f{plot.xMin, plot.xMax > plot.xMin ? plot.xMax : plot.xMin + 1.0, plot.yMin,
          plot.yMax > plot.yMin ? plot.yMax : plot.yMin + 1.0};
  const double left = kLeft, right = kWidth - kRight, top = kTop, bottom = kHeight - kBottom;
  std::string s;
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(kWidth) + "\" height=\"" + Number(kHeight) +
       "\" viewBox=\"0 0 " + Number(kWidth) + " " + Number(kHeight) +
       "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  s += "<rect x=\"0\" y=\"0\" width=\"" + Number(kWidth) + "\" height=\"" + Number(kHeight) + "\" fill=\"white\"/>\n";
  s += "<text x=\"" + Number(kWidth / 2) + "\" y=\"24\" text-anchor=\"middle\" font-size=\"15\">" + Escape(plot.title) +
       "</text>\n";

  for (const PlotBand& band : plot.bands) {
    const double a = f.X(band.from), b = f.X(band.to);
    // Both ends are already clamped to the frame, so a band partly outside is cut at the edge; a
    // reversed one gets zero width instead of a negative one.
    s += "<rect x=\"" + Number(a) + "\" y=\"" + Number(top) + "\" width=\"" + Number(std::max(0.0, b - a)) +
         "\" height=\"" + Number(bottom - top) + "\" fill=\"" + band.colour + "\" fill-opacity=\"0.12\"/>\n";
    s += "<text x=\"" + Number((a + b) / 2) + "\" y=\"" + Number(top + 14) + "\" text-anchor=\"middle\" fill=\"" +
         band.colour + "\">" + Escape(band.label) + "</text>\n";
  }

  // Grid and ticks.
  const double xStep = TickStep(f.x1 - f.x0, 10), yStep = TickStep(f.y1 - f.y0, 8);
  s += "<g stroke=\"#dddddd\" stroke-width=\"1\">\n";
  // Starts at the first multiple of the step inside the range: from -95 with a step of 10, that is
  // -90. The small tolerances keep a tick that rounding pushes just past either end.
  for (double v = std::ceil(f.x0 / xStep - 1e-9) * xStep; v <= f.x1 + xStep * 1e-9; v += xStep) {
    s += "<line x1=\"" + Number(f.X(v)) + "\" y1=\"" + Number(top) + "\" x2=\"" + Number(f.X(v)) + "\" y2=\"" +
         Number(bottom) + "\"/>\n";
  }
  for (double v = std::ceil(f.y0 / yStep - 1e-9) * yStep; v <= f.y1 + yStep * 1e-9; v += yStep) {
    s += "<line x1=\"" + Number(left) + "\" y1=\"" + Number(f.Y(v)) + "\" x2=\"" + Number(right) + "\" y2=\"" +
         Number(f.Y(v)) + "\"/>\n";
  }
  s += "</g>\n<g fill=\"#333333\">\n";
  // These loops must step exactly as the grid loops do, or labels and lines would part.
  for (double v = std::ceil(f.x0 / xStep - 1e-9) * xStep; v <= f.x1 + xStep * 1e-9; v += xStep) {
    s += "<text x=\"" + Number(f.X(v)) + "\" y=\"" + Number(bottom + 16) + "\" text-anchor=\"middle\">" +
         TickLabel(v, xStep) + "</text>\n";
  }
  for (double v = std::ceil(f.y0 / yStep - 1e-9) * yStep; v <= f.y1 + yStep * 1e-9; v += yStep) {
    s += "<text x=\"" + Number(left - 6) + "\" y=\"" + Number(f.Y(v) + 4) + "\" text-anchor=\"end\">" +
         TickLabel(v, yStep) + "</text>\n";
  }
  s += "</g>\n";
  s += "<rect x=\"" + Number(left) + "\" y=\"" + Number(top) + "\" width=\"" + Number(right - left) + "\" height=\"" +
       Number(bottom - top) + "\" fill=\"none\" stroke=\"#333333\"/>\n";
  s += "<text x=\"" + Number((left + right) / 2) + "\" y=\"" + Number(kHeight - 16) + "\" text-anchor=\"middle\">" +
       Escape(plot.xLabel) + "</text>\n";
  s += "<text x=\"18\" y=\"" + Number((top + bottom) / 2) + "\" text-anchor=\"middle\" transform=\"rotate(-90 18 " +
       Number((top + bottom) / 2) + ")\">" + Escape(plot.yLabel) + "</text>\n";

  for (const PlotSeries& series : plot.series) {
    s += "<polyline fill=\"none\" stroke=\"" + series.colour +
         "\" stroke-width=\"1.2\" stroke-linejoin=\"round\" points=\"";
    // Surplus values in the longer vector are ignored. An empty series draws no curve but still
    // gets its legend entry.
    const size_t n = std::min(series.x.size(), series.y.size());
    for (size_t i = 0; i < n; ++i) {
      if (i > 0) s += ' ';
      s += Number(f.X(series.x[i])) + "," + Number(f.Y(series.y[i]));
    }
    s += "\"/>\n";
  }
  for (const PlotMarker& marker : plot.markers) {
    const double x = f.X(marker.x);
    s += "<line x1=\"" + Number(x) + "\" y1=\"" + Number(top) + "\" x2=\"" + Number(x) + "\" y2=\"" + Number(bottom) +
         "\" stroke=\"" + marker.colour + "\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"/>\n";
    s += "<text x=\"" + Number(x + 4) + "\" y=\"" + Number(bottom - 8) + "\" fill=\"" + marker.colour + "\">" +
         Escape(marker.label) + "</text>\n";
  }

  // Legend, top right inside the frame.
  double y = top + 30;
  // Entries follow the order of the series, 16 pixels apart, and nothing limits them to the
  // frame's height.
  for (const PlotSeries& series : plot.series) {
    s += "<line x1=\"" + Number(right - 190) + "\" y1=\"" + Number(y - 4) + "\" x2=\"" + Number(right - 166) +
         "\" y2=\"" + Number(y - 4) + "\" stroke=\"" + series.colour + "\" stroke-width=\"2\"/>\n";
    s += "<text x=\"" + Number(right - 160) + "\" y=\"" + Number(y) + "\">" + Escape(series.label) + "</text>\n";
    y += 16;
  }
  s += "</svg>\n";
  return s;
}

// Samples of one column must be adjacent, so x should be in order; a column that is left and
// entered again is reduced twice.
void ReduceForDrawing(const std::vector<double>& x, const std::vector<double>& y, double xMin, double xMax, int columns,
                      std::vector<double>& outX, std::vector<double>& outY) {
  outX.clear();
  outY.clear();
  const size_t n = std::min(x.size(), y.size());
  // The outputs are already cleared, so an unusable range or column count gives an empty curve.
  if (columns < 1 || !(xMax > xMin)) return;
  size_t i = 0;
  while (i < n) {
    // With a range of 0 to 100 and 50 columns, x = 3 gives floor(1.5), column 1. Samples outside
    // the range are kept too, in columns numbered beyond either end.
    const int column = static_cast<int>(std::floor((x[i] - xMin) / (xMax - xMin) * columns));
    size_t lo = i, hi = i, j = i;
    // The first pass compares sample i with its own column, so j moves on by at least one and the
    // outer loop ends.
    for (; j < n && static_cast<int>(std::floor((x[j] - xMin) / (xMax - xMin) * columns)) == column; ++j) {
      // A non-finite value (a null of the response) counts as the lowest.
      if (!std::isfinite(y[j]) || (std::isfinite(y[lo]) && y[j] < y[lo])) lo = j;
      if (std::isfinite(y[j]) && (!std::isfinite(y[hi]) || y[j] > y[hi])) hi = j;
    }
    // A single sample, or a run of equal finite values, needs just one point.
    if (lo == hi) {
      outX.push_back(x[lo]);
      outY.push_back(y[lo]);
    } else {
      // Emitting by index keeps the curve moving forward in x: values 3, 9, 1 give 9 and then 1.
      const size_t first = std::min(lo, hi), second = std::max(lo, hi);
      outX.push_back(x[first]);
      outY.push_back(y[first]);
      outX.push_back(x[second]);
      outY.push_back(y[second]);
    }
    i = j;
  }
}
