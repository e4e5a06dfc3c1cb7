// A line chart written as SVG text: a frame with a grid and labelled ticks on both axes, a title,
// axis labels, one polyline per series with a legend, and vertical markers. Values outside the
// axis ranges are drawn at the nearest edge; non-finite values are drawn at the bottom.
#pragma once

#include <string>
#include <vector>

struct PlotSeries {
  std::string label;
  std::string colour;  // an SVG colour ("#1f77b4")
  std::vector<double> x, y;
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
  std::string title, xLabel, yLabel;
  double xMin = 0.0, xMax = 1.0, yMin = -100.0, yMax = 0.0;
  std::vector<PlotSeries> series;
  std::vector<PlotMarker> markers;
  std::vector<PlotBand> bands;
};

// The whole document, from "<svg" to "</svg>\n".
std::string RenderSvg(const Plot& plot);

// Reduces a densely sampled curve to at most 2 × columns points for drawing: the x range is cut
// into columns, and each column that holds samples contributes its smallest and largest value
// (in the order they occur), so narrow peaks and nulls stay visible.
void ReduceForDrawing(const std::vector<double>& x, const std::vector<double>& y, double xMin, double xMax, int columns,
                      std::vector<double>& outX, std::vector<double>& outY);
