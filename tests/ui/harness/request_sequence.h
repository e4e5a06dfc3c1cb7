// Expected request sequences for the tests through the host callback: codes, a, b and the bytes
// of the record each request carried, compared as whole sequences.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "effect/abi.h"
#include "host/refhost/recording_host.h"

// Builds the host requests a test expects as plain values and compares them with the recorded
// ones. The small builders name one request each, and those with a record copy its bytes in
// through BytesOf. ExpectRequests takes both lists in order, and the Show overloads write them in
// one notation for its failure text.
struct ExpectedRequest {
  int32_t code;
  int32_t a;
  bool hasRecord;  // b is the address of a record, compared by its bytes
  intptr_t b;      // compared when there is no record
  std::vector<uint8_t> record;
};

// Copies n raw bytes, padding included, so the result outlives the object at p; p must have n
// readable bytes.
inline std::vector<uint8_t> BytesOf(const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

inline ExpectedRequest Plain(int32_t code, int32_t a, intptr_t b) { return {code, a, false, b, {}}; }
inline ExpectedRequest BlockLength() { return Plain(HC_GET_BLOCK_LENGTH, 0, 1); }
inline ExpectedRequest InputCount() { return Plain(HC_GET_INPUT_COUNT, 0, 0); }
inline ExpectedRequest Begin() { return Plain(HC_BEGIN_PIN_UPDATE, 0, 0); }
inline ExpectedRequest End() { return Plain(HC_END_PIN_UPDATE, 0, 0); }
inline ExpectedRequest Changed(int32_t index) { return Plain(HC_PARAMETER_CHANGED, index, 0); }

// A format record with only kindFlags, length and secondLength set.
inline PinFormat Format(uint32_t kind, int32_t length, int32_t secondLength) {
  PinFormat f;
  // WithFormat compares all sizeof f bytes, so fields not set here must be zero rather than
  // whatever the stack held.
  std::memset(&f, 0, sizeof f);
  f.kindFlags = kind;
  f.length = length;
  f.secondLength = secondLength;
  return f;
}
inline ExpectedRequest WithFormat(int32_t code, int32_t a, const PinFormat& f) {
  // The 0 for b is only a filler: with a record present, ExpectRequests wants just a non-null
  // address.
  return {code, a, true, 0, BytesOf(&f, sizeof f)};
}
inline ExpectedRequest SetInput(int32_t pin, uint32_t kind, int32_t length) {
  // The length goes into both length fields: SetInput(0, 1, 128) expects 128 twice.
  return WithFormat(HC_SET_INPUT_FORMAT, pin, Format(kind, length, length));
}
inline ExpectedRequest SetOutput(uint32_t kind, int32_t length) {
  return WithFormat(HC_SET_OUTPUT_FORMAT, 0, Format(kind, length, length));
}
// The availability record of request 30: 300 zero bytes but enabled (280) and index (292).
inline ExpectedRequest Availability(int32_t index, bool available) {
  std::vector<uint8_t> r(300, 0);
  r[280] = available ? 1 : 0;
  // Fills bytes 292 to 295 in the machine's own byte order.
  std::memcpy(&r[292], &index, 4);
  return {HC_SET_PARAMETER_STATE, 2, true, 0, r};
}
inline ExpectedRequest Int32Record(int32_t code, int32_t v) { return {code, 4, true, 0, BytesOf(&v, 4)}; }

// Folds the trailing zeros into a count so that long records stay readable: 5 0 0 0 gives "5 0*3",
// four zeros give "0*4", and no bytes give an empty text. Zeros before the last non-zero byte are
// written out.
inline std::string Show(const std::vector<uint8_t>& bytes) {
  std::ostringstream out;
  size_t last = bytes.size();
  while (last > 0 && bytes[last - 1] == 0) --last;
  for (size_t i = 0; i < last; ++i) out << (i ? " " : "") << static_cast<int>(bytes[i]);
  if (last < bytes.size()) out << (last ? " " : "") << "0*" << (bytes.size() - last);
  return out.str();
}

inline std::string Show(const ExpectedRequest& e) {
  std::ostringstream out;
  out << e.code << "(" << e.a;
  if (e.hasRecord) {
    out << ", [" << Show(e.record) << "])";
  } else {
    out << ", " << e.b << ")";
  }
  return out.str();
}

// Must keep the punctuation of the overload above: the misaligned session test also searches this
// text for prefixes such as "29(2, 0)".
inline std::string Show(const RecordedRequest& r) {
  std::ostringstream out;
  out << r.code << "(" << r.a << ", ";
  if (!r.record.empty()) {
    out << "[" << Show(r.record) << "])";
  } else {
    out << r.b << ")";
  }
  return out.str();
}

inline void ExpectRequests(const std::vector<RecordedRequest>& got, const std::vector<ExpectedRequest>& want) {
  std::ostringstream all;
  all << "got:\n";
  for (const auto& r : got) all << "  " << Show(r) << "\n";
  all << "want:\n";
  for (const auto& e : want) all << "  " << Show(e) << "\n";
  // Ends the comparison on unequal lengths, since the loop indexes want by got's size. It returns
  // from this function only; the calling test runs on.
  ASSERT_EQ(got.size(), want.size()) << all.str();
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "request " << i << ": " << Show(want[i]));
    EXPECT_EQ(got[i].code, want[i].code) << all.str();
    EXPECT_EQ(got[i].a, want[i].a) << all.str();
    if (want[i].hasRecord) {
      // The record's address differs from run to run, so its bytes are compared instead.
      EXPECT_NE(got[i].b, 0);
      EXPECT_EQ(got[i].record, want[i].record) << all.str();
    } else {
      EXPECT_EQ(got[i].b, want[i].b) << all.str();
    }
  }
}
