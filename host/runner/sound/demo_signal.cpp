// The built-in test signal (demo_signal.h).
#include "host/runner/sound/demo_signal.h"

#include <cmath>

#include "host/runner/system/numbers.h"

namespace {

// The signal at frame n, channel c, with 5 ms fades at both ends.
double DemoSample(int64_t n, int channel) {
  const double rate = kDemoRate;
  const double t = static_cast<double>(n) / rate;
  const double length = kDemoSeconds;
  const double fade = 0.005;
  double gain = 1.0;
  if (t < fade) gain = 0.5 - 0.5 * std::cos(kPi * t / fade);
  if (length - t < fade) gain = 0.5 - 0.5 * std::cos(kPi * (length - t) / fade);
  if (channel == 0) {
    return gain * (0.3 * std::sin(2 * kPi * 440.0 * t) + 0.2 * std::sin(2 * kPi * 1000.0 * t) +
                   0.1 * std::sin(2 * kPi * 5000.0 * t));
  }
  // Exponential sweep from 20 Hz to 20 kHz over the whole signal.
  const double f0 = 20.0, f1 = 20000.0, k = std::log(f1 / f0);
  const double phase = 2 * kPi * f0 * length / k * (std::exp(t / length * k) - 1.0);
  return gain * 0.5 * std::sin(phase);
}

}  // namespace

void DemoFrames(int64_t first, int64_t frames, double* interleaved) {
  for (int64_t i = 0; i < frames; ++i) {
    for (int c = 0; c < kDemoChannels; ++c) interleaved[i * kDemoChannels + c] = DemoSample(first + i, c);
  }
}
