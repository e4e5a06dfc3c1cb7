// The runner's progress bar on a terminal: one line on stderr, redrawn in place, never wider
// than the terminal (measured again after SIGWINCH, signals.h), with the elapsed and the
// remaining time; for a stream, whose length is known only at its end, the input's time and
// frames read so far and the elapsed time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

class Progress {
 public:
  // total: the input's frames, or -1 for a stream (then shown once kShownSeconds of it at rate
  // have come). Shown only when shown is set and total is not 0.
  Progress(int64_t total, int rate, bool shown);
  // The input's seconds from which the bar is shown: a file's length, or what a stream has brought.
  static constexpr int64_t kShownSeconds = 10;
  // Redraws when the percentage (a stream's: the input's whole seconds) changes or a second
  // has passed.
  void Update(int64_t done);
  // Ends the line, when one was drawn.
  void Finish();

 private:
  // Draws the first of forms that fits the terminal (the last cut to fit when none does).
  void Draw(const std::string* forms, size_t count);

  int64_t total_;
  int rate_;
  bool shown_;
  std::chrono::steady_clock::time_point begin_;
  // The width taken when the terminal does not say its own.
  static constexpr int kAssumedColumns = 80;

  int columns_ = kAssumedColumns;
  int64_t lastStep_ = -1;  // the percentage, or a stream's whole seconds, last drawn
  double lastDrawn_ = 0.0;
  size_t drawn_ = 0;
};
