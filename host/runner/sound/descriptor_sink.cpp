// The output file's descriptor under libsndfile (descriptor_sink.h).
#include "host/runner/sound/descriptor_sink.h"

#include <sys/stat.h>
#include <unistd.h>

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

sf_count_t DescriptorSink::Length() {
  struct stat st {};
  return fstat(fd_, &st) == 0 ? st.st_size : -1;
}

sf_count_t DescriptorSink::Seek(sf_count_t offset, int whence) {
  return lseek(fd_, static_cast<off_t>(offset), whence);
}

sf_count_t DescriptorSink::Read(void* data, sf_count_t count) { return ReadAll(fd_, data, count); }

sf_count_t DescriptorSink::Write(const void* data, sf_count_t count) {
  std::vector<uint8_t> header;
  if (clearPeakTime_ && count >= 12 && lseek(fd_, 0, SEEK_CUR) == start_) {
    header = HeaderWithoutPeakTime(data, count);
    data = header.data();
  }
  const int64_t done = WriteAll(fd_, data, count);
  if (done < count && error_ == 0) error_ = errno;
  return done;
}

sf_count_t DescriptorSink::Tell() { return lseek(fd_, 0, SEEK_CUR); }
