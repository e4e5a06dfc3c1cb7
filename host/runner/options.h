// The runner's command line: tarvex-run [options] IN OUT, tarvex-run [options] IN... DIR,
// tarvex-run [options] --demo OUT, or tarvex-run [options] --report DIR [IN]. Parsed with
// getopt_long (long options, their unambiguous prefixes and the short forms); parsing only checks
// the words and the ranges the runner accepts, files are looked at later. Every refusal here is
// a usage error (kExitUsage).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/runner/convert/run_settings.h"

// Fills settings from argv; false with a one-line message (without the program's prefix).
bool ParseOptions(int argc, char** argv, RunSettings& settings, std::string& error);

// The text of --help (usage.cpp), its ranges and defaults taken from the settings' own constants.
std::string UsageText();
