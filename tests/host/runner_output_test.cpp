// tarvex-run's outputs: the container chosen from OUT's extension and the encoding from --bits,
// every integer sample equal to the 64-bit output rounded to nearest at its depth (clipped and
// counted per channel), TPDF dither, the outputs refused before any work (the input itself, a
// FIFO or a device, what a container cannot hold), empty inputs, --align, the string tags and the
// progress bar on a terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <thread>

#include "tests/host/runner_harness.h"

namespace {

// A sound of format, rate and channels that is to hold frames; its samples are the caller's.
Sound SoundOf(int format, int rate, int channels, int64_t frames) {
  Sound s;
  s.format = format;
  s.rate = rate;
  s.channels = channels;
  s.frames = frames;
  return s;
}

// A sound as SoundOf makes it, every sample holding value.
Sound Constant(int format, int rate, int channels, int64_t frames, double value) {
  Sound s = SoundOf(format, rate, channels, frames);
  s.samples.assign(static_cast<size_t>(frames * channels), value);
  return s;
}

// 1.4 million stereo frames of silence: at up factor 200 in 64-bit floats, 4.2 GiB of samples.
Sound PastFourGibAtUp200() { return Constant(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 2, 1400000, 0.0); }

// The name a case table gives each of its cases.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// The name of a case that differs by its output's extension alone.
std::string Extension(const std::string& out) { return out.substr(out.find('.') + 1); }

// A warning's count of samples, per channel of a stereo output.
std::string SamplesPerChannel(const std::vector<int64_t>& counts) {
  return std::to_string(counts[0] + counts[1]) + " samples (channel 1: " + std::to_string(counts[0]) +
         ", channel 2: " + std::to_string(counts[1]) + ")";
}

// Where the last line of a run's stderr starts (the warnings come last, after the summary).
size_t LastLineStart(const std::string& err) { return err.rfind('\n', err.size() - 2) + 1; }

// The input of the encoding cases: 8000 Hz stereo, a 0.9 tone on the left and a full-scale
// square on the right, whose filtered edges overshoot and must clip in integer outputs.
std::string MakeLoudInput(const ScratchFolder& folder, int subtype, int frames = 600) {
  Sound s = SoundOf(SF_FORMAT_WAV | subtype, 8000, 2, frames);
  for (int i = 0; i < frames; ++i) {
    s.samples.push_back(0.9 * std::sin(0.37 * i + 0.2));
    s.samples.push_back((i / 25) % 2 == 0 ? 1.0 : -1.0);
  }
  const std::string path = folder.Path("in.wav");
  EXPECT_TRUE(WriteSound(path, s));
  return path;
}

// The 64-bit output for the same input and settings (written as a double WAV, which holds the
// effect's output bit for bit).
std::vector<double> DoubleOutput(const ScratchFolder& folder, const std::string& in, std::vector<std::string> args) {
  const std::string ref = folder.Path("reference.wav");
  args.insert(args.end(), {"--bits", "f64", in, ref});
  const RunResult run = RunTarvex(args);
  EXPECT_TRUE(run.exited && run.status == 0) << run.Describe();
  Sound s;
  EXPECT_TRUE(ReadSound(ref, s));
  std::filesystem::remove(ref);
  return s.samples;
}

// y at depth d: rounded to nearest (ties to even), clipped to the depth's range.
int64_t Rounded(double y, int depth, bool& clipped) {
  const double scale = std::ldexp(1.0, depth - 1);
  double r = std::nearbyint(y * scale);
  clipped = r > scale - 1 || r < -scale;
  r = std::min(std::max(r, -scale), scale - 1);
  return static_cast<int64_t>(r);
}

// The per-channel counts of the summary's "clipped:" line; empty when there is none.
std::vector<int64_t> ClippedCounts(const std::string& summary, int channels, bool& present) {
  std::smatch line;
  present = std::regex_search(summary, line, std::regex("\n  clipped: ([^\n]*)"));
  std::vector<int64_t> counts(static_cast<size_t>(channels), 0);
  if (!present) return counts;
  const std::string text = line[1];
  const std::regex each("channel ([0-9]+): ([0-9]+)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), each); it != std::sregex_iterator(); ++it) {
    const int c = std::stoi((*it)[1]) - 1;
    if (c >= 0 && c < channels) counts[static_cast<size_t>(c)] = std::stoll((*it)[2]);
  }
  return counts;
}

// ---- container × encoding ---------------------------------------------------------------------

struct EncodingCase {
  const char* name;
  const char* out;   // OUT's name
  const char* bits;  // --bits, "" for none
  int inputSubtype;
  int format;  // the output's major format and subtype
  int depth;   // integer bits; 0 for float
};

std::ostream& operator<<(std::ostream& out, const EncodingCase& c) { return out << c.name; }

class RunnerEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(RunnerEncoding, EverySampleIsTheDoubleOutputRoundedAtTheOutputsDepth) {
  const EncodingCase& c = GetParam();
  ScratchFolder folder;
  const std::string in = MakeLoudInput(folder, c.inputSubtype), out = folder.Path(c.out);
  const std::vector<double> y = DoubleOutput(folder, in, {});
  std::vector<std::string> args;
  if (c.bits[0] != '\0') args = {"--bits", c.bits};
  args.insert(args.end(), {in, out});
  const RunResult run = RunTarvex(args);
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();

  std::vector<int32_t> words;
  int format = 0;
  ASSERT_TRUE(ReadWords(out, words, format));
  EXPECT_EQ(c.format, format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK)) << std::hex << format;
  ASSERT_EQ(y.size(), words.size()) << "L × the input frames";
  bool hasClippedLine = false;
  const std::vector<int64_t> reported = ClippedCounts(run.err, 2, hasClippedLine);
  EXPECT_EQ("", run.out) << "the summary goes to stderr";

  if (c.depth == 0) {
    // Floats keep the overshoot and report no clipping.
    Sound s;
    ASSERT_TRUE(ReadSound(out, s));
    double peak = 0.0;
    for (size_t i = 0; i < y.size(); ++i) {
      const double want = (c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT ? static_cast<float>(y[i]) : y[i];
      ASSERT_EQ(want, s.samples[i]) << "sample " << i;
      peak = std::max(peak, std::fabs(y[i]));
    }
    EXPECT_GT(peak, 1.0) << "the case drives the output past full scale";
    EXPECT_FALSE(hasClippedLine) << run.err;
    EXPECT_EQ(std::string::npos, run.err.find("warning")) << run.err;
    return;
  }
  std::vector<int64_t> clipped(2, 0);
  for (size_t i = 0; i < y.size(); ++i) {
    bool clip = false;
    const int64_t want = Rounded(y[i], c.depth, clip);
    clipped[i % 2] += clip;
    ASSERT_EQ(want, words[i] / (int64_t{1} << (32 - c.depth)))
        << "frame " << i / 2 << " channel " << i % 2 << ": double output " << y[i];
  }
  EXPECT_GT(clipped[1], 0) << "the square clips";
  EXPECT_TRUE(hasClippedLine) << run.err;
  EXPECT_EQ(clipped, reported) << run.err;
  const std::string warning = "tarvex-run: warning: " + SamplesPerChannel(clipped) + " clipped";
  const size_t last = LastLineStart(run.err);
  EXPECT_EQ(last, run.err.find(warning, last)) << run.err;
}

constexpr int P16 = SF_FORMAT_PCM_16, P24 = SF_FORMAT_PCM_24;

INSTANTIATE_TEST_SUITE_P(
    Formats, RunnerEncoding,
    ::testing::Values(EncodingCase{"wav_keeps_16", "o.wav", "", P16, SF_FORMAT_WAV | P16, 16},
                      EncodingCase{"wav_keeps_24", "o.wav", "", P24, SF_FORMAT_WAV | P24, 24},
                      EncodingCase{"no_extension_keeps_the_container", "o", "", P16, SF_FORMAT_WAV | P16, 16},
                      EncodingCase{"wav_8", "o.wav", "8", P16, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8},
                      EncodingCase{"wav_24_to_16", "o.wav", "16", P24, SF_FORMAT_WAV | P16, 16},
                      EncodingCase{"wav_32", "o.wav", "32", P24, SF_FORMAT_WAV | SF_FORMAT_PCM_32, 32},
                      EncodingCase{"wav_f32", "o.wav", "f32", P16, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0},
                      EncodingCase{"w64_16", "o.w64", "", P16, SF_FORMAT_W64 | P16, 16},
                      EncodingCase{"w64_24", "o.w64", "24", P16, SF_FORMAT_W64 | P24, 24},
                      EncodingCase{"rf64_16", "o.rf64", "", P16, SF_FORMAT_RF64 | P16, 16},
                      EncodingCase{"rf64_24", "o.rf64", "", P24, SF_FORMAT_RF64 | P24, 24},
                      EncodingCase{"aiff_16", "o.aiff", "", P16, SF_FORMAT_AIFF | P16, 16},
                      EncodingCase{"aif_24", "o.aif", "", P24, SF_FORMAT_AIFF | P24, 24},
                      EncodingCase{"aiff_8", "o.aiff", "8", P16, SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 8},
                      EncodingCase{"caf_16", "o.caf", "", P16, SF_FORMAT_CAF | P16, 16},
                      EncodingCase{"caf_24", "o.caf", "", P24, SF_FORMAT_CAF | P24, 24},
                      EncodingCase{"caf_f64", "o.caf", "f64", P16, SF_FORMAT_CAF | SF_FORMAT_DOUBLE, 0},
                      EncodingCase{"flac_16", "o.flac", "", P16, SF_FORMAT_FLAC | P16, 16},
                      EncodingCase{"flac_24", "o.flac", "", P24, SF_FORMAT_FLAC | P24, 24},
                      EncodingCase{"flac_24_to_16", "o.flac", "16", P24, SF_FORMAT_FLAC | P16, 16},
                      EncodingCase{"flac_8", "o.flac", "8", P16, SF_FORMAT_FLAC | SF_FORMAT_PCM_S8, 8},
                      EncodingCase{"upper_case_extension", "O.FLAC", "", P16, SF_FORMAT_FLAC | P16, 16}),
    CaseName<EncodingCase>);

TEST(RunnerEncodingOgg, OggHoldsVorbis) {
  SF_INFO probe{};
  probe.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  probe.samplerate = 16000;
  probe.channels = 2;
  if (!sf_format_check(&probe)) GTEST_SKIP() << "this libsndfile writes no Ogg Vorbis";
  ScratchFolder folder;
  const std::string in = MakeLoudInput(folder, SF_FORMAT_PCM_16), out = folder.Path("o.ogg");
  const RunResult run = RunTarvex({in, out});
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  Sound s;
  ASSERT_TRUE(ReadSound(out, s));
  EXPECT_EQ(SF_FORMAT_OGG | SF_FORMAT_VORBIS, s.format);
  EXPECT_EQ(16000, s.rate);
  EXPECT_EQ(1200, s.frames);
}

// ---- samples that are not finite ---------------------------------------------------------------

struct NonFiniteCase {
  const char* name;
  const char* out;
  const char* bits;
  int depth;  // 0 for float
};

std::ostream& operator<<(std::ostream& out, const NonFiniteCase& c) { return out << c.name; }

class RunnerNonFinite : public ::testing::TestWithParam<NonFiniteCase> {};

// A float input holding a NaN on the left and both infinities on the right: the summary and a
// warning count them per channel, in and out, and say what was written; an integer output holds
// 0 for NaN and the full scale for an infinity (never counted as clipping), a float output the
// values as computed.
TEST_P(RunnerNonFinite, AreCountedPerChannelAndWrittenByTheStatedRule) {
  const NonFiniteCase& c = GetParam();
  ScratchFolder folder;
  Sound s = SoundOf(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 2, 600);
  for (int i = 0; i < 600; ++i) {
    s.samples.push_back(i == 100 ? std::nan("") : 0.5 * std::sin(0.1 * i));
    s.samples.push_back(i == 200 ? INFINITY : i == 300 ? -INFINITY : 0.5 * std::cos(0.1 * i));
  }
  const std::string in = folder.Path("in.wav"), out = folder.Path(c.out);
  ASSERT_TRUE(WriteSound(in, s));
  const std::vector<double> y = DoubleOutput(folder, in, {});
  std::vector<int64_t> notFinite(2, 0);
  for (size_t i = 0; i < y.size(); ++i) notFinite[i % 2] += !std::isfinite(y[i]);
  ASSERT_GT(notFinite[0], 0);
  ASSERT_GT(notFinite[1], 0);
  const RunResult run = RunTarvex({"--bits", c.bits, in, out});
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();

  const std::string rule =
      c.depth == 0 ? "written as computed" : "written as 0 for NaN and as full scale for an infinity";
  const std::string outputs = SamplesPerChannel(notFinite);
  const std::string inputs = "3 samples (channel 1: 1, channel 2: 2)";
  EXPECT_NE(std::string::npos, run.err.find("\n  not finite: " + inputs + " of the input NaN or infinite; " + outputs +
                                            " of the output, " + rule + "\n"))
      << run.err;
  EXPECT_EQ("tarvex-run: warning: " + inputs + " NaN or infinite in " + in + "; " + outputs + " not finite in " + out +
                ", " + rule + "\n",
            run.err.substr(LastLineStart(run.err)));

  if (c.depth == 0) {
    Sound got;
    ASSERT_TRUE(ReadSound(out, got));
    ASSERT_EQ(y.size(), got.samples.size());
    for (size_t i = 0; i < y.size(); ++i) {
      if (std::isnan(y[i])) {
        EXPECT_TRUE(std::isnan(got.samples[i])) << "sample " << i;
      } else {
        EXPECT_EQ(static_cast<float>(y[i]), got.samples[i]) << "sample " << i;
      }
    }
    return;
  }
  std::vector<int32_t> words;
  int format = 0;
  ASSERT_TRUE(ReadWords(out, words, format));
  ASSERT_EQ(y.size(), words.size());
  std::vector<int64_t> clipped(2, 0);
  const int64_t top = (int64_t{1} << (c.depth - 1)) - 1;
  for (size_t i = 0; i < y.size(); ++i) {
    bool clip = false;
    const int64_t want = std::isnan(y[i])   ? 0
                         : std::isinf(y[i]) ? (y[i] > 0 ? top : -top - 1)
                                            : Rounded(y[i], c.depth, clip);
    clipped[i % 2] += clip;
    ASSERT_EQ(want, words[i] / (int64_t{1} << (32 - c.depth))) << "sample " << i << ": double output " << y[i];
  }
  bool hasClippedLine = false;
  EXPECT_EQ(clipped, ClippedCounts(run.err, 2, hasClippedLine)) << run.err;
  EXPECT_TRUE(hasClippedLine);
}

INSTANTIATE_TEST_SUITE_P(Encodings, RunnerNonFinite,
                         ::testing::Values(NonFiniteCase{"wav_16", "o.wav", "16", 16},
                                           NonFiniteCase{"flac_24", "o.flac", "24", 24},
                                           NonFiniteCase{"wav_32", "o.wav", "32", 32},
                                           NonFiniteCase{"wav_f32", "o.wav", "f32", 0}),
                         CaseName<NonFiniteCase>);

// Past 4 GiB into a pipe: the refusal names only the containers that stream and hold it.
TEST(RunnerStreamRefusal, PastFourGibNamesOnlyContainersThatStream) {
  ScratchFolder folder;
  const std::string in = folder.Path("long.wav");
  ASSERT_TRUE(WriteSound(in, PastFourGibAtUp200()));
  RunSetup setup;
  setup.stdoutPipe = true;
  const RunResult run = RunTarvexWith({"--up", "200", "--bits", "f64", "-t", "wav", in, "-"}, setup);
  ExpectRefusal(run, "4 GiB that WAV holds; a stream takes it only as --type ogg, at other --bits", kUsageError);
}

// The warnings name standard output as the summary does, never as "-".
TEST(RunnerWarnings, NameStandardOutputInWords) {
  ScratchFolder folder;
  Sound s = SoundOf(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 1, 400);
  for (int i = 0; i < 400; ++i) s.samples.push_back(i == 100 ? std::nan("") : 1.5 * std::sin(0.1 * i));
  const std::string in = folder.Path("in.wav");
  ASSERT_TRUE(WriteSound(in, s));
  RunSetup setup;
  setup.stdoutPath = folder.Path("stdout.wav");
  WriteBytes(setup.stdoutPath, {});
  const RunResult run = RunTarvexWith({"-q", "-b", "16", "-t", "wav", in, "-"}, setup);
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  for (const char* said : {"clipped at full scale in standard output\n", "not finite in standard output, "}) {
    EXPECT_NE(std::string::npos, run.err.find(said)) << run.err;
  }
  EXPECT_EQ(std::string::npos, run.err.find(" in -")) << run.err;
}

// ---- dither -----------------------------------------------------------------------------------

struct DitherCase {
  const char* name;
  const char* bits;
  int depth;
};

std::ostream& operator<<(std::ostream& out, const DitherCase& c) { return out << c.name; }

class RunnerDither : public ::testing::TestWithParam<DitherCase> {};

TEST_P(RunnerDither, IsTriangularWithinOneStepAndReproducible) {
  const DitherCase& c = GetParam();
  ScratchFolder folder;
  const std::string in = MakeLoudInput(folder, SF_FORMAT_PCM_24, 4000);
  const std::vector<double> y = DoubleOutput(folder, in, {});
  const std::string a = folder.Path("a.wav"), b = folder.Path("b.wav"), plain = folder.Path("plain.wav");
  for (const auto& [path, extra] : {std::pair<std::string, std::vector<std::string>>{a, {"--dither"}},
                                    {b, {"--dither", "--block", "7"}},
                                    {plain, {}}}) {
    std::vector<std::string> args = extra;
    args.insert(args.end(), {"--bits", c.bits, in, path});
    const RunResult run = RunTarvex(args);
    ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  }
  EXPECT_EQ(ReadBytes(a), ReadBytes(b)) << "the same dither on every run and for every block split";
  EXPECT_NE(ReadBytes(a), ReadBytes(plain));
  std::vector<int32_t> words;
  int format = 0;
  ASSERT_TRUE(ReadWords(a, words, format));
  ASSERT_EQ(y.size(), words.size());
  const double scale = std::ldexp(1.0, c.depth - 1);
  double sum = 0.0;
  int64_t counted = 0, moved = 0;
  for (size_t i = 0; i < y.size(); i += 2) {  // the tone, which stays below full scale
    const double v = y[i] * scale;
    const double q = static_cast<double>(words[i] / (int64_t{1} << (32 - c.depth)));
    ASSERT_LE(std::fabs(q - v), 1.5) << "sample " << i << ": TPDF of ±1 step, then rounding";
    sum += q - v;
    ++counted;
    moved += q != std::nearbyint(v);
  }
  EXPECT_LT(std::fabs(sum / counted), 0.05) << "no bias";
  EXPECT_GT(moved, counted / 5) << "the dither changes many samples";
}

INSTANTIATE_TEST_SUITE_P(Depths, RunnerDither,
                         ::testing::Values(DitherCase{"pcm16", "16", 16}, DitherCase{"pcm8", "8", 8}),
                         CaseName<DitherCase>);

// ---- refused outputs --------------------------------------------------------------------------

struct RefusedCase {
  const char* name;
  std::vector<std::string> args;  // IN/, OUT/ and DIR/ stand for the scratch folders
  const char* mention;
  int status = kUsageError;  // kRunFailure where the system refuses the output
};

std::ostream& operator<<(std::ostream& out, const RefusedCase& c) { return out << c.name; }

class RunnerRefusedOutput : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RunnerRefusedOutput, BeforeAnyWorkWithOneLineAndTheInputUntouched) {
  const RefusedCase& c = GetParam();
  ScratchFolder folder;
  namespace fs = std::filesystem;
  ASSERT_NO_FATAL_FAILURE(MakeGoodInput(folder, {"-b", "16"}));
  fs::create_symlink("good.wav", folder.Path("in/link.wav"));
  fs::create_symlink("link.wav", folder.Path("in/chain.wav"));
  fs::create_directory_symlink(".", folder.Path("in/here"));
  fs::create_hard_link(folder.Path("in/good.wav"), folder.Path("in/hard.wav"));
  ASSERT_EQ(0, mkfifo(folder.Path("out/fifo").c_str(), 0644));
  // A device of the test's own (never a system one such as /dev/null, which a runner that
  // renames over its target would replace): a null device node, where the user may make one.
  const bool device = mknod(folder.Path("out/device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  for (const std::string& a : c.args) {
    if (a == "OUT/device" && !device) GTEST_SKIP() << "no device node can be made here";
  }
  ASSERT_TRUE(WriteSound(folder.Path("in/float.wav"), Constant(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 1, 100, 0.25)));
  // The inputs only some cases name, made for those alone (the long one is 5.6 MB).
  struct NamedInput {
    const char* arg;  // as a case names it
    Sound (*sound)();
    const char* skip;  // not null: a libsndfile that cannot write it skips the case, saying this
  };
  const NamedInput named[] = {
      {"IN/long.wav", PastFourGibAtUp200, nullptr},
      // 64 channels at 48000 Hz: up factor 200 in 64-bit floats is 4.9 GB per second.
      {"IN/wide.wav", [] { return Constant(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 64, 10, 0.0); }, nullptr},
      {"IN/nine.wav", [] { return Constant(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 9, 100, 0.25); }, nullptr},
      {"IN/in.mp3", [] { return Constant(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 8000, 1, 100, 0.25); },
       "this libsndfile writes no MP3 input"},
  };
  for (const NamedInput& input : named) {
    if (std::find(c.args.begin(), c.args.end(), input.arg) == c.args.end()) continue;
    if (WriteSound(ScratchArgs({input.arg}, folder).at(0), input.sound())) continue;
    if (input.skip != nullptr) GTEST_SKIP() << input.skip;
    FAIL() << "cannot write " << input.arg;
  }
  const std::vector<uint8_t> good = ReadBytes(folder.Path("in/good.wav"));

  RunRefused(folder, c.args, c.mention, c.status);
  EXPECT_EQ(good, ReadBytes(folder.Path("in/good.wav"))) << "the input is untouched";
  struct stat st;
  ASSERT_EQ(0, stat(folder.Path("out/fifo").c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is still a FIFO";
  if (device) {
    ASSERT_EQ(0, stat(folder.Path("out/device").c_str(), &st));
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device is still a device";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerRefusedOutput,
    ::testing::Values(
        RefusedCase{"the_input_itself", {"IN/good.wav", "IN/good.wav"}, "is the input file itself"},
        RefusedCase{"the_input_spelt_otherwise", {"IN/good.wav", "IN/../in/./good.wav"}, "is the input file itself"},
        RefusedCase{"a_link_to_the_input", {"IN/good.wav", "IN/link.wav"}, "is the input file itself"},
        RefusedCase{"a_hard_link_to_the_input", {"IN/good.wav", "IN/hard.wav"}, "is the input file itself"},
        RefusedCase{"a_chain_of_links_to_the_input", {"IN/good.wav", "IN/chain.wav"}, "is the input file itself"},
        RefusedCase{
            "the_input_through_a_linked_folder", {"IN/good.wav", "IN/here/good.wav"}, "is the input file itself"},
        RefusedCase{"the_input_through_a_link", {"IN/link.wav", "IN/good.wav"}, "is the input file itself"},
        RefusedCase{"a_fifo", {"IN/good.wav", "OUT/fifo"}, "FIFO", kRunFailure},
        RefusedCase{"a_device", {"IN/good.wav", "OUT/device"}, "device", kRunFailure},
        RefusedCase{"mp3", {"IN/good.wav", "OUT/o.mp3"}, "MP3"},
        RefusedCase{"mp3_input_kept_as_mp3", {"IN/in.mp3", "OUT/o.mp3"}, "MP3"},
        RefusedCase{"mp3_input_without_extension", {"IN/in.mp3", "OUT/o"}, "MP3"},
        RefusedCase{"an_unknown_extension", {"IN/good.wav", "OUT/o.xyz"}, "'.xyz'"},
        RefusedCase{"flac_of_floats", {"--bits", "f32", "IN/good.wav", "OUT/o.flac"}, "--bits 8, 16 or 24"},
        RefusedCase{"flac_past_its_rate", {"--up", "100", "IN/good.wav", "OUT/o.flac"}, "655350"},
        RefusedCase{"flac_past_its_channels", {"IN/nine.wav", "OUT/o.flac"}, "cannot be written with 9 channels"},
        RefusedCase{"ogg_with_bits", {"--bits", "16", "IN/good.wav", "OUT/o.ogg"}, "leave out --bits"},
        RefusedCase{"bits_unknown", {"--bits", "12", "IN/good.wav", "OUT/o.wav"}, "'12'"},
        RefusedCase{"dither_at_24_bits", {"--dither", "--bits", "24", "IN/good.wav", "OUT/o.wav"}, "16 bits or fewer"},
        RefusedCase{"dither_of_floats", {"--dither", "IN/float.wav", "OUT/o.wav"}, "16 bits or fewer"},
        RefusedCase{"wav_past_4_gib", {"--up", "200", "--bits", "f64", "IN/long.wav", "OUT/o.wav"}, ".rf64 or .w64"},
        RefusedCase{"wav_byte_rate_past_32_bits",
                    {"--up", "200", "--bits", "f64", "IN/wide.wav", "OUT/o.wav"},
                    "4915200000 bytes per second is more than a WAV (Microsoft) header holds"},
        RefusedCase{"rf64_byte_rate_past_32_bits",
                    {"--up", "200", "--bits", "f64", "IN/wide.wav", "OUT/o.rf64"},
                    "bytes per second"},
        RefusedCase{"aiff_past_4_gib", {"--up", "200", "--bits", "f64", "IN/long.wav", "OUT/o.aiff"}, ".rf64 or .w64"},
        RefusedCase{"wav_past_4_gib_into_standard_output",
                    {"--up", "200", "--bits", "f64", "-t", "wav", "IN/long.wav", "-"},
                    "4 GiB that WAV holds; standard output redirected into a file takes it as --type w64, rf64 or caf"},
        RefusedCase{"state_onto_the_output", {"--save-state", "OUT/o.wav", "IN/good.wav", "OUT/o.wav"}, "--save-state"},
        RefusedCase{
            "state_onto_the_input", {"--save-state", "IN/good.wav", "IN/good.wav", "OUT/o.wav"}, "--save-state"},
        RefusedCase{"report_with_bits", {"--bits", "16", "--report", "DIR/r"}, "--bits"}),
    CaseName<RefusedCase>);

// ---- encodings chosen ---------------------------------------------------------------------------

struct ChosenCase {
  const char* name;
  int inputFormat;  // written by libsndfile
  const char* out;
  std::vector<std::string> args;
  int format;          // the output's major format and subtype
  const char* chosen;  // the summary's "chosen:" line names this; "" for none
};

std::ostream& operator<<(std::ostream& out, const ChosenCase& c) { return out << c.name; }

class RunnerChosenEncoding : public ::testing::TestWithParam<ChosenCase> {};

// Where OUT's container cannot hold IN's encoding, the nearest one it holds is written and named;
// --bits still decides.
TEST_P(RunnerChosenEncoding, IsTheNearestTheContainerHoldsAndIsNamed) {
  const ChosenCase& c = GetParam();
  ScratchFolder folder;
  Sound s = SoundOf(c.inputFormat, 8000, 2, 2000);
  for (int64_t i = 0; i < s.frames; ++i) {
    s.samples.push_back(0.5 * std::sin(0.05 * static_cast<double>(i)));
    s.samples.push_back(0.25 * std::sin(0.11 * static_cast<double>(i)));
  }
  const std::string in = folder.Path("in.input"), out = folder.Path(c.out);
  if (!WriteSound(in, s)) GTEST_SKIP() << "this libsndfile writes no such input";
  std::vector<std::string> args = c.args;
  args.insert(args.end(), {in, out});
  const RunResult run = RunTarvex(args);
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  EXPECT_EQ("", run.out);
  Sound y;
  ASSERT_TRUE(ReadSound(out, y));
  EXPECT_EQ(c.format, y.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK)) << std::hex << y.format;
  EXPECT_EQ(16000, y.rate);
  std::smatch line;
  const bool named = std::regex_search(run.err, line, std::regex("\n  chosen:  ([^\n]*)"));
  if (c.chosen[0] == '\0') {
    EXPECT_FALSE(named) << run.err;
  } else {
    ASSERT_TRUE(named) << run.err;
    EXPECT_NE(std::string::npos, line[1].str().find(c.chosen)) << line[1];
  }
  // The signal is there: the 0.5 tone's peak, within the lossy codecs' error.
  double peak = 0.0;
  for (double v : y.Channel(0)) peak = std::max(peak, std::fabs(v));
  EXPECT_NEAR(0.5, peak, 0.05);
}

constexpr int kWav = SF_FORMAT_WAV, kFlac = SF_FORMAT_FLAC;

INSTANTIATE_TEST_SUITE_P(
    Inputs, RunnerChosenEncoding,
    ::testing::Values(
        ChosenCase{"mp3_to_wav",
                   SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III,
                   "o.wav",
                   {},
                   kWav | SF_FORMAT_PCM_16,
                   "Signed 16 bit PCM, as WAV (Microsoft) cannot hold IN's MPEG Layer III"},
        ChosenCase{"mp3_to_flac",
                   SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III,
                   "o.flac",
                   {},
                   kFlac | SF_FORMAT_PCM_24,
                   "Signed 24 bit PCM"},
        ChosenCase{"vorbis_to_wav",
                   SF_FORMAT_OGG | SF_FORMAT_VORBIS,
                   "o.wav",
                   {},
                   kWav | SF_FORMAT_PCM_16,
                   "Signed 16 bit PCM, as WAV (Microsoft) cannot hold IN's Vorbis"},
        ChosenCase{"vorbis_to_flac",
                   SF_FORMAT_OGG | SF_FORMAT_VORBIS,
                   "o.flac",
                   {},
                   kFlac | SF_FORMAT_PCM_24,
                   "Signed 24 bit PCM"},
        ChosenCase{"ima_adpcm_to_wav",
                   SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM,
                   "o.wav",
                   {},
                   kWav | SF_FORMAT_PCM_16,
                   "Signed 16 bit PCM, as IN's IMA ADPCM would round the length up to whole blocks"},
        ChosenCase{"ms_adpcm_to_wav",
                   SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM,
                   "o.wav",
                   {},
                   kWav | SF_FORMAT_PCM_16,
                   "Signed 16 bit PCM, as IN's Microsoft ADPCM would round the length up to whole blocks"},
        ChosenCase{"float_to_wav_kept", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "o.wav", {}, kWav | SF_FORMAT_FLOAT, ""},
        ChosenCase{"float_to_flac",
                   SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                   "o.flac",
                   {},
                   kFlac | SF_FORMAT_PCM_24,
                   "Signed 24 bit PCM, as FLAC (Free Lossless Audio Codec) cannot hold IN's 32 bit float"},
        ChosenCase{
            "double_to_flac", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, "o.flac", {}, kFlac | SF_FORMAT_PCM_24, "64 bit float"},
        ChosenCase{"pcm32_to_flac",
                   SF_FORMAT_WAV | SF_FORMAT_PCM_32,
                   "o.flac",
                   {},
                   kFlac | SF_FORMAT_PCM_24,
                   "Signed 32 bit PCM"},
        ChosenCase{
            "pcm16_to_ogg", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "o.ogg", {}, SF_FORMAT_OGG | SF_FORMAT_VORBIS, "Vorbis"},
        ChosenCase{"bits_still_decide",
                   SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                   "o.flac",
                   {"-b", "16"},
                   kFlac | SF_FORMAT_PCM_16,
                   ""}),
    CaseName<ChosenCase>);

// ---- the same bytes whenever they are made ------------------------------------------------------

// A float output holds nothing that depends on when it was written (libsndfile would stamp a
// PEAK chunk with the clock): two runs more than a second apart give the same bytes.
TEST(RunnerReproducible, FloatOutputsAreTheSameBytesASecondLater) {
  ScratchFolder folder;
  const std::string in = MakeLoudInput(folder, SF_FORMAT_FLOAT);
  const char* const outputs[] = {"o.wav", "o.aiff", "o.caf", "o.w64", "o.rf64"};
  auto run = [&](const std::string& prefix) {
    std::vector<std::vector<uint8_t>> bytes;
    for (const char* name : outputs) {
      const std::string out = folder.Path(prefix + name);
      const RunResult r = RunTarvex({"-q", "-b", "f32", in, out});
      EXPECT_TRUE(r.exited && r.status == 0) << name << ": " << r.Describe();
      bytes.push_back(ReadBytes(out));
    }
    return bytes;
  };
  const std::vector<std::vector<uint8_t>> first = run("a-");
  usleep(1100 * 1000);
  const std::vector<std::vector<uint8_t>> second = run("b-");
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], second[i]) << outputs[i];
}

// ---- byte order -------------------------------------------------------------------------------

// The output's byte order is its container's: a big-endian RIFX or AIFF input into .wav gives a
// little-endian RIFF file with the same samples as a little-endian input of the same values.
TEST(RunnerByteOrder, ComesFromTheOutputsContainer) {
  struct Input {
    const char* name;
    int format;
  };
  const Input inputs[] = {{"rifx.wav", SF_FORMAT_WAV | SF_ENDIAN_BIG | SF_FORMAT_PCM_32},
                          {"big.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_32},
                          {"little.wav", SF_FORMAT_WAV | SF_ENDIAN_LITTLE | SF_FORMAT_PCM_32}};
  ScratchFolder folder;
  std::vector<std::vector<uint8_t>> outputs;
  for (const Input& i : inputs) {
    SCOPED_TRACE(i.name);
    Sound s = SoundOf(i.format, 8000, 2, 500);
    for (int64_t n = 0; n < s.frames * 2; ++n) s.samples.push_back(0.6 * std::sin(0.013 * static_cast<double>(n)));
    ASSERT_TRUE(WriteSound(folder.Path(i.name), s));
    if (i.format & SF_ENDIAN_BIG) {
      const std::vector<uint8_t> head = ReadBytes(folder.Path(i.name));
      ASSERT_EQ("RIFX", std::string(head.begin(), head.begin() + 4)) << "a big-endian input";
    }
    const std::string out = folder.Path(std::string("out-") + i.name + ".wav");
    const RunResult run = RunTarvex({i.name == std::string("big.aiff") ? "-q" : "--quiet", folder.Path(i.name), out});
    ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
    std::vector<int32_t> words;
    int format = 0;
    ASSERT_TRUE(ReadWords(out, words, format));
    EXPECT_EQ(SF_FORMAT_WAV | SF_FORMAT_PCM_32, format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK | SF_FORMAT_ENDMASK));
    const std::vector<uint8_t> bytes = ReadBytes(out);
    ASSERT_GT(bytes.size(), 4u);
    EXPECT_EQ("RIFF", std::string(bytes.begin(), bytes.begin() + 4));
    std::vector<uint8_t> samples(reinterpret_cast<const uint8_t*>(words.data()),
                                 reinterpret_cast<const uint8_t*>(words.data() + words.size()));
    outputs.push_back(samples);
  }
  EXPECT_EQ(outputs[2], outputs[0]) << "RIFX and RIFF inputs give the same samples";
  EXPECT_EQ(outputs[2], outputs[1]) << "AIFF and RIFF inputs give the same samples";
}

// ---- inputs cut short -------------------------------------------------------------------------

struct ShortCase {
  const char* name;
  const char* file;
  int format;
};

std::ostream& operator<<(std::ostream& out, const ShortCase& c) { return out << c.name; }

class RunnerShortEnd : public ::testing::TestWithParam<ShortCase> {};

// A file that ends before its header says converts the frames present, exactly as a complete
// file of those frames does, with one warning naming the frames found and promised; --strict
// refuses it. The file holds 1000 frames of 2 channels and 16 bits; 254 are left.
TEST_P(RunnerShortEnd, ConvertsTheFramesPresentWithAWarning) {
  const ShortCase& c = GetParam();
  ScratchFolder folder;
  Sound s = SoundOf(c.format, 8000, 2, 1000);
  for (int64_t n = 0; n < s.frames * 2; ++n) s.samples.push_back(0.4 * std::sin(0.021 * static_cast<double>(n)));
  const std::string whole = folder.Path(std::string("whole-") + c.file), cut = folder.Path(c.file);
  ASSERT_TRUE(WriteSound(whole, s));
  const std::vector<uint8_t> bytes = ReadBytes(whole);
  const size_t dataStart = bytes.size() - 4000;  // the samples are the file's last bytes
  WriteBytes(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(dataStart + 1016)));
  Sound present = s;
  present.frames = 254;
  present.samples.resize(254 * 2);
  const std::string reference = folder.Path(std::string("present-") + c.file);
  ASSERT_TRUE(WriteSound(reference, present));

  const RunResult run = RunTarvex({"-q", "-u", "3", cut, folder.Path("out.wav")});
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  EXPECT_EQ("", run.out);
  EXPECT_EQ(0u,
            run.err.rfind("tarvex-run: warning: " + cut + ": ends before its header says: 254 of the 1000 frames", 0))
      << run.err;
  EXPECT_EQ(run.err.size() - 1, run.err.find('\n')) << "one line: " << run.err;
  const RunResult complete = RunTarvex({"-q", "-u", "3", reference, folder.Path("reference.wav")});
  ASSERT_TRUE(complete.exited && complete.status == 0) << complete.Describe();
  EXPECT_EQ(ReadBytes(folder.Path("reference.wav")), ReadBytes(folder.Path("out.wav")));

  std::filesystem::remove(folder.Path("out.wav"));
  const RunResult strict = RunTarvex({"--strict", cut, folder.Path("out.wav")});
  ExpectRefusal(strict, "truncated", kRunFailure);
  EXPECT_FALSE(FileExists(folder.Path("out.wav")));
}

INSTANTIATE_TEST_SUITE_P(Containers, RunnerShortEnd,
                         ::testing::Values(ShortCase{"wav", "cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                           ShortCase{"aiff", "cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16}),
                         CaseName<ShortCase>);

// ---- empty inputs -----------------------------------------------------------------------------

class RunnerEmptyInput : public ::testing::TestWithParam<const char*> {};

TEST_P(RunnerEmptyInput, GivesAValidFileOfNoFramesAtTheOutputRate) {
  ScratchFolder folder;
  const Sound s = SoundOf(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 2, 0);
  const std::string in = folder.Path("in.wav"), out = folder.Path(GetParam());
  ASSERT_TRUE(WriteSound(in, s));
  for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--no-align", "--taps", "33"}}) {
    std::vector<std::string> args = extra;
    args.insert(args.end(), {"--up", "3", in, out});
    const RunResult run = RunTarvex(args);
    ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
    EXPECT_EQ("", run.out);
    // Frames as a decoder finds them (FLAC leaves the count of an empty stream open).
    SF_INFO info{};
    SNDFILE* file = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_NE(nullptr, file) << "a file libsndfile opens";
    double frame[2];
    EXPECT_EQ(0, sf_readf_double(file, frame, 1));
    EXPECT_EQ(SF_ERR_NO_ERROR, sf_error(file));
    sf_close(file);
    EXPECT_EQ(24000, info.samplerate);
    EXPECT_EQ(2, info.channels);
    EXPECT_NE(std::string::npos, run.err.find("0 frames")) << run.err;
    std::filesystem::remove(out);
  }
}

INSTANTIATE_TEST_SUITE_P(Containers, RunnerEmptyInput, ::testing::Values("o.wav", "o.flac", "o.aiff", "o.caf", "o.w64"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return Extension(info.param); });

// ---- --align ----------------------------------------------------------------------------------

struct AlignCase {
  const char* name;
  int upFactor, tapCount, block;
};

std::ostream& operator<<(std::ostream& out, const AlignCase& c) { return out << c.name; }

class RunnerAlign : public ::testing::TestWithParam<AlignCase> {};

TEST_P(RunnerAlign, DropsTheDelayFlushesTheTailAndSaysSo) {
  const AlignCase& c = GetParam();
  ScratchFolder folder;
  Sound s = SoundOf(SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 8000, 1, 300);
  uint32_t seed = 99;
  for (int i = 0; i < 300; ++i) {
    seed = seed * 1664525u + 1013904223u;
    s.samples.push_back(i == 5 ? 1.0 : static_cast<double>(seed >> 8) / 16777216.0 - 0.5);
  }
  const std::string in = folder.Path("in.wav"), out = folder.Path("out.wav");
  ASSERT_TRUE(WriteSound(in, s));
  const std::vector<std::string> settings = {
      "--up", std::to_string(c.upFactor), "--taps", std::to_string(c.tapCount), "--block", std::to_string(c.block)};
  std::vector<std::string> args = settings;
  args.insert(args.end(), {"--align", in, out});
  const RunResult run = RunTarvex(args);
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  Sound y;
  ASSERT_TRUE(ReadSound(out, y));
  ASSERT_EQ(c.upFactor * s.frames, y.frames) << "still L × the input frames";

  // The reference runs on the input followed by zeros: the flushed tail.
  const int64_t skip = (c.tapCount - 1) / 2;
  std::vector<double> x = s.samples;
  x.resize(x.size() + static_cast<size_t>(skip / c.upFactor + 2), 0.0);
  const Reference r = Upsample(x, c.upFactor, DesignedTaps(c.upFactor, c.tapCount));
  for (int64_t m = 0; m < y.frames; ++m) {
    const size_t at = static_cast<size_t>(m + skip);
    ASSERT_LE(std::fabs(y.samples[static_cast<size_t>(m)] - r.value[at]), DoubleBound(r, at, c.tapCount))
        << "output " << m;
  }
  const double delay = (c.tapCount - 1) / 2.0;
  char line[160];
  std::snprintf(line, sizeof line, "delay:   %g samples at %d Hz (%.3f ms), removed: the effect's first %lld", delay,
                8000 * c.upFactor, 1000.0 * delay / (8000.0 * c.upFactor), static_cast<long long>(skip));
  EXPECT_NE(std::string::npos, run.err.find(line)) << run.err;
  const bool even = c.tapCount % 2 == 0;
  EXPECT_NE(std::string::npos, run.err.find(even ? "half a sample remains" : "none remains")) << run.err;

  // --align is the default.
  args = settings;
  args.insert(args.end(), {in, folder.Path("default.wav")});
  const RunResult byDefault = RunTarvex(args);
  ASSERT_TRUE(byDefault.exited && byDefault.status == 0) << byDefault.Describe();
  Sound byDefaultOutput;
  ASSERT_TRUE(ReadSound(folder.Path("default.wav"), byDefaultOutput));
  // The samples, not the bytes: a float WAV's PEAK chunk holds the time it was written.
  EXPECT_TRUE(y.samples == byDefaultOutput.samples) << "--align is the default";

  // With --no-align the summary gives the same delay and says the output lags by it.
  args = settings;
  args.insert(args.end(), {"--no-align", in, out});
  const RunResult plain = RunTarvex(args);
  ASSERT_TRUE(plain.exited && plain.status == 0) << plain.Describe();
  std::snprintf(line, sizeof line, "delay:   %g samples at %d Hz (%.3f ms): OUT lags IN by it (--no-align)", delay,
                8000 * c.upFactor, 1000.0 * delay / (8000.0 * c.upFactor));
  EXPECT_NE(std::string::npos, plain.err.find(line)) << plain.err;
}

INSTANTIATE_TEST_SUITE_P(Settings, RunnerAlign,
                         ::testing::Values(AlignCase{"up2_taps16", 2, 16, 512}, AlignCase{"up3_taps17", 3, 17, 512},
                                           AlignCase{"up2_taps64_block7", 2, 64, 7},
                                           AlignCase{"up4_taps33_block1", 4, 33, 1},
                                           AlignCase{"up2_taps1001_past_the_input", 2, 1001, 64}),
                         CaseName<AlignCase>);

// ---- string tags ------------------------------------------------------------------------------

struct TagCase {
  const char* out;
  std::vector<int> kept;  // the tags the container holds
};

std::ostream& operator<<(std::ostream& out, const TagCase& c) { return out << c.out; }

class RunnerTags : public ::testing::TestWithParam<TagCase> {};

TEST_P(RunnerTags, AreCopiedWhereTheContainerHoldsThem) {
  const TagCase& c = GetParam();
  ScratchFolder folder;
  Sound s = Constant(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 100, 0.1);
  s.strings = {{SF_STR_TITLE, "A title"},      {SF_STR_ARTIST, "Some artist"}, {SF_STR_COMMENT, "a comment"},
               {SF_STR_COPYRIGHT, "(c) them"}, {SF_STR_DATE, "2026-12-31"},    {SF_STR_ALBUM, "An album"},
               {SF_STR_GENRE, "Test"}};
  const std::string in = folder.Path("in.wav"), out = folder.Path(c.out);
  ASSERT_TRUE(WriteSound(in, s));
  const RunResult run = RunTarvex({in, out});
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  // The summary names the tags kept and those the container dropped.
  std::smatch line;
  ASSERT_TRUE(std::regex_search(run.err, line, std::regex("\n  tags:    ([^\n]*)"))) << run.err;
  const std::string summary = line[1];
  const size_t dropped = summary.find("not held by the output");
  EXPECT_EQ(c.kept.size() == s.strings.size(), dropped == std::string::npos) << summary;
  Sound o;
  ASSERT_TRUE(ReadSound(out, o));
  for (int id : c.kept) {
    std::string want, got;
    for (const auto& [i, text] : s.strings) {
      if (i == id) want = text;
    }
    for (const auto& [i, text] : o.strings) {
      if (i == id) got = text;
    }
    EXPECT_EQ(want, got) << "tag " << id;
  }
}

const std::vector<int> kAllTags = {SF_STR_TITLE, SF_STR_ARTIST, SF_STR_COMMENT, SF_STR_COPYRIGHT,
                                   SF_STR_DATE,  SF_STR_ALBUM,  SF_STR_GENRE};

INSTANTIATE_TEST_SUITE_P(Containers, RunnerTags,
                         ::testing::Values(TagCase{"o.wav", kAllTags}, TagCase{"o.rf64", kAllTags},
                                           TagCase{"o.flac", kAllTags}, TagCase{"o.caf", kAllTags},
                                           TagCase{"o.aiff",
                                                   {SF_STR_TITLE, SF_STR_ARTIST, SF_STR_COMMENT, SF_STR_COPYRIGHT}},
                                           TagCase{"o.w64", {}}),
                         [](const ::testing::TestParamInfo<TagCase>& info) { return Extension(info.param.out); });

// ---- the progress bar -------------------------------------------------------------------------

// 8000 Hz mono of a tone, seconds long: long enough for the bar from 10 s on.
Sound ToneForTheBar(int seconds) {
  Sound s = SoundOf(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, int64_t{8000} * seconds);
  for (int64_t i = 0; i < s.frames; ++i) s.samples.push_back(0.5 * std::sin(0.01 * static_cast<double>(i)));
  return s;
}

// What a bar drew before the summary: its newlines, its widest redraw and its redraws (each
// ended by a carriage return or the newline).
struct BarShape {
  std::string bar;
  size_t newlines = 0, widest = 0;
  std::vector<std::string> redraws;
};

BarShape ShapeOfTheBar(const std::string& err) {
  BarShape shape;
  shape.bar = err.substr(0, err.find("tarvex-run: "));
  const std::string& bar = shape.bar;
  // One line, redrawn with carriage returns, ended once.
  for (size_t i = 0, start = 0; i <= bar.size(); ++i) {
    if (i == bar.size() || bar[i] == '\r' || bar[i] == '\n') {
      shape.widest = std::max(shape.widest, i - start);
      if (i < bar.size() && i > start) shape.redraws.push_back(bar.substr(start, i - start));
      start = i + 1;
      if (i < bar.size() && bar[i] == '\n') ++shape.newlines;
    }
  }
  return shape;
}

// What a bar shows on a terminal of fromColumns or more.
struct Shown {
  const char* text;
  int fromColumns;
};

// A bar on a terminal of columns: one line, ended once, no redraw reaching the last column,
// showing what it shows at that width; the summary follows it.
void ExpectTheBar(const std::string& err, int columns, const std::vector<Shown>& shown) {
  const BarShape shape = ShapeOfTheBar(err);
  const std::string& bar = shape.bar;
  EXPECT_EQ(1u, shape.newlines) << bar;
  EXPECT_LT(shape.widest, static_cast<size_t>(columns)) << bar;
  for (const Shown& s : shown) {
    if (columns < s.fromColumns) continue;
    EXPECT_NE(std::string::npos, bar.find(s.text)) << "\"" << s.text << "\" at " << columns << " columns: " << bar;
  }
  EXPECT_NE(std::string::npos, err.find("  time:    ")) << "the summary follows: " << err;
}

class RunnerProgress : public ::testing::TestWithParam<int> {};

TEST_P(RunnerProgress, FitsTheTerminalAndShowsTheTimes) {
  const int columns = GetParam();
  ScratchFolder folder;
  const std::string in = folder.Path("in.wav"), out = folder.Path("out.wav");
  ASSERT_TRUE(WriteSound(in, ToneForTheBar(12)));
  const RunResult run = RunTarvexOnTerminal({"--block", "64", in, out}, columns);
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  // The bar, then the summary.
  ASSERT_FALSE(ShapeOfTheBar(run.err).bar.empty()) << "a bar on a terminal: " << run.err;
  ExpectTheBar(run.err, columns, {{"100%", 0}, {"elapsed", 32}, {"left", 32}, {"[#", 80}});

  // Quiet: neither the bar nor the summary.
  for (const char* quiet : {"-q", "--quiet"}) {
    const RunResult silent = RunTarvexOnTerminal({quiet, "--block", "64", in, out}, columns);
    ASSERT_TRUE(silent.exited && silent.status == 0) << silent.Describe();
    EXPECT_EQ("", silent.err) << quiet;
  }

  // Not a terminal: no bar.
  const RunResult piped = RunTarvex({"--block", "64", in, out});
  ASSERT_TRUE(piped.exited && piped.status == 0) << piped.Describe();
  EXPECT_EQ(0u, piped.err.find("tarvex-run: ")) << piped.err;
  EXPECT_EQ(std::string::npos, piped.err.find('\r')) << piped.err;
}

// The terminal narrowed during the run (SIGWINCH): the bar is measured again and fits the new
// width from then on.
TEST(RunnerProgressResized, FitsTheTerminalAfterItNarrows) {
  ScratchFolder folder;
  const std::string in = folder.Path("in.wav"), out = folder.Path("out.wav");
  ASSERT_TRUE(WriteSound(in, ToneForTheBar(20)));
  const RunResult run = RunTarvexOnTerminal({"--up", "64", "--taps", "4096", "--block", "64", in, out}, 120, 30);
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  // The redraws, the last one ended by the newline.
  const BarShape shape = ShapeOfTheBar(run.err);
  const std::string& bar = shape.bar;
  const std::vector<std::string>& redraws = shape.redraws;
  ASSERT_GE(redraws.size(), 2u) << bar;
  EXPECT_GE(redraws.front().size(), 30u) << "drawn for the wide terminal first: " << redraws.front();
  EXPECT_LT(redraws.back().size(), 30u) << "the last redraw fits the narrowed terminal: " << bar;
  EXPECT_NE(std::string::npos, redraws.back().find("100%")) << bar;
}

// A stream's length is known only at its end: its line gives the input's time and frames read
// and the elapsed time, once ten seconds of it have come, and fits the terminal as the bar does.
TEST(RunnerProgressStream, ShowsTheInputReadWithoutATotal) {
  ScratchFolder folder;
  const std::string in = folder.Path("in.wav"), fifo = folder.Path("fifo"), out = folder.Path("out.wav");
  ASSERT_TRUE(WriteSound(in, ToneForTheBar(12)));
  const std::vector<uint8_t> bytes = ReadBytes(in);
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  for (const int columns : {80, 24}) {
    SCOPED_TRACE(std::to_string(columns) + " columns");
    // The writer waits for the runner to open the FIFO (at most 10 s), then feeds it the file.
    std::thread feed([&] {
      int fd = -1;
      for (int i = 0; i < 10000 && (fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0; ++i) usleep(1000);
      if (fd < 0) return;
      fcntl(fd, F_SETFL, 0);
      for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      close(fd);
    });
    const RunResult run = RunTarvexOnTerminal({"--block", "64", fifo, out}, columns);
    feed.join();
    ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
    ExpectTheBar(run.err, columns, {{"0:12 of input", 0}, {"96000 frames", 80}, {"elapsed", 80}});
    const std::string bar = ShapeOfTheBar(run.err).bar;
    EXPECT_EQ(std::string::npos, bar.find("0:09 of input")) << "shown from ten seconds on: " << bar;
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, RunnerProgress, ::testing::Values(12, 32, 80, 200),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "_columns";
                         });

}  // namespace
