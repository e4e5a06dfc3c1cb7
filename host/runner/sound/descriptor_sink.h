// The output file's descriptor under libsndfile, through its virtual I/O: the same bytes as
// libsndfile's own file I/O, with the first failed write of the run noted (libsndfile ignores
// some, such as those inside sf_close), and the time stamp of RF64's PEAK chunk cleared. The
// file libsndfile sees begins at the sink's start: its seeks, its length and its header's
// rewrite never reach the bytes before it. Knows nothing of the effect or the command line.
#pragma once

#include <sndfile.h>

#include <cstdint>

#include "host/runner/sound/virtual_io.h"

class DescriptorSink {
 public:
  DescriptorSink() = default;
  // Writes a file of this libsndfile format word to fd, which stays the caller's, from its byte
  // start on (standard output redirected into a file may already hold bytes). fd must stand at
  // start, and be moved by no one else while the sink writes (nor be open with O_APPEND).
  DescriptorSink(int fd, int64_t start, int format);

  // Opens the file for writing with libsndfile; null with sf_strerror(nullptr) set otherwise.
  // The sink must outlive the SNDFILE.
  SNDFILE* Open(SF_INFO& info);
  // errno of the first write that failed; 0 while none has.
  int error() const { return error_; }
  // The bytes written from start on: the file's length as libsndfile sees it.
  int64_t length() const { return end_; }

 private:
  friend class VirtualIo<DescriptorSink>;
  sf_count_t Length();
  sf_count_t Seek(sf_count_t offset, int whence);
  sf_count_t Read(void* data, sf_count_t count);
  sf_count_t Write(const void* data, sf_count_t count);
  sf_count_t Tell() { return position_; }

  int fd_ = -1;
  int error_ = 0;
  int64_t start_ = 0;           // the file's first byte in fd
  int64_t position_ = 0;        // fd's offset less start_
  int64_t end_ = 0;             // the furthest byte written, less start_
  bool clearPeakTime_ = false;  // the header's PEAK chunk written with a time stamp of zero
};
