// tarvex-run --report DIR [IN]: the quality of the effect at the configured up factor and tap
// count, measured as the host runs it (through the module's table, block by block):
// - the filter's magnitude response, from the impulse response of the effect (output / L are
//   the taps): passband ripple up to kBandFraction / L of the output rate (figures.h), and the
//   smallest attenuation of the first image band, (1 − kBandFraction) / L to
//   (1 + kBandFraction) / L clipped to the output Nyquist, relative to the gain at 0 Hz, and the
//   smallest of every band above the input's Nyquist frequency, 1 / 2L to 1 / 2;
// - the group delay in output samples (the centroid of the squared impulse response) and how
//   symmetric the response is;
// - on the signal (IN, or the demo signal without it): the image rejection, the output's energy
//   below the input's Nyquist frequency over its energy above it, from Hann-windowed,
//   half-overlapping FFT segments; the loudest image, the peaks and the samples past full scale;
//   the throughput of Process. A long IN is measured on a bounded part (measurement.h).
// Writes DIR/report.html (the page), DIR/report.txt (the table also printed on stdout),
// DIR/report.json (the figures) and the pictures as SVG files, all or none.
#pragma once

#include <string>

struct RunSettings;

// True when the report was written and printed; otherwise false with a one-line error.
bool WriteReport(const RunSettings& options, std::string& error);
