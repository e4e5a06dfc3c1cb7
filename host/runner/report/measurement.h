// The report's measurements of the effect as the host runs it: its impulse response (and from
// it the filter's magnitude response, passband ripple, image band attenuation, group delay and
// symmetry), and the demo signal streamed through it (image rejection from the spectra in and
// out, and the throughput of Process).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/runner/report/figures.h"

class EffectBank;
class InputSound;
struct ResamplePlan;

namespace report {

// Input samples per analysis segment of the demo's spectra (5.9 Hz per bin at 48 kHz); the
// output's segments are the power of two of at least up factor times as long, so that the
// output's bins are as fine as the input's or finer.
constexpr int kSegmentInput = 8192;
// The demo's channels: its tones and its sweep.
constexpr int kDemoChannels = 2;

// The longest part of a file the report analyses, in seconds, and the most output samples
// (all analysed channels together); and the most channels it analyses (the first ones).
constexpr int kMaxAnalysedSeconds = 60;
constexpr int64_t kMaxAnalysedOutputSamples = int64_t{48} << 20;
constexpr int kMaxReportChannels = 8;
// The most excerpts of a long file.
constexpr int kMostExcerpts = 6;

// Chooses the part of a signal of `frames` frames the report analyses (fig's excerpts): all of
// it when it is short enough, otherwise up to kMostExcerpts excerpts spread
// evenly over it.
void ChooseExcerpts(int64_t frames, int rate, int32_t up, int channels, Figures& fig);

// Feeds 1.0 followed by zeros through the started effect and keeps the first `wanted` outputs
// of the first of its `channels` channels.
bool MeasureImpulse(EffectBank& bank, int channels, int32_t up, int32_t block, int64_t wanted,
                    std::vector<double>& response, std::string& error);
// The filter's figures and its response for the plot, from the effect's impulse response.
bool AnalyseFilter(const std::vector<double>& output, Figures& fig, Response& plot, std::string& error);
// Streams the part of the signal that fig's excerpts name (fig.analysedChannels of its
// channels) through the effect: times Process alone, gathers the spectra of the input and the
// output, the image rejection, the peaks and the clipped samples. An excerpt is preceded by
// enough of the signal to fill the filter, so that it is measured as in a whole run, and its
// outputs are taken the filter's delay (fig.groupDelay, from AnalyseFilter) later than its
// frames, so that both spectra cover the same stretch of the signal.
bool MeasureSignal(EffectBank& bank, InputSound& input, Figures& fig, Spectra& spectra, std::string& error);

// The same for the converter (--rate): the part of the signal that fig's excerpts name through
// the plan, slice by slice as a conversion runs it (the times of ResampleRun alone). Its output
// has no delay, so an excerpt's outputs are those of its frames, each computed from the input
// around it as in a whole run. Fills fig as MeasureSignal does and outputFrames, the outputs of
// the whole signal.
bool MeasureConvertedSignal(const ResamplePlan& plan, InputSound& input, Figures& fig, Spectra& spectra,
                            int64_t& outputFrames, std::string& error);

}  // namespace report
