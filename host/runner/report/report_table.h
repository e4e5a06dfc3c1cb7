// The report's table: the figures as text, in report.txt and on stdout.
#pragma once

#include <string>
#include <vector>

#include "host/runner/report/figures.h"
#include "host/runner/report/report_pictures.h"

namespace report {

constexpr const char* kTableFile = "report.txt";

// The table, naming the page and the pictures as they lie in `folder`.
std::string Table(const Figures& f, const std::string& folder, const std::vector<Picture>& pictures);
// The converter's (--rate).
std::string ConverterTable(const Figures& f, const ConverterFigures& c, const std::string& folder,
                           const std::vector<Picture>& pictures);

}  // namespace report
