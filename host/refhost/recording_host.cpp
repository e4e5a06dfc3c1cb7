#include "host/refhost/recording_host.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

#include "ui/param_records.h"

namespace {
// The registry of hosts and the effects they adopted is shared by every thread that calls an
// effect: a host may run each effect object on a thread of its own while it makes and destroys
// others. Only the look-up is locked; a host answers its own effect's requests unlocked.
std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}
std::map<TeskEffect*, RecordingHost*>& Adopted() {
  static std::map<TeskEffect*, RecordingHost*> hosts;
  return hosts;
}
std::vector<RecordingHost*>& Live() {
  static std::vector<RecordingHost*> hosts;
  return hosts;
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
  std::lock_guard<std::mutex> hold(RegistryLock());
  Live().push_back(this);
}

RecordingHost::~RecordingHost() {
  std::lock_guard<std::mutex> hold(RegistryLock());
  auto& live = Live();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  auto& adopted = Adopted();
  for (auto it = adopted.begin(); it != adopted.end();) {
    it = it->second == this ? adopted.erase(it) : std::next(it);
  }
}

HostCallback RecordingHost::Callback() { return &RecordingHost::Dispatch; }

void RecordingHost::Adopt(TeskEffect* effect) {
  std::lock_guard<std::mutex> hold(RegistryLock());
  Adopted()[effect] = this;
}

int32_t TARVEX_STDCALL RecordingHost::Dispatch(TeskEffect* effect, int32_t code, int32_t a, intptr_t b) {
  RecordingHost* host = nullptr;
  {
    std::lock_guard<std::mutex> hold(RegistryLock());
    auto& adopted = Adopted();
    auto found = adopted.find(effect);
    if (found != adopted.end()) {
      host = found->second;
    } else if (!Live().empty()) {
      host = Live().back();
      adopted[effect] = host;
    }
  }
  return host == nullptr ? 0 : host->Answer(effect, code, a, b);
}

int32_t RecordingHost::Answer(TeskEffect* effect, int32_t code, int32_t a, intptr_t b) {
  RecordedRequest r;
  r.effect = effect;
  r.code = code;
  r.a = a;
  r.b = b;
  void* record = reinterpret_cast<void*>(b);
  switch (code) {
    case HC_QUERY_INPUTS: r.answer = queryInputsAnswer; break;
    case HC_QUERY_OUTPUTS: r.answer = queryOutputsAnswer; break;
    case HC_GET_BLOCK_LENGTH: r.answer = blockLength; break;
    case HC_GET_INPUT_COUNT: r.answer = inputCount; break;
    case HC_GET_OUTPUT_COUNT: r.answer = outputCount; break;
    case HC_SET_INPUT_FORMAT:
      if (record != nullptr && a >= 0 && a < kMaxInputPins) {
        if (inputFormats.size() <= static_cast<size_t>(a))
          inputFormats.resize(static_cast<size_t>(a) + 1, MakeFormat(0, 0));
        std::memcpy(&inputFormats[static_cast<size_t>(a)], record, sizeof(PinFormat));
      }
      r.record = Bytes(b, sizeof(PinFormat));
      break;
    case HC_SET_OUTPUT_FORMAT:
      if (record != nullptr) std::memcpy(&outputFormat, record, sizeof(PinFormat));
      r.record = Bytes(b, sizeof(PinFormat));
      break;
    case HC_GET_INPUT_FORMAT:
      if (record != nullptr && !inputFormats.empty()) std::memcpy(record, &inputFormats[0], sizeof(PinFormat));
      r.record = Bytes(b, sizeof(PinFormat));
      break;
    case HC_GET_OUTPUT_FORMAT:
      if (record != nullptr) std::memcpy(record, &outputFormat, sizeof(PinFormat));
      r.record = Bytes(b, sizeof(PinFormat));
      break;
    case HC_WRITE_STATE:
      if (record != nullptr && a > 0 && static_cast<size_t>(a) <= kMaxRecordBytes) {
        const uint8_t* p = static_cast<const uint8_t*>(record);
        state.insert(state.end(), p, p + a);
        r.record = Bytes(b, static_cast<size_t>(a));
      }
      break;
    case HC_READ_STATE:
      if (record != nullptr && a > 0 && static_cast<size_t>(a) <= kMaxRecordBytes) {
        if (fillReadState && stateReadPosition + static_cast<size_t>(a) <= state.size()) {
          std::memcpy(record, state.data() + stateReadPosition, static_cast<size_t>(a));
          stateReadPosition += static_cast<size_t>(a);
        }
        r.record = Bytes(b, static_cast<size_t>(a));
      }
      break;
    case HC_ADD_PARAMETER:
      r.record = Bytes(b, sizeof(ParamDescriptor));
      if (record != nullptr) {
        uint32_t extra = 0;
        std::memcpy(&extra, static_cast<const uint8_t*>(record) + offsetof(ParamDescriptor, extra), sizeof extra);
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
  if (onRequest) onRequest(r);
  const int32_t answer = r.answer;
  if (keepRequests) requests.push_back(std::move(r));
  return answer;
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
