// Applying settings, parameter availability, the host parameters and the saved state, as the
// host sees them: the effect is driven only through its table and through the user's acts on
// the dialog window, and every request is compared with the whole expected sequence.
#include <climits>
#include <cstring>

#include "tests/ui/harness/loaded_module.h"
#include "tests/ui/harness/request_sequence.h"
#include "ui/param_records.h"
#include "ui/resource.h"

namespace {

using Seq = std::vector<ExpectedRequest>;

constexpr int32_t kBlock = 512;

class SettingsHostTest : public UiHostTest {
 protected:
  void SetUp() override {
    UiHostTest::SetUp();
    if (HasFatalFailure()) return;
    host.blockLength = kBlock;
    up = Item(IDC_UP_FACTOR);
    taps = Item(IDC_FILTER_TAPS);
    length = Item(IDC_LENGTH);
    pinKind = Item(IDC_PIN_KIND);
    sampleFormat = Item(IDC_SAMPLE_FORMAT);
    check = Item(IDC_OUTPUT_CONVERSION);
  }
  // As a host starts: it tells the input length, then shows the dialog.
  void Open() {
    proxy->InputLengthChanged(kBlock, 1);
    ui->Show(dialog);
    host.ClearRequests();
  }
  ExpectedRequest HostInput() { return WithFormat(HC_GET_INPUT_FORMAT, 0, host.inputFormats[0]); }
  ExpectedRequest HostOutput() { return WithFormat(HC_GET_OUTPUT_FORMAT, 0, host.outputFormat); }
  int32_t Parameter(int32_t index) {
    int32_t v = 0;
    proxy->GetParameter(index, &v);
    return v;
  }
  // ApplySettings for one input pin: the formats, the availability of parameter 3, the reports.
  static Seq Applied(uint32_t kind, int32_t inputLength, int32_t outputLength, const Seq& availability = {}) {
    Seq s;
    if (kind & PF_PLAY_BUFFER) s.push_back(BlockLength());
    s.push_back(Begin());
    s.push_back(InputCount());
    s.push_back(SetInput(0, kind, inputLength));
    s.push_back(InputCount());
    s.push_back(BlockLength());
    s.push_back(SetOutput(PF_VECTOR_DOUBLE, outputLength));
    s.push_back(End());
    s.insert(s.end(), availability.begin(), availability.end());
    s.push_back(Changed(0));
    s.push_back(Changed(1));
    return s;
  }
  void Take(const Seq& want) {
    ExpectRequests(host.requests, want);
    host.ClearRequests();
  }

  void* up = nullptr;
  void* taps = nullptr;
  void* length = nullptr;
  void* pinKind = nullptr;
  void* sampleFormat = nullptr;
  void* check = nullptr;
};

TEST_F(SettingsHostTest, PlayBufferInputWithUpFactor4) {
  Open();
  ASSERT_TRUE(ui->Type(up, "4"));
  ASSERT_TRUE(ui->PressEnter(up));
  Take(Applied(PF_PLAY_BUFFER, kBlock, 4 * kBlock));
  EXPECT_EQ(Parameter(1), 4);
  EXPECT_EQ(ui->Text(up), "4");
  EXPECT_FALSE(ui->Enabled(check));
  EXPECT_EQ(ui->Check(check), 0);
}

TEST_F(SettingsHostTest, VectorInputOfTheBlockLengthOffersTheConversionAndTheClickConverts) {
  Open();
  ASSERT_TRUE(ui->Choose(pinKind, 0));  // "Vector"
  Take(Applied(PF_VECTOR_DOUBLE, 16, 32));
  EXPECT_TRUE(ui->Enabled(length));
  EXPECT_TRUE(ui->Enabled(sampleFormat));

  ASSERT_TRUE(ui->Type(length, "128"));
  ASSERT_TRUE(ui->PressEnter(length));
  Take(Applied(PF_VECTOR_DOUBLE, 128, 256));

  ASSERT_TRUE(ui->Type(up, "4"));
  ASSERT_TRUE(ui->PressEnter(up));
  Take(Applied(PF_VECTOR_DOUBLE, 128, kBlock, {Availability(3, true)}));
  EXPECT_TRUE(ui->Enabled(check));

  ASSERT_TRUE(ui->Click(check));
  const PinFormat sent = Format(PF_VECTOR_DOUBLE, kBlock, kBlock);
  Take({BlockLength(), WithFormat(HC_GET_OUTPUT_FORMAT, 0, sent), SetOutput(PF_PLAY_BUFFER, kBlock), Changed(3)});
  uint8_t on = 7;
  proxy->GetParameter(PARAM_OUTPUT_CONVERSION, &on);
  EXPECT_EQ(on, 1);

  ASSERT_TRUE(ui->Click(check));  // back to a vector
  Take({BlockLength(), WithFormat(HC_GET_OUTPUT_FORMAT, 0, Format(PF_PLAY_BUFFER, kBlock, kBlock)),
        SetOutput(PF_VECTOR_DOUBLE, kBlock), Changed(3)});
}

TEST_F(SettingsHostTest, ALengthBelow2Becomes2) {
  Open();
  const PinFormat vectorOf1 = Format(PF_VECTOR_DOUBLE, 1, 1);
  proxy->SetParameter(PARAM_PIN_TYPE, &vectorOf1);
  Seq want = {Begin()};
  const Seq applied = Applied(PF_VECTOR_DOUBLE, 2, 4);
  want.insert(want.end(), applied.begin(), applied.end());
  want.push_back(End());
  want.push_back(Changed(0));
  Take(want);
  EXPECT_EQ(ui->Text(length), "2");

  // Typed by the user, the edit's own bound makes it 2 before the setting reads it.
  ASSERT_TRUE(ui->Type(length, "1"));
  ASSERT_TRUE(ui->PressEnter(length));
  Take(Applied(PF_VECTOR_DOUBLE, 2, 4));
  EXPECT_EQ(ui->Text(length), "2");
}

TEST_F(SettingsHostTest, UpFactorFromTheUserIsBoundedAndFromTheHostFallsBackTo2) {
  Open();
  ASSERT_TRUE(ui->Type(up, "250"));
  ASSERT_TRUE(ui->PressEnter(up));
  Take(Applied(PF_PLAY_BUFFER, kBlock, 200 * kBlock));
  EXPECT_EQ(ui->Text(up), "200");
  EXPECT_EQ(Parameter(1), 200);

  const int32_t fromHost[] = {300, 2, 500};  // 2 is the current value after 300: nothing
  const Seq fallback = Applied(PF_PLAY_BUFFER, kBlock, 2 * kBlock);
  for (int32_t v : fromHost) {
    SCOPED_TRACE(v);
    proxy->SetParameter(PARAM_UP_FACTOR, &v);
    Take(v == 2 ? Seq{} : fallback);
    EXPECT_EQ(Parameter(1), 2);
    EXPECT_EQ(ui->Text(up), "2");
  }
}

TEST_F(SettingsHostTest, TheWheelOnTheUpFactorAppliesTheSettings) {
  Open();
  ASSERT_TRUE(ui->Wheel(up, 120));
  Take(Applied(PF_PLAY_BUFFER, kBlock, 3 * kBlock));
  EXPECT_EQ(ui->Text(up), "3");
}

TEST_F(SettingsHostTest, FilterTapsFromTheUserAndFromTheHost) {
  Open();
  const struct {
    const char* typed;
    const char* shown;
    int32_t stored;
  } typed[] = {{"5", "16", 16}, {"20000", "16384", 16384}, {"300", "300", 300}};
  for (const auto& c : typed) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE(ui->Type(taps, c.typed));
    ASSERT_TRUE(ui->Leave(taps));
    Take({Changed(2)});
    EXPECT_EQ(ui->Text(taps), c.shown);
    EXPECT_EQ(Parameter(2), c.stored);
  }
  const struct {
    int32_t set;
    int32_t stored;
  } fromHost[] = {{20000, 16384}, {1, 16}, {8, 8}, {INT32_MIN, 16}, {INT32_MAX, 16384}};
  for (const auto& c : fromHost) {
    SCOPED_TRACE(c.set);
    proxy->SetParameter(PARAM_FILTER_TAPS, &c.set);
    Take({Changed(2)});
    EXPECT_EQ(Parameter(2), c.stored);
    EXPECT_EQ(ui->Text(taps), std::to_string(c.stored));
  }
  const int32_t same = 16384;
  proxy->SetParameter(PARAM_FILTER_TAPS, &same);
  Take({});
}

TEST_F(SettingsHostTest, StartLocksOnceAndStopUnlocks) {
  Open();
  proxy->Start();
  Take({HostInput(), Availability(1, false), Availability(0, false), Availability(2, false), BlockLength()});
  const int32_t controls[] = {IDC_LENGTH,    IDC_PIN_KIND,    IDC_SAMPLE_FORMAT, IDC_APPLY,
                              IDC_UP_FACTOR, IDC_FILTER_TAPS, IDC_TAPS_APPLY,    IDC_OUTPUT_CONVERSION};
  for (int32_t id : controls) EXPECT_FALSE(ui->Enabled(Item(id))) << id;
  proxy->Start();  // all unavailable already: nothing more is announced
  Take({HostInput(), BlockLength()});

  proxy->Stop();
  Take({Availability(0, true), Availability(1, true), Availability(2, true), HostOutput(), BlockLength(), HostInput()});
  // "Play Buffer": the length and the sample format stay disabled.
  EXPECT_FALSE(ui->Enabled(length));
  EXPECT_TRUE(ui->Enabled(pinKind));
  EXPECT_FALSE(ui->Enabled(sampleFormat));
  EXPECT_TRUE(ui->Enabled(up));
  EXPECT_TRUE(ui->Enabled(taps));
  EXPECT_TRUE(ui->Enabled(Item(IDC_APPLY)));
  EXPECT_TRUE(ui->Enabled(Item(IDC_TAPS_APPLY)));
  EXPECT_FALSE(ui->Visible(Item(IDC_APPLY)));
  EXPECT_FALSE(ui->Enabled(check));
}

TEST_F(SettingsHostTest, StopWithoutInputLengthLeavesEverythingLocked) {
  Open();
  host.inputFormats[0] = RecordingHost::MakeFormat(PF_PLAY_BUFFER, 0);
  proxy->Start();
  host.ClearRequests();
  proxy->Stop();
  Take({Availability(0, true), Availability(1, true), Availability(2, true), HostOutput(), BlockLength(), HostInput(),
        Availability(1, false), Availability(0, false), Availability(2, false)});
  const int32_t locked[] = {IDC_PIN_KIND, IDC_OUTPUT_CONVERSION, IDC_UP_FACTOR, IDC_FILTER_TAPS};
  for (int32_t id : locked) EXPECT_FALSE(ui->Enabled(Item(id))) << id;
}

TEST_F(SettingsHostTest, RegisterParametersPublishesTheFourRecordsByteForByte) {
  proxy->RegisterParameters();
  auto descriptor = [](const char* name, uint8_t enabled, int32_t type, int32_t size, int32_t index) {
    std::vector<uint8_t> r(300, 0);
    std::memcpy(&r[0], name, std::strlen(name));
    r[280] = enabled;
    std::memcpy(&r[284], &type, 4);
    std::memcpy(&r[288], &size, 4);
    std::memcpy(&r[292], &index, 4);
    return r;
  };
  const std::vector<uint8_t> want[] = {descriptor("Output conversion to PlayBuffer", 0, 9, 1, 3),
                                       descriptor("Filter Taps", 1, 4, 4, 2), descriptor("UpFactor value", 1, 4, 4, 1),
                                       descriptor("Pin Type", 1, 10, 60, 0)};
  ASSERT_EQ(host.requests.size(), 4u) << host.Describe();
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const RecordedRequest& r = host.requests[i];
    EXPECT_EQ(r.code, HC_ADD_PARAMETER);
    EXPECT_EQ(r.a, 1);
    ASSERT_EQ(r.record.size(), 300u);
    std::vector<uint8_t> withoutExtra = r.record;
    uint32_t extra = 0;
    std::memcpy(&extra, &withoutExtra[296], 4);
    std::memset(&withoutExtra[296], 0, 4);
    EXPECT_EQ(withoutExtra, want[i]);
    EXPECT_EQ(extra != 0, i == 0 || i == 2);
  }
  std::vector<uint8_t> labels(572, 0);
  const int32_t labelsHead[] = {4, 572};
  std::memcpy(&labels[0], labelsHead, 8);
  std::memcpy(&labels[8], "Enabled", 7);
  std::memcpy(&labels[288], "Disabled", 8);
  EXPECT_EQ(host.requests[0].extra, labels);
  std::vector<uint8_t> range(32, 0);
  const int32_t rangeHead[] = {1, 32};
  std::memcpy(&range[0], rangeHead, 8);
  range[8] = 1;
  const double maximum = 200.0, minimum = 2.0;
  std::memcpy(&range[16], &maximum, 8);
  std::memcpy(&range[24], &minimum, 8);
  EXPECT_EQ(host.requests[2].extra, range);
}

TEST_F(SettingsHostTest, GetParameterWritesOnlyTheParametersValue) {
  uint8_t buffer[64];
  std::memset(buffer, 0xAB, sizeof buffer);
  EXPECT_EQ(proxy->GetParameter(4, buffer), 0);
  EXPECT_EQ(proxy->GetParameter(-1, buffer), 0);
  for (uint8_t b : buffer) ASSERT_EQ(b, 0xAB);
  EXPECT_TRUE(host.requests.empty());

  EXPECT_EQ(proxy->GetParameter(PARAM_PIN_TYPE, buffer), 0);
  ASSERT_EQ(host.requests.size(), 1u);
  EXPECT_EQ(host.requests[0].code, HC_GET_INPUT_FORMAT);
  EXPECT_EQ(host.requests[0].b, reinterpret_cast<intptr_t>(buffer));  // straight into the caller's buffer
  EXPECT_EQ(0, std::memcmp(buffer, &host.inputFormats[0], sizeof(PinFormat)));
  host.ClearRequests();

  std::memset(buffer, 0xAB, sizeof buffer);
  EXPECT_EQ(proxy->GetParameter(PARAM_OUTPUT_CONVERSION, buffer), 0);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[1], 0xAB);
  EXPECT_EQ(Parameter(1), 2);
  EXPECT_EQ(Parameter(2), 16);
  EXPECT_TRUE(host.requests.empty());
}

TEST_F(SettingsHostTest, OutputConversionFromTheHost) {
  const uint8_t on = 1, off = 0, other = 7;
  proxy->SetParameter(PARAM_OUTPUT_CONVERSION, &on);  // the lengths do not allow it: only the report
  Take({BlockLength(), HostOutput(), Changed(3)});
  EXPECT_EQ(ui->Check(check), 1);
  proxy->SetParameter(PARAM_OUTPUT_CONVERSION, &on);  // already marked
  Take({});
  proxy->SetParameter(PARAM_OUTPUT_CONVERSION, &other);  // any other byte removes the mark
  Take({BlockLength(), HostOutput(), Changed(3)});
  EXPECT_EQ(ui->Check(check), 0);
  proxy->SetParameter(PARAM_OUTPUT_CONVERSION, &off);
  Take({});

  host.outputFormat = RecordingHost::MakeFormat(PF_VECTOR_DOUBLE, kBlock);
  const PinFormat before = host.outputFormat;
  proxy->SetParameter(PARAM_OUTPUT_CONVERSION, &on);
  PinFormat converted = before;
  converted.kindFlags = PF_PLAY_BUFFER;
  Take({BlockLength(), WithFormat(HC_GET_OUTPUT_FORMAT, 0, before), WithFormat(HC_SET_OUTPUT_FORMAT, 0, converted),
        Changed(3)});
}

TEST_F(SettingsHostTest, SavedStateRoundTrip) {
  const int32_t four = 4, hundred = 100, eight = 8, fifty = 50;
  const uint8_t on = 1, off = 0;
  proxy->SetParameter(PARAM_UP_FACTOR, &four);
  proxy->SetParameter(PARAM_FILTER_TAPS, &hundred);
  proxy->SetParameter(PARAM_OUTPUT_CONVERSION, &on);
  host.ClearRequests();
  proxy->SaveState();
  Take({Int32Record(HC_WRITE_STATE, 4), Int32Record(HC_WRITE_STATE, 100), Int32Record(HC_WRITE_STATE, 1)});
  ASSERT_EQ(host.state.size(), 12u);

  proxy->SetParameter(PARAM_UP_FACTOR, &eight);
  proxy->SetParameter(PARAM_FILTER_TAPS, &fifty);
  proxy->SetParameter(PARAM_OUTPUT_CONVERSION, &off);
  host.ClearRequests();
  host.stateReadPosition = 0;
  proxy->LoadState();
  Take({Int32Record(HC_READ_STATE, 4), Int32Record(HC_READ_STATE, 100), Int32Record(HC_READ_STATE, 1), HostInput(),
        BlockLength(), HostOutput()});
  EXPECT_EQ(Parameter(1), 4);
  EXPECT_EQ(Parameter(2), 100);
  EXPECT_EQ(ui->Check(check), 1);
  EXPECT_EQ(ui->Text(up), "4");
  EXPECT_EQ(ui->Text(taps), "100");
}

// The up factor is taken as read; the tap count comes into the settings' range by their rule.
TEST_F(SettingsHostTest, LoadStateKeepsTheUpFactorBoundsTheTapsAndOffersTheConversionWhenTheLengthsAgree) {
  const int32_t stored[] = {500, -3, 0};
  host.state.assign(reinterpret_cast<const uint8_t*>(stored), reinterpret_cast<const uint8_t*>(stored) + 12);
  host.outputFormat = RecordingHost::MakeFormat(PF_VECTOR_DOUBLE, kBlock);
  proxy->LoadState();
  Take({Int32Record(HC_READ_STATE, 500), Int32Record(HC_READ_STATE, -3), Int32Record(HC_READ_STATE, 0), HostInput(),
        BlockLength(), HostOutput(), Availability(3, true)});
  EXPECT_EQ(Parameter(1), 500);
  EXPECT_EQ(Parameter(2), 16);
  EXPECT_EQ(ui->Text(up), "500");
  EXPECT_EQ(ui->Text(taps), "16");
  EXPECT_TRUE(ui->Enabled(check));

  // A host that fills nothing leaves the settings as they were.
  host.fillReadState = false;
  proxy->LoadState();
  EXPECT_EQ(Parameter(1), 500);
  EXPECT_EQ(Parameter(2), 16);

  struct Taps {
    int32_t stored, loaded;
  };
  const Taps cases[] = {{INT32_MIN, 16}, {1, 16}, {2, 2}, {15, 15}, {16384, 16384}, {16385, 16384}, {INT32_MAX, 16384}};
  host.fillReadState = true;
  for (const Taps& c : cases) {
    SCOPED_TRACE(c.stored);
    const int32_t state[] = {7, c.stored, 0};
    host.state.assign(reinterpret_cast<const uint8_t*>(state), reinterpret_cast<const uint8_t*>(state) + 12);
    host.stateReadPosition = 0;
    host.ClearRequests();
    proxy->LoadState();
    EXPECT_EQ(Parameter(1), 7);
    EXPECT_EQ(Parameter(2), c.loaded);
    EXPECT_EQ(ui->Text(taps), std::to_string(c.loaded));
    for (const RecordedRequest& r : host.requests) EXPECT_NE(r.code, HC_PARAMETER_CHANGED) << "no change report";
  }
}

TEST_F(SettingsHostTest, InputLengthChanged) {
  proxy->InputLengthChanged(kBlock, 0);
  Take({});
  ExpectedRequest output = HostOutput();  // as the host answers before the output is renewed
  proxy->InputLengthChanged(10, 1);       // 16 taps do not fit 10 samples: 9
  Take({output, BlockLength(), HostInput(), WithFormat(HC_SET_OUTPUT_FORMAT, 0, Format(PF_VECTOR_DOUBLE, 20, 0)),
        Changed(2), Changed(0)});
  EXPECT_EQ(Parameter(2), 9);
  EXPECT_EQ(ui->Text(taps), "9");
  EXPECT_TRUE(ui->Enabled(pinKind));
  EXPECT_TRUE(ui->Enabled(up));
  EXPECT_TRUE(ui->Enabled(taps));

  proxy->InputLengthChanged(0, 1);
  Take({Availability(1, false), Availability(0, false), Availability(2, false), Changed(0)});
  const int32_t locked[] = {IDC_PIN_KIND, IDC_OUTPUT_CONVERSION, IDC_UP_FACTOR, IDC_FILTER_TAPS};
  for (int32_t id : locked) EXPECT_FALSE(ui->Enabled(Item(id))) << id;

  output = HostOutput();
  proxy->InputLengthChanged(kBlock, 1);
  Take({Availability(1, true), Availability(0, true), Availability(2, true), output, BlockLength(), HostInput(),
        WithFormat(HC_SET_OUTPUT_FORMAT, 0, Format(PF_VECTOR_DOUBLE, 2 * kBlock, 0)), Changed(0)});
}

TEST_F(SettingsHostTest, PinFormatChangedTakesTheFormatForPin0Only) {
  const PinFormat vector128 = Format(PF_VECTOR_DOUBLE, 128, 128);
  EXPECT_EQ(proxy->PinFormatChanged(1, 0, &vector128), 0);
  Take({});
  EXPECT_EQ(proxy->PinFormatChanged(0, 99, &vector128), 0);
  Seq want = {Begin()};
  const Seq applied = Applied(PF_VECTOR_DOUBLE, 128, 256);
  want.insert(want.end(), applied.begin(), applied.end());
  want.push_back(End());
  want.push_back(Changed(0));
  Take(want);
  EXPECT_EQ(ui->ComboSelection(pinKind), 0);
  EXPECT_EQ(ui->Text(length), "128");

  // Without length, the length setting stays; the kind comes from the dialog's items.
  const PinFormat noLength = Format(PF_VECTOR_DOUBLE | PF_NO_LENGTH, 999, 999);
  EXPECT_EQ(proxy->PinFormatChanged(0, 0, &noLength), 0);
  want = {Begin()};
  want.insert(want.end(), applied.begin(), applied.end());
  want.push_back(End());
  want.push_back(Changed(0));
  Take(want);
  EXPECT_EQ(ui->Text(length), "128");

  EXPECT_EQ(proxy->PinFormatChanged(0, 0, nullptr), 0);
  Take({Changed(0)});
  proxy->SetParameter(PARAM_PIN_TYPE, nullptr);
  Take({Changed(0)});
}

TEST_F(SettingsHostTest, LengthProductsSaturateInsteadOfWrapping) {
  const int32_t two00 = 200;
  proxy->SetParameter(PARAM_UP_FACTOR, &two00);
  host.ClearRequests();
  const PinFormat longest = Format(PF_VECTOR_DOUBLE, INT32_MAX, INT32_MAX);
  proxy->SetParameter(PARAM_PIN_TYPE, &longest);
  Seq want = {Begin()};
  const Seq applied = Applied(PF_VECTOR_DOUBLE, INT32_MAX, INT32_MAX);
  want.insert(want.end(), applied.begin(), applied.end());
  want.push_back(End());
  want.push_back(Changed(0));
  Take(want);

  // A saturated output length that equals the block length is still not the block length.
  host.blockLength = INT32_MAX;
  const PinFormat playBuffer = Format(PF_PLAY_BUFFER, 0, 0);
  proxy->SetParameter(PARAM_PIN_TYPE, &playBuffer);
  EXPECT_FALSE(ui->Enabled(check));
  host.ClearRequests();

  const int32_t stored[] = {INT32_MIN, 16, 0};
  host.state.assign(reinterpret_cast<const uint8_t*>(stored), reinterpret_cast<const uint8_t*>(stored) + 12);
  host.blockLength = kBlock;
  proxy->LoadState();
  host.ClearRequests();
  proxy->InputLengthChanged(INT32_MAX, 1);
  ASSERT_GE(host.requests.size(), 2u);
  const RecordedRequest& sent = host.requests[host.requests.size() - 2];
  ASSERT_EQ(sent.code, HC_SET_OUTPUT_FORMAT);
  PinFormat output;
  std::memcpy(&output, sent.record.data(), sizeof output);
  EXPECT_EQ(output.length, INT32_MIN);
  host.ClearRequests();
  proxy->InputLengthChanged(INT32_MIN, 1);  // 16 taps > INT32_MIN: SetFilterTaps(INT32_MIN - 1) saturates
  EXPECT_EQ(Parameter(2), 16);
}

}  // namespace
