// The built-in test signal: kDemoRate Hz stereo, kDemoSeconds long, tones (440, 1000 and
// 5000 Hz) on the left channel and an exponential sweep from 20 Hz to 20 kHz on the right, with
// 5 ms fades at both ends. Computed, not stored: the same samples on every target.
#pragma once

#include <cstdint>

constexpr int kDemoRate = 48000;
constexpr int kDemoSeconds = 4;
constexpr int kDemoChannels = 2;
constexpr int64_t kDemoFrames = int64_t{kDemoRate} * kDemoSeconds;

// Frames [first, first + frames) of the signal, interleaved; the caller keeps them within
// kDemoFrames.
void DemoFrames(int64_t first, int64_t frames, double* interleaved);
