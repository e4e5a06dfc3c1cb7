// The effect boundary as the host sees it: the two exports, the object's head, the 26 slots and
// the pin queries, all reached through the loaded module and the raw table, with a recording
// host callback. Runs on both targets (natively on Linux, under Wine with the DLL).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "host/refhost/effect_proxy.h"
#include "host/refhost/plugin_module.h"
#include "host/refhost/recording_host.h"
#include "ui/param_records.h"

namespace {

// Opens the built module, makes effects through its LoadEffect export and calls them slot by slot
// through EffectProxy, while the fixture's RecordingHost answers and records their requests. The
// tests check three things together: the bytes written into the caller's memory, the exact
// requests sent, and the stack errors the proxy counts. Buffers are filled with a pattern first,
// so that a stray write shows. A test that loads an effect also destroys it in its own body, while
// the module and host still exist.
class Boundary : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so the tests can use the module without
  // checking it again.
  void SetUp() override { ASSERT_TRUE(module.Open(PluginModule::DefaultPath())) << module.error(); }
  // A fresh effect, adopted by host, made through the export as a host makes it.
  TeskEffect* Load(int32_t arg1 = 0, int32_t arg2 = 0) {
    TeskEffect* effect = module.loadEffect(RecordingHost::Callback(), arg1, arg2);
    // Adoption has to wait for the load, since the host knows an effect by its address. A null
    // result is returned unadopted for the test to assert on.
    if (effect != nullptr) host.Adopt(effect);
    return effect;
  }
  // Reads the object by byte offset, as a host would, so the checks pin the memory layout and not
  // the names of C++ members. The copy through memcpy avoids aliasing and alignment trouble.
  template <typename T>
  static T Field(const TeskEffect* effect, size_t offset) {
    T value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(effect) + offset, sizeof value);
    return value;
  }

  PluginModule module;
  RecordingHost host;
};

TEST_F(Boundary, GetInfoEffectWritesNameKindAndThreeCapabilityWords) {
  char name[16];
  std::memset(name, 'x', sizeof name);
  int32_t kind = 0;
  uint32_t capabilities[6] = {7, 7, 7, 7, 7, 7};
  module.getInfoEffect(name, &kind, capabilities);
  // Compares all 12 bytes: the six letters and the six zeros that pad them.
  EXPECT_EQ(0, std::memcmp(name, "Tarvex\0\0\0\0\0\0", 12));
  EXPECT_EQ(std::string("xxxx"), std::string(name + 12, 4)) << "bytes after the 12 must keep their values";
  EXPECT_EQ(95, kind);
  // Words 0, 1 and 4 are set to 1; words 2, 3 and 5 must keep the 7 they came with.
  const uint32_t expected[6] = {1, 1, 7, 7, 1, 7};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(expected[i], capabilities[i]) << "capability word " << i;
}

TEST_F(Boundary, ExportsAreFoundByNameAndByOrdinalOnly) {
  EXPECT_NE(nullptr, module.Symbol("LoadEffect"));
  EXPECT_NE(nullptr, module.Symbol("GetInfoEffect"));
  // The suffix @12 is what stdcall decoration adds for three 4-byte arguments; a host looks the
  // exports up by their plain names.
  for (const char* decorated : {"LoadEffect@12", "_LoadEffect@12", "GetInfoEffect@12", "_GetInfoEffect@12"}) {
    EXPECT_EQ(nullptr, module.Symbol(decorated)) << decorated;
  }
#ifdef _WIN32
  EXPECT_EQ(module.Symbol("LoadEffect"), module.SymbolByOrdinal(1));
  EXPECT_EQ(module.Symbol("GetInfoEffect"), module.SymbolByOrdinal(2));
  EXPECT_EQ(nullptr, module.SymbolByOrdinal(3));
#endif
}

// A C++ virtual destructor takes two table entries under GCC's ABI (complete and deleting), so a
// table made of C++ virtuals would put the first operation at slot 2. The host's table is
// therefore declared as plain function pointers; this pins the compiler fact down.
struct WithVirtualDestructor {
  virtual ~WithVirtualDestructor() = default;
  virtual int First() { return 1; }
};
TEST_F(Boundary, AVirtualDestructorWouldTakeTwoSlots) {
  int (WithVirtualDestructor::*member)() = &WithVirtualDestructor::First;
  // The second word is the adjustment of the object pointer; only the first, which locates the
  // table entry, is checked.
  uintptr_t raw[2];
  static_assert(sizeof member == sizeof raw, "Itanium member pointer: pointer-or-offset and adjustment");
  std::memcpy(raw, &member, sizeof raw);
  // A virtual member pointer holds 1 + the byte offset of its entry in the vtable.
  EXPECT_EQ(1u + 2 * sizeof(void*), raw[0]) << "first operation after a virtual destructor sits in slot 2";
}

TEST_F(Boundary, GetInfoEffectAcceptsNullCapabilities) {
  // Exactly 12 bytes with no spare: the string comparison below relies on the zero padding to end
  // the name.
  char name[12];
  int32_t kind = 0;
  module.getInfoEffect(name, &kind, nullptr);
  EXPECT_STREQ("Tarvex", name);
  EXPECT_EQ(95, kind);
}

TEST_F(Boundary, LoadEffectSetsTheHeadAndSendsNoRequest) {
  // Two different arguments, so that the checks at offsets 24 and 36 would notice them swapped.
  TeskEffect* effect = Load(5, 9);
  ASSERT_NE(nullptr, effect);
  EXPECT_TRUE(host.requests.empty()) << host.Describe();
  EXPECT_NE(nullptr, Field<const void*>(effect, 0)) << "table address";
  EXPECT_EQ(reinterpret_cast<void*>(RecordingHost::Callback()), Field<void*>(effect, 4));
  // Reads one byte only; the next field checked starts at offset 24.
  EXPECT_EQ(0, Field<uint8_t>(effect, 20)) << "hostFlag";
  EXPECT_EQ(5, Field<int32_t>(effect, 24)) << "loadArg1";
  EXPECT_EQ(0, Field<int32_t>(effect, 28)) << "hostValue1";
  EXPECT_EQ(0, Field<int32_t>(effect, 32)) << "hostValue2";
  EXPECT_EQ(9, Field<int32_t>(effect, 36)) << "loadArg2";
  EXPECT_EQ(2, Field<int32_t>(effect, 40)) << "hostValue3";
  EffectProxy proxy(effect);
  int32_t value = 0;
  EXPECT_EQ(0, proxy.GetParameter(PARAM_UP_FACTOR, &value));
  proxy.Destroy(1);
  EXPECT_EQ(0, proxy.stackErrors) << proxy.lastStackError;
}

TEST_F(Boundary, DestroyingAtOnceSendsNoRequest) {
  TeskEffect* effect = Load();
  ASSERT_NE(nullptr, effect);
  EffectProxy proxy(effect);
  // The returned address is only compared, never followed, as the object is gone by then.
  EXPECT_EQ(EffectProxy::Word(effect), proxy.Destroy(1)) << "slot 0 returns the object's address";
  EXPECT_TRUE(host.requests.empty()) << host.Describe();
  EXPECT_EQ(0, proxy.stackErrors) << proxy.lastStackError;
}

TEST_F(Boundary, GetEffectNameWritesTheSame12Bytes) {
  TeskEffect* effect = Load();
  EffectProxy proxy(effect);
  char fromSlot[16], fromExport[16];
  std::memset(fromSlot, 'y', sizeof fromSlot);
  std::memset(fromExport, 'y', sizeof fromExport);
  int32_t kind;
  proxy.GetEffectName(fromSlot);
  module.getInfoEffect(fromExport, &kind, nullptr);
  EXPECT_EQ(0, std::memcmp(fromSlot, fromExport, sizeof fromSlot));
  // The comparison above would also pass if both routes overran by the same bytes; this catches an
  // overrun into byte 12.
  EXPECT_EQ('y', fromSlot[12]);
  proxy.Destroy(1);
  EXPECT_EQ(0, proxy.stackErrors) << proxy.lastStackError;
}

TEST_F(Boundary, PinNames) {
  TeskEffect* effect = Load();
  EffectProxy proxy(effect);
  struct Case {
    int32_t pin, direction;
    const char* written;
  };
  // Pin 7 still gets a name, so the pin number is not checked against the host's count. An unknown
  // direction also answers true but writes nothing.
  const Case cases[] = {{0, 0, "UpIn"}, {7, 1, "UpOut"}, {0, 5, nullptr}, {0, -1, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pin " << c.pin << " direction " << c.direction);
    char name[8];
    std::memset(name, '#', sizeof name);
    EXPECT_TRUE(proxy.GetPinName(c.pin, c.direction, name));
    if (c.written != nullptr) {
      // Counts the terminator: 5 bytes for UpIn and 6 for UpOut, so name[n] is the first byte
      // after the string and still inside the 8.
      const size_t n = std::strlen(c.written) + 1;
      EXPECT_EQ(0, std::memcmp(name, c.written, n));
      EXPECT_EQ('#', name[n]);
    } else {
      EXPECT_EQ(std::string(8, '#'), std::string(name, 8));
    }
  }
  EXPECT_TRUE(host.requests.empty());
  proxy.Destroy(1);
  EXPECT_EQ(0, proxy.stackErrors) << proxy.lastStackError;
}

TEST_F(Boundary, PinCountsGoThroughRequests129And130) {
  TeskEffect* effect = Load();
  EffectProxy proxy(effect);
  host.inputCount = 3;
  host.outputCount = 2;
  // This answer must never come back: it would show that QueryInputs had sent request 2, as the
  // base table's slot does.
  host.queryInputsAnswer = 77;
  EXPECT_EQ(3, proxy.GetInputCount());
  EXPECT_EQ(2, proxy.GetOutputCount());
  EXPECT_EQ(3, proxy.QueryInputs(5, 9)) << "PlugIn answers the pin count, not request 2";
  EXPECT_EQ(2, proxy.QueryOutputs(7, 8));
  ASSERT_EQ((std::vector<int32_t>{129, 130, 129, 130}), host.Codes());
  for (const auto& r : host.requests) {
    EXPECT_EQ(effect, r.effect);
    // The arguments given to QueryInputs and QueryOutputs are dropped; the count requests carry
    // zeros.
    EXPECT_EQ(0, r.a);
    EXPECT_EQ(0, r.b);
  }
  proxy.Destroy(1);
  EXPECT_EQ(0, proxy.stackErrors) << proxy.lastStackError;
}

TEST_F(Boundary, GetPinInfoDescribesThePinsAndTouchesNothingElse) {
  TeskEffect* effect = Load();
  EffectProxy proxy(effect);
  int32_t four = 4;
  host.blockLength = 512;
  struct Case {
    int32_t pin, direction, inputs, outputs, upFactor, result;
    uint32_t kind;
    uint8_t isInput;
    int32_t length;
  };
  // Input lengths are the host's block length, 512; output lengths are that times the up factor,
  // 512 * 2 = 1024 and 512 * 4 = 2048. Rows marked 2 rely on the factor a fresh effect starts
  // with.
  const Case cases[] = {
      {0, 0, 1, 1, 2, 0, PF_PLAY_BUFFER, 1, 512},
      {0, 1, 1, 1, 2, 1, PF_VECTOR_DOUBLE, 0, 1024},
      {1, 0, 1, 1, 2, -1, 0, 0, 0},  // beyond the host's one input pin
      {0, 1, 1, 0, 2, -1, 0, 0, 0},  // no output pin
      {0, 2, 1, 1, 2, -1, 0, 0, 0},  // no such direction
      {0, -1, 1, 1, 2, -1, 0, 0, 0},
      {0, 1, 1, 1, 4, 1, PF_VECTOR_DOUBLE, 0, 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pin " << c.pin << " direction " << c.direction << " up factor " << c.upFactor);
    // The factor is never set back to 2, so a row with 4 has to come after all rows that expect 2.
    if (c.upFactor == 4) {
      proxy.SetParameter(PARAM_UP_FACTOR, &four);  // the host route: the table is all a host has
    }
    host.inputCount = c.inputs;
    host.outputCount = c.outputs;
    // Drops the requests of earlier rows, so the list checked below belongs to this GetPinInfo
    // call alone.
    host.ClearRequests();
    uint8_t info[60];
    std::memset(info, 0xA5, sizeof info);
    const int32_t result = proxy.GetPinInfo(c.pin, c.direction, reinterpret_cast<PinFormat*>(info));
    EXPECT_EQ(c.result, result);
    // On a refusal the whole record must stay as it was, not just the fields a success would fill.
    if (c.result < 0) {
      for (int i = 0; i < 60; ++i) ASSERT_EQ(0xA5, info[i]) << "byte " << i << " written";
      continue;
    }
    PinFormat f;
    std::memcpy(&f, info, sizeof f);
    EXPECT_EQ(c.kind, f.kindFlags);
    EXPECT_EQ(c.isInput, f.isInput);
    EXPECT_EQ(c.length, f.length);
    EXPECT_EQ(c.length, f.secondLength);
    // The bytes left out of these two checks are 4 to 8 and 12 to 19, 13 in all: kindFlags with 4,
    // isInput with 1 and the two lengths with 4 each.
    for (int i : {0, 1, 2, 3, 9, 10, 11}) EXPECT_EQ(0xA5, info[i]) << "byte " << i;
    for (int i = 20; i < 60; ++i) ASSERT_EQ(0xA5, info[i]) << "byte " << i;
    // One count request for the direction asked about, and only then the two for the block length.
    const std::vector<int32_t> expected = {c.direction == 0 ? 129 : 130, 11, 11};
    EXPECT_EQ(expected, host.Codes()) << host.Describe();
  }
  proxy.Destroy(1);
  EXPECT_EQ(0, proxy.stackErrors) << proxy.lastStackError;
}

// Each of the two length fields asks the block length anew, length first: a host whose answer
// changes between the two requests shows which request filled which field.
TEST_F(Boundary, GetPinInfoAsksTheBlockLengthOncePerFieldLengthFirst) {
  TeskEffect* effect = Load();
  EffectProxy proxy(effect);
  int32_t three = 3;
  proxy.SetParameter(PARAM_UP_FACTOR, &three);
  int32_t answers = 0;
  host.onRequest = [&answers](RecordedRequest& r) {
    // Answers 100, then 200, so each length field reveals which request filled it.
    if (r.code == HC_GET_BLOCK_LENGTH) r.answer = 100 * ++answers;
  };
  struct Case {
    int32_t direction, result, length, secondLength;
  };
  // The input pin passes the answers on as 100 and 200; the output pin multiplies them by the
  // factor 3, giving 300 and 600.
  const Case cases[] = {{0, 0, 100, 200}, {1, 1, 300, 600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "direction " << c.direction);
    // Each direction starts again from 100; without this the second case would see 300 and 400.
    answers = 0;
    PinFormat info = ClearedPinFormat();
    EXPECT_EQ(c.result, proxy.GetPinInfo(0, c.direction, &info));
    EXPECT_EQ(c.length, info.length);
    EXPECT_EQ(c.secondLength, info.secondLength);
  }
  // The callback refers to the local answers, while host is a fixture member that outlives this
  // body.
  host.onRequest = nullptr;
  proxy.Destroy(1);
  EXPECT_EQ(0, proxy.stackErrors) << proxy.lastStackError;
}

// PlugIn's own calls of GetInputCount and GetOutputCount go through the object's table, as the
// host's do: with those two slots replaced in a copy of the table, QueryInputs, QueryOutputs
// and GetPinInfo answer from the replacements and send no request 129 or 130.
int32_t g_tableInputCalls = 0;
// The replacements are plain functions that fit a table slot and can capture nothing, so their
// calls are counted in globals.
int32_t g_tableOutputCalls = 0;
TARVEX_STDCALL TARVEX_REALIGN int32_t ReplacedInputCount(TeskEffect*) {
  ++g_tableInputCalls;
  return 2;
}
TARVEX_STDCALL TARVEX_REALIGN int32_t ReplacedOutputCount(TeskEffect*) {
  ++g_tableOutputCalls;
  return 0;
}

TEST_F(Boundary, PinQueriesCallTheCountsThroughTheTable) {
  TeskEffect* effect = Load();
  EffectProxy proxy(effect);
  const EffectTable* original = proxy.table();
  // Changes a copy and leaves the module's own table alone. The copy is local, so the object may
  // point to it only within this test.
  EffectTable replaced = *original;
  replaced.GetInputCount = ReplacedInputCount;
  replaced.GetOutputCount = ReplacedOutputCount;
  const EffectTable* replacedAddress = &replaced;
  // The table's address is the first word of the object, so overwriting that word redirects the
  // calls made through it.
  std::memcpy(effect, &replacedAddress, sizeof replacedAddress);
  // Globals keep their values when the test is repeated in one process.
  g_tableInputCalls = 0;
  g_tableOutputCalls = 0;
  // Neither 9 may appear in an answer: it would mean the host had been asked instead of the table.
  host.inputCount = 9;
  host.outputCount = 9;

  EXPECT_EQ(2, proxy.QueryInputs(5, 9));
  EXPECT_EQ(0, proxy.QueryOutputs(5, 9));
  PinFormat info = ClearedPinFormat();
  EXPECT_EQ(0, proxy.GetPinInfo(1, 0, &info)) << "pin 1 of the table's two input pins";
  EXPECT_EQ(-1, proxy.GetPinInfo(2, 0, &info));
  EXPECT_EQ(-1, proxy.GetPinInfo(0, 1, &info)) << "the table reports no output pin";
  // Three input calls: QueryInputs once and GetPinInfo for pins 1 and 2. Two output calls:
  // QueryOutputs once and GetPinInfo for direction 1.
  EXPECT_EQ(3, g_tableInputCalls);
  EXPECT_EQ(2, g_tableOutputCalls);
  // The list is searched, not expected to be empty, because the successful GetPinInfo still asks
  // for the block length.
  for (const auto& r : host.requests) {
    EXPECT_NE(HC_GET_INPUT_COUNT, r.code) << host.Describe();
    EXPECT_NE(HC_GET_OUTPUT_COUNT, r.code) << host.Describe();
  }

  // The original table goes back before Destroy, so the object is destroyed through the table it
  // was made with.
  std::memcpy(effect, &original, sizeof original);
  proxy.Destroy(1);
  EXPECT_EQ(0, proxy.stackErrors) << proxy.lastStackError;
}

TEST_F(Boundary, DefaultAndReservedSlotsAnswerAsTheBaseAndRemoveTheirWords) {
  TeskEffect* effect = Load();
  EffectProxy proxy(effect);
  EXPECT_EQ(0, proxy.Reserved14(123));
  EXPECT_EQ(1, proxy.Reserved15());
  EXPECT_EQ(1, proxy.Reserved16());
  proxy.Reserved21();
  EXPECT_EQ(0, proxy.Reserved23());
  EXPECT_EQ(0, proxy.Reserved24());
  proxy.OutputLengthChanged(4096, 1);
  EXPECT_TRUE(host.requests.empty()) << host.Describe();
  uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The result is 0 for an index without a parameter just as it is for PARAM_UP_FACTOR, so only
  // the untouched buffer shows that nothing was answered.
  EXPECT_EQ(0, proxy.GetParameter(4, buffer));
  EXPECT_EQ(0, proxy.GetParameter(-1, buffer));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(i + 1, buffer[i]);
  proxy.Destroy(1);
  EXPECT_EQ(0, proxy.stackErrors) << proxy.lastStackError;
}

// Every slot, entered with the stack aligned to 4, 0, 8 and 12 modulo 16, returns having
// removed exactly its own words.
TEST_F(Boundary, EverySlotWorksOnAStackAlignedTo4BytesOnly) {
  for (uint32_t align : {4u, 0u, 8u, 12u}) {
    SCOPED_TRACE(testing::Message() << "entry ESP mod 16 = " << align);
    // A new effect for each alignment, so settings from one round do not carry into the next.
    TeskEffect* effect = Load();
    ASSERT_NE(nullptr, effect);
    EffectProxy proxy(effect, align);
    char name[16];
    PinFormat info;
    std::memset(&info, 0, sizeof info);
    uint8_t value[64] = {};
    int32_t sixteen = 16, three = 3;
    std::vector<double> in(512, 0.25), out(1024, 0.0);
    PinFormat inRecord = RecordingHost::MakeFormat(PF_PLAY_BUFFER, 512);
    inRecord.data = in.data();
    PinFormat outRecord = RecordingHost::MakeFormat(PF_VECTOR_DOUBLE, 1024);
    outRecord.data = out.data();
    PinFormat* inputs[1] = {&inRecord};
    PinFormat* outputs[1] = {&outRecord};
    // These 12 bytes are three little-endian int32 values, 3, 16 and 0: up factor, tap count and
    // conversion. The first two equal what SetParameter stores below, so LoadState does not change
    // them.
    host.state = {3, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};
    // The host is shared by the four rounds, so each one has to read the state from its beginning.
    host.stateReadPosition = 0;

    // From here to Destroy every one of the 26 slots is entered once or more. Most answers are
    // ignored, since other tests check them; what counts is the stack after each call. A slot
    // added to the table needs a call here too.
    proxy.GetEffectName(name);
    proxy.RegisterParameters();
    proxy.GetPinName(0, 1, name);
    proxy.GetInputCount();
    proxy.GetOutputCount();
    proxy.QueryInputs(1, 2);
    proxy.QueryOutputs(1, 2);
    proxy.SetParameter(PARAM_FILTER_TAPS, &sixteen);
    proxy.SetParameter(PARAM_UP_FACTOR, &three);
    proxy.GetParameter(PARAM_PIN_TYPE, value);
    proxy.GetPinInfo(0, 1, &info);
    proxy.GetWindow();
    proxy.Reserved14(0);
    proxy.Reserved15();
    proxy.Reserved16();
    proxy.SaveState();
    proxy.LoadState();
    proxy.OutputLengthChanged(1024, 1);
    proxy.InputLengthChanged(512, 1);
    proxy.Reserved21();
    proxy.PinFormatChanged(0, 0, &inRecord);
    proxy.Reserved23();
    proxy.Reserved24();
    proxy.Start();
    // Process answers 1 for a skipped block as well, so this checks the call itself and not the
    // samples in out.
    EXPECT_EQ(1, proxy.Process(inputs, outputs, nullptr));
    proxy.Stop();
    proxy.Destroy(1);
    // Checked inside the loop, so a failure is reported with the alignment that caused it.
    EXPECT_EQ(0, proxy.stackErrors) << proxy.lastStackError;
  }
}

}  // namespace
