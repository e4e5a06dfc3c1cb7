// tarvex-conv-quality: the test signals for one conversion (IN_HZ -> OUT_HZ) and the measurement of
// what any converter made of them, so that tarvex-run, sox and ffmpeg are judged by one yardstick
// (bench/converters.sh runs it). Never a test: it measures, the script prints the figures.
//
//   tarvex-conv-quality gen IN_HZ OUT_HZ DIR        writes DIR/<name>.wav (mono, 64-bit float) and
//                                                    prints each name on a line
//   tarvex-conv-quality measure IN_HZ OUT_HZ DIR     reads DIR/<name>.wav (the converter's outputs,
//                                                    any encoding libsndfile reads) and prints
//                                                    one tab-separated line of figures
//   tarvex-conv-quality selftest                     the method on signals whose answers are known
//
// Method. All arithmetic in 64-bit double.
// - Signals. Every tone is A sin(2 pi f n / fs) with f a multiple of 1/64 Hz, its phase reduced
//   exactly (fmod of n f, exact in a double for these lengths), so the input itself carries no
//   spurious component above about -300 dB. Each starts and ends with a 0.25 s raised-cosine fade.
//   The input lasts the analysis length plus 1.5 s on each side; converters' edges (a filter's
//   start-up, a delay they did or did not remove) stay outside the segment analysed, which is the
//   middle N samples of the output.
// - Spectrum. N, a power of two, is the first at least 4 s long at the output rate (2^18 at
//   44.1/48 kHz, 2^19 at 88.2/96, 2^20 at 192: bins of 0.17 to 0.18 Hz). The segment is weighted
//   by a Kaiser window with beta = 30, whose leakage beyond +-16 bins of a tone lies below
//   -250 dB (selftest: a pure tone), so that a -150 dB spur beside a full-scale tone is not hidden
//   by the tone's own; its main lobe spans about +-10 bins, and a component's power is the sum of
//   |X_k|^2 over +-K = +-16 bins about its bin (one-sided spectrum, k = 0 .. N/2). The transform
//   is a plain radix-2 complex FFT with twiddles from the C library's cos and sin.
// - Reference. A tone of amplitude A has, through this window, the power R(A) = A^2 / 4 * N * sum w^2
//   in its lobe (Parseval), whatever its place between bins. Spurs and gains are relative to R of
//   the amplitude that went in.
// - THD+N (signal "thd": 1 kHz at -3 dBFS): the power of every bin from K+1 up to the lower of
//   the two Nyquist frequencies, the tone's lobe (+-K) left out, over the power of the tone's lobe.
//   Everything counts: harmonics, aliases, images and noise in that band.
// - Worst image or alias (the signals "edge*": tones at 0.90, 0.95 and 0.99 of the lower Nyquist
//   frequency, and when the rate comes down also at 1.01, 1.03, 1.06, 1.5 and 1.9 of it where the
//   input holds them, tones the converter must remove; and "thd" too): the largest component
//   anywhere in the output, 0 to its Nyquist frequency, outside 2K + 1 bins about the tone (a
//   sliding sum of 2K + 1 bins), relative to the tone as it went in.
// - Passband (signal "pass": 256 tones at -40 dBFS from 20 Hz to 0.95 of the lower Nyquist
//   frequency, and one at 0.90 exactly, with Schroeder's phases): each tone's gain, its lobe's
//   power over R; the figure is the largest |gain| in dB up to 0.90 and up to 0.95.
//
// Output of measure, tab-separated: THD+N dB, worst dB, the tone and the spur of the worst (Hz),
// largest |gain| dB to 0.90, the same to 0.95.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBeta = 30.0;
constexpr int kLobe = 16;            // K: bins either side of a component's centre
constexpr double kFade = 0.25;       // s
constexpr double kMargin = 1.5;      // s of input either side of the analysed segment
constexpr double kToneDb = -3.0;     // the THD+N tone, dBFS
constexpr double kEdgeDb = -3.0;     // the edge tones, dBFS
constexpr double kPassDb = -40.0;    // each passband tone, dBFS
constexpr int kPassTones = 256;

struct Tone {
  double hz;
  double amp;
};

struct Signal {
  std::string name;
  std::vector<Tone> tones;
};

double Snap(double hz) { return std::round(hz * 64.0) / 64.0; }
double Amp(double db) { return std::pow(10.0, db / 20.0); }

int64_t AnalysisLength(int32_t outRate) {
  int64_t n = 1;
  while (static_cast<double>(n) < 4.0 * outRate) n *= 2;
  return n;
}

double LowNyquist(int32_t inRate, int32_t outRate) { return 0.5 * std::min(inRate, outRate); }

std::vector<Signal> Plan(int32_t inRate, int32_t outRate) {
  const double low = LowNyquist(inRate, outRate);
  std::vector<Signal> plan;
  plan.push_back({"thd", {{1000.0, Amp(kToneDb)}}});
  std::vector<double> fractions = {0.90, 0.95, 0.99};
  if (outRate < inRate) {
    for (double f : {1.01, 1.03, 1.06, 1.5, 1.9}) {
      if (f * low < 0.98 * 0.5 * inRate) fractions.push_back(f);
    }
  }
  for (size_t i = 0; i < fractions.size(); ++i) {
    plan.push_back({"edge" + std::to_string(i), {{Snap(fractions[i] * low), Amp(kEdgeDb)}}});
  }
  Signal pass{"pass", {}};
  const double top = 0.95 * low;
  const double at90 = Snap(0.90 * low);
  for (int i = 0; i < kPassTones; ++i) {
    const double hz = Snap(20.0 + (top - 20.0) * i / (kPassTones - 1));
    if (std::fabs(hz - at90) < 0.2 * (top - 20.0) / kPassTones) continue;
    pass.tones.push_back({hz, Amp(kPassDb)});
  }
  pass.tones.push_back({at90, Amp(kPassDb)});
  plan.push_back(pass);
  return plan;
}

// The tones of s, faded in and out, at rate fs for the given frames; phases per Schroeder when
// there are several (a low crest factor keeps every converter out of clipping).
std::vector<double> Synthesize(const Signal& s, int32_t fs, int64_t frames) {
  std::vector<double> x(static_cast<size_t>(frames), 0.0);
  const size_t m = s.tones.size();
  for (size_t i = 0; i < m; ++i) {
    const double phase = m > 1 ? -kPi * static_cast<double>(i * i) / static_cast<double>(m) : 0.0;
    const double f = s.tones[i].hz;
    const double a = s.tones[i].amp;
    for (int64_t n = 0; n < frames; ++n) {
      const double cycles = std::fmod(static_cast<double>(n) * f, static_cast<double>(fs)) / fs;
      x[static_cast<size_t>(n)] += a * std::sin(2.0 * kPi * cycles + phase);
    }
  }
  const int64_t fade = static_cast<int64_t>(kFade * fs);
  for (int64_t n = 0; n < fade && 2 * n < frames; ++n) {
    const double g = 0.5 - 0.5 * std::cos(kPi * static_cast<double>(n) / static_cast<double>(fade));
    x[static_cast<size_t>(n)] *= g;
    x[static_cast<size_t>(frames - 1 - n)] *= g;
  }
  return x;
}

bool WriteWav(const std::string& path, const std::vector<double>& x, int32_t fs, int format) {
  SF_INFO info{};
  info.samplerate = fs;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) {
    std::fprintf(stderr, "tarvex-conv-quality: cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
    return false;
  }
  const sf_count_t n = static_cast<sf_count_t>(x.size());
  const bool ok = sf_writef_double(f, x.data(), n) == n;
  sf_close(f);
  return ok;
}

// The first channel of path, and its rate.
bool ReadFirstChannel(const std::string& path, std::vector<double>* x, int32_t* fs) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) {
    std::fprintf(stderr, "tarvex-conv-quality: cannot read %s: %s\n", path.c_str(), sf_strerror(nullptr));
    return false;
  }
  sf_command(f, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
  std::vector<double> all(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  const sf_count_t got = sf_readf_double(f, all.data(), info.frames);
  sf_close(f);
  x->resize(static_cast<size_t>(got));
  for (sf_count_t i = 0; i < got; ++i) (*x)[static_cast<size_t>(i)] = all[static_cast<size_t>(i * info.channels)];
  *fs = info.samplerate;
  return true;
}

// In-place radix-2 transform of a power-of-two length.
void Fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  std::vector<std::complex<double>> tw(n / 2);
  for (size_t k = 0; k < n / 2; ++k) {
    const double t = -2.0 * kPi * static_cast<double>(k) / static_cast<double>(n);
    tw[k] = {std::cos(t), std::sin(t)};
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const size_t step = n / len;
    for (size_t i = 0; i < n; i += len) {
      for (size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> u = a[i + k];
        const std::complex<double> v = a[i + k + len / 2] * tw[k * step];
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

double BesselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 500; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

struct Spectrum {
  std::vector<double> power;  // |X_k|^2, k = 0 .. N/2
  double binHz = 0.0;
  double unit = 0.0;          // N * sum w^2 / 4: R(A) = A^2 * unit
  int64_t bins() const { return static_cast<int64_t>(power.size()); }
  // Sum of power over [lo, hi], clamped to the spectrum; summed bin by bin (running sums would
  // lose a -150 dB bin beside the tone's 10^9 to rounding).
  double Sum(int64_t lo, int64_t hi) const {
    lo = std::max<int64_t>(lo, 0);
    hi = std::min<int64_t>(hi, bins() - 1);
    double sum = 0.0;
    for (int64_t k = lo; k <= hi; ++k) sum += power[static_cast<size_t>(k)];
    return sum;
  }
  int64_t Bin(double hz) const { return static_cast<int64_t>(std::llround(hz / binHz)); }
};

// The spectrum of the middle n samples of x.
bool Analyse(const std::vector<double>& x, int32_t fs, int64_t n, Spectrum* s) {
  if (static_cast<int64_t>(x.size()) < n) return false;
  const int64_t start = (static_cast<int64_t>(x.size()) - n) / 2;
  static std::vector<double> w;  // the window of the last length asked for
  if (static_cast<int64_t>(w.size()) != n) {
    w.resize(static_cast<size_t>(n));
    const double i0 = BesselI0(kBeta);
    for (int64_t i = 0; i < n; ++i) {
      const double r = 2.0 * static_cast<double>(i) / static_cast<double>(n) - 1.0;  // periodic
      w[static_cast<size_t>(i)] = BesselI0(kBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0;
    }
  }
  std::vector<std::complex<double>> a(static_cast<size_t>(n));
  double sumW2 = 0.0;
  for (int64_t i = 0; i < n; ++i) {
    sumW2 += w[static_cast<size_t>(i)] * w[static_cast<size_t>(i)];
    a[static_cast<size_t>(i)] = {x[static_cast<size_t>(start + i)] * w[static_cast<size_t>(i)], 0.0};
  }
  Fft(a);
  s->power.resize(static_cast<size_t>(n / 2 + 1));
  for (int64_t k = 0; k <= n / 2; ++k) {
    s->power[static_cast<size_t>(k)] = std::norm(a[static_cast<size_t>(k)]);
  }
  s->binHz = static_cast<double>(fs) / static_cast<double>(n);
  s->unit = static_cast<double>(n) * sumW2 / 4.0;
  return true;
}

double Db(double ratio) { return ratio > 1e-30 ? 10.0 * std::log10(ratio) : -300.0; }

// Everything but the tone from bin K+1 up to band Hz, over the tone's lobe.
double ThdN(const Spectrum& s, double toneHz, double bandHz) {
  const int64_t t = s.Bin(toneHz);
  const int64_t top = std::min<int64_t>(s.Bin(bandHz), s.bins() - 1);
  const double tone = s.Sum(t - kLobe, t + kLobe);
  const double rest = s.Sum(kLobe + 1, std::min<int64_t>(t - kLobe - 1, top)) + s.Sum(std::max<int64_t>(t + kLobe + 1, kLobe + 1), top);
  return Db(rest / tone);
}

struct Spur {
  double db = -300.0;
  double hz = 0.0;
};

// The largest sum of 2K + 1 bins anywhere whose span keeps clear of the tone's lobe, relative to
// the tone of amplitude amp.
Spur WorstSpur(const Spectrum& s, double toneHz, double amp) {
  const int64_t t = s.Bin(toneHz);
  const double ref = amp * amp * s.unit;
  Spur worst;
  for (int64_t k = 0; k < s.bins(); ++k) {
    if (std::llabs(k - t) <= 2 * kLobe) continue;
    const double p = s.Sum(k - kLobe, k + kLobe);
    const double db = Db(p / ref);
    if (db > worst.db) {
      worst.db = db;
      worst.hz = static_cast<double>(k) * s.binHz;
    }
  }
  // The window of the largest sum is flat-topped over a few bins: name the spur by its peak bin.
  const int64_t at = s.Bin(worst.hz);
  int64_t peak = at;
  for (int64_t k = std::max<int64_t>(at - kLobe, 0); k <= std::min<int64_t>(at + kLobe, s.bins() - 1); ++k) {
    if (s.power[static_cast<size_t>(k)] > s.power[static_cast<size_t>(peak)]) peak = k;
  }
  worst.hz = static_cast<double>(peak) * s.binHz;
  return worst;
}

double GainDb(const Spectrum& s, const Tone& tone) {
  const int64_t t = s.Bin(tone.hz);
  return Db(s.Sum(t - kLobe, t + kLobe) / (tone.amp * tone.amp * s.unit));
}

struct Figures {
  double thdn = 0.0;
  Spur worst;
  double worstTone = 0.0;
  double pass90 = 0.0;
  double pass95 = 0.0;
};

// The figures of one conversion from its outputs, given as signal name -> samples at outRate.
bool Measure(int32_t inRate, int32_t outRate,
             const std::vector<std::pair<std::string, std::vector<double>>>& outputs, Figures* fig) {
  const double low = LowNyquist(inRate, outRate);
  const int64_t n = AnalysisLength(outRate);
  const std::vector<Signal> plan = Plan(inRate, outRate);
  for (const Signal& sig : plan) {
    const std::vector<double>* y = nullptr;
    for (const auto& o : outputs) {
      if (o.first == sig.name) y = &o.second;
    }
    Spectrum s;
    if (y == nullptr || !Analyse(*y, outRate, n, &s)) {
      std::fprintf(stderr, "tarvex-conv-quality: %s: missing or shorter than %lld frames\n", sig.name.c_str(),
                   static_cast<long long>(n));
      return false;
    }
    if (sig.name == "pass") {
      for (const Tone& t : sig.tones) {
        const double g = std::fabs(GainDb(s, t));
        if (t.hz <= Snap(0.90 * low)) fig->pass90 = std::max(fig->pass90, g);
        fig->pass95 = std::max(fig->pass95, g);
      }
      continue;
    }
    const Tone& tone = sig.tones[0];
    if (sig.name == "thd") fig->thdn = ThdN(s, tone.hz, low);
    const Spur spur = WorstSpur(s, tone.hz, tone.amp);
    if (spur.db > fig->worst.db) {
      fig->worst = spur;
      fig->worstTone = tone.hz;
    }
  }
  return true;
}

int64_t InputFrames(int32_t inRate, int32_t outRate) {
  const double seconds = static_cast<double>(AnalysisLength(outRate)) / outRate + 2.0 * kMargin;
  return static_cast<int64_t>(std::ceil(seconds * inRate));
}

int Gen(int32_t inRate, int32_t outRate, const std::string& dir) {
  for (const Signal& sig : Plan(inRate, outRate)) {
    const std::vector<double> x = Synthesize(sig, inRate, InputFrames(inRate, outRate));
    if (!WriteWav(dir + "/" + sig.name + ".wav", x, inRate, SF_FORMAT_DOUBLE)) return 1;
    std::printf("%s\n", sig.name.c_str());
  }
  return 0;
}

int MeasureFiles(int32_t inRate, int32_t outRate, const std::string& dir) {
  std::vector<std::pair<std::string, std::vector<double>>> outputs;
  for (const Signal& sig : Plan(inRate, outRate)) {
    std::vector<double> y;
    int32_t fs = 0;
    if (!ReadFirstChannel(dir + "/" + sig.name + ".wav", &y, &fs)) return 1;
    if (fs != outRate) {
      std::fprintf(stderr, "tarvex-conv-quality: %s/%s.wav is at %d Hz, not %d\n", dir.c_str(), sig.name.c_str(), fs,
                   outRate);
      return 1;
    }
    outputs.emplace_back(sig.name, std::move(y));
  }
  Figures fig;
  if (!Measure(inRate, outRate, outputs, &fig)) return 1;
  std::printf("%.1f\t%.1f\t%.0f\t%.0f\t%.4f\t%.4f\n", fig.thdn, fig.worst.db, fig.worstTone, fig.worst.hz, fig.pass90,
              fig.pass95);
  return 0;
}

// Selftest: signals at the output rate (as if a perfect converter had made them) whose figures
// are known, measured in memory and after a round trip through a 64-bit float WAV file.
struct Check {
  const char* what;
  double got;
  double want;
  double tolerance;
};

uint64_t SplitMix(uint64_t* state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double Gaussian(uint64_t* state) {
  const double u1 = (static_cast<double>(SplitMix(state) >> 11) + 0.5) / 9007199254740992.0;
  const double u2 = (static_cast<double>(SplitMix(state) >> 11) + 0.5) / 9007199254740992.0;
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
}

int SelfTest(const std::string& dir) {
  const int32_t inRate = 44100, outRate = 48000;
  const double low = LowNyquist(inRate, outRate);
  const int64_t frames = InputFrames(outRate, outRate);
  std::vector<Check> checks;
  const std::vector<Signal> plan = Plan(inRate, outRate);
  // A perfect converter: each signal made directly at the output rate. The thd signal gets a tone
  // 140 dB below it at 4.9 kHz; the last edge signal a spur at -135 dB at the edge tone's image.
  std::vector<std::pair<std::string, std::vector<double>>> outputs;
  for (const Signal& sig : plan) {
    Signal made = sig;
    if (sig.name == "thd") made.tones.push_back({4900.0, sig.tones[0].amp * Amp(-140.0)});
    if (sig.name == "edge2") made.tones.push_back({Snap(2.0 * low - sig.tones[0].hz), sig.tones[0].amp * Amp(-135.0)});
    if (sig.name == "pass") {
      for (Tone& t : made.tones) t.amp *= 0.999;
    }
    std::vector<double> y = Synthesize(made, outRate, frames);
    outputs.emplace_back(sig.name, std::move(y));
  }
  Figures fig;
  if (!Measure(inRate, outRate, outputs, &fig)) return 1;
  checks.push_back({"THD+N, tone + tone at -140 dB (dB)", fig.thdn, -140.0, 0.01});
  checks.push_back({"worst spur, -135 dB at the image (dB)", fig.worst.db, -135.0, 0.01});
  checks.push_back({"worst spur's frequency (Hz)", fig.worst.hz, Snap(2.0 * low - Snap(0.99 * low)), 0.5});
  checks.push_back({"passband, gain 0.999 (|dB|) to 0.90", fig.pass90, -20.0 * std::log10(0.999), 1e-6});
  checks.push_back({"passband, gain 0.999 (|dB|) to 0.95", fig.pass95, -20.0 * std::log10(0.999), 1e-6});

  // A pure tone: the window's leakage and the transform's rounding set the floor.
  {
    const Tone tone{Snap(1234.567), Amp(-3.0)};
    const std::vector<double> y = Synthesize(Signal{"", {tone}}, outRate, frames);
    Spectrum s;
    Analyse(y, outRate, AnalysisLength(outRate), &s);
    const double floorThd = ThdN(s, tone.hz, low);
    const double floorSpur = WorstSpur(s, tone.hz, tone.amp).db;
    checks.push_back({"THD+N of a pure tone, below (dB)", floorThd, -250.0, -1.0});
    checks.push_back({"worst spur of a pure tone, below (dB)", floorSpur, -250.0, -1.0});
    checks.push_back({"gain of a pure tone (dB)", GainDb(s, tone), 0.0, 1e-9});
  }
  // White Gaussian noise of deviation sigma beside the tone: THD+N = sigma^2 * (band / (fs / 2))
  // over A^2 / 2 (the bins left out cost 2K + 1 + K + 1 of N / 2).
  {
    const Tone tone{1000.0, Amp(-3.0)};
    std::vector<double> y = Synthesize(Signal{"", {tone}}, outRate, frames);
    uint64_t state = 12345;
    const double sigma = 1e-7;
    for (double& v : y) v += sigma * Gaussian(&state);
    Spectrum s;
    const int64_t n = AnalysisLength(outRate);
    Analyse(y, outRate, n, &s);
    const double kept = static_cast<double>(s.Bin(low) - (kLobe + 1) + 1 - (2 * kLobe + 1)) / (n / 2.0);
    const double want = Db(sigma * sigma * kept / (tone.amp * tone.amp / 2.0));
    checks.push_back({"THD+N, tone + white noise (dB)", ThdN(s, tone.hz, low), want, 0.05});
  }
  // The same signals through a 64-bit float WAV file and back.
  {
    const std::string path = dir + "/selftest.wav";
    const std::vector<double>& y = outputs[0].second;
    const std::vector<double> pure = Synthesize(Signal{"", {{1000.0, Amp(-3.0)}}}, outRate, frames);
    std::vector<double> back;
    int32_t fs = 0;
    if (!WriteWav(path, y, outRate, SF_FORMAT_DOUBLE) || !ReadFirstChannel(path, &back, &fs)) return 1;
    std::remove(path.c_str());
    Spectrum s;
    Analyse(back, fs, AnalysisLength(outRate), &s);
    checks.push_back({"THD+N through a 64-bit float WAV (dB)", ThdN(s, 1000.0, low), -140.0, 0.01});
    if (!WriteWav(path, pure, outRate, SF_FORMAT_FLOAT) || !ReadFirstChannel(path, &back, &fs)) return 1;
    std::remove(path.c_str());
    Analyse(back, fs, AnalysisLength(outRate), &s);
    std::printf("for scale: THD+N of a pure 1 kHz tone at -3 dBFS through a 32-bit float WAV: %.1f dB\n",
                ThdN(s, 1000.0, low));
  }
  int failed = 0;
  for (const Check& c : checks) {
    // A negative tolerance marks an upper bound.
    const bool ok = c.tolerance < 0 ? c.got <= c.want : std::fabs(c.got - c.want) <= c.tolerance;
    std::printf("%-44s %14.6f  %s %.6f  %s\n", c.what, c.got, c.tolerance < 0 ? "<=" : "want", c.want,
                ok ? "ok" : "FAILED");
    failed += ok ? 0 : 1;
  }
  return failed == 0 ? 0 : 1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: tarvex-conv-quality gen IN_HZ OUT_HZ DIR\n"
               "       tarvex-conv-quality measure IN_HZ OUT_HZ DIR\n"
               "       tarvex-conv-quality selftest [DIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "selftest") == 0) return SelfTest(argc >= 3 ? argv[2] : "/tmp");
  if (argc != 5) return Usage();
  const int32_t inRate = std::atoi(argv[2]);
  const int32_t outRate = std::atoi(argv[3]);
  if (inRate < 1000 || outRate < 1000 || inRate > 768000 || outRate > 768000) return Usage();
  if (std::strcmp(argv[1], "gen") == 0) return Gen(inRate, outRate, argv[4]);
  if (std::strcmp(argv[1], "measure") == 0) return MeasureFiles(inRate, outRate, argv[4]);
  return Usage();
}
