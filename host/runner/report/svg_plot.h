// A chart written as SVG text: a frame with a grid and labelled ticks on both axes, a title, axis
// labels, a legend above the frame, curves, shaded bands of the x axis and vertical markers.
//
// The layout holds at any data: a curve denser than the frame's pixel columns is drawn as its
// envelope per column (ColumnEnvelope), values outside the axis ranges are drawn at the nearest
// edge (non-finite ones at the bottom), and the labels of bands and markers are placed in rows
// at the top of the frame so that no label box overlaps another or leaves the picture (their
// widths are estimated generously from the font size). Every text element carries a class
// (title, axis, tick, legend, label) so that a page can be checked in a browser.
#pragma once

#include <string>
#include <vector>

struct PlotSeries {
  std::string label;
  std::string colour;  // an SVG colour ("#1f77b4")
  // The points of the curve, in data units. With low set (one value per point), the curve is a
  // band from low to y, filled (the envelope of a signed response).
  std::vector<double> x, y, low;
  bool dots = false;  // a dot at every point (a short impulse response)
};

struct PlotMarker {
  double x = 0.0;
  std::string label;
  std::string colour;
};

// A band of the x axis shaded behind the series.
struct PlotBand {
  double from = 0.0, to = 0.0;
  std::string label;
  std::string colour;
};

struct Plot {
  std::string id = "plot";  // unique on a page that holds several pictures
  std::string title, xLabel, yLabel;
  double xMin = 0.0, xMax = 1.0, yMin = -100.0, yMax = 0.0;
  std::vector<PlotSeries> series;
  std::vector<PlotMarker> markers;
  std::vector<PlotBand> bands;
};

// The picture's size and the frame's pixel columns (the resolution of ColumnEnvelope).
constexpr int kPlotWidth = 860, kPlotHeight = 440;
constexpr int kPlotLeft = 84, kPlotRight = 36;
constexpr int kPlotColumns = kPlotWidth - kPlotLeft - kPlotRight;

// The whole document, from "<svg" to "</svg>\n".
std::string RenderSvg(const Plot& plot);

// A densely sampled curve reduced to one point per column of [xMin, xMax] that holds samples (at
// the column's centre): its largest value (high) and smallest (low). A non-finite value counts as
// the lowest; a column of only non-finite values gives minus infinity. Columns without samples
// are left out, so that a sparse curve keeps its own points.
struct Envelope {
  std::vector<double> x, high, low;
};
Envelope ColumnEnvelope(const std::vector<double>& x, const std::vector<double>& y, double xMin, double xMax,
                        int columns);

// A "nice" axis range: [lo, hi] widened to multiples of a 1, 2 or 5 step giving about `intervals`
// intervals.
void NiceRange(double& lo, double& hi, int intervals);

// Text made safe inside SVG and HTML markup, element content and quoted attributes alike.
std::string MarkupEscape(const std::string& text);
