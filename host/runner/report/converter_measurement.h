// The report's measurements of the converter (--report with --rate), from its plan as a
// conversion at these settings makes it (converter_stream.h):
// - the response from the design: the taps of every phase of the polyphase stage interleaved into
//   the one filter they sample (at L times the rate it reads), and in the two-stage form the
//   steep stage's taps, each transformed on one grid and multiplied; the gain a tone of the input
//   keeps, 20 log10 |H(f)| / L, with nothing relative to 0 Hz, so that the passband's error is the
//   deviation from unit gain. Everything from the lower Nyquist frequency up to that rate's
//   Nyquist frequency is what an image or an alias keeps, since the last stage's decimation folds
//   every part of it into the output band;
// - tones through the converter's own code (ResampleRun): THD+N of a 1 kHz tone and the loudest
//   component besides the tone of tones near the band's edge (and above it, where the rate comes
//   down), on 64-bit values, Kaiser-windowed (beta 30), as bench/conv_quality.cpp measures any
//   converter;
// - an impulse through it: the delay of its output.
#pragma once

#include <string>

#include "dsp/resample.h"
#include "host/runner/report/figures.h"

namespace report {

// The converter's form and its response; plot gets the response in Hz (f) and dB (db) up to
// the higher rate's Nyquist frequency.
bool AnalyseConverter(const ResamplePlan& plan, ConverterFigures& c, Response& plot, std::string& error);
// The tones and the impulse through the converter.
bool MeasureConverterTones(const ResamplePlan& plan, ConverterFigures& c, std::string& error);

}  // namespace report
