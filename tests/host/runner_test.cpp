// tarvex-run at the plug-in's initial settings (up factor 2, 16 taps: --quality low) with the
// host's raw stream (--no-align): real sound files made by sox and by libsndfile, cut into host
// blocks of several lengths, checked sample by sample against the convolution computed here; the
// built-in demo; the command line's habits; and every failure: exit status 1 for a usage error
// and 2 for a failure while running, one line on stderr and nothing left in the output's folder.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>

#include "tests/host/runner_harness.h"

namespace {

// The bound for one stored sample: the plug-in's double arithmetic, then the file's rounding.
// A float sample is y rounded to 24 bits (relative 2^-24, or 2^-149 below the normal range); a
// 16-bit sample is y clipped to [-1, 32767/32768] and rounded to a step of 2^-15, allowed one
// whole step so that libsndfile's rounding direction does not matter.
bool CheckSample(int subtype, double got, const Reference& r, size_t m, int taps, std::string& why) {
  // The reference stays in long double so that its own rounding is small beside the double
  // arithmetic under test. The index m counts output frames of one channel, and the bound is taken
  // for that same frame.
  long double want = r.value[m];
  long double bound = DoubleBound(r, m, taps);
  if (subtype == SF_FORMAT_FLOAT) {
    // The file rounds the computed y, not the reference, and y can be as large as |want| + bound,
    // so the relative part is taken of that sum. For want = 0.5 it adds about 2^-25, or 3.0e-8.
    // The last term covers values near zero, where a relative error means nothing.
    bound += (std::fabs(want) + bound) * std::ldexp(1.0L, -24) + std::ldexp(1.0L, -149);
  } else if (subtype == SF_FORMAT_PCM_16) {
    // Clipping the reference the way the file clips y cannot widen the gap between them, so the
    // bound computed for the unclipped value still holds. A reference of 1.2 is compared as
    // 32767/32768, about 0.99997.
    want = std::min(std::max(want, -1.0L), 32767.0L / 32768.0L);
    bound += std::ldexp(1.0L, -15);
  }
  // A NaN in the output makes this comparison false and so counts as a mismatch. Samples of a
  // 64-bit file took neither branch above and must meet the arithmetic bound alone.
  if (std::fabs(got - want) <= bound) return true;
  char text[200];
  // Prints the reference before clipping, so in a 16-bit case it may lie beyond full scale
  // although the comparison used the clipped value. Seventeen digits identify a double exactly.
  std::snprintf(text, sizeof text, "got %.17g, reference %.20Lg, bound %.3Lg", got, r.value[m], bound);
  why = text;
  return false;
}

// The source decides the sample format and through it the rule CheckSample applies: float
// rounding, no file rounding, or clipping with a 16-bit step.
enum class Source { SoxFloatStereo, DoubleThreeChannels, LoudPcm16 };

// One run of the file test. The name becomes the test's suffix, so it must be unique in the suite
// and hold just letters, digits and underscores.
struct FileCase {
  const char* name;
  Source source;
  int block;  // 0: the runner's default
};

// Lets GoogleTest print a parameter by its name instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const FileCase& c) { return out << c.name; }

// Makes the input in folder; false when the tool failed.
bool MakeInput(Source source, const std::string& path, std::string& log) {
  switch (source) {
    case Source::SoxFloatStereo:
      // 0.1 s at 8000 Hz is 800 frames, the number the block lengths of the suite are chosen
      // around: 800 takes the file in one block, 1000 is longer than the file, and 333 leaves a
      // last block of 134. Each of the two channels gets its own tone, so swapped channels would
      // show.
      return RunProgram({TARVEX_SOX_PATH, "-n", "-r", "8000", "-c", "2", "-b", "32", "-e", "floating-point", path,
                         "synth", "0.1", "sine", "440", "sine", "1000"},
                        &log);
    case Source::LoudPcm16:
      // A square wave normalised to full scale: the filter's overshoot goes past it and must clip.
      return RunProgram({TARVEX_SOX_PATH, "-n", "-r", "11025", "-c", "1", "-b", "16", "-e", "signed-integer", path,
                         "synth", "0.05", "square", "300", "gain", "-n", "0"},
                        &log);
    case Source::DoubleThreeChannels: {
      // Samples are interleaved, so the three values pushed per pass are one frame and their order
      // is the channel order. The channels differ strongly, which makes a mix-up between them fail
      // the comparison.
      Sound s;
      s.format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;
      s.rate = 44100;
      s.channels = 3;
      s.frames = 1000;
      // A fixed seed gives the same noise in each run, so a failure can be repeated.
      uint32_t seed = 12345;
      for (int64_t i = 0; i < s.frames; ++i) {
        s.samples.push_back(std::sin(0.05 * static_cast<double>(i)));  // a tone
        // Unsigned arithmetic wraps modulo 2^32 by definition, so the sequence is the same on
        // every platform. The shift keeps the upper 24 bits; divided by 2^24 they give [0, 1),
        // which the next line maps to [-0.8, 0.8), inside full scale.
        seed = seed * 1664525u + 1013904223u;
        s.samples.push_back(static_cast<double>(seed >> 8) / 16777216.0 * 1.6 - 0.8);  // noise
        s.samples.push_back(i == 10 ? 1.0 : 0.0);                                      // an impulse
      }
      return WriteSound(path, s);
    }
  }
  return false;
}

class RunnerFile : public ::testing::TestWithParam<FileCase> {};

// The input is written, read back, converted by the real program, and the output is compared with
// a convolution of the samples as read. Exit status, messages and file layout come first, because
// the sample loop relies on matching channel and frame counts.
TEST_P(RunnerFile, OutputIsTheConvolutionAtTwiceTheRate) {
  const FileCase& c = GetParam();
  ScratchFolder folder;
  const std::string in = folder.Path("in.wav"), out = folder.Path("out.wav");
  std::string log;
  ASSERT_TRUE(MakeInput(c.source, in, log)) << log;
  // The reference starts from what the file holds, not from what the generator meant, so the
  // rounding done while writing the input is not charged to the runner.
  Sound input;
  ASSERT_TRUE(ReadSound(in, input));

  std::vector<std::string> args = {"--quality", "low", "--no-align"};
  // Block 0 leaves the option out altogether; passing it on would be refused as a usage error, as
  // the block_zero case shows.
  if (c.block > 0) args.insert(args.end(), {"--block", std::to_string(c.block)});
  args.push_back(in);
  args.push_back(out);
  const RunResult run = RunTarvex(args);
  // A process that did not exit normally has no useful status, so both are required. The test
  // stops here on failure because what follows needs the output file.
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  EXPECT_EQ("", run.out) << "stdout carries nothing but audio";
  EXPECT_EQ(0u, run.err.find("tarvex-run: " + in + " -> " + out + "\n")) << "the summary on stderr: " << run.err;
  // Finds the start of the last line. The search begins before the closing newline: in "ab\ncd\n"
  // it starts at index 4, finds the newline at 2 and gives 3. With a single line rfind returns
  // npos, and adding 1 wraps to 0, the start of the text.
  const size_t lastLine = run.err.rfind('\n', run.err.size() - 2) + 1;
  if (c.source == Source::LoudPcm16) {
    // Searching from lastLine and expecting that same position requires the warning to open the
    // last line, not merely to occur somewhere.
    EXPECT_EQ(lastLine, run.err.find("tarvex-run: warning: ", lastLine)) << "clipping is reported: " << run.err;
  } else {
    EXPECT_EQ(std::string::npos, run.err.find("warning")) << run.err;
  }
  // The listing is compared whole, so a stray file of whatever name fails the test.
  EXPECT_EQ((std::vector<std::string>{"in.wav", "out.wav"}), folder.Listing()) << "no temporary file may stay";

  Sound output;
  ASSERT_TRUE(ReadSound(out, output));
  EXPECT_EQ(input.format, output.format) << "major format and subtype are kept";
  EXPECT_EQ(2 * input.rate, output.rate);
  ASSERT_EQ(input.channels, output.channels);
  // Exactly twice the input, so 800 frames must give 1600. This has to stop the test, since the
  // loop below runs over the output's length and a short file would otherwise pass with fewer
  // comparisons.
  ASSERT_EQ(2 * input.frames, output.frames) << "the tail is not cut short";
  EXPECT_NE(std::string::npos, run.err.find(std::to_string(2 * input.rate) + " Hz")) << run.err;
  EXPECT_NE(std::string::npos, run.err.find(std::to_string(2 * input.frames) + " frames")) << run.err;

  // These two numbers must agree with what --quality low and the initial up factor select in the
  // runner; if either changes there, the reference has to follow.
  const std::vector<double> taps = DesignedTaps(2, 16);
  // The mask removes the container type and leaves the sample format, which is what CheckSample
  // compares against.
  const int subtype = input.format & SF_FORMAT_SUBMASK;
  bool clipped = false;
  for (int ch = 0; ch < input.channels; ++ch) {
    const Reference r = Upsample(input.Channel(ch), 2, taps);
    const std::vector<double> y = output.Channel(ch);
    for (size_t m = 0; m < y.size(); ++m) {
      std::string why;
      // A fatal assertion stops at the first bad sample, giving one message with channel and frame
      // instead of one for each following sample.
      ASSERT_TRUE(CheckSample(subtype, y[m], r, m, 16, why))
          << "channel " << ch << " output frame " << m << ": " << why;
      // Looks at the reference, since a 16-bit output cannot hold a value above 1.0 and would hide
      // whether clipping was needed.
      clipped = clipped || r.value[m] > 1.0L;
    }
  }
  if (c.source == Source::LoudPcm16) {
    // Guards the test itself: if the square wave no longer overshot, the clipping rule would go
    // untested while the samples still matched.
    EXPECT_TRUE(clipped) << "the case must drive the output past full scale";
  }
}

// The same input runs with several block lengths against one reference, so state lost or repeated
// at a block border shows as a wrong sample. Lengths such as 7, 13 and 333 do not divide the frame
// count and end in a partial block.
INSTANTIATE_TEST_SUITE_P(Blocks, RunnerFile,
                         ::testing::Values(FileCase{"sox_float_default_block", Source::SoxFloatStereo, 0},
                                           FileCase{"sox_float_block_1", Source::SoxFloatStereo, 1},
                                           FileCase{"sox_float_block_7", Source::SoxFloatStereo, 7},
                                           FileCase{"sox_float_block_64", Source::SoxFloatStereo, 64},
                                           FileCase{"sox_float_block_333", Source::SoxFloatStereo, 333},
                                           FileCase{"sox_float_block_800_all_frames", Source::SoxFloatStereo, 800},
                                           FileCase{"sox_float_block_1000_past_the_end", Source::SoxFloatStereo, 1000},
                                           FileCase{"double_3ch_default_block", Source::DoubleThreeChannels, 0},
                                           FileCase{"double_3ch_block_13", Source::DoubleThreeChannels, 13},
                                           FileCase{"double_3ch_block_999", Source::DoubleThreeChannels, 999},
                                           FileCase{"pcm16_clipping_default_block", Source::LoudPcm16, 0},
                                           FileCase{"pcm16_clipping_block_100", Source::LoudPcm16, 100}),
                         [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST(Runner, DemoWritesTwiceTheRateFromTheModuleBesideTheProgram) {
  ScratchFolder folder;
  const std::string out = folder.Path("demo.wav");
  // The flag is set to false here, while the other direct calls leave it at its default, because
  // this test is about the program finding its module by itself.
  const RunResult run = RunTarvex({"--demo", out}, /*usePlugin=*/false);
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  std::smatch match;
  // The demo's length is not fixed by the test; it is taken from the summary and then used to
  // check the file. The pattern allows a varying number of spaces after the label.
  ASSERT_TRUE(std::regex_search(run.err, match, std::regex("input: +48000 Hz, 2 channels, ([0-9]+) frames")))
      << run.err;
  const int64_t framesIn = std::stoll(match[1]);
  // At 48000 Hz this lower limit is one second of input.
  EXPECT_GE(framesIn, 48000) << "a few seconds of signal";

  Sound demo;
  ASSERT_TRUE(ReadSound(out, demo));
  EXPECT_EQ(SF_FORMAT_WAV | SF_FORMAT_DOUBLE, demo.format);
  EXPECT_EQ(96000, demo.rate);
  ASSERT_EQ(2, demo.channels);
  EXPECT_EQ(2 * framesIn, demo.frames);
  for (int ch = 0; ch < 2; ++ch) {
    double peak = 0.0;
    for (double v : demo.Channel(ch)) {
      // Has to come before the maximum: std::max(peak, NaN) returns peak, so a NaN would otherwise
      // pass unnoticed.
      ASSERT_TRUE(std::isfinite(v));
      peak = std::max(peak, std::fabs(v));
    }
    // The lower limit rules out a silent or nearly silent channel, the upper one a signal that an
    // integer format would clip.
    EXPECT_GT(peak, 0.1) << "channel " << ch << " carries the signal";
    EXPECT_LT(peak, 1.0) << "channel " << ch << " stays below full scale";
  }
  EXPECT_EQ(std::vector<std::string>{"demo.wav"}, folder.Listing());
}

TEST(Runner, HelpPrintsTheUsageAndSucceeds) {
  const RunResult run = RunTarvex({"--help"});
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  // rfind with start position 0 can match only at the beginning, so this is a prefix test.
  EXPECT_EQ(0u, run.out.rfind("usage: tarvex-run", 0)) << run.out;
  // The pieces are searched as literal text, so the help must keep this spelling, short form
  // first, with a comma and one space. An option renamed in the help has to be renamed here.
  for (const char* option :
       {"-r, --rate", "-u, --up", "-Q, --quality", "-T, --taps", "--block", "--plugin", "--demo", "--save-state",
        "--load-state", "-b, --bits", "--dither", "--no-align", "--strict", "-q, --quiet", "-j, --threads",
        "-h, --help", "-V, --version", "1 a usage error", "2 a failure while running"}) {
    EXPECT_NE(std::string::npos, run.out.find(option)) << option;
  }
  // A terminal of 80 columns shows every line whole.
  for (size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
    // The length leaves out the newline and counts bytes, which equals columns as long as the help
    // is plain ASCII.
    EXPECT_LE(end - start, 80u) << run.out.substr(start, end - start);
  }
  EXPECT_EQ("", run.err);
}

// The host's raw stream at the initial settings, as the runner wrote it by default before it
// aligned its output and chose its taps by quality: 1500 frames of stereo noise at 11025 Hz in
// 64-bit floats (the same on every target, every processor row and every block split), the
// FNV-1a hash of the output samples' bytes as the former default run wrote them.
TEST(RunnerNoAlign, ReproducesTheFormerDefaultStreamBitForBit) {
  // Tied to the seed, generator, rate, frame count and sample format below; changing one of them
  // calls for a different constant. A mismatch with those untouched means that the stream itself
  // has changed.
  constexpr uint64_t kFormerDefault = 0xc78e5297c298ab87ull;
  ScratchFolder folder;
  Sound s;
  s.format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;
  s.rate = 11025;
  s.channels = 2;
  s.frames = 1500;
  uint32_t seed = 2026;
  // One generator fills both channels in turn, 3000 values in all, so frame 0 holds the first and
  // second values and frame 1 the third and fourth.
  for (int64_t i = 0; i < s.frames * s.channels; ++i) {
    seed = seed * 1664525u + 1013904223u;
    s.samples.push_back(static_cast<double>(seed >> 8) / 16777216.0 * 1.6 - 0.8);
  }
  const std::string in = folder.Path("in.wav");
  ASSERT_TRUE(WriteSound(in, s));
  // Three ways to ask for the same conversion: quality low stands for 16 taps, 2 is the initial up
  // factor, and the block length must not affect the samples. All three are therefore held to one
  // hash.
  for (const std::vector<std::string>& settings : {std::vector<std::string>{"--no-align", "--quality", "low"},
                                                   {"--no-align", "-Q", "low", "--block", "77"},
                                                   {"--no-align", "-T", "16", "-u", "2"}}) {
    std::vector<std::string> args = settings;
    // Each pass writes to the same name, so the runner also has to replace the file left by the
    // pass before.
    args.insert(args.end(), {in, folder.Path("out.wav")});
    const RunResult run = RunTarvex(args);
    ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
    Sound y;
    ASSERT_TRUE(ReadSound(folder.Path("out.wav"), y));
    ASSERT_EQ(2 * s.frames, y.frames);
    // The hash starts from the standard 64-bit FNV offset basis and runs over the samples in file
    // order, so swapped channels or frames change it as well.
    uint64_t hash = 14695981039346656037ull;
    for (double v : y.samples) {
      uint64_t bits;
      // Copying the bits, rather than comparing values, makes the check exact: 0.0 and -0.0 are
      // equal as numbers but hash differently.
      std::memcpy(&bits, &v, sizeof bits);
      // Bytes are taken from the lowest upwards by shifting, so the result does not depend on the
      // byte order of the machine. Wrapping of the unsigned product is part of the hash.
      for (int b = 0; b < 8; ++b) hash = (hash ^ ((bits >> (8 * b)) & 0xFF)) * 1099511628211ull;
    }
    EXPECT_EQ(kFormerDefault, hash) << settings[0] << " " << settings[1] << " " << settings[2];
  }
}

// The short forms are the long options; quiet prints nothing, stdout never carries a word.
TEST(Runner, ShortOptionsAreTheLongOnesAndQuietPrintsNothing) {
  ScratchFolder folder;
  std::string log;
  const std::string in = folder.Path("in.wav");
  // The input is 0.2 s at 8000 Hz, so an up factor of 3 and a target rate of 24000 Hz describe the
  // same change of rate.
  ASSERT_TRUE(RunProgram(
      {TARVEX_SOX_PATH, "-n", "-r", "8000", "-c", "2", "-b", "16", in, "synth", "0.2", "sine", "440", "sine", "1000"},
      &log))
      << log;
  const RunResult longForms = RunTarvex(
      {"--up", "3", "--taps", "31", "--bits", "24", "--threads", "2", "--quiet", in, folder.Path("long.wav")});
  // Mixes both ways of giving a value, separate as in -u 3 and attached as in -T31; each must be
  // read like the long form.
  const RunResult shortForms =
      RunTarvex({"-u", "3", "-T31", "-b", "24", "-j", "2", "-q", in, folder.Path("short.wav")});
  // Here -q and -r share one dash and the last of them takes the next argument as its value. The
  // suffix k multiplies by 1000, so 24k must equal the 24000 of the long form.
  const RunResult byRate = RunTarvex({"-qr", "24k", "-Qmax", "-b16", in, folder.Path("rate.wav")});
  const RunResult byRateLong =
      RunTarvex({"--quiet", "--rate", "24000", "--quality", "max", "--bits", "16", in, folder.Path("rate-long.wav")});
  // A number written with its sign is the same number, for a rate as for an up factor.
  const RunResult signedUp = RunTarvex({"-q", "-u", "+3", "-T", "+31", "-b24", in, folder.Path("signed-up.wav")});
  const RunResult signedRate = RunTarvex({"-q", "-r", "+24000", "-Qmax", "-b16", in, folder.Path("signed-rate.wav")});
  // The statuses are checked for all six runs before a file is read, so a failed run is reported
  // by its own message and not as differing bytes.
  for (const RunResult* run : {&longForms, &shortForms, &byRate, &byRateLong, &signedUp, &signedRate}) {
    ASSERT_TRUE(run->exited && run->status == 0) << run->Describe();
    EXPECT_EQ("", run->out);
    EXPECT_EQ("", run->err);
  }
  // Whole files can be compared because the outputs are integer PCM. A float WAV carries the time
  // of writing in its peak chunk and could differ between two equal runs.
  const std::vector<uint8_t> expected = ReadBytes(folder.Path("long.wav"));
  EXPECT_EQ(expected, ReadBytes(folder.Path("short.wav")));
  EXPECT_EQ(expected, ReadBytes(folder.Path("signed-up.wav")));
  // The runs by rate use other taps and 16 bits, so they form a group of their own and are not
  // compared with the 24-bit files.
  const std::vector<uint8_t> converted = ReadBytes(folder.Path("rate-long.wav"));
  EXPECT_EQ(converted, ReadBytes(folder.Path("rate.wav")));
  EXPECT_EQ(converted, ReadBytes(folder.Path("signed-rate.wav")));
  Sound y;
  // Equal files could still be equally wrong, so one of them is opened to confirm that the bit
  // depth and the tripled rate took effect.
  ASSERT_TRUE(ReadSound(folder.Path("short.wav"), y));
  EXPECT_EQ(SF_FORMAT_WAV | SF_FORMAT_PCM_24, y.format);
  EXPECT_EQ(24000, y.rate);

  const RunResult version = RunTarvex({"-V"});
  ASSERT_TRUE(version.exited && version.status == 0) << version.Describe();
  EXPECT_EQ(0u, version.out.rfind("tarvex-run ", 0)) << version.out;
  const RunResult help = RunTarvex({"-h"});
  ASSERT_TRUE(help.exited && help.status == 0) << help.Describe();
  EXPECT_EQ(0u, help.out.rfind("usage: tarvex-run", 0)) << help.out;
}

// ---- failures ---------------------------------------------------------------------------------

struct FailureCase {
  const char* name;
  // Arguments, with IN, OUT, DIR (the scratch folder) and the prepared files' names replaced.
  std::vector<std::string> args;
  // Matched as a piece of the message, so rewording a message in the runner can break a case
  // although its status is still right.
  const char* mention;  // a piece of the message that names the cause
  int status;           // kUsageError or kRunFailure
};

std::ostream& operator<<(std::ostream& out, const FailureCase& c) { return out << c.name; }

class RunnerFailure : public ::testing::TestWithParam<FailureCase> {};

// Prepared inputs: a good WAV (good.wav) and its broken relatives.
void PrepareInputs(const ScratchFolder& folder) {
  // A fatal assertion inside a helper returns from that helper alone; this wrapper is what stops
  // the caller too. The lines below need good.wav to exist.
  ASSERT_NO_FATAL_FAILURE(MakeGoodInput(folder, {"-b", "32", "-e", "floating-point"}));
  const std::vector<uint8_t> good = ReadBytes(folder.Path("in/good.wav"));
  // Makes sure that half of the file is still a real piece of it, so truncated.wav cannot turn
  // into a second empty file.
  ASSERT_GT(good.size(), 100u);
  WriteBytes(folder.Path("in/empty.wav"), {});
  const std::string text = "this is not a sound file, only some words\n";
  WriteBytes(folder.Path("in/text.wav"), std::vector<uint8_t>(text.begin(), text.end()));
  // The first half keeps the header, which still announces the full length, so the file is
  // recognised as sound and just ends too early.
  WriteBytes(folder.Path("in/truncated.wav"), std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2));
  // Five bytes, against the 12 that the state_file_wrong_size case expects the message to name.
  WriteBytes(folder.Path("in/five.state"), {1, 2, 3, 4, 5});
  std::error_code ignored;
  // A folder whose name ends like a sound file, so the refusal must come from what it is and not
  // from its extension. The error_code overload does not throw, and it creates one level only, so
  // the parent must exist by now.
  std::filesystem::create_directory(folder.Path("in/folder.wav"), ignored);
  std::filesystem::create_directory(folder.Path("out/existing.wav"), ignored);
}

// Each case prepares its own folder, so what one leaves behind cannot affect another, and the
// cases may run in any order or alone.
TEST_P(RunnerFailure, ExitsWithItsStatusAndOneLineAndLeavesNothing) {
  const FailureCase& c = GetParam();
  ScratchFolder folder;
  ASSERT_NO_FATAL_FAILURE(PrepareInputs(folder));
  RunRefused(folder, c.args, c.mention, c.status);
}

// The path comes from the build. It serves the plugin_without_exports case, where the library
// loads but has no LoadEffect; plugin_not_a_library, by contrast, already fails at loading.
const std::string kNotAPlugin = TARVEX_NOT_A_PLUGIN;

// Range limits are probed just outside both ends: up 1 and 201 for 2 to 200, taps 1 and 16385 for
// 2 to 16384, block 0 and 65537. Faults visible in the arguments alone expect kUsageError; those
// that show on opening a file, folder or module expect kRunFailure. A new case needs a name unique
// in this list.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerFailure,
    ::testing::Values(
        FailureCase{"unknown_option_near_a_known_one",
                    {"--qualty", "high", "IN/good.wav", "OUT/o.wav"},
                    "unknown option '--qualty'; did you mean --quality?",
                    kUsageError},
        FailureCase{"long_name_with_one_dash",
                    {"-rate", "48000", "IN/good.wav", "OUT/o.wav"},
                    "did you mean --rate?",
                    kUsageError},
        FailureCase{
            "short_option_in_the_wrong_case", {"-B", "16", "IN/good.wav", "OUT/o.wav"}, "did you mean -b", kUsageError},
        FailureCase{"ambiguous_prefix", {"--t", "64", "IN/good.wav", "OUT/o.wav"}, "ambiguous", kUsageError},
        FailureCase{"flag_with_a_value", {"--demo=yes", "OUT/o.wav"}, "takes no value", kUsageError},
        FailureCase{"unknown_quality", {"-Q", "best", "IN/good.wav", "OUT/o.wav"}, "low|medium|high|max", kUsageError},
        FailureCase{"taps_and_quality",
                    {"-T", "64", "-Q", "low", "IN/good.wav", "OUT/o.wav"},
                    "cannot be combined",
                    kUsageError},
        FailureCase{
            "rate_and_up", {"-r", "16000", "-u", "2", "IN/good.wav", "OUT/o.wav"}, "cannot be combined", kUsageError},
        FailureCase{"rate_not_a_number", {"--rate", "fast", "IN/good.wav", "OUT/o.wav"}, "not a rate", kUsageError},
        FailureCase{"missing_input", {"IN/nothing.wav", "OUT/o.wav"}, "nothing.wav", kRunFailure},
        // A name that holds a line break and an escape character is shown escaped: still one line.
        FailureCase{"missing_input_named_over_two_lines",
                    {"IN/no\nthing\x1b.wav", "OUT/o.wav"},
                    "no\\nthing\\e.wav",
                    kRunFailure},
        FailureCase{
            "engine_option_is_gone", {"--engine", "direct", "IN/good.wav", "OUT/o.wav"}, "--engine", kUsageError},
        FailureCase{"input_is_a_folder", {"IN/folder.wav", "OUT/o.wav"}, "folder", kRunFailure},
        FailureCase{"empty_input", {"IN/empty.wav", "OUT/o.wav"}, "empty", kRunFailure},
        FailureCase{"not_a_sound_file", {"IN/text.wav", "OUT/o.wav"}, "text.wav", kRunFailure},
        FailureCase{
            "truncated_input_when_strict", {"--strict", "IN/truncated.wav", "OUT/o.wav"}, "truncated", kRunFailure},
        FailureCase{"unknown_option", {"--frobnicate", "IN/good.wav", "OUT/o.wav"}, "--frobnicate", kUsageError},
        FailureCase{"unknown_short_option", {"-x", "IN/good.wav", "OUT/o.wav"}, "-x", kUsageError},
        FailureCase{"up_not_a_number", {"--up", "two", "IN/good.wav", "OUT/o.wav"}, "two", kUsageError},
        FailureCase{"up_trailing_letters", {"--up=4x", "IN/good.wav", "OUT/o.wav"}, "4x", kUsageError},
        FailureCase{
            "up_overflows", {"--up", "99999999999999999999", "IN/good.wav", "OUT/o.wav"}, "whole number", kUsageError},
        FailureCase{"taps_empty", {"--taps=", "IN/good.wav", "OUT/o.wav"}, "--taps", kUsageError},
        FailureCase{"up_below_range", {"--up", "1", "IN/good.wav", "OUT/o.wav"}, "2 to 200", kUsageError},
        FailureCase{"no_threads", {"--threads", "0", "IN/good.wav", "OUT/o.wav"}, "1 to 256", kUsageError},
        FailureCase{"threads_not_a_number", {"--threads=all", "IN/good.wav", "OUT/o.wav"}, "all", kUsageError},
        FailureCase{"threads_with_report", {"--threads", "2", "--report", "DIR/r"}, "--threads", kUsageError},
        FailureCase{"up_above_range", {"--up", "201", "IN/good.wav", "OUT/o.wav"}, "2 to 200", kUsageError},
        FailureCase{"up_negative", {"--up", "-4", "IN/good.wav", "OUT/o.wav"}, "2 to 200", kUsageError},
        FailureCase{"taps_below_range", {"--taps", "1", "IN/good.wav", "OUT/o.wav"}, "2 to 16384", kUsageError},
        FailureCase{"taps_above_range", {"--taps", "16385", "IN/good.wav", "OUT/o.wav"}, "2 to 16384", kUsageError},
        FailureCase{"block_zero", {"--block", "0", "IN/good.wav", "OUT/o.wav"}, "block length", kUsageError},
        FailureCase{"block_too_long", {"--block", "65537", "IN/good.wav", "OUT/o.wav"}, "block length", kUsageError},
        FailureCase{"option_without_value", {"IN/good.wav", "OUT/o.wav", "--up"}, "--up", kUsageError},
        FailureCase{"no_output_named", {"IN/good.wav"}, "output", kUsageError},
        FailureCase{"too_many_files", {"IN/good.wav", "OUT/o.wav", "OUT/p.wav"}, "too many", kUsageError},
        FailureCase{"demo_with_two_files", {"--demo", "OUT/o.wav", "OUT/p.wav"}, "--demo", kUsageError},
        FailureCase{"plugin_missing",
                    {"--plugin", "DIR/no-such-module.so", "IN/good.wav", "OUT/o.wav"},
                    "no-such-module.so",
                    kRunFailure},
        FailureCase{"plugin_not_a_library",
                    {"--plugin", "IN/good.wav", "IN/good.wav", "OUT/o.wav"},
                    "cannot load",
                    kRunFailure},
        FailureCase{
            "plugin_without_exports", {"--plugin", kNotAPlugin, "IN/good.wav", "OUT/o.wav"}, "LoadEffect", kRunFailure},
        FailureCase{"output_folder_missing", {"IN/good.wav", "DIR/nowhere/o.wav"}, "nowhere", kRunFailure},
        FailureCase{"folder_of_many_missing", {"IN/good.wav", "IN/text.wav", "OUT/no/where/"}, "no/where", kRunFailure},
        FailureCase{"unknown_type", {"-t", "mp4", "IN/good.wav", "OUT/o"}, "--type", kUsageError},
        FailureCase{"demo_output_folder_missing", {"--demo", "DIR/nowhere/o.wav"}, "nowhere", kRunFailure},
        FailureCase{"state_file_missing",
                    {"--load-state", "IN/none.state", "IN/good.wav", "OUT/o.wav"},
                    "none.state",
                    kRunFailure},
        FailureCase{"state_file_wrong_size",
                    {"--load-state", "IN/five.state", "IN/good.wav", "OUT/o.wav"},
                    "12 bytes",
                    kRunFailure},
        FailureCase{"state_output_folder_missing",
                    {"--save-state", "DIR/nowhere/state.bin", "IN/good.wav", "OUT/o.wav"},
                    "state",
                    kRunFailure}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
