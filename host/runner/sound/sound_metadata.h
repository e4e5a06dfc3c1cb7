// What a sound file carries besides its samples and string tags, as libsndfile exposes it: the
// broadcast extension (bext), the cue points, the instrument chunk with its loops, and the
// channel map. Read from the input, scaled to the output's rate, handed to the output before its
// first sample, and checked against what the output's container holds. Knows nothing of the
// effect or of the command line.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

// The broadcast extension with room for the longest coding history libsndfile keeps.
typedef SF_BROADCAST_INFO_VAR(16384) BroadcastInfo;

struct SoundMetadata {
  bool hasBroadcast = false;
  BroadcastInfo broadcast{};
  std::vector<SF_CUE_POINT> cues;
  bool hasInstrument = false;
  SF_INSTRUMENT instrument{};   // its loops: start and end (one past the last frame) in frames
  std::vector<int> channelMap;  // SF_CHANNEL_MAP_ per channel; empty when the file has none

  bool empty() const { return !hasBroadcast && cues.empty() && !hasInstrument && channelMap.empty(); }
};

// More cue points than this are not carried (a damaged count would otherwise cost memory).
constexpr uint32_t kMaxCuePoints = 10000;

// The metadata of an open file (the parts it does not hold left empty). withChannelMap false
// leaves the channel map out: libsndfile copies it from a buffer sized by the first format chunk
// it read, for the channel count of the last, so a header with two of them (RF64, which takes
// both) has it read past that buffer.
SoundMetadata ReadMetadata(SNDFILE* file, int channels, bool withChannelMap = true);

// The metadata for an output at upFactor / keepEvery times the input's rate: the time reference
// and every position multiplied by upFactor and divided by keepEvery, rounded to nearest (exact
// for a whole factor). A part whose scaled positions pass its field (32 bits for positions, 64
// for the time reference) is left out, and its name added to lost: a cue point or loop that
// passes goes alone, with how many of them went.
SoundMetadata ScaleMetadata(const SoundMetadata& metadata, int64_t upFactor, int64_t keepEvery,
                            std::vector<std::string>& lost);

// Hands the metadata to a file opened for writing, before its first sample.
void WriteMetadata(SNDFILE* file, const SoundMetadata& metadata);

// Leaves out of metadata the parts that a file of this format, rate and channels does not hold,
// and returns their names: found by writing one frame with the metadata into memory and reading
// it back with libsndfile, so that the answer is the library's own for every container.
std::vector<std::string> KeepWhatIsHeld(SoundMetadata& metadata, int format, int sampleRate, int channels);

// "broadcast info, 3 cue points, instrument with 1 loop, channel map", or "" for none.
std::string DescribeMetadata(const SoundMetadata& metadata);

// The summary's account: "broadcast info, 2 cue points; not held by FLAC: channel map", with
// "nothing" for nothing kept.
std::string DescribeCarried(const SoundMetadata& kept, const std::vector<std::string>& lost,
                            const std::string& container);
