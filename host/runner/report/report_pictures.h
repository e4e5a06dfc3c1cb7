// The report's pictures, one SVG file each, on axes chosen from the settings: the magnitude
// response over the whole output band and its passband zoomed, the impulse response, and the
// spectra in and out with the images marked (and near the input's band too when the up factor is
// above kNearSpectraAbove).
#pragma once

#include <string>
#include <vector>

#include "host/runner/report/figures.h"

namespace report {

constexpr int kNearSpectraAbove = 4;

struct Picture {
  std::string file;     // "magnitude.svg"
  std::string caption;  // one line under the picture on the page
  std::string svg;
};

std::vector<Picture> Pictures(const Figures& f, const Response& r, const Spectra& sp);
// The converter's (--rate): its response over the whole band of the higher rate (r in Hz), its
// passband zoomed, and the spectra of the signal in and out.
std::vector<Picture> ConverterPictures(const Figures& f, const ConverterFigures& c, const Response& r,
                                       const Spectra& sp);
// The file of every picture of any setting.
std::vector<std::string> PictureFileNames();

}  // namespace report
