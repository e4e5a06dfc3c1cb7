// The words and numbers the table (report_table.h) and the page (report_page.h) share, so that a
// figure reads the same in both: its decibels and levels, the lengths of the signal and the
// part measured.
#pragma once

#include <cstdint>
#include <string>

#include "host/runner/report/figures.h"

namespace report {

// "12.34 dB" (with `decimals` decimals), or what an infinite figure means.
std::string DbText(double v, int decimals = 2);
// "-3.10 dBFS", or what minus infinity means.
std::string LevelText(double v);
// "2.500 s".
std::string SecondsText(int64_t frames, int rate);
// Seconds, or as a clock ("1:02", "1:09:55") from a minute on or where clock is set (the times
// within a file of a minute or longer).
std::string Duration(int64_t frames, int rate, bool clock = false);
// "1 channel", "2 channels".
std::string ChannelsText(int channels);
// Which part was measured: all of it, or which excerpts, and which channels.
std::string PartText(const Figures& f);
// The NaN and infinite samples measured: "1 input sample NaN or infinite, the first at 0.257 s
// (frame 12345) on channel 1; 97 output samples not finite"; empty when there are none.
std::string NonFiniteText(const Figures& f);

// How the table and the page show the figures both hold.
struct ShownFigures {
  std::string passbandRipple, imageAttenuation, imagesAttenuation, dcGain, rejection, imagePeak, outputPeak, clipping;
};
ShownFigures ShowFigures(const Figures& f);

// How the table and the page show the converter's figures.
struct ShownConverter {
  std::string passband90, passband95, flatTo, designWorst, measuredWorst, thdn, dcGain, delay, length, clipping;
};
ShownConverter ShowConverter(const Figures& f, const ConverterFigures& c);

}  // namespace report
