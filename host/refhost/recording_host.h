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
  // The record b points at, as it was when the request returned: what the effect sent
  // (HC_SET_INPUT_FORMAT, HC_SET_OUTPUT_FORMAT, HC_WRITE_STATE, HC_ADD_PARAMETER,
  // HC_SET_PARAMETER_STATE) or what the host filled in (HC_GET_INPUT_FORMAT, HC_GET_OUTPUT_FORMAT,
  // HC_READ_STATE). Empty for requests without a record.
  std::vector<uint8_t> record;
  // HC_ADD_PARAMETER: the extra record the descriptor's `extra` field points at (its own
  // extraSize bytes).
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
  int32_t blockLength = 512;            // HC_GET_BLOCK_LENGTH
  int32_t inputCount = 1;               // HC_GET_INPUT_COUNT
  int32_t outputCount = 1;              // HC_GET_OUTPUT_COUNT
  int32_t queryInputsAnswer = 0;        // HC_QUERY_INPUTS
  int32_t queryOutputsAnswer = 0;       // HC_QUERY_OUTPUTS
  std::vector<PinFormat> inputFormats;  // HC_GET_INPUT_FORMAT reads [0]; HC_SET_INPUT_FORMAT writes [a]
  PinFormat outputFormat;               // HC_SET_OUTPUT_FORMAT writes it, HC_GET_OUTPUT_FORMAT reads it
  std::vector<uint8_t> state;           // HC_WRITE_STATE appends, HC_READ_STATE reads from stateReadPosition
  size_t stateReadPosition = 0;
  bool fillReadState = true;  // false: HC_READ_STATE leaves the effect's bytes alone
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
  // Answer makes the built-in answer with Reply (which also takes in or fills in the request's
  // record); only when the host records or watches (keepRequests, onRequest) does it make a
  // RecordedRequest, with CopyRecords' copy of the records as they are after the reply.
  int32_t Answer(TeskEffect* effect, int32_t code, int32_t a, intptr_t b);
  int32_t Reply(int32_t code, int32_t a, intptr_t b);
  static void CopyRecords(RecordedRequest& r);
  static int32_t TARVEX_STDCALL Dispatch(TeskEffect* effect, int32_t code, int32_t a, intptr_t b);
};
