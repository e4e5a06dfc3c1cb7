// A host's side of the callback for tests and the runner: programmable answers (block length,
// pin counts, the host's own pin formats, a saved-state stream) and a record of every request
// with a byte copy of the record it carried.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "effect/abi.h"

struct RecordedRequest {
  TeskEffect* effect = nullptr;
  int32_t code = 0;
  int32_t a = 0;
  intptr_t b = 0;
  // The record b points at, as it was when the request returned: what the effect sent (6, 7,
  // 13, 27, 30) or what the host filled in (8, 9, 14). Empty for requests without a record.
  std::vector<uint8_t> record;
  // Request 27: the extra record the descriptor's `extra` field points at (its own extraSize bytes).
  std::vector<uint8_t> extra;
  int32_t answer = 0;
};

class RecordingHost {
 public:
  RecordingHost();
  ~RecordingHost();
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;

  // The HostCallback to hand to LoadEffect. Requests of an effect this host has adopted come
  // here; an effect no host has adopted yet is adopted by the host made most recently.
  static HostCallback Callback();
  void Adopt(TeskEffect* effect);

  // Answers.
  int32_t blockLength = 512;            // request 11
  int32_t inputCount = 1;               // request 129
  int32_t outputCount = 1;              // request 130
  int32_t queryInputsAnswer = 0;        // request 2
  int32_t queryOutputsAnswer = 0;       // request 3
  std::vector<PinFormat> inputFormats;  // request 8 reads [0]; request 6 writes [a]
  PinFormat outputFormat;               // requests 7 and 9
  std::vector<uint8_t> state;           // requests 13 append, 14 read from stateReadPosition
  size_t stateReadPosition = 0;
  bool fillReadState = true;  // false: request 14 leaves the effect's bytes alone
  // Called for every request after the built-in answer is made; may change the answer.
  std::function<void(RecordedRequest&)> onRequest;

  std::vector<RecordedRequest> requests;
  bool keepRequests = true;  // false: answer without recording (long streams)
  void ClearRequests() { requests.clear(); }
  std::vector<int32_t> Codes() const;
  // "8 30(1) 30(0) 11 ..." style summary for failure messages.
  std::string Describe() const;

  static PinFormat MakeFormat(uint32_t kindFlags, int32_t length);

 private:
  int32_t Answer(TeskEffect* effect, int32_t code, int32_t a, intptr_t b);
  static int32_t TARVEX_STDCALL Dispatch(TeskEffect* effect, int32_t code, int32_t a, intptr_t b);
};
