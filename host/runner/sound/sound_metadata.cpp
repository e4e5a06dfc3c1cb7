// A sound file's metadata through libsndfile (sound_metadata.h): read, scaled to a new rate,
// written, and held against what a container keeps.
#include "host/runner/sound/sound_metadata.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "host/runner/sound/sndfile_lock.h"
#include "host/runner/sound/virtual_io.h"
#include "host/runner/system/text.h"

namespace {

// The cue points of SFC_GET_CUE / SFC_SET_CUE: a count followed by the points.
struct CueBlock {
  // The points start at the offset SF_CUES_VAR gives them.
  explicit CueBlock(size_t count) : bytes(kPointsOffset + count * sizeof(SF_CUE_POINT)), count(count) {}
  uint8_t* data() { return bytes.data(); }
  int size() const { return static_cast<int>(bytes.size()); }
  SF_CUE_POINT* points() { return reinterpret_cast<SF_CUE_POINT*>(bytes.data() + kPointsOffset); }
  uint32_t* countField() { return reinterpret_cast<uint32_t*>(bytes.data()); }
  static constexpr size_t kPointsOffset = offsetof(SF_CUES, cue_points);
  std::vector<uint8_t> bytes;
  // How many points the buffer has room for. countField() is the separate count inside the buffer,
  // which libsndfile fills on a read and the writer must set, so a reader trusts only the smaller
  // of the two.
  size_t count;
};

// value × up / every, rounded to nearest; false when it passes limit.
bool ScaleRounded(uint64_t value, uint64_t up, uint64_t every, uint64_t limit, uint64_t& scaled) {
  // Splitting off the whole multiples keeps the product small. For 100 × 160 / 147, whole is 0,
  // rest is 100 and part is (16000 + 73) / 147 = 109, the nearest to 108.84. Both factors must be
  // above zero, since each is a divisor here.
  const uint64_t whole = value / every, rest = value % every;
  // Dividing the limit instead of multiplying first means whole * up below cannot wrap.
  if (whole > limit / up) return false;
  const uint64_t part = (rest * up + every / 2) / every;  // rest < every and up below 2^31: no overflow
  // part is at most up, which is far below either limit in use, so the subtraction cannot go below
  // zero, and the sum is formed only once it is known to fit.
  if (whole * up > limit - part) return false;
  scaled = whole * up + part;
  return true;
}

// Scales a 32-bit position in place; on false the value is left as it was.
bool Scale(uint32_t& value, int64_t up, int64_t every) {
  uint64_t scaled = 0;
  if (!ScaleRounded(value, static_cast<uint64_t>(up), static_cast<uint64_t>(every), UINT32_MAX, scaled)) return false;
  value = static_cast<uint32_t>(scaled);
  return true;
}

// "cue points (past the 32-bit positions at the new rate)", or "2 of 5 cue points (...)" when
// some of them fit.
std::string PartLost(size_t dropped, size_t given, const char* parts) {
  return (dropped < given ? std::to_string(dropped) + " of " + std::to_string(given) + " " : std::string()) + parts +
         " (past the 32-bit positions at the new rate)";
}

uint64_t TimeReference(const BroadcastInfo& info) {
  // The high word is widened before the shift, which would otherwise push it out of 32 bits. High
  // 1 and low 5 give 4294967301.
  return uint64_t{info.time_reference_high} << 32 | info.time_reference_low;
}

// A file in memory for libsndfile's virtual input and output.
struct MemoryFile {
  std::vector<uint8_t> bytes;
  sf_count_t position = 0;

  sf_count_t Length() { return static_cast<sf_count_t>(bytes.size()); }
  sf_count_t Seek(sf_count_t offset, int whence) {
    const sf_count_t base = whence == SEEK_CUR ? position : whence == SEEK_END ? Length() : 0;
    // Only a position before the start is refused. One past the end is allowed: a read there gives
    // 0 bytes, and a write fills the gap.
    if (base + offset < 0) return -1;
    position = base + offset;
    return position;
  }
  sf_count_t Read(void* out, sf_count_t count) {
    // Past the end, Length() - position is negative, and the outer max turns that into 0 bytes
    // instead of a huge copy.
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, Length() - position));
    if (n > 0) std::memcpy(out, bytes.data() + position, static_cast<size_t>(n));
    position += n;
    return n;
  }
  sf_count_t Write(const void* in, sf_count_t count) {
    // Grows only when the write passes the end, with any gap zeroed by resize. A header rewritten
    // at the start therefore leaves the samples after it alone.
    if (position + count > Length()) bytes.resize(static_cast<size_t>(position + count));
    std::memcpy(bytes.data() + position, in, static_cast<size_t>(count));
    position += count;
    return count;
  }
  sf_count_t Tell() { return position; }
};

// Every SF_CHANNEL_MAP_ position by its short name, "-" for a channel the map leaves unassigned.
constexpr const char* kChannelNames[] = {
    "-",   "M",   "L",   "R",   "C",   "L",   "R",   "C",   "Cs",  "Ls",  "Rs",  "LFE", "Lc",  "Rc",
    "SL",  "SR",  "Tc",  "Tfl", "Tfr", "Tfc", "Trl", "Trr", "Trc", "W",   "X",   "Y",   "Z",
};
// ChannelName checks a position against SF_CHANNEL_MAP_MAX alone, so a table shorter than that
// would be read past its end.
static_assert(sizeof kChannelNames / sizeof kChannelNames[0] == SF_CHANNEL_MAP_MAX, "a name for every position");

// Positions may come straight from a file, so one outside the table is shown as "?" instead of
// being used as an index.
const char* ChannelName(int position) {
  return position >= 0 && position < SF_CHANNEL_MAP_MAX ? kChannelNames[position] : "?";
}

// What a file of this format, rate and channels keeps of metadata: one frame written with it into
// memory, and read back.
SoundMetadata HeldInMemory(const SoundMetadata& metadata, int format, int sampleRate, int channels) {
  MemoryFile memory;
  SF_INFO info{};
  info.format = format;
  info.samplerate = sampleRate;
  info.channels = channels;
  SoundMetadata held;
  // Held over both the writing and the reading handle. The mutex is not recursive, so a caller of
  // KeepWhatIsHeld must not already hold it when there is metadata to test.
  std::lock_guard<std::mutex> lock(SndfileLock());
  if (SNDFILE* file = VirtualIo<MemoryFile>::Open(memory, SFM_WRITE, info)) {
    WriteMetadata(file, metadata);
    const std::vector<double> frame(static_cast<size_t>(channels), 0.0);
    sf_writef_double(file, frame.data(), 1);
    // The header and the chunks that follow the samples are complete only after the close, so the
    // bytes must not be read back before it.
    sf_close(file);
    // Writer and reader share one position, which the writer leaves wherever it stopped.
    memory.position = 0;
    SF_INFO back{};
    // When either open fails, held stays empty, and KeepWhatIsHeld then reports each part it was
    // given as missing.
    if (SNDFILE* reread = VirtualIo<MemoryFile>::Open(memory, SFM_READ, back)) {
      held = ReadMetadata(reread, channels);
      sf_close(reread);
    }
  }
  return held;
}

}  // namespace

// Each part is asked for on its own, so a file lacking one still yields the others.
SoundMetadata ReadMetadata(SNDFILE* file, int channels, bool withChannelMap) {
  SoundMetadata m;
  // The whole structure is handed over: libsndfile copies as much of its coding history as fits.
  auto broadcast = std::make_unique<BroadcastInfo>();
  if (sf_command(file, SFC_GET_BROADCAST_INFO, broadcast.get(), sizeof(BroadcastInfo)) == SF_TRUE) {
    m.hasBroadcast = true;
    m.broadcast = *broadcast;
    // The size field may claim more history than the buffer holds; clamping it keeps later uses of
    // it as a length inside the array.
    m.broadcast.coding_history_size =
        std::min<uint32_t>(m.broadcast.coding_history_size, sizeof m.broadcast.coding_history);
  }
  uint32_t count = 0;
  if (sf_command(file, SFC_GET_CUE_COUNT, &count, sizeof count) == SF_TRUE && count > 0) {
    // Memory follows the capped count: a header claiming 25000 points gets room for 10000.
    CueBlock block(std::min(count, kMaxCuePoints));
    if (sf_command(file, SFC_GET_CUE, block.data(), block.size()) == SF_TRUE) {
      // The count written into the block need not match the room made for it, so the smaller one
      // bounds the copy.
      const size_t held = std::min<size_t>(*block.countField(), block.count);
      m.cues.assign(block.points(), block.points() + held);
    }
  }
  SF_INSTRUMENT instrument{};
  if (sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE) {
    m.hasInstrument = true;
    m.instrument = instrument;
    // SF_INSTRUMENT has 16 loop slots, and the code below indexes them up to loop_count, which
    // comes from the file.
    m.instrument.loop_count = std::clamp(m.instrument.loop_count, 0, 16);
  }
  if (channels > 0 && withChannelMap) {
    std::vector<int> map(static_cast<size_t>(channels), 0);
    // The size is in bytes, one int per channel. A map that assigns no channel at all counts as no
    // map, so it is neither carried nor reported as lost.
    if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int))) == SF_TRUE &&
        std::any_of(map.begin(), map.end(), [](int p) { return p != SF_CHANNEL_MAP_INVALID; })) {
      m.channelMap = map;
    }
  }
  return m;
}

// Works on a copy and appends to lost without clearing it. The channel map holds no positions and
// passes through unchanged. Both factors must be positive.
SoundMetadata ScaleMetadata(const SoundMetadata& metadata, int64_t upFactor, int64_t keepEvery,
                            std::vector<std::string>& lost) {
  SoundMetadata m = metadata;
  if (m.hasBroadcast) {
    uint64_t scaled = 0;
    // One hour at 44100 Hz is 158760000 samples; times 160 / 147 it becomes 172800000, the same
    // hour at 48000 Hz.
    if (!ScaleRounded(TimeReference(m.broadcast), static_cast<uint64_t>(upFactor), static_cast<uint64_t>(keepEvery),
                      UINT64_MAX, scaled)) {
      m.hasBroadcast = false;
      lost.push_back("broadcast info (its time reference passes 64 bits at the new rate)");
    } else {
      m.broadcast.time_reference_low = static_cast<uint32_t>(scaled);
      m.broadcast.time_reference_high = static_cast<uint32_t>(scaled >> 32);
    }
  }
  // A point or loop whose positions pass 32 bits goes; those that fit stay.
  const size_t cuesGiven = m.cues.size();
  std::vector<SF_CUE_POINT> cues;
  for (SF_CUE_POINT cue : m.cues) {
    // The point is in the data chunk, sample_offset frames from its start: the input's byte
    // offsets mean nothing in the output's encoding.
    cue.chunk_start = 0;
    cue.block_start = 0;
    // At 2 / 1 a position of 3000000000 would become 6000000000, past 4294967295, so the point is
    // dropped. The cue is a copy, so a position already scaled when the offset fails does no harm.
    if (Scale(cue.position, upFactor, keepEvery) && Scale(cue.sample_offset, upFactor, keepEvery)) cues.push_back(cue);
  }
  m.cues = cues;
  if (cues.size() < cuesGiven) lost.push_back(PartLost(cuesGiven - cues.size(), cuesGiven, "cue points"));
  if (m.hasInstrument) {
    const int loopsGiven = m.instrument.loop_count;
    int kept = 0;
    for (int i = 0; i < loopsGiven; ++i) {
      auto loop = m.instrument.loops[i];
      // Compacts in place: kept never passes i, so no loop is overwritten before it is read. If
      // only the second of three fails, the third moves to slot 1 and kept ends at 2.
      if (Scale(loop.start, upFactor, keepEvery) && Scale(loop.end, upFactor, keepEvery)) m.instrument.loops[kept++] = loop;
    }
    // Slots from kept on still hold old loops, and only this count hides them. At 0 the instrument
    // itself stays, without loops.
    m.instrument.loop_count = kept;
    if (kept < loopsGiven) {
      lost.push_back(PartLost(static_cast<size_t>(loopsGiven - kept), static_cast<size_t>(loopsGiven), "loops"));
    }
  }
  return m;
}

// The results of sf_command are not looked at here. KeepWhatIsHeld finds out what a container
// refuses by writing through this same function and comparing what comes back.
void WriteMetadata(SNDFILE* file, const SoundMetadata& metadata) {
  if (metadata.hasBroadcast) {
    // The writer takes the header with the coding history it holds, not the whole buffer, and
    // refuses a buffer as long as its own (it appends a line of its own to the history).
    BroadcastInfo copy = metadata.broadcast;
    // Leaves one byte for the terminator: the longest history is cut to 16383 bytes, so the index
    // on the next line stays inside the array.
    copy.coding_history_size = std::min<uint32_t>(copy.coding_history_size, sizeof copy.coding_history - 1);
    copy.coding_history[copy.coding_history_size] = '\0';
    sf_command(file, SFC_SET_BROADCAST_INFO, &copy,
               static_cast<int>(offsetof(BroadcastInfo, coding_history) + copy.coding_history_size));
  }
  if (!metadata.cues.empty()) {
    // Sized for exactly these points and zeroed, so the count has to be filled in as well as the
    // points.
    CueBlock block(metadata.cues.size());
    *block.countField() = static_cast<uint32_t>(metadata.cues.size());
    std::copy(metadata.cues.begin(), metadata.cues.end(), block.points());
    sf_command(file, SFC_SET_CUE, block.data(), block.size());
  }
  if (metadata.hasInstrument) {
    SF_INSTRUMENT copy = metadata.instrument;
    sf_command(file, SFC_SET_INSTRUMENT, &copy, sizeof copy);
  }
  if (!metadata.channelMap.empty()) {
    std::vector<int> map = metadata.channelMap;
    sf_command(file, SFC_SET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int)));
  }
}

// Edits metadata in place, so afterwards it holds only what may be promised for the output. One
// trial file carries all the parts together, and each is then judged by the fields that matter.
std::vector<std::string> KeepWhatIsHeld(SoundMetadata& metadata, int format, int sampleRate, int channels) {
  std::vector<std::string> missing;
  if (metadata.empty()) return missing;
  const SoundMetadata held = HeldInMemory(metadata, format, sampleRate, channels);
  // The time reference and description stand for the whole block; the coding history cannot be
  // compared, as the writer adds to it. strncmp is bounded because a full description field need
  // not end in a zero.
  if (metadata.hasBroadcast &&
      !(held.hasBroadcast && TimeReference(held.broadcast) == TimeReference(metadata.broadcast) &&
        std::strncmp(held.broadcast.description, metadata.broadcast.description,
                     sizeof metadata.broadcast.description) == 0)) {
    metadata.hasBroadcast = false;
    missing.push_back("broadcast info");
  }
  if (!metadata.cues.empty()) {
    // The sizes are compared first, since std::equal reads as many points from metadata as held
    // has. Order counts; names and chunk fields do not.
    const bool same =
        held.cues.size() == metadata.cues.size() &&
        std::equal(held.cues.begin(), held.cues.end(), metadata.cues.begin(), [](const auto& a, const auto& b) {
          return a.position == b.position && a.sample_offset == b.sample_offset;
        });
    if (!same) {
      metadata.cues.clear();
      missing.push_back("cue points");
    } else {
      bool namesLost = false;
      for (size_t i = 0; i < held.cues.size(); ++i) {
        // Only a name that vanished counts, not one that came back shortened. A single loss clears
        // the names of all the points, while their positions stay.
        if (metadata.cues[i].name[0] != '\0' && held.cues[i].name[0] == '\0') namesLost = true;
      }
      if (namesLost) {
        for (SF_CUE_POINT& cue : metadata.cues) cue.name[0] = '\0';
        missing.push_back("cue names");
      }
    }
  }
  if (metadata.hasInstrument) {
    // The base note stands for the instrument as a whole: if it does not survive, the loops go
    // with it and are not compared.
    if (!held.hasInstrument || held.instrument.basenote != metadata.instrument.basenote) {
      missing.push_back(metadata.instrument.loop_count > 0 ? "instrument with its loops" : "instrument");
      metadata.hasInstrument = false;
    } else if (metadata.instrument.loop_count > 0) {
      // Comparing the counts first keeps the walk within the loops both sides have, and it stops
      // at the first difference.
      bool same = held.instrument.loop_count == metadata.instrument.loop_count;
      for (int i = 0; same && i < held.instrument.loop_count; ++i) {
        same = held.instrument.loops[i].start == metadata.instrument.loops[i].start &&
               held.instrument.loops[i].end == metadata.instrument.loops[i].end &&
               held.instrument.loops[i].mode == metadata.instrument.loops[i].mode;
      }
      if (!same) {
        // One differing loop drops them all, but the instrument stays.
        metadata.instrument.loop_count = 0;
        missing.push_back("loops");
      }
    }
  }
  if (!metadata.channelMap.empty() && held.channelMap != metadata.channelMap) {
    metadata.channelMap.clear();
    missing.push_back("channel map");
  }
  return missing;
}

std::string DescribeMetadata(const SoundMetadata& metadata) {
  std::vector<std::string> parts;
  if (metadata.hasBroadcast) parts.push_back("broadcast info");
  if (!metadata.cues.empty()) parts.push_back(Plural(metadata.cues.size(), "cue point", "cue points"));
  if (metadata.hasInstrument) {
    const int loops = metadata.instrument.loop_count;
    parts.push_back(loops > 0 ? "instrument with " + Plural(static_cast<size_t>(loops), "loop", "loops")
                              : "instrument");
  }
  if (!metadata.channelMap.empty()) {
    std::string map = "channel map";
    // A map of left, right and an unassigned channel reads "channel map L R -".
    for (int position : metadata.channelMap) map += std::string(" ") + ChannelName(position);
    parts.push_back(map);
  }
  return Join(parts);
}

std::string DescribeCarried(const SoundMetadata& kept, const std::vector<std::string>& lost,
                            const std::string& container) {
  const std::string text = DescribeMetadata(kept);
  // With nothing lost the container is not mentioned. With everything lost the text reads like
  // "nothing; not held by FLAC: channel map".
  return (text.empty() ? "nothing" : text) + (lost.empty() ? "" : "; not held by " + container + ": " + Join(lost));
}
