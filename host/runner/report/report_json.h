// The report's figures as JSON (report.json): one object of named numbers and strings, a figure
// not measured as null.
#pragma once

#include <string>

#include "host/runner/report/figures.h"

namespace report {

constexpr const char* kJsonFile = "report.json";

std::string Json(const Figures& f);
// The converter's (--rate): its form and figures, and the signal's as Json gives them.
std::string ConverterJson(const Figures& f, const ConverterFigures& c);

}  // namespace report
