// The output file's descriptor under libsndfile (descriptor_sink.h).
#include "host/runner/sound/descriptor_sink.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "host/runner/sound/riff_chunks.h"
#include "host/runner/system/posix_io.h"

namespace {

// RF64's writer adds its PEAK chunk to a float file whatever it is told, stamped with the clock:
// its sink clears the stamp, so that the bytes depend on the input and the settings alone.
bool ClearsPeakTime(int format) {
  const int subtype = format & SF_FORMAT_SUBMASK;
  return (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64 && (subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE);
}

// The header as libsndfile writes it (from the file's first byte, in one piece), with the time
// stamp of its PEAK chunk zeroed.
std::vector<uint8_t> HeaderWithoutPeakTime(const void* data, sf_count_t count) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::vector<uint8_t> header(bytes, bytes + count);
  ChunkHead peak;
  if (FindChunkBeforeSamples(MemoryHeads{header.data()}, 12, count, false, "PEAK", peak) && peak.size >= 8 &&
      peak.position + 16 <= count) {
    std::memset(header.data() + peak.position + 12, 0, 4);  // past the version
  }
  return header;
}

}  // namespace

DescriptorSink::DescriptorSink(int fd, int64_t start, int format)
    : fd_(fd), start_(start), clearPeakTime_(ClearsPeakTime(format)) {}

SNDFILE* DescriptorSink::Open(SF_INFO& info) { return VirtualIo<DescriptorSink>::Open(*this, SFM_WRITE, info); }

// What this sink wrote, not what the descriptor's file holds: bytes of the file past the output
// (a file opened without being emptied) are none of libsndfile's.
sf_count_t DescriptorSink::Length() { return end_; }

sf_count_t DescriptorSink::Seek(sf_count_t offset, int whence) {
  const int64_t base = whence == SEEK_CUR ? position_ : whence == SEEK_END ? end_ : 0;
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
  if (offset < -base) return -1;
  const off_t at = lseek(fd_, static_cast<off_t>(start_ + base + offset), SEEK_SET);
  if (at < 0) return -1;
  position_ = at - start_;
  return position_;
}

sf_count_t DescriptorSink::Read(void* data, sf_count_t count) {
  const int64_t got = ReadAll(fd_, data, count);
  position_ += got;
  return got;
}

sf_count_t DescriptorSink::Write(const void* data, sf_count_t count) {
  std::vector<uint8_t> header;
  if (clearPeakTime_ && count >= 12 && position_ == 0) {
    header = HeaderWithoutPeakTime(data, count);
    data = header.data();
  }
  const int64_t done = WriteAll(fd_, data, count);
  if (done < count && error_ == 0) error_ = errno;
  position_ += done;
  end_ = std::max(end_, position_);
  return done;
}
