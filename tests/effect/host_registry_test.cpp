// The reference host's callback finds the host that adopted the calling object, on any thread,
// also after the hosts have changed under a thread that had found one before (a thread answers
// from the hosts it remembers only while nothing was adopted, made or destroyed since); and a
// host that neither keeps nor watches requests answers them as one that does. The objects are
// stand-ins: the host only ever uses their addresses.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "effect/abi.h"
#include "host/refhost/recording_host.h"

namespace {

struct Stand {
  uint32_t words[4];
};

// Each host answers the block length with its own number.
std::unique_ptr<RecordingHost> Host(int32_t number) {
  auto host = std::make_unique<RecordingHost>();
  host->keepRequests = false;
  host->blockLength = number;
  return host;
}

int32_t BlockLength(TeskEffect* effect) { return RecordingHost::Callback()(effect, HC_GET_BLOCK_LENGTH, 0, 1); }

int32_t BlockLengthOnAnotherThread(TeskEffect* effect) {
  int32_t answer = 0;
  std::thread([&] { answer = BlockLength(effect); }).join();
  return answer;
}

TeskEffect* Object(Stand& stand) { return reinterpret_cast<TeskEffect*>(&stand); }

TEST(HostRegistry, AnotherAdoptionIsSeenByAThreadThatFoundTheFirst) {
  Stand stand{};
  auto first = Host(101), second = Host(202);
  first->Adopt(Object(stand));
  ASSERT_EQ(BlockLength(Object(stand)), 101);
  ASSERT_EQ(BlockLength(Object(stand)), 101);
  second->Adopt(Object(stand));
  EXPECT_EQ(BlockLength(Object(stand)), 202);
  EXPECT_EQ(BlockLengthOnAnotherThread(Object(stand)), 202);
}

TEST(HostRegistry, AThreadThatFoundAHostSeesItGoAndTheNewestTakeOver) {
  Stand stand{};
  auto newest = Host(303);
  auto adopting = Host(404);
  adopting->Adopt(Object(stand));
  // A thread of its own finds the adopting host, then meets the change after it has gone.
  int32_t before = 0, after = 0;
  int step = 0;  // 1: the caller found a host; 2: that host is gone
  std::mutex lock;
  std::condition_variable moved;
  std::thread caller([&] {
    const int32_t answer = BlockLength(Object(stand));
    std::unique_lock<std::mutex> hold(lock);
    before = answer;
    step = 1;
    moved.notify_all();
    moved.wait(hold, [&] { return step == 2; });
    after = BlockLength(Object(stand));
  });
  {
    std::unique_lock<std::mutex> hold(lock);
    moved.wait(hold, [&] { return step == 1; });
    adopting.reset();
    step = 2;
    moved.notify_all();
  }
  caller.join();
  EXPECT_EQ(before, 404);
  // The object no host holds any more is taken by the host made last.
  EXPECT_EQ(after, 303);
}

TEST(HostRegistry, MoreObjectsThanAThreadRemembersEachReachTheirOwnHost) {
  constexpr int kObjects = 200;
  std::vector<Stand> stands(kObjects);
  std::vector<std::unique_ptr<RecordingHost>> hosts;
  for (int i = 0; i < kObjects; ++i) {
    hosts.push_back(Host(1000 + i));
    hosts.back()->Adopt(Object(stands[i]));
  }
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < kObjects; ++i) ASSERT_EQ(BlockLength(Object(stands[i])), 1000 + i) << "object " << i;
  }
}

// Every request with a record, as a host that keeps nothing and one that keeps requests answer
// it: the same answer and the same bytes left in the effect's record and in the host.
TEST(HostRegistry, AnsweringWithoutRecordsChangesNothingTheEffectSees) {
  struct Request {
    int32_t code, a;
  };
  const Request kRequests[] = {{HC_QUERY_INPUTS, 0},      {HC_GET_BLOCK_LENGTH, 0},  {HC_GET_INPUT_COUNT, 0},
                               {HC_SET_INPUT_FORMAT, 1},  {HC_GET_INPUT_FORMAT, 0},  {HC_SET_OUTPUT_FORMAT, 0},
                               {HC_GET_OUTPUT_FORMAT, 0}, {HC_WRITE_STATE, 4},       {HC_READ_STATE, 4},
                               {HC_READ_STATE, 4},        {HC_SET_INPUT_FORMAT, -1}, {HC_WRITE_STATE, 5000}};
  Stand quiet{}, keeping{};
  RecordingHost quietHost, keepingHost;
  quietHost.keepRequests = false;
  quietHost.Adopt(Object(quiet));
  keepingHost.Adopt(Object(keeping));
  for (RecordingHost* host : {&quietHost, &keepingHost}) {
    host->queryInputsAnswer = 7;
    host->state = {1, 2, 3, 4};
  }
  int n = 0;
  for (const Request& r : kRequests) {
    SCOPED_TRACE("request " + std::to_string(n++) + ", code " + std::to_string(r.code));
    PinFormat records[2];
    for (PinFormat& record : records) {
      record = RecordingHost::MakeFormat(PF_VECTOR_DOUBLE, 40 + n);
      record.reserved[0] = static_cast<uint8_t>(n);
    }
    const int32_t quietAnswer =
        RecordingHost::Callback()(Object(quiet), r.code, r.a, reinterpret_cast<intptr_t>(&records[0]));
    const int32_t keptAnswer =
        RecordingHost::Callback()(Object(keeping), r.code, r.a, reinterpret_cast<intptr_t>(&records[1]));
    EXPECT_EQ(quietAnswer, keptAnswer);
    EXPECT_EQ(std::memcmp(&records[0], &records[1], sizeof(PinFormat)), 0);
  }
  EXPECT_TRUE(quietHost.requests.empty());
  ASSERT_EQ(keepingHost.requests.size(), std::size(kRequests));
  EXPECT_EQ(quietHost.state, keepingHost.state);
  EXPECT_EQ(quietHost.stateReadPosition, keepingHost.stateReadPosition);
  ASSERT_EQ(quietHost.inputFormats.size(), keepingHost.inputFormats.size());
  for (size_t i = 0; i < quietHost.inputFormats.size(); ++i) {
    EXPECT_EQ(std::memcmp(&quietHost.inputFormats[i], &keepingHost.inputFormats[i], sizeof(PinFormat)), 0);
  }
  EXPECT_EQ(std::memcmp(&quietHost.outputFormat, &keepingHost.outputFormat, sizeof(PinFormat)), 0);
}

// A host that watches without keeping sees each request and may change its answer.
TEST(HostRegistry, AWatchingHostThatKeepsNothingStillSeesEveryRequest) {
  Stand stand{};
  RecordingHost host;
  host.keepRequests = false;
  host.blockLength = 64;
  int seen = 0;
  host.onRequest = [&](RecordedRequest& r) {
    ++seen;
    if (r.code == HC_GET_BLOCK_LENGTH) r.answer *= 2;
  };
  host.Adopt(Object(stand));
  EXPECT_EQ(BlockLength(Object(stand)), 128);
  EXPECT_EQ(BlockLength(Object(stand)), 128);
  EXPECT_EQ(seen, 2);
  EXPECT_TRUE(host.requests.empty());
}

}  // namespace
