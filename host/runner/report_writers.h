// The report's writers: the table (report.txt and stdout), the figures as JSON (report.json)
// and the two pictures (magnitude.svg, spectra.svg), each as the text of its file.
#pragma once

#include <string>

#include "host/runner/measurement.h"

namespace report {

std::string Table(const Figures& f, const std::string& folder);
std::string Json(const Figures& f);
std::string MagnitudeSvg(const Figures& f, const Response& r);
std::string SpectraSvg(const Figures& f, const Spectra& sp);

}  // namespace report
