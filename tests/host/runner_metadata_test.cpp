// What a file carries besides its samples, through tarvex-run: the broadcast info (bext) with its
// time reference, cue points, the instrument chunk with its loops and the channel map, scaled to
// the output's rate and read back with libsndfile; the summary names what the output's container
// does not hold; the samples are those of the same file without them.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <regex>

#include "tests/host/runner_harness.h"

namespace {

// Room for 1024 bytes of coding history. WriteInput and ReadCarried use the same type, so the
// sizeof each passes to libsndfile covers the whole block.
typedef SF_BROADCAST_INFO_VAR(1024) Broadcast;
// Holds up to eight cue points: ReadCarried stops at that bound, and a case must give WriteInput
// no more than that.
typedef SF_CUES_VAR(8) Cues;

// What an input is given, and what is read back from an output.
struct Carried {
  // Kept apart from the strings, so that a missing chunk differs from one whose texts are empty.
  bool broadcast = false;
  uint64_t timeReference = 0;
  std::string description, originator, date, time;
  std::vector<std::pair<uint32_t, uint32_t>> cues;  // position, sample offset
  // Separate from loops, because an instrument may be kept after all its loops were left out.
  bool instrument = false;
  int basenote = 0, gain = 0;
  std::vector<std::array<uint32_t, 4>> loops;  // mode, start, end, count
  // One SF_CHANNEL_MAP_ value per channel, in channel order; empty when there is no map.
  std::vector<int> channelMap;
};

// Bits, so that a case can combine the parts it gives and, separately, the parts it expects back.
enum Part { kBroadcast = 1, kCues = 2, kInstrument = 4, kChannelMap = 8 };

// A 2^32 + 1000 time reference carries into the high word when scaled.
Carried Fixture(int parts, int channels) {
  Carried c;
  if (parts & kBroadcast) {
    c.broadcast = true;
    // Both words are in use: high 1, low 1000. Times 3 this is 12884904888, high 3 and low 3000,
    // so scaling the low word alone would show.
    c.timeReference = (uint64_t{1} << 32) + 1000;
    c.description = "Take 3, room mic";
    c.originator = "Tarvex test";
    // Exactly 10 characters here and 8 in the time: WriteInput copies the full width of both
    // fields, so shorter strings would be read past their end.
    c.date = "2026-12-31";
    c.time = "23:59:58";
  }
  // All within the 500 frames that WriteInput writes; 499 is the last frame.
  if (parts & kCues) c.cues = {{10, 10}, {123, 123}, {499, 499}};
  if (parts & kInstrument) {
    c.instrument = true;
    c.basenote = 57;
    c.gain = 1;
    // The two loops differ in mode, bounds and count, so a swap of the loops or of their fields
    // fails the comparison.
    c.loops = {{SF_LOOP_FORWARD, 100, 300, 0}, {SF_LOOP_ALTERNATING, 320, 480, 4}};
  }
  if (parts & kChannelMap) {
    const int map51[] = {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT,     SF_CHANNEL_MAP_CENTER,
                         SF_CHANNEL_MAP_LFE,  SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT};
    // Takes the first positions of the 5.1 layout, so channels must not exceed 6.
    c.channelMap.assign(map51, map51 + channels);
  }
  return c;
}

// Reads a fixed-width text field that need not end in a NUL: a date of 10 characters fills its
// field completely, and strnlen then stops at the field's size.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// Reads back each part for which libsndfile answers SF_TRUE. A part the file lacks keeps its
// default value, and the tests rely on that to check that something was left out.
Carried ReadCarried(SNDFILE* file, int channels) {
  Carried c;
  Broadcast b{};
  if (sf_command(file, SFC_GET_BROADCAST_INFO, &b, sizeof b) == SF_TRUE) {
    c.broadcast = true;
    // The high word is widened before the shift; shifting a 32-bit value by 32 would be undefined.
    // High 2 and low 2000 give 8589936592.
    c.timeReference = uint64_t{b.time_reference_high} << 32 | b.time_reference_low;
    c.description = Field(b.description, sizeof b.description);
    c.originator = Field(b.originator, sizeof b.originator);
    c.date = Field(b.origination_date, sizeof b.origination_date);
    c.time = Field(b.origination_time, sizeof b.origination_time);
  }
  Cues cues{};
  if (sf_command(file, SFC_GET_CUE, &cues, sizeof cues) == SF_TRUE) {
    // The count comes from the file, so the loop is also bounded by the eight entries of Cues.
    for (uint32_t i = 0; i < cues.cue_count && i < 8; ++i) {
      c.cues.emplace_back(cues.cue_points[i].position, cues.cue_points[i].sample_offset);
    }
  }
  SF_INSTRUMENT inst{};
  if (sf_command(file, SFC_GET_INSTRUMENT, &inst, sizeof inst) == SF_TRUE) {
    c.instrument = true;
    c.basenote = inst.basenote;
    c.gain = inst.gain;
    // SF_INSTRUMENT has room for 16 loops, which bounds a count read from the file.
    for (int i = 0; i < inst.loop_count && i < 16; ++i) {
      c.loops.push_back(
          {static_cast<uint32_t>(inst.loops[i].mode), inst.loops[i].start, inst.loops[i].end, inst.loops[i].count});
    }
  }
  // libsndfile fills the map only when the buffer is exactly one int per channel, so channels must
  // be the file's own count; with another size the command fails and the map stays empty.
  std::vector<int> map(static_cast<size_t>(channels), 0);
  if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int))) == SF_TRUE) {
    c.channelMap = map;
  }
  return c;
}

// An 8000 Hz noise-like signal of 500 frames with the carried parts; false when it cannot be written.
bool WriteInput(const std::string& path, int format, int channels, const Carried& c) {
  SF_INFO info{};
  info.format = format;
  info.samplerate = 8000;
  info.channels = channels;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  // All the metadata is set before the first sample is written, because libsndfile puts these
  // chunks into the header ahead of the audio.
  if (c.broadcast) {
    Broadcast b{};
    // The struct starts zeroed, so copying just the characters leaves the rest of the field as
    // NULs, where Field stops. The text must fit the field.
    std::memcpy(b.description, c.description.data(), c.description.size());
    std::memcpy(b.originator, c.originator.data(), c.originator.size());
    std::memcpy(b.origination_date, c.date.data(), sizeof b.origination_date);
    std::memcpy(b.origination_time, c.time.data(), sizeof b.origination_time);
    // Splits the 64-bit count into the two words of the chunk: 2^32 + 1000 becomes low 1000 and
    // high 1, the reverse of the join in ReadCarried.
    b.time_reference_low = static_cast<uint32_t>(c.timeReference);
    b.time_reference_high = static_cast<uint32_t>(c.timeReference >> 32);
    sf_command(file, SFC_SET_BROADCAST_INFO, &b, sizeof b);
  }
  if (!c.cues.empty()) {
    Cues cues{};
    cues.cue_count = static_cast<uint32_t>(c.cues.size());
    for (size_t i = 0; i < c.cues.size(); ++i) {
      // Identifiers count from 1. They are not read back; the tests compare positions and sample
      // offsets.
      cues.cue_points[i].indx = static_cast<int32_t>(i + 1);
      cues.cue_points[i].position = c.cues[i].first;
      cues.cue_points[i].sample_offset = c.cues[i].second;
      cues.cue_points[i].fcc_chunk = 0x61746164;  // "data"
    }
    sf_command(file, SFC_SET_CUE, &cues, sizeof cues);
  }
  if (c.instrument) {
    SF_INSTRUMENT inst{};
    inst.basenote = static_cast<char>(c.basenote);
    inst.gain = c.gain;
    // With the low limits left at zero, the instrument covers the full MIDI range of keys and
    // velocities.
    inst.velocity_hi = 127;
    inst.key_hi = 127;
    inst.loop_count = static_cast<int>(c.loops.size());
    for (size_t i = 0; i < c.loops.size(); ++i) {
      inst.loops[i].mode = static_cast<int>(c.loops[i][0]);
      inst.loops[i].start = c.loops[i][1];
      inst.loops[i].end = c.loops[i][2];
      inst.loops[i].count = c.loops[i][3];
    }
    sf_command(file, SFC_SET_INSTRUMENT, &inst, sizeof inst);
  }
  if (!c.channelMap.empty()) {
    std::vector<int> map = c.channelMap;
    sf_command(file, SFC_SET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int)));
  }
  std::vector<double> samples(static_cast<size_t>(500 * channels));
  // Depends on the index alone, so two inputs of the same format and channel count hold the same
  // samples whatever metadata they carry. The square is reduced before the conversion to double:
  // index 40 gives 1600 % 977 = 623.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5 * std::sin(0.731 * static_cast<double>(i * i % 977));
  const sf_count_t n = sf_writef_double(file, samples.data(), 500);
  // Closing completes the file on disk, which must happen before the runner opens it.
  sf_close(file);
  return n == 500;
}

// One conversion: what the input is given, the output's name and up factor, and what must come
// back. The name becomes part of the test's name, so it holds letters, digits and underscores
// only.
struct MetadataCase {
  const char* name;
  int inputFormat, channels, parts;
  // The extension selects the output's container.
  const char* out;
  int up;
  int kept;             // the parts the output holds
  const char* notHeld;  // the summary's "not held by ...: ..." text, "" when everything is kept
};

// Lets GoogleTest print a failing case by its name instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const MetadataCase& c) { return out << c.name; }

class RunnerMetadata : public ::testing::TestWithParam<MetadataCase> {};

// Converts two inputs with equal samples, one with metadata and one without, under the same
// settings. The first run's summary and output are checked against the case; the second run's
// output is the reference for the samples.
TEST_P(RunnerMetadata, IsScaledToTheNewRateWhereTheContainerHoldsIt) {
  const MetadataCase& c = GetParam();
  ScratchFolder folder;
  const Carried given = Fixture(c.parts, c.channels);
  // The same samples in a plain WAV, which holds none of the metadata.
  const bool caf = (c.inputFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_CAF;
  const std::string in = folder.Path(caf ? "in.caf" : "in.wav"), plain = folder.Path("plain.wav");
  ASSERT_TRUE(WriteInput(in, c.inputFormat, c.channels, given));
  // Keeps the sample encoding of the first input. No --bits is passed, so both runs start from the
  // same encoding and their outputs can be compared exactly.
  ASSERT_TRUE(WriteInput(plain, SF_FORMAT_WAV | (c.inputFormat & SF_FORMAT_SUBMASK), c.channels, Carried{}));
  // The prefix leaves the extension as it is, so both outputs get the same container.
  const std::string out = folder.Path(c.out), plainOut = folder.Path(std::string("plain-") + c.out);
  const std::string up = std::to_string(c.up);
  const RunResult run = RunTarvex({"--up", up, in, out});
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  const RunResult plainRun = RunTarvex({"--up", up, plain, plainOut});
  ASSERT_TRUE(plainRun.exited && plainRun.status == 0) << plainRun.Describe();

  // The summary's line: what was carried, and what the container does not hold.
  const std::string summary = run.out + run.err;
  std::smatch line;
  // Captures the rest of the line, without its newline, so the text compared below ends where the
  // line does.
  ASSERT_TRUE(std::regex_search(summary, line, std::regex("\n  carried: ([^\n]*)"))) << summary;
  const std::string carried = line[1];
  const size_t notHeld = carried.find("; not held by ");
  if (*c.notHeld == '\0') {
    EXPECT_EQ(std::string::npos, notHeld) << carried;
  } else {
    // When the phrase is missing, an empty string is compared, since substr at npos would throw.
    // Otherwise everything up to the line's end must match, including the order of the parts.
    EXPECT_EQ(std::string("; not held by ") + c.notHeld, notHeld == std::string::npos ? "" : carried.substr(notHeld));
  }
  EXPECT_EQ(std::string::npos, (plainRun.out + plainRun.err).find("carried:")) << "a file without metadata";

  SF_INFO info{};
  SNDFILE* file = sf_open(out.c_str(), SFM_READ, &info);
  ASSERT_NE(nullptr, file);
  const Carried back = ReadCarried(file, c.channels);
  sf_close(file);
  const uint32_t L = static_cast<uint32_t>(c.up);

  // Checked in both directions: a part that is not expected must be absent from the output.
  EXPECT_EQ((c.kept & kBroadcast) != 0, back.broadcast);
  if (c.kept & kBroadcast) {
    // Multiplied in 64 bits, unlike the cue and loop positions below, which are 32-bit products
    // and must fit.
    EXPECT_EQ(given.timeReference * L, back.timeReference);
    EXPECT_EQ(given.description, back.description);
    EXPECT_EQ(given.originator, back.originator);
    EXPECT_EQ(given.date, back.date);
    EXPECT_EQ(given.time, back.time);
  }
  // Stays empty when cues are not kept, so the comparison below then demands that the output has
  // none. At factor 7, a cue at 123 is expected at 861.
  std::vector<std::pair<uint32_t, uint32_t>> cues;
  if (c.kept & kCues) {
    for (const auto& [position, offset] : given.cues) cues.emplace_back(position * L, offset * L);
  }
  EXPECT_EQ(cues, back.cues);
  EXPECT_EQ((c.kept & kInstrument) != 0, back.instrument);
  if (c.kept & kInstrument) {
    EXPECT_EQ(given.basenote, back.basenote);
    EXPECT_EQ(given.gain, back.gain);
    // Start and end (one past the loop's last frame) at the new rate: the same stretch of sound.
    std::vector<std::array<uint32_t, 4>> loops;
    // Mode and count pass through unscaled. At factor 2, the loop from 100 to 300 becomes 200 to
    // 600: 400 frames at twice the rate, the same duration.
    for (const auto& loop : given.loops) loops.push_back({loop[0], loop[1] * L, loop[2] * L, loop[3]});
    EXPECT_EQ(loops, back.loops);
  }
  if (c.kept & kChannelMap) {
    EXPECT_EQ(given.channelMap, back.channelMap);
    if (std::string(c.out) == "o.wav") {
      // A plain WAV header has no channel mask; the extensible one does, and libsndfile reports it
      // as WAVEX.
      EXPECT_EQ(SF_FORMAT_WAVEX, info.format & SF_FORMAT_TYPEMASK) << "a WAV that holds the map";
    }
  }

  // The samples are those of the same input without metadata.
  Sound a, b;
  ASSERT_TRUE(ReadSound(out, a));
  ASSERT_TRUE(ReadSound(plainOut, b));
  EXPECT_EQ(b.frames, a.frames);
  // Exact equality, with no tolerance: carrying metadata must not change a single sample.
  EXPECT_TRUE(a.samples == b.samples);
}

constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int kWavex24 = SF_FORMAT_WAVEX | SF_FORMAT_PCM_24;
constexpr int kCaf16 = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
constexpr int kAll = kBroadcast | kCues | kInstrument | kChannelMap;

// The notHeld texts are compared word for word, with parts in the order broadcast info, cue
// points, instrument, channel map. A new row needs a unique name and a kept value that is a subset
// of its parts.
INSTANTIATE_TEST_SUITE_P(
    Containers, RunnerMetadata,
    ::testing::Values(
        MetadataCase{"bwf_to_wav_x2", kWav16, 2, kBroadcast, "o.wav", 2, kBroadcast, ""},
        MetadataCase{"bwf_to_rf64_x3", kWav16, 2, kBroadcast, "o.rf64", 3, kBroadcast, ""},
        MetadataCase{"bwf_to_flac", kWav16, 2, kBroadcast, "o.flac", 2, 0, "FLAC: broadcast info"},
        MetadataCase{"cues_and_loops_to_wav_x2", kWav16, 1, kCues | kInstrument, "o.wav", 2, kCues | kInstrument, ""},
        MetadataCase{"cues_and_loops_to_wav_x7", kWav16, 1, kCues | kInstrument, "o.wav", 7, kCues | kInstrument, ""},
        MetadataCase{"cues_and_loops_to_aiff", kWav16, 1, kCues | kInstrument, "o.aiff", 2, 0,
                     "AIFF: cue points, instrument with its loops"},
        MetadataCase{"wavex_5_1_everything_to_wav_x2", kWavex24, 6, kAll, "o.wav", 2, kAll, ""},
        MetadataCase{"wavex_5_1_to_caf", kWavex24, 6, kAll, "o.caf", 2, kChannelMap,
                     "CAF: broadcast info, cue points, instrument with its loops"},
        MetadataCase{"wavex_5_1_to_flac", kWavex24, 6, kAll, "o.flac", 2, 0,
                     "FLAC: broadcast info, cue points, instrument with its loops, channel map"},
        MetadataCase{"caf_5_1_to_wav_becomes_wavex", kCaf16, 6, kChannelMap, "o.wav", 2, kChannelMap, ""}),
    [](const ::testing::TestParamInfo<MetadataCase>& info) { return std::string(info.param.name); });

// Positions that pass 32 bits at the new rate are not carried, and the summary says why.
TEST(RunnerMetadataLimits, PositionsPastThirtyTwoBitsAreLeftOutAndNamed) {
  ScratchFolder folder;
  Carried given = Fixture(kCues | kInstrument, 1);
  // 30000000 × 200 = 6000000000, past the 4294967295 that 32 bits hold. The position may lie far
  // beyond the input's 500 frames, as it is just a number in the chunk.
  given.cues = {{30000000, 30000000}};
  // The start fits at 20000, but the end does not, and that is enough to leave out the loop.
  given.loops = {{SF_LOOP_FORWARD, 100, 30000000, 0}};
  const std::string in = folder.Path("in.wav"), out = folder.Path("o.wav");
  ASSERT_TRUE(WriteInput(in, kWav16, 1, given));
  const RunResult run = RunTarvex({"--up", "200", in, out});
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  const std::string summary = run.out + run.err;
  EXPECT_NE(std::string::npos, summary.find("cue points (past the 32-bit positions at the new rate)")) << summary;
  EXPECT_NE(std::string::npos, summary.find("loops (past the 32-bit positions at the new rate)")) << summary;
  SF_INFO info{};
  SNDFILE* file = sf_open(out.c_str(), SFM_READ, &info);
  ASSERT_NE(nullptr, file);
  const Carried back = ReadCarried(file, 1);
  sf_close(file);
  EXPECT_TRUE(back.cues.empty());
  EXPECT_TRUE(back.loops.empty());
  EXPECT_TRUE(back.instrument) << "the instrument itself is kept";
  EXPECT_EQ(given.basenote, back.basenote);
}

// A cue point or loop that passes 32 bits at the new rate goes alone: those that fit stay, and
// the summary says how many went.
struct LimitCase {
  const char* name;
  std::vector<std::pair<uint32_t, uint32_t>> cues;
  std::vector<std::array<uint32_t, 4>> loops;
  int up;
  std::vector<std::pair<uint32_t, uint32_t>> cuesKept;  // at the input's rate
  // A count from the front of loops, so a case must list the loops it expects to lose last.
  size_t loopsKept;                                     // the first ones given
  std::vector<std::string> notes;                       // in the summary's carried: line
};

std::ostream& operator<<(std::ostream& out, const LimitCase& c) { return out << c.name; }

class RunnerMetadataSomePastLimits : public ::testing::TestWithParam<LimitCase> {};

// Replaces the fixture's cues and loops with the case's own, converts, then rebuilds the expected
// lists from the entries that should survive, scaled to the new rate.
TEST_P(RunnerMetadataSomePastLimits, KeepThoseThatFit) {
  const LimitCase& c = GetParam();
  ScratchFolder folder;
  Carried given = Fixture(kCues | kInstrument, 1);
  given.cues = c.cues;
  given.loops = c.loops;
  const std::string in = folder.Path("in.wav"), out = folder.Path("o.wav");
  ASSERT_TRUE(WriteInput(in, kWav16, 1, given));
  const RunResult run = RunTarvex({"--up", std::to_string(c.up), in, out});
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  const std::string summary = run.out + run.err;
  for (const std::string& note : c.notes) EXPECT_NE(std::string::npos, summary.find(note)) << summary;
  // A case without notes expects nothing to be dropped, so the summary must not mention the limit
  // at all.
  if (c.notes.empty()) {
    EXPECT_EQ(std::string::npos, summary.find("past the 32-bit")) << summary;
  }
  SF_INFO info{};
  SNDFILE* file = sf_open(out.c_str(), SFM_READ, &info);
  ASSERT_NE(nullptr, file);
  const Carried back = ReadCarried(file, 1);
  sf_close(file);
  const uint32_t L = static_cast<uint32_t>(c.up);
  std::vector<std::pair<uint32_t, uint32_t>> cues;
  // These products are 32-bit, so cuesKept may list only entries that fit at this factor. The
  // largest in the table is 30000000 × 100 = 3000000000, which fits unsigned but would not fit a
  // signed 32-bit integer.
  for (const auto& [position, offset] : c.cuesKept) cues.emplace_back(position * L, offset * L);
  EXPECT_EQ(cues, back.cues);
  std::vector<std::array<uint32_t, 4>> loops;
  for (size_t i = 0; i < c.loopsKept; ++i) {
    const auto& loop = c.loops[i];
    loops.push_back({loop[0], loop[1] * L, loop[2] * L, loop[3]});
  }
  EXPECT_EQ(loops, back.loops);
}

constexpr uint32_t kPast = 30000000;  // × 200 passes 2^32

// One value out of range drops its whole entry: a cue whose position scales to 2000 goes because
// its sample offset would be 6000000000, and a loop starting at 64000 goes because of its end.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerMetadataSomePastLimits,
    ::testing::Values(
        LimitCase{"one_cue_of_three_past",
                  {{10, 10}, {kPast, kPast}, {499, 499}},
                  {{SF_LOOP_FORWARD, 100, 300, 0}},
                  200,
                  {{10, 10}, {499, 499}},
                  1,
                  {"1 of 3 cue points (past the 32-bit positions at the new rate)"}},
        LimitCase{"sample_offset_alone_past",
                  {{10, kPast}, {20, 20}},
                  {{SF_LOOP_FORWARD, 100, 300, 0}},
                  200,
                  {{20, 20}},
                  1,
                  {"1 of 2 cue points (past the 32-bit positions at the new rate)"}},
        LimitCase{"a_loop_past_beside_one_that_fits",
                  {{10, 10}},
                  {{SF_LOOP_FORWARD, 100, 300, 0}, {SF_LOOP_ALTERNATING, 320, kPast, 4}},
                  200,
                  {{10, 10}},
                  1,
                  {"1 of 2 loops (past the 32-bit positions at the new rate)"}},
        LimitCase{"everything_fits_at_a_lower_factor",
                  {{10, 10}, {kPast, kPast}},
                  {{SF_LOOP_FORWARD, 100, kPast, 0}},
                  100,
                  {{10, 10}, {kPast, kPast}},
                  1,
                  {}}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });


// Every position a WAVEX channel mask holds is named in the summary.
TEST(RunnerMetadataChannels, EveryPositionIsNamed) {
  ScratchFolder folder;
  Carried given;
  // The twelve positions that follow the six of 5.1, in the order of their bits in the mask. The
  // mask records which speakers are present, not their order, so this list has to stay in bit
  // order.
  given.channelMap = {SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER, SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER,
                      SF_CHANNEL_MAP_REAR_CENTER,          SF_CHANNEL_MAP_SIDE_LEFT,
                      SF_CHANNEL_MAP_SIDE_RIGHT,           SF_CHANNEL_MAP_TOP_CENTER,
                      SF_CHANNEL_MAP_TOP_FRONT_LEFT,       SF_CHANNEL_MAP_TOP_FRONT_CENTER,
                      SF_CHANNEL_MAP_TOP_FRONT_RIGHT,      SF_CHANNEL_MAP_TOP_REAR_LEFT,
                      SF_CHANNEL_MAP_TOP_REAR_CENTER,      SF_CHANNEL_MAP_TOP_REAR_RIGHT};
  const int channels = static_cast<int>(given.channelMap.size());
  const std::string in = folder.Path("in.wav"), out = folder.Path("o.wav");
  ASSERT_TRUE(WriteInput(in, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, channels, given));
  const RunResult run = RunTarvex({"--up", "2", in, out});
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  // Matches the complete line, both newlines included: one name per channel in channel order, and
  // no note of anything not held.
  EXPECT_NE(std::string::npos, run.err.find("\n  carried: channel map Lc Rc Cs SL SR Tc Tfl Tfc Tfr Trl Trc Trr\n"))
      << run.err;
}

// An RF64 header with two format chunks, the first extensible with one channel and its mask, the
// second plain with eight: libsndfile keeps the first one's map and counts the second one's
// channels, so the map is not asked for (it would be copied from past its buffer); the samples
// still convert.
TEST(RunnerMetadataChannels, TwoFormatChunksLeaveTheMapOut) {
  ScratchFolder folder;
  // Builds a chunk from a four-character id, the body's size as four little-endian bytes, and the
  // body. It adds no padding, so bodies must have an even length, as the 28, 40 and 16 bytes used
  // here do.
  auto chunk = [](const char* id, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> c(id, id + 4);
    for (int i = 0; i < 4; ++i) c.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
    c.insert(c.end(), body.begin(), body.end());
    return c;
  };
  // Appends the low bytes of v, least significant first: 0xFFFE in two bytes becomes FE FF.
  auto le = [](std::vector<uint8_t>& b, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const int frames = 100, channels = 8;
  std::vector<uint8_t> extensible, plain, ds64, samples;
  // The rates agree with the one channel declared: 8000 frames of 2 bytes are 16000 bytes per
  // second. The 22 counts the bytes after it: 2 of valid bits, 4 of channel mask and 16 of
  // subformat.
  for (auto [v, n] : {std::pair{0xFFFEu, 2}, {1u, 2}, {8000u, 4}, {16000u, 4}, {2u, 2}, {16u, 2}, {22u, 2}, {16u, 2},
                      {4u, 4}, {1u, 4}, {0x00100000u, 4}, {0xAA000080u, 4}, {0x719B3800u, 4}})
    le(extensible, v, n);
  // Describes the samples as they are laid out: 8 channels of 2 bytes make 16-byte frames and
  // 128000 bytes per second.
  for (auto [v, n] : {std::pair{1u, 2}, {8u, 2}, {8000u, 4}, {128000u, 4}, {16u, 2}, {16u, 2}}) le(plain, v, n);
  // All eight channels of a frame share one value, from -3000 to 3000 in steps of 1000. The cast
  // keeps the two's complement bits, so -3000 is stored as 0xF448.
  for (int i = 0; i < frames * channels; ++i) le(samples, static_cast<uint16_t>(1000 * ((i / channels) % 7 - 3)), 2);
  le(ds64, 0, 8);
  // The samples must be complete by now, because their size goes in here: 100 × 8 × 2 = 1600
  // bytes.
  le(ds64, samples.size(), 8);
  le(ds64, frames, 8);
  le(ds64, 0, 4);
  // In RF64, a 32-bit size of all ones refers the reader to the 64-bit size in ds64; the data
  // chunk below does the same.
  std::vector<uint8_t> bytes = {'R', 'F', '6', '4', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E'};
  // The order matters: ds64 comes first, as RF64 requires, and the extensible format precedes the
  // plain one, which is the situation under test.
  for (const auto& c : {chunk("ds64", ds64), chunk("fmt ", extensible), chunk("fmt ", plain)})
    bytes.insert(bytes.end(), c.begin(), c.end());
  bytes.insert(bytes.end(), {'d', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF});
  bytes.insert(bytes.end(), samples.begin(), samples.end());
  const std::string in = folder.Path("in.rf64"), out = folder.Path("o.wav");
  WriteBytes(in, bytes);
  const RunResult run = RunTarvex({"-r", "16000", in, out});
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  EXPECT_EQ(std::string::npos, run.err.find("channel map")) << run.err;
  // Eight channels come from the second format chunk; 100 frames at 8000 Hz become 200 at 16000
  // Hz.
  EXPECT_NE(std::string::npos, run.err.find("8 channels, 200 frames")) << run.err;
}

}  // namespace
