// The finished output read back (read_back.h).
#include "host/runner/sound/read_back.h"

#include <sndfile.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "host/runner/sound/output_format.h"
#include "host/runner/sound/sndfile_descriptor.h"
#include "host/runner/sound/sndfile_lock.h"

// Opens the finished file through libsndfile and compares what it reports with what was written,
// naming only the first difference: container and encoding, then channels and rate, then frames.
// The library lock is held around opening and closing alone, not while frames are counted or tags
// read.
std::string ReadBackProblem(int fd, int format, int channels, int sampleRate, int64_t frames, SoundStrings& strings) {
  SF_INFO info{};
  std::unique_lock<std::mutex> lock(SndfileLock());
  SNDFILE* check = fd >= 0 ? OpenDescriptor(fd, &info) : nullptr;
  lock.unlock();
  // Leaves out the byte-order bits, so a difference in endianness alone is not reported.
  const int mask = SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK;
  if (check != nullptr && info.frames == SF_COUNT_MAX) {
    // A length the header leaves open (a FLAC stream of no samples declares none): counted.
    std::vector<double> buffer(static_cast<size_t>(1024) * static_cast<size_t>(std::max(info.channels, 1)));
    info.frames = 0;
    sf_count_t n;
    while ((n = sf_readf_double(check, buffer.data(), 1024)) > 0) info.frames += n;
  }
  std::string wrong;
  if (check == nullptr) {
    wrong = "it cannot be read back";
  } else if ((info.format & mask) != (format & mask)) {
    wrong = "it reads back as " + DescribeFormat(info.format);
  } else if (info.channels != channels || info.samplerate != sampleRate) {
    wrong = "it reads back with " + std::to_string(info.channels) + " channels at " + std::to_string(info.samplerate) +
            " Hz";
  } else if (info.frames != frames) {
    wrong =
        "it reads back with " + std::to_string(info.frames) + " of the " + std::to_string(frames) + " frames written";
  }
  if (check != nullptr) {
    // Tags are collected even after a mismatch, and before sf_close, which ends the handle they
    // are read through.
    strings = ReadStrings(check);
    lock.lock();
    sf_close(check);
    lock.unlock();
  }
  return wrong;
}
