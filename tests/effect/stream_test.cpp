// The stream slots as the host drives them: Start reads the input format and prepares the
// filter, each Process asks the block length once and up-samples one block when the records
// fit, Stop releases. Checked through the loaded module and its table on both targets, against
// the design called directly and against a convolution computed here in long double.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dsp/dsp.h"
#include "host/refhost/effect_proxy.h"
#include "host/refhost/plugin_module.h"
#include "host/refhost/recording_host.h"
#include "ui/param_records.h"

namespace {

double Cutoff(int32_t up) {
  if (up == 2) {
    const uint64_t bits = 0x3FCFFFFFEA86711Eull;  // 0.24999999
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  return 0.5 / up;
}

std::vector<double> Taps(int32_t up, int32_t n) {
  std::vector<double> h(static_cast<size_t>(n));
  EXPECT_EQ(DSP_OK, DesignLowpass(Cutoff(up), h.data(), n, DSP_WINDOW_HAMMING, DSP_NOT_NORMALISED));
  return h;
}

class Stream : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(module.Open(PluginModule::DefaultPath())) << module.error(); }
  void TearDown() override {
    if (proxy) {
      proxy->Destroy(1);
      EXPECT_EQ(0, proxy->stackErrors) << proxy->lastStackError;
    }
  }
  // An effect configured through the host route, then the host's input pin set as given (the
  // configuration itself sends the dialog's pin format, which the host takes over).
  EffectProxy& Make(int32_t up, int32_t taps, PinFormat input, int32_t blockLength) {
    host.blockLength = blockLength;
    TeskEffect* effect = module.loadEffect(RecordingHost::Callback(), 0, 0);
    host.Adopt(effect);
    proxy.reset(new EffectProxy(effect, 4));
    proxy->SetParameter(PARAM_FILTER_TAPS, &taps);
    proxy->SetParameter(PARAM_UP_FACTOR, &up);
    int32_t value = 0;
    proxy->GetParameter(PARAM_UP_FACTOR, &value);
    EXPECT_EQ(up, value);
    proxy->GetParameter(PARAM_FILTER_TAPS, &value);
    EXPECT_EQ(taps, value);
    host.inputFormats[0] = input;
    host.ClearRequests();
    return *proxy;
  }
  // One Process call with records built from the given kinds and lengths; returns the result.
  int32_t Run(const std::vector<double>& in, uint32_t inKind, int32_t inLength, std::vector<double>& out,
              uint32_t outKind, int32_t outLength, const uint32_t* runFlags = nullptr) {
    PinFormat inRecord = RecordingHost::MakeFormat(inKind, inLength);
    inRecord.data = const_cast<double*>(in.data());
    PinFormat outRecord = RecordingHost::MakeFormat(outKind, outLength);
    outRecord.data = out.data();
    PinFormat* inputs[1] = {&inRecord};
    PinFormat* outputs[1] = {&outRecord};
    return proxy->Process(inputs, outputs, runFlags);
  }

  PluginModule module;
  RecordingHost host;
  std::unique_ptr<EffectProxy> proxy;
};

// Impulse in: the first tap-count outputs are up factor x the taps of the design for this up
// factor's cutoff (0.24999999 for 2, not 0.25), bit for bit.
TEST_F(Stream, ImpulseGivesUpFactorTimesTheDesignedTaps) {
  for (int32_t up : {2, 4, 3}) {
    SCOPED_TRACE(testing::Message() << "up factor " << up);
    const int32_t taps = 37;
    EffectProxy& p = Make(up, taps, RecordingHost::MakeFormat(PF_PLAY_BUFFER, 16), 16);
    p.Start();
    const std::vector<double> h = Taps(up, taps);
    std::vector<double> got;
    std::vector<double> in(16, 0.0);
    in[0] = 1.0;
    for (int b = 0; b < 4; ++b) {
      std::vector<double> out(static_cast<size_t>(16 * up), -1.0);
      EXPECT_EQ(1, Run(in, PF_PLAY_BUFFER, 16, out, PF_VECTOR_DOUBLE, 16 * up));
      got.insert(got.end(), out.begin(), out.end());
      in[0] = 0.0;
    }
    for (int32_t n = 0; n < taps; ++n) {
      const double expected = static_cast<double>(up) * h[static_cast<size_t>(n)];
      ASSERT_EQ(0, std::memcmp(&expected, &got[static_cast<size_t>(n)], sizeof expected)) << "output " << n;
    }
    for (size_t n = static_cast<size_t>(taps); n < got.size(); ++n) ASSERT_EQ(0.0, got[n]) << "output " << n;
    if (up == 2) {
      std::vector<double> quarter(static_cast<size_t>(taps));
      ASSERT_EQ(DSP_OK, DesignLowpass(0.25, quarter.data(), taps, DSP_WINDOW_HAMMING, DSP_NOT_NORMALISED));
      EXPECT_NE(0, std::memcmp(quarter.data(), h.data(), quarter.size() * sizeof(double)))
          << "the cutoff for 2 is 0.24999999, whose taps differ from 0.25's";
    }
    p.Stop();
    proxy->Destroy(1);
    proxy.reset();
  }
}

// Only a play-buffer input needs the host block length at Start; a vector input takes its own
// length, and any other kind prepares no work buffer at all.
TEST_F(Stream, StartAsksTheBlockLengthOnlyForAPlayBufferInput) {
  struct Case {
    const char* name;
    uint32_t kind;
    bool asks;
  };
  const Case cases[] = {{"play buffer", PF_PLAY_BUFFER, true},
                        {"vector of doubles", PF_VECTOR_DOUBLE, false},
                        {"vector without doubles", PF_VECTOR, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EffectProxy& p = Make(4, 16, RecordingHost::MakeFormat(c.kind, 128), 512);
    p.Start();
    int32_t blockLengthRequests = 0;
    for (int32_t code : host.Codes()) blockLengthRequests += code == HC_GET_BLOCK_LENGTH ? 1 : 0;
    EXPECT_EQ(c.asks ? 1 : 0, blockLengthRequests) << host.Describe();
    p.Stop();
    proxy->Destroy(1);
    proxy.reset();
  }
}

TEST_F(Stream, StartReadsTheInputFormatLocksAndAsksTheBlockLength) {
  EffectProxy& p = Make(4, 16, RecordingHost::MakeFormat(PF_PLAY_BUFFER, 512), 512);
  p.Start();
  const std::vector<int32_t> codes = host.Codes();
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(8, codes.front()) << host.Describe();
  EXPECT_EQ(11, codes.back()) << host.Describe();
  for (size_t i = 1; i + 1 < codes.size(); ++i) EXPECT_EQ(30, codes[i]) << "the lock: " << host.Describe();
  host.ClearRequests();
  std::vector<double> in(512, 0.5), out(2048, 0.0);
  EXPECT_EQ(1, Run(in, PF_PLAY_BUFFER, 512, out, PF_VECTOR_DOUBLE, 2048));
  EXPECT_EQ((std::vector<int32_t>{11}), host.Codes()) << "one block length request per block";
  p.Stop();
}

// Which records a block is processed for (Process always answers 1). A skipped block leaves the
// output alone and the filter's history as it was: the next processed block continues as if
// the skipped one had never come.
TEST_F(Stream, RecordChecks) {
  struct Case {
    const char* name;
    uint32_t startKind;  // the host's input pin at Start
    int32_t startLength;
    uint32_t inKind;
    int32_t inLength;
    uint32_t outKind;
    int32_t outLength;
    bool processed;
  };
  const Case cases[] = {
      {"play buffer 512 -> vector 2048", PF_PLAY_BUFFER, 512, PF_PLAY_BUFFER, 999, PF_VECTOR_DOUBLE, 2048, true},
      {"play buffer 512 -> vector 2047", PF_PLAY_BUFFER, 512, PF_PLAY_BUFFER, 512, PF_VECTOR_DOUBLE, 2047, false},
      {"play buffer 512 -> play buffer 2048", PF_PLAY_BUFFER, 512, PF_PLAY_BUFFER, 512, PF_PLAY_BUFFER, 2048, false},
      {"vector 128 -> play buffer 512", PF_VECTOR_DOUBLE, 128, PF_VECTOR_DOUBLE, 128, PF_PLAY_BUFFER, 512, true},
      {"vector 128 -> vector 512", PF_VECTOR_DOUBLE, 128, PF_VECTOR_DOUBLE, 128, PF_VECTOR_DOUBLE, 512, true},
      {"vector 100 -> play buffer 512", PF_VECTOR_DOUBLE, 128, PF_VECTOR_DOUBLE, 100, PF_PLAY_BUFFER, 512, false},
      {"vector 100 -> vector 400", PF_VECTOR_DOUBLE, 128, PF_VECTOR_DOUBLE, 100, PF_VECTOR_DOUBLE, 400, true},
      {"vector without doubles", PF_VECTOR_DOUBLE, 128, PF_VECTOR, 128, PF_VECTOR_DOUBLE, 512, false},
      {"no-length bit still a vector of doubles", PF_VECTOR_DOUBLE, 128, PF_VECTOR_DOUBLE | PF_NO_LENGTH, 128,
       PF_VECTOR_DOUBLE, 512, true},
      {"vector beyond the work buffer", PF_VECTOR_DOUBLE, 128, PF_VECTOR_DOUBLE, 129, PF_VECTOR_DOUBLE, 516, false},
      {"input kind 1 at Start", PF_VECTOR, 128, PF_VECTOR_DOUBLE, 128, PF_VECTOR_DOUBLE, 512, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EffectProxy& p = Make(4, 16, RecordingHost::MakeFormat(c.startKind, c.startLength), 512);
    p.Start();
    const int32_t n = (c.inKind & PF_PLAY_BUFFER) ? 512 : c.inLength;
    std::vector<double> first(static_cast<size_t>(n), 0.75);
    std::vector<double> out(static_cast<size_t>(c.outLength), -3.0);
    host.ClearRequests();
    EXPECT_EQ(1, Run(first, c.inKind, c.inLength, out, c.outKind, c.outLength));
    EXPECT_EQ((std::vector<int32_t>{11}), host.Codes()) << "the block length is asked before the records are looked at";
    bool touched = false;
    for (double v : out) touched = touched || v != -3.0;
    EXPECT_EQ(c.processed, touched);
    if (!c.processed && c.startKind != PF_VECTOR) {
      // The history is unchanged: an impulse now gives the taps from the first output on.
      std::vector<double> impulse(static_cast<size_t>(c.startLength), 0.0), y(static_cast<size_t>(4 * c.startLength));
      impulse[0] = 1.0;
      const uint32_t kind = c.startKind;
      ASSERT_EQ(1, Run(impulse, kind, c.startLength, y, PF_VECTOR_DOUBLE, 4 * c.startLength));
      const std::vector<double> h = Taps(4, 16);
      for (int i = 0; i < 16; ++i) ASSERT_EQ(4.0 * h[static_cast<size_t>(i)], y[static_cast<size_t>(i)]) << i;
    }
    p.Stop();
    proxy->Destroy(1);
    proxy.reset();
  }
}

TEST_F(Stream, RunFlagsAndTheSameRecordTwice) {
  EffectProxy& p = Make(2, 16, RecordingHost::MakeFormat(PF_PLAY_BUFFER, 64), 64);
  p.Start();
  std::vector<double> in(64, 0.5);
  struct Case {
    const char* name;
    bool hasFlags;
    uint32_t flags;
    bool processed;
  };
  const Case cases[] = {{"null", false, 0, true}, {"0", true, 0, false}, {"3", true, 3, true}, {"2", true, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "runFlags " << c.name);
    std::vector<double> out(128, -3.0);
    host.ClearRequests();
    EXPECT_EQ(1, Run(in, PF_PLAY_BUFFER, 64, out, PF_VECTOR_DOUBLE, 128, c.hasFlags ? &c.flags : nullptr));
    EXPECT_EQ(c.processed, out[0] != -3.0);
    EXPECT_EQ(c.processed ? 1u : 0u, host.requests.size()) << "a block that runs asks the block length once";
  }
  PinFormat same = RecordingHost::MakeFormat(PF_PLAY_BUFFER, 64);
  std::vector<double> buffer(128, -3.0);
  same.data = buffer.data();
  PinFormat* records[1] = {&same};
  host.ClearRequests();
  EXPECT_EQ(1, p.Process(records, records, nullptr));
  EXPECT_EQ((std::vector<int32_t>{11}), host.Codes()) << "asked before the records are compared";
  for (double v : buffer) ASSERT_EQ(-3.0, v) << "the same record as input and output is not processed";
  p.Stop();
}

// Many blocks joined equal the direct convolution of the joined zero-stuffed input with the
// designed taps, times the up factor, evaluated here in long double. The effect adds N products
// in double; each product and partial sum rounds once, so the difference is below
// (N + 1) * 2^-52 * sum |L * h[i] * s[m - i]|, which is the bound used.
TEST_F(Stream, SeamlessAcrossBlocksAndRepeatableAcrossStartStop) {
  struct Case {
    int32_t up, taps, block, blocks;
  };
  const Case cases[] = {{2, 16, 64, 9}, {3, 31, 17, 12}, {4, 64, 1, 90}, {7, 101, 33, 9}, {16, 16, 5, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "L " << c.up << " N " << c.taps << " block " << c.block);
    EffectProxy& p = Make(c.up, c.taps, RecordingHost::MakeFormat(PF_PLAY_BUFFER, c.block), c.block);
    std::vector<double> x(static_cast<size_t>(c.block * c.blocks));
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.37 * static_cast<double>(i)) + 0.25 * std::cos(1.9 * i);
    auto stream = [&] {
      std::vector<double> joined;
      p.Start();
      for (int32_t b = 0; b < c.blocks; ++b) {
        std::vector<double> in(x.begin() + b * c.block, x.begin() + (b + 1) * c.block);
        std::vector<double> out(static_cast<size_t>(c.block * c.up));
        EXPECT_EQ(1, Run(in, PF_PLAY_BUFFER, c.block, out, PF_VECTOR_DOUBLE, c.block * c.up));
        joined.insert(joined.end(), out.begin(), out.end());
      }
      p.Stop();
      return joined;
    };
    const std::vector<double> first = stream();
    const std::vector<double> again = stream();
    ASSERT_EQ(first.size(), again.size());
    EXPECT_EQ(0, std::memcmp(first.data(), again.data(), first.size() * sizeof(double))) << "Start/Stop/Start";

    const std::vector<double> h = Taps(c.up, c.taps);
    for (size_t m = 0; m < first.size(); ++m) {
      long double sum = 0.0L, magnitude = 0.0L;
      for (int32_t i = 0; i < c.taps; ++i) {
        const int64_t s = static_cast<int64_t>(m) - i;
        if (s < 0 || s % c.up != 0) continue;
        const long double term = static_cast<long double>(h[static_cast<size_t>(i)]) * x[static_cast<size_t>(s / c.up)];
        sum += term;
        magnitude += std::fabs(term);
      }
      const long double expected = sum * c.up;
      const long double bound = (c.taps + 1) * std::ldexp(1.0L, -52) * magnitude * c.up + 1e-300L;
      ASSERT_LE(std::fabs(static_cast<long double>(first[m]) - expected), bound) << "output " << m;
    }
    proxy->Destroy(1);
    proxy.reset();
  }
}

// Above the crossover (2:1024) Start runs the fast-convolution path, whose impulse response is
// up factor x the taps within rounding but not the direct form's bits. The form follows from the
// settings alone: an environment that names the direct form changes nothing.
TEST_F(Stream, AboveTheCrossoverStartRunsTheFastPathWhateverTheEnvironment) {
  const int32_t up = 2, taps = 1024, block = 64, blocks = 20;
  EffectProxy& p = Make(up, taps, RecordingHost::MakeFormat(PF_PLAY_BUFFER, block), block);
  const std::vector<double> h = Taps(up, taps);
  auto impulse = [&]() {
    p.Start();
    std::vector<double> got;
    std::vector<double> in(block, 0.0);
    in[0] = 1.0;
    for (int32_t b = 0; b < blocks; ++b) {
      std::vector<double> out(static_cast<size_t>(block * up), -1.0);
      EXPECT_EQ(1, Run(in, PF_PLAY_BUFFER, block, out, PF_VECTOR_DOUBLE, block * up));
      got.insert(got.end(), out.begin(), out.end());
      in[0] = 0.0;
    }
    p.Stop();
    return got;
  };
  const std::vector<double> fast = impulse();
  int exactFast = 0;
  for (int32_t n = 0; n < taps; ++n) {
    const double expected = static_cast<double>(up) * h[static_cast<size_t>(n)];
    ASSERT_NEAR(expected, fast[static_cast<size_t>(n)], 1e-15) << "output " << n;
    exactFast += std::memcmp(&expected, &fast[static_cast<size_t>(n)], sizeof expected) == 0 ? 1 : 0;
  }
  EXPECT_LT(exactFast, taps) << "Start ran the direct form: no fast path above the crossover";
#if defined(_WIN32)
  _putenv_s("TARVEX_ENGINE", "direct");
#else
  setenv("TARVEX_ENGINE", "direct", 1);
#endif
  const std::vector<double> again = impulse();
#if defined(_WIN32)
  _putenv_s("TARVEX_ENGINE", "");
#else
  unsetenv("TARVEX_ENGINE");
#endif
  EXPECT_EQ(0, std::memcmp(again.data(), fast.data(), fast.size() * sizeof(double)))
      << "the environment changed the bits";
}

TEST_F(Stream, StopWithoutStartReleasesNothingAndUnlocks) {
  EffectProxy& p = Make(2, 16, RecordingHost::MakeFormat(PF_PLAY_BUFFER, 64), 64);
  p.Stop();
  p.Stop();
  // UnlockSettings ends by reading the input pin's format; nothing else is held to release.
  ASSERT_FALSE(host.requests.empty());
  EXPECT_EQ(8, host.requests.back().code) << host.Describe();
  std::vector<double> in(64, 1.0), out(128, -3.0);
  EXPECT_EQ(1, Run(in, PF_PLAY_BUFFER, 64, out, PF_VECTOR_DOUBLE, 128));
  for (double v : out) ASSERT_EQ(-3.0, v);
}

}  // namespace
