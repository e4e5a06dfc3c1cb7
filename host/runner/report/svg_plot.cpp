// The report's charts (svg_plot.h).
#include "host/runner/report/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr double kWidth = kPlotWidth, kHeight = kPlotHeight;
constexpr double kLeft = kPlotLeft, kRight = kPlotRight, kTop = 58, kBottom = 56;
constexpr double kFont = 12, kTitleFont = 15;
constexpr double kLabelRow = 16;  // the height of one row of band and marker labels
constexpr double kGap = 6;        // the least space between two labels

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

// A generous estimate of a text's width in a sans-serif font: 0.64 em per character (UTF-8
// continuation bytes not counted), wider than the average of the common fonts.
double TextWidth(const std::string& text, double font) {
  int chars = 0;
  for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
  return chars * font * 0.64 + 2;
}

// A tick step of 1, 2 or 5 times a power of ten giving about `wanted` intervals over span.
double TickStep(double span, int wanted) {
  if (!(span > 0) || !std::isfinite(span)) return 1.0;
  const double raw = span / wanted;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  const double m = raw / power;
  return (m < 1.5 ? 1.0 : m < 3.5 ? 2.0 : m < 7.5 ? 5.0 : 10.0) * power;
}

std::string TickLabel(double v, double step) {
  char text[32];
  const int decimals = step >= 1.0 ? 0 : std::min(8, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
  std::snprintf(text, sizeof text, "%.*f", decimals, std::fabs(v) < step * 1e-9 ? 0.0 : v);
  return text;
}

std::vector<double> Ticks(double lo, double hi, double step) {
  std::vector<double> ticks;
  for (double k = std::ceil(lo / step - 1e-9); k * step <= hi + step * 1e-9 && ticks.size() < 200; k += 1.0) {
    ticks.push_back(k * step);
  }
  return ticks;
}

struct Frame {
  double x0, x1, y0, y1;
  double left() const { return kLeft; }
  double right() const { return kWidth - kRight; }
  double top() const { return kTop; }
  double bottom() const { return kHeight - kBottom; }
  double X(double x) const {
    const double t = (x - x0) / (x1 - x0);
    return left() + std::min(1.0, std::max(0.0, std::isfinite(t) ? t : 0.0)) * (right() - left());
  }
  double Y(double y) const {
    if (!std::isfinite(y)) y = y > 0 ? y1 : y0;
    const double t = (y - y0) / (y1 - y0);
    return bottom() - std::min(1.0, std::max(0.0, t)) * (bottom() - top());
  }
};

struct Box {
  double x0, x1;
};

// Places labels in rows under the frame's top edge: each at its wanted left edge (kept inside
// the frame) in the first row where it overlaps no label already placed.
class LabelRows {
 public:
  LabelRows(double left, double right) : left_(left), right_(right) {}
  // The label's left edge and row for a wanted left edge.
  void Place(double wantedX, double width, double& x, int& row) {
    x = std::max(left_ + 2, std::min(wantedX, right_ - 2 - width));
    for (row = 0;; ++row) {
      if (static_cast<size_t>(row) == rows_.size()) rows_.emplace_back();
      bool free = true;
      for (const Box& b : rows_[row]) free = free && (x + width + kGap <= b.x0 || x >= b.x1 + kGap);
      if (free) break;
    }
    rows_[row].push_back({x, x + width});
  }

 private:
  double left_, right_;
  std::vector<std::vector<Box>> rows_;
};

// A label with a white halo, so that it stays readable over the grid and the curves.
std::string LabelText(double x, double baseline, const std::string& colour, const std::string& text) {
  return "<text class=\"label\" x=\"" + Number(x) + "\" y=\"" + Number(baseline) + "\" fill=\"" + colour +
         "\" stroke=\"white\" stroke-width=\"3\" paint-order=\"stroke\">" + MarkupEscape(text) + "</text>\n";
}

}  // namespace

std::string MarkupEscape(const std::string& text) {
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

void NiceRange(double& lo, double& hi, int intervals) {
  if (!std::isfinite(lo) || !std::isfinite(hi)) return;
  if (!(hi > lo)) {
    const double pad = lo != 0 ? std::fabs(lo) * 0.01 : 1.0;
    lo -= pad;
    hi += pad;
  }
  const double step = TickStep(hi - lo, intervals);
  lo = std::floor(lo / step + 1e-9) * step;
  hi = std::ceil(hi / step - 1e-9) * step;
}

namespace {

// The document's opening, its white ground and the title.
std::string Head(const Plot& plot) {
  std::string s;
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" id=\"" + plot.id + "\" class=\"plot\" width=\"" + Number(kWidth) +
       "\" height=\"" + Number(kHeight) + "\" viewBox=\"0 0 " + Number(kWidth) + " " + Number(kHeight) +
       "\" font-family=\"sans-serif\" font-size=\"" + Number(kFont) + "\">\n";
  s += "<rect x=\"0\" y=\"0\" width=\"" + Number(kWidth) + "\" height=\"" + Number(kHeight) + "\" fill=\"white\"/>\n";
  s += "<text class=\"title\" x=\"" + Number(kWidth / 2) + "\" y=\"22\" text-anchor=\"middle\" font-size=\"" +
       Number(kTitleFont) + "\">" + MarkupEscape(plot.title) + "</text>\n";
  return s;
}

// The legend, in one row between the title and the frame.
std::string Legend(const Plot& plot, const Frame& f) {
  std::string s;
  const double top = f.top();
  double legendX = f.left();
  for (const PlotSeries& series : plot.series) {
    s += "<line x1=\"" + Number(legendX) + "\" y1=\"" + Number(top - 14) + "\" x2=\"" + Number(legendX + 22) +
         "\" y2=\"" + Number(top - 14) + "\" stroke=\"" + series.colour + "\" stroke-width=\"" +
         (series.low.empty() ? "2" : "6") + "\"/>\n";
    s += "<text class=\"legend\" x=\"" + Number(legendX + 28) + "\" y=\"" + Number(top - 10) + "\">" +
         MarkupEscape(series.label) + "</text>\n";
    legendX += 28 + TextWidth(series.label, kFont) + 18;
  }
  return s;
}

std::string BandShades(const Plot& plot, const Frame& f) {
  std::string s;
  for (const PlotBand& band : plot.bands) {
    const double a = f.X(band.from), b = f.X(band.to);
    s += "<rect x=\"" + Number(a) + "\" y=\"" + Number(f.top()) + "\" width=\"" + Number(std::max(0.0, b - a)) +
         "\" height=\"" + Number(f.bottom() - f.top()) + "\" fill=\"" + band.colour + "\" fill-opacity=\"0.12\"/>\n";
  }
  return s;
}

// The x axis's step: as many intervals (10 at the most, 2 at the least) as leave every tick label
// its room.
double XStep(const Frame& f) {
  for (int wanted = 10;; --wanted) {
    const double step = TickStep(f.x1 - f.x0, wanted);
    double widest = 0;
    for (double v : Ticks(f.x0, f.x1, step)) widest = std::max(widest, TextWidth(TickLabel(v, step), kFont));
    const double spacing = (f.right() - f.left()) * step / (f.x1 - f.x0);
    if (widest + 2 * kGap <= spacing || wanted == 2) return step;
  }
}

// The grid, the ticks' labels and the axes' labels.
std::string Axes(const Plot& plot, const Frame& f) {
  const double left = f.left(), right = f.right(), top = f.top(), bottom = f.bottom();
  const double xStep = XStep(f);
  const std::vector<double> xTicks = Ticks(f.x0, f.x1, xStep);
  const double yStep = TickStep(f.y1 - f.y0, 8);
  const std::vector<double> yTicks = Ticks(f.y0, f.y1, yStep);
  std::string s;
  s += "<g stroke=\"#dddddd\" stroke-width=\"1\">\n";
  for (double v : xTicks) {
    s += "<line x1=\"" + Number(f.X(v)) + "\" y1=\"" + Number(top) + "\" x2=\"" + Number(f.X(v)) + "\" y2=\"" +
         Number(bottom) + "\"/>\n";
  }
  for (double v : yTicks) {
    s += "<line x1=\"" + Number(left) + "\" y1=\"" + Number(f.Y(v)) + "\" x2=\"" + Number(right) + "\" y2=\"" +
         Number(f.Y(v)) + "\"/>\n";
  }
  s += "</g>\n<g fill=\"#333333\">\n";
  for (double v : xTicks) {
    s += "<text class=\"tick\" x=\"" + Number(f.X(v)) + "\" y=\"" + Number(bottom + 16) + "\" text-anchor=\"middle\">" +
         TickLabel(v, xStep) + "</text>\n";
  }
  for (double v : yTicks) {
    s += "<text class=\"tick\" x=\"" + Number(left - 6) + "\" y=\"" + Number(f.Y(v) + 4) + "\" text-anchor=\"end\">" +
         TickLabel(v, yStep) + "</text>\n";
  }
  s += "</g>\n";
  s += "<text class=\"axis\" x=\"" + Number((left + right) / 2) + "\" y=\"" + Number(kHeight - 12) +
       "\" text-anchor=\"middle\">" + MarkupEscape(plot.xLabel) + "</text>\n";
  s += "<text class=\"axis\" x=\"16\" y=\"" + Number((top + bottom) / 2) +
       "\" text-anchor=\"middle\" transform=\"rotate(-90 16 " + Number((top + bottom) / 2) + ")\">" +
       MarkupEscape(plot.yLabel) + "</text>\n";
  return s;
}

// One series: a line through its points, or the band between low and y, and its dots.
std::string Curve(const PlotSeries& series, const Frame& f) {
  std::string s;
  const size_t n = std::min(series.x.size(), series.y.size());
  std::string points;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) points += ' ';
    points += Number(f.X(series.x[i])) + "," + Number(f.Y(series.y[i]));
  }
  if (series.low.size() >= n && n > 0) {
    std::string band = points;
    for (size_t i = n; i-- > 0;) band += " " + Number(f.X(series.x[i])) + "," + Number(f.Y(series.low[i]));
    s += "<polygon class=\"curve\" fill=\"" + series.colour + "\" fill-opacity=\"0.45\" stroke=\"" + series.colour +
         "\" stroke-width=\"0.8\" stroke-linejoin=\"round\" points=\"" + band + "\"/>\n";
  } else {
    s += "<polyline class=\"curve\" fill=\"none\" stroke=\"" + series.colour +
         "\" stroke-width=\"1.2\" stroke-linejoin=\"round\" points=\"" + points + "\"/>\n";
  }
  if (series.dots) {
    for (size_t i = 0; i < n; ++i) {
      s += "<circle cx=\"" + Number(f.X(series.x[i])) + "\" cy=\"" + Number(f.Y(series.y[i])) + "\" r=\"2.5\" fill=\"" +
           series.colour + "\"/>\n";
    }
  }
  return s;
}

// The curves, clipped to the frame, and the frame drawn over them.
std::string Curves(const Plot& plot, const Frame& f) {
  const double left = f.left(), right = f.right(), top = f.top(), bottom = f.bottom();
  std::string s;
  s += "<clipPath id=\"" + plot.id + "-frame\"><rect x=\"" + Number(left) + "\" y=\"" + Number(top) + "\" width=\"" +
       Number(right - left) + "\" height=\"" + Number(bottom - top) + "\"/></clipPath>\n";
  s += "<g class=\"curves\" clip-path=\"url(#" + plot.id + "-frame)\">\n";
  for (const PlotSeries& series : plot.series) s += Curve(series, f);
  s += "</g>\n";
  s += "<rect x=\"" + Number(left) + "\" y=\"" + Number(top) + "\" width=\"" + Number(right - left) + "\" height=\"" +
       Number(bottom - top) + "\" fill=\"none\" stroke=\"#333333\"/>\n";
  return s;
}

// Markers, then the labels of bands and markers in rows under the frame's top.
std::string MarkersAndLabels(const Plot& plot, const Frame& f) {
  const double right = f.right(), top = f.top();
  std::string s;
  for (const PlotMarker& marker : plot.markers) {
    const double x = f.X(marker.x);
    s += "<line x1=\"" + Number(x) + "\" y1=\"" + Number(top) + "\" x2=\"" + Number(x) + "\" y2=\"" +
         Number(f.bottom()) + "\" stroke=\"" + marker.colour + "\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"/>\n";
  }
  LabelRows rows(f.left(), right);
  auto label = [&](double wantedX, double width, const std::string& colour, const std::string& text) {
    double x;
    int row;
    rows.Place(wantedX, width, x, row);
    s += LabelText(x, top + 14 + row * kLabelRow, colour, text);
  };
  for (const PlotBand& band : plot.bands) {
    const double w = TextWidth(band.label, kFont), centre = (f.X(band.from) + f.X(band.to)) / 2;
    label(centre - w / 2, w, band.colour, band.label);
  }
  for (const PlotMarker& marker : plot.markers) {
    const double w = TextWidth(marker.label, kFont), at = f.X(marker.x);
    // To the right of the line, or to its left where the frame ends.
    label(at + 4 + w > right - 2 ? at - 4 - w : at + 4, w, marker.colour, marker.label);
  }
  return s;
}

}  // namespace

std::string RenderSvg(const Plot& plot) {
  const Frame f{plot.xMin, plot.xMax > plot.xMin ? plot.xMax : plot.xMin + 1.0, plot.yMin,
                plot.yMax > plot.yMin ? plot.yMax : plot.yMin + 1.0};
  return Head(plot) + Legend(plot, f) + BandShades(plot, f) + Axes(plot, f) + Curves(plot, f) +
         MarkersAndLabels(plot, f) + "</svg>\n";
}

Envelope ColumnEnvelope(const std::vector<double>& x, const std::vector<double>& y, double xMin, double xMax,
                        int columns) {
  Envelope e;
  const size_t n = std::min(x.size(), y.size());
  if (columns < 1 || !(xMax > xMin)) return e;
  const double width = (xMax - xMin) / columns;
  // Columns with a single sample keep it where it is: a sparse curve is drawn through its points.
  int current = -1, count = 0;
  double hi = 0, lo = 0, at = 0;
  auto flush = [&]() {
    if (current < 0) return;
    e.x.push_back(count == 1 ? at : xMin + (current + 0.5) * width);
    e.high.push_back(hi);
    e.low.push_back(lo);
  };
  const double minusInf = -std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < n; ++i) {
    if (!(x[i] >= xMin && x[i] <= xMax)) continue;
    const int column = std::min(columns - 1, static_cast<int>((x[i] - xMin) / width));
    const double v = std::isfinite(y[i]) ? y[i] : minusInf;
    if (column != current) {
      flush();
      current = column;
      count = 0;
      hi = v;
      lo = v;
      at = x[i];
    }
    ++count;
    hi = std::max(hi, v);
    lo = std::min(lo, v);
  }
  flush();
  return e;
}
