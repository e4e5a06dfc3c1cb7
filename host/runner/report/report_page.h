// The report's page (report.html): the settings, the figures with what each means, and the
// pictures, in one self-contained page: inline CSS and SVG, no script, no font or file from
// elsewhere.
#pragma once

#include <string>
#include <vector>

#include "host/runner/report/figures.h"
#include "host/runner/report/report_pictures.h"

namespace report {

constexpr const char* kPageFile = "report.html";

std::string Html(const Figures& f, const std::vector<Picture>& pictures);
// The converter's page (--rate): the same page of its own figures.
std::string ConverterHtml(const Figures& f, const ConverterFigures& c, const std::vector<Picture>& pictures);

}  // namespace report
