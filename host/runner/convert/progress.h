// The runner's progress bar on a terminal: one line on stderr, redrawn in place, never wider
// than the terminal (measured again after SIGWINCH, signals.h), with the elapsed and the
// remaining time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

class Progress {
 public:
  // Shown only when shown is set and total > 0.
  Progress(int64_t total, bool shown);
  // Redraws when the percentage changes or a second has passed.
  void Update(int64_t done);
  // Ends the line, when one was drawn.
  void Finish();

 private:
  int64_t total_;
  bool shown_;
  std::chrono::steady_clock::time_point begin_;
  // The width taken when the terminal does not say its own.
  static constexpr int kAssumedColumns = 80;

  int columns_ = kAssumedColumns;
  int lastPercent_ = -1;
  double lastDrawn_ = 0.0;
  size_t drawn_ = 0;
};
