// The report's writers: the table (report.txt and stdout), the figures as JSON (report.json), the
// pictures (one SVG file each) and the page that puts them together (report.html), each as the
// text of its file.
#pragma once

#include <string>
#include <vector>

#include "host/runner/report/figures.h"

namespace report {

struct Picture {
  std::string file;     // "magnitude.svg"
  std::string caption;  // one line under the picture on the page
  std::string svg;
};

std::string Table(const Figures& f, const std::string& folder, const std::vector<Picture>& pictures);
std::string Json(const Figures& f);
// The pictures, on axes chosen from the settings: the magnitude response over the whole output
// band and its passband zoomed, the impulse response, and the spectra in and out with the images
// marked (and near the input's band too when the up factor is above 4).
std::vector<Picture> Pictures(const Figures& f, const Response& r, const Spectra& sp);
// Every name of a file the report may write (the pictures of any setting among them): a new
// report replaces them all, so that no picture of an earlier report stays beside it.
std::vector<std::string> ReportFileNames();
// One self-contained page: inline CSS and SVG, no script, no font or file from elsewhere.
std::string Html(const Figures& f, const std::vector<Picture>& pictures);

}  // namespace report
