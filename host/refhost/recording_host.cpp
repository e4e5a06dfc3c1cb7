#include "host/refhost/recording_host.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

#include "ui/param_records.h"

namespace {
// The registry of hosts and the effects they adopted, shared by every thread that calls an
// effect: a host may run each effect object on a thread of its own while it makes and destroys
// others. Every change is made under the lock and moves the generation on.
struct Registry {
  std::mutex lock;
  std::map<TeskEffect*, RecordingHost*> adopted;
  std::vector<RecordingHost*> live;
  std::atomic<uint64_t> generation{1};
  void Changed() { generation.fetch_add(1, std::memory_order_release); }
};
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// The hosts one thread found for the effects it called last, taken without the lock for as long
// as the registry is in the generation they were found in: while a run streams the registry
// does not change, so each thread looks an effect up under the lock once, at its first request,
// and then never again. A thread that calls more effects than it remembers looks the others up
// under the lock.
constexpr int kRemembered = 64;
struct Remembered {
  uint64_t generation = 0;  // 0: none (the registry starts at 1)
  int count = 0;
  int next = 0;  // the entry to reuse when all are taken
  TeskEffect* effect[kRemembered] = {};
  RecordingHost* host[kRemembered] = {};
};
thread_local Remembered remembered;

RecordingHost* RememberedHost(TeskEffect* effect) {
  Remembered& r = remembered;
  if (r.generation != TheRegistry().generation.load(std::memory_order_acquire)) return nullptr;
  for (int i = 0; i < r.count; ++i) {
    if (r.effect[i] == effect) return r.host[i];
  }
  return nullptr;
}

void Remember(TeskEffect* effect, RecordingHost* host, uint64_t generation) {
  Remembered& r = remembered;
  if (r.generation != generation) {
    r.generation = generation;
    r.count = 0;
    r.next = 0;
  }
  int i = r.count;
  if (i < kRemembered) {
    ++r.count;
  } else {
    i = r.next;
    r.next = (r.next + 1) % kRemembered;
  }
  r.effect[i] = effect;
  r.host[i] = host;
}

// What the host takes of the effect's records: input pins up to this index (HC_SET_INPUT_FORMAT),
// and saved-state chunks and extra parameter records up to this many bytes.
constexpr int32_t kMaxInputPins = 1024;
constexpr size_t kMaxRecordBytes = 4096;
// Both extra parameter records open with the same head: extraKind, then extraSize.
static_assert(offsetof(ParamRange, extraSize) == offsetof(ParamLabels, extraSize), "one head for both extras");
constexpr size_t kExtraHeadBytes = offsetof(ParamRange, extraSize) + sizeof(ParamRange::extraSize);

std::vector<uint8_t> Bytes(intptr_t address, size_t size) {
  if (address == 0 || size == 0) return {};
  const uint8_t* p = reinterpret_cast<const uint8_t*>(address);
  return std::vector<uint8_t>(p, p + size);
}
}  // namespace

PinFormat RecordingHost::MakeFormat(uint32_t kindFlags, int32_t length) {
  PinFormat f = ClearedPinFormat();
  f.kindFlags = kindFlags;
  f.length = length;
  f.secondLength = length;
  return f;
}

RecordingHost::RecordingHost() {
  inputFormats.push_back(MakeFormat(PF_PLAY_BUFFER, 512));
  outputFormat = MakeFormat(PF_VECTOR_DOUBLE, 1024);
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> hold(registry.lock);
  registry.live.push_back(this);
  registry.Changed();
}

RecordingHost::~RecordingHost() {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> hold(registry.lock);
  auto& live = registry.live;
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  auto& adopted = registry.adopted;
  for (auto it = adopted.begin(); it != adopted.end();) {
    it = it->second == this ? adopted.erase(it) : std::next(it);
  }
  registry.Changed();
}

HostCallback RecordingHost::Callback() { return &RecordingHost::Dispatch; }

void RecordingHost::Adopt(TeskEffect* effect) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> hold(registry.lock);
  registry.adopted[effect] = this;
  registry.Changed();
}

int32_t TARVEX_STDCALL RecordingHost::Dispatch(TeskEffect* effect, int32_t code, int32_t a, intptr_t b) {
  RecordingHost* host = RememberedHost(effect);
  if (host == nullptr) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    auto found = registry.adopted.find(effect);
    if (found != registry.adopted.end()) {
      host = found->second;
    } else if (!registry.live.empty()) {
      host = registry.live.back();
      registry.adopted[effect] = host;
      registry.Changed();
    }
    if (host != nullptr) Remember(effect, host, registry.generation.load(std::memory_order_relaxed));
  }
  return host == nullptr ? 0 : host->Answer(effect, code, a, b);
}

int32_t RecordingHost::Answer(TeskEffect* effect, int32_t code, int32_t a, intptr_t b) {
  const int32_t answer = Reply(code, a, b);
  if (!keepRequests && !onRequest) return answer;
  RecordedRequest r;
  r.effect = effect;
  r.code = code;
  r.a = a;
  r.b = b;
  r.answer = answer;
  CopyRecords(r);
  if (onRequest) onRequest(r);
  const int32_t given = r.answer;
  if (keepRequests) requests.push_back(std::move(r));
  return given;
}

int32_t RecordingHost::Reply(int32_t code, int32_t a, intptr_t b) {
  void* record = reinterpret_cast<void*>(b);
  switch (code) {
    case HC_QUERY_INPUTS: return queryInputsAnswer;
    case HC_QUERY_OUTPUTS: return queryOutputsAnswer;
    case HC_GET_BLOCK_LENGTH: return blockLength;
    case HC_GET_INPUT_COUNT: return inputCount;
    case HC_GET_OUTPUT_COUNT: return outputCount;
    case HC_SET_INPUT_FORMAT:
      if (record != nullptr && a >= 0 && a < kMaxInputPins) {
        if (inputFormats.size() <= static_cast<size_t>(a))
          inputFormats.resize(static_cast<size_t>(a) + 1, MakeFormat(0, 0));
        std::memcpy(&inputFormats[static_cast<size_t>(a)], record, sizeof(PinFormat));
      }
      break;
    case HC_SET_OUTPUT_FORMAT:
      if (record != nullptr) std::memcpy(&outputFormat, record, sizeof(PinFormat));
      break;
    case HC_GET_INPUT_FORMAT:
      if (record != nullptr && !inputFormats.empty()) std::memcpy(record, &inputFormats[0], sizeof(PinFormat));
      break;
    case HC_GET_OUTPUT_FORMAT:
      if (record != nullptr) std::memcpy(record, &outputFormat, sizeof(PinFormat));
      break;
    case HC_WRITE_STATE:
      if (record != nullptr && a > 0 && static_cast<size_t>(a) <= kMaxRecordBytes) {
        const uint8_t* p = static_cast<const uint8_t*>(record);
        state.insert(state.end(), p, p + a);
      }
      break;
    case HC_READ_STATE:
      if (record != nullptr && a > 0 && static_cast<size_t>(a) <= kMaxRecordBytes && fillReadState &&
          stateReadPosition + static_cast<size_t>(a) <= state.size()) {
        std::memcpy(record, state.data() + stateReadPosition, static_cast<size_t>(a));
        stateReadPosition += static_cast<size_t>(a);
      }
      break;
    default: break;
  }
  return 0;
}

void RecordingHost::CopyRecords(RecordedRequest& r) {
  const intptr_t b = r.b;
  const int32_t a = r.a;
  switch (r.code) {
    case HC_SET_INPUT_FORMAT:
    case HC_SET_OUTPUT_FORMAT:
    case HC_GET_INPUT_FORMAT:
    case HC_GET_OUTPUT_FORMAT: r.record = Bytes(b, sizeof(PinFormat)); break;
    case HC_WRITE_STATE:
    case HC_READ_STATE:
      if (b != 0 && a > 0 && static_cast<size_t>(a) <= kMaxRecordBytes) r.record = Bytes(b, static_cast<size_t>(a));
      break;
    case HC_ADD_PARAMETER:
      r.record = Bytes(b, sizeof(ParamDescriptor));
      if (b != 0) {
        uint32_t extra = 0;
        std::memcpy(&extra, reinterpret_cast<const uint8_t*>(b) + offsetof(ParamDescriptor, extra), sizeof extra);
        if (extra != 0) {
          uint32_t extraSize = 0;
          std::memcpy(&extraSize,
                      reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(extra)) + offsetof(ParamRange, extraSize),
                      sizeof extraSize);
          r.extra = Bytes(static_cast<intptr_t>(extra),
                          std::min<size_t>(std::max<size_t>(extraSize, kExtraHeadBytes), kMaxRecordBytes));
        }
      }
      break;
    // The availability record has the descriptor's layout.
    case HC_SET_PARAMETER_STATE: r.record = Bytes(b, sizeof(ParamDescriptor)); break;
    default: break;
  }
}

std::vector<int32_t> RecordingHost::Codes() const {
  std::vector<int32_t> codes;
  for (const auto& r : requests) codes.push_back(r.code);
  return codes;
}

std::string RecordingHost::Describe() const {
  std::ostringstream out;
  for (const auto& r : requests) {
    out << r.code << "(" << r.a << ") ";
  }
  return out.str();
}
