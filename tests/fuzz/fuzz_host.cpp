// Fuzzes the host interface: each input decodes to a sequence of slot calls with arbitrary
// arguments and records, answered by a host whose answers (block lengths, pin counts, pin
// formats, saved-state bytes) come from the input too. Every buffer handed to the effect sits
// between guard regions that are checked after each call, and the output block of Process is
// exactly as long as its record says. A crash, a sanitizer report, a guard overwritten or a
// Process result other than 1 is a finding.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "effect/abi.h"
#include "effect/tesk_effect.h"
#include "tests/support/guarded_block.h"
#include "tests/fuzz/sequence_log.h"
#include "ui/param_records.h"

extern "C" TARVEX_STDCALL TeskEffect* LoadEffect(HostCallback callback, int32_t loadArg1, int32_t loadArg2) noexcept;

namespace {

constexpr int64_t kMaxBlock = 1 << 15;  // samples the fuzz host is willing to hand over
// Multiply-adds one Process may cost the fuzz host (output samples times taps): a block beyond it
// is a legitimate request whose cost is arithmetic, not behaviour, and is not offered.
constexpr int64_t kMaxBlockCost = int64_t{1} << 23;

// A finding: the effect wrote outside a block it was handed.
void Check(const GuardedBlock& block) {
  if (!block.GuardsIntact()) std::abort();
}

// Lengths the effect may really allocate for stay within 2^14, so that a Start (up to 200 work
// places per input sample) costs milliseconds, not seconds: a host may ask for far longer blocks,
// but what they cost is arithmetic. The extremes are ones whose products the effect must refuse or
// saturate, and the bounds of the tap count, which lengths are compared with.
int32_t Length(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return in.ConsumeIntegralInRange<int32_t>(-2, 64);
    case 1: return in.ConsumeIntegralInRange<int32_t>(0, 4096);
    case 2:
      return in.PickValueInArray<int32_t>({INT32_MIN, INT32_MIN + 1, -65536, -1, 0, 1, 2, 16, 512, 16384, 16385,
                                           1 << 29, (1 << 30) + 1, INT32_MAX - 1, INT32_MAX});
    default: return in.ConsumeIntegralInRange<int32_t>(-(1 << 14), 1 << 14);
  }
}

uint32_t Kind(FuzzedDataProvider& in) {
  if (in.ConsumeBool())
    return in.PickValueInArray<uint32_t>({0u, 1u, 2u, 3u, 0x40u, 0x41u, 0x42u, 0x43u, 0x141u, 0x102u});
  return in.ConsumeIntegral<uint32_t>();
}

PinFormat Format(FuzzedDataProvider& in) {
  PinFormat f;
  std::memset(&f, 0, sizeof f);
  if (in.ConsumeBool()) {
    in.ConsumeData(&f, sizeof f);
    f.data = nullptr;
  }
  f.kindFlags = Kind(in);
  f.length = Length(in);
  f.secondLength = f.length;
  return f;
}

// The host: every answer is drawn from the input when asked.
struct FuzzHost {
  FuzzedDataProvider* in = nullptr;
  int32_t tapsAtStart = 16;  // the effect's tap count when it was last started
  int32_t blockLength = 512;
  // While Process runs the block length stays the one the play buffer was made for: a host's
  // buffer holds the block length it reports (the effect has no other length for it).
  bool inProcess = false;
  PinFormat inputFormat{};
  PinFormat outputFormat{};

  int32_t Answer(int32_t code, int32_t a, intptr_t b) {
    FuzzedDataProvider& d = *in;
    switch (code) {
      case HC_GET_BLOCK_LENGTH:
        if (d.ConsumeIntegralInRange<int>(0, 7) == 0) {
          const int32_t next = Length(d);
          if (!inProcess) blockLength = next;
        }
        return blockLength;
      case HC_GET_INPUT_COUNT:
      case HC_GET_OUTPUT_COUNT:
        return d.ConsumeBool() ? 1 : d.PickValueInArray<int32_t>({0, 1, 2, 3, 17, -1, INT32_MIN, INT32_MAX});
      case HC_QUERY_INPUTS:
      case HC_QUERY_OUTPUTS: return d.ConsumeIntegral<int32_t>();
      case HC_GET_INPUT_FORMAT:
        if (d.ConsumeIntegralInRange<int>(0, 3) == 0) inputFormat = Format(d);
        if (b != 0 && d.ConsumeIntegralInRange<int>(0, 15) != 0)
          std::memcpy(reinterpret_cast<void*>(b), &inputFormat, 60);
        return d.ConsumeIntegral<int32_t>();
      case HC_GET_OUTPUT_FORMAT:
        if (d.ConsumeIntegralInRange<int>(0, 3) == 0) outputFormat = Format(d);
        if (b != 0 && d.ConsumeIntegralInRange<int>(0, 15) != 0)
          std::memcpy(reinterpret_cast<void*>(b), &outputFormat, 60);
        return d.ConsumeIntegral<int32_t>();
      case HC_SET_INPUT_FORMAT:
        if (b != 0 && a == 0) std::memcpy(&inputFormat, reinterpret_cast<const void*>(b), 60);
        return 0;
      case HC_SET_OUTPUT_FORMAT:
        if (b != 0) std::memcpy(&outputFormat, reinterpret_cast<const void*>(b), 60);
        return 0;
      case HC_READ_STATE:
        if (b != 0 && a > 0 && a <= 4 && d.ConsumeIntegralInRange<int>(0, 7) != 0) {
          // Hostile saved states: values the settings routines never produce. The tap count comes
          // into the settings' range as it loads, and an up factor beyond it gets no more work
          // room than 200; the values drawn at random stay small, because a start designs as
          // many taps as loaded and that costs arithmetic, not behaviour.
          int32_t v = d.ConsumeBool() ? d.PickValueInArray<int32_t>({0, -1, -5, 1, 2, 4, 200, 201, 500, 16384, 16385,
                                                                     1000000000, INT32_MAX, INT32_MIN})
                                      : d.ConsumeIntegralInRange<int32_t>(-8, 1000);
          std::memcpy(reinterpret_cast<void*>(b), &v, static_cast<size_t>(a));
        }
        return 0;
      case HC_WRITE_STATE:
      case HC_ADD_PARAMETER:
      case HC_SET_PARAMETER_STATE:
        if (b != 0) {
          // Read what the effect sent, as a host copies it.
          volatile uint8_t sink = 0;
          const size_t n = code == HC_WRITE_STATE ? 4 : 300;
          for (size_t i = 0; i < n; ++i) sink = sink ^ reinterpret_cast<const uint8_t*>(b)[i];
        }
        return 0;
      default: return 0;
    }
  }
};

FuzzHost* g_host = nullptr;

// The distinct sequences of slot numbers this run has called, reported when the run ends.
SequenceLog g_sequences("slot");

// Now and then a host passes null where a record belongs.
template <typename T>
T* Maybe(FuzzedDataProvider& in, T* p) {
  return in.ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : p;
}

int32_t TARVEX_STDCALL Callback(TeskEffect*, int32_t code, int32_t a, intptr_t b) { return g_host->Answer(code, a, b); }

void CallProcess(TeskEffect* effect, FuzzedDataProvider& in, FuzzHost& host) {
  PinFormat inRec = Format(in), outRec = Format(in);
  // The host's own rules for its blocks: a play buffer holds the host block length, a vector
  // its own length. Blocks too large for the fuzz host are not offered.
  const int64_t inLength = (inRec.kindFlags & PF_PLAY_BUFFER) ? host.blockLength : inRec.length;
  const int64_t outLength = outRec.length;
  if (inLength > kMaxBlock || outLength > kMaxBlock) return;
  if (outLength * std::max(host.tapsAtStart, 1) > kMaxBlockCost) return;
  const size_t inN = inLength > 0 ? static_cast<size_t>(inLength) : 0;
  const size_t outN = outLength > 0 ? static_cast<size_t>(outLength) : 0;
  GuardedBlock inSamples(inN * sizeof(double)), outSamples(outN * sizeof(double), 0x55);
  double* x = reinterpret_cast<double*>(inSamples.data());
  for (size_t i = 0; i < inN; ++i) x[i] = in.ConsumeBool() ? in.ConsumeFloatingPointInRange<double>(-1.0, 1.0) : 0.0;
  inRec.data = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : x;
  outRec.data = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : reinterpret_cast<double*>(outSamples.data());
  PinFormat* inputs[2] = {Maybe(in, &inRec), &outRec};
  PinFormat* outputs[2] = {Maybe(in, &outRec), &inRec};
  const bool same = in.ConsumeIntegralInRange<int>(0, 15) == 0;
  uint32_t flags = in.ConsumeIntegral<uint32_t>();
  const uint32_t* runFlags = in.ConsumeBool() ? nullptr : &flags;
  PinFormat* const* const processInputs = Maybe(in, same ? outputs : inputs);
  PinFormat* const* const processOutputs = Maybe(in, outputs);
  host.inProcess = true;
  const int32_t result = effect->table->Process(effect, processInputs, processOutputs, runFlags);
  host.inProcess = false;
  if (result != 1) std::abort();
  Check(inSamples);
  Check(outSamples);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  FuzzHost host;
  host.in = &in;
  host.inputFormat = Format(in);
  host.outputFormat = Format(in);
  g_host = &host;

  TeskEffect* effect = LoadEffect(&Callback, in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>());
  if (effect == nullptr) return 0;
  const EffectTable* t = effect->table;
  const int calls = in.ConsumeIntegralInRange<int>(0, 48);
  g_sequences.SetProgram("fuzz_host");
  g_sequences.Begin();
  for (int i = 0; i < calls && in.remaining_bytes() > 0; ++i) {
    const int slot = in.ConsumeIntegralInRange<int>(1, 25);
    g_sequences.Add(static_cast<uint64_t>(slot));
    switch (slot) {
      case 1: {
        GuardedBlock name(12);
        t->GetEffectName(effect, Maybe(in, reinterpret_cast<char*>(name.data())));
        Check(name);
        break;
      }
      case 2:
        t->GetParameter(effect, PARAM_FILTER_TAPS, &host.tapsAtStart);  // asks the host nothing
        t->Start(effect);
        break;
      case 3: CallProcess(effect, in, host); break;
      case 4: t->Stop(effect); break;
      case 5: {
        GuardedBlock name(6);
        t->GetPinName(effect, in.ConsumeIntegral<int32_t>(), in.ConsumeIntegralInRange<int32_t>(-1, 2),
                      Maybe(in, reinterpret_cast<char*>(name.data())));
        Check(name);
        break;
      }
      case 6: t->GetInputCount(effect); break;
      case 7: t->GetOutputCount(effect); break;
      case 8: t->QueryInputs(effect, in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>()); break;
      case 9: t->QueryOutputs(effect, in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>()); break;
      case 10: {
        const int32_t index =
            in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(-1, 4) : in.ConsumeIntegral<int32_t>();
        GuardedBlock value(60);
        if (index == 0) {
          PinFormat f = Format(in);
          std::memcpy(value.data(), &f, 60);
        } else if (in.ConsumeBool()) {
          const int32_t v = Length(in);
          std::memcpy(value.data(), &v, 4);
        } else {
          std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(60);
          if (!bytes.empty()) std::memcpy(value.data(), bytes.data(), bytes.size());
        }
        t->SetParameter(effect, index, Maybe(in, value.data()), in.ConsumeIntegral<uint32_t>());
        Check(value);
        break;
      }
      case 11: {
        GuardedBlock value(60);
        t->GetParameter(effect,
                        in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(-1, 4) : in.ConsumeIntegral<int32_t>(),
                        Maybe(in, value.data()));
        Check(value);
        break;
      }
      case 12: {
        GuardedBlock info(60);
        t->GetPinInfo(effect, in.ConsumeIntegralInRange<int32_t>(-2, 3), in.ConsumeIntegralInRange<int32_t>(-1, 2),
                      Maybe(in, reinterpret_cast<PinFormat*>(info.data())));
        Check(info);
        break;
      }
      case 13: t->GetWindow(effect); break;
      case 14: t->Reserved14(effect, in.ConsumeIntegral<uint32_t>()); break;
      case 15: t->Reserved15(effect, 1, 2, 3, 4, 5, 6, 7); break;
      case 16: t->Reserved16(effect, 1, 2); break;
      case 17: t->SaveState(effect); break;
      case 18: t->LoadState(effect); break;
      case 19: t->OutputLengthChanged(effect, Length(in), in.ConsumeIntegralInRange<int32_t>(-1, 2)); break;
      case 20: t->InputLengthChanged(effect, Length(in), in.ConsumeIntegralInRange<int32_t>(-1, 2)); break;
      case 21: t->Reserved21(effect, 1, 2, 3); break;
      case 22: {
        PinFormat f = Format(in);
        t->PinFormatChanged(effect, in.ConsumeIntegralInRange<int32_t>(-1, 2), 0,
                            in.ConsumeIntegralInRange<int>(0, 7) == 0 ? nullptr : &f);
        break;
      }
      case 23: t->Reserved23(effect, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11); break;
      case 24: t->Reserved24(effect, 1, 2, 3, 4); break;
      default: t->RegisterParameters(effect); break;
    }
  }
  g_sequences.End();
  if (in.ConsumeBool()) t->Stop(effect);  // a host may also destroy a started effect
  t->Destroy(effect, 1);
  g_host = nullptr;
  return 0;
}
