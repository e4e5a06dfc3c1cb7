// The settings dialog inside an effect object made in this program: its state after creation,
// the closing rules, a dialog that cannot be made, destruction, and the template against the
// dialog that the back-end built.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <new>

#include "effect/plugin.h"
#include "host/refhost/recording_host.h"
#include "platform/dialog_template.h"
#include "platform/module_state.h"
#include "tests/ui/harness/dialog_expectations.h"
#include "tests/ui/harness/in_process.h"
#include "tests/ui/harness/request_sequence.h"
#include "ui/settings_template.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/headless/headless_driver.h"
#endif

namespace {

// Each test builds a PlugIn directly in this process, with RecordingHost as its callback, and
// reaches it both through its function table and through its settingsDialog member. Window state,
// object fields and the requests the host received can so be compared with each other. DialogTest
// makes a new effect for each test and destroys it through the table, unless the test has done
// that and cleared the pointer. The DialogTemplate tests hold kSettingsTemplate to a table of
// literals, and then either the headless controls or the compiled Windows resource to
// kSettingsTemplate.
PlugIn* MakeEffect() {
  void* memory = ::operator new(sizeof(PlugIn), std::nothrow);
  return new (memory) PlugIn(RecordingHost::Callback(), 0, 0);
}
// Destruction goes through the effect's own table, as it does for a host. A test that goes on
// afterwards must clear or replace its pointer, or TearDown destroys the same object twice.
void DestroyEffect(PlugIn* effect) { effect->table->Destroy(effect, 1); }

// The effect is destroyed in TearDown, before the members go, so the host and the driver still
// exist while its window is taken down.
class DialogTest : public ::testing::Test {
 protected:
  // The UI is initialised before the driver and the effect are made, because the effect already
  // has its dialog when its constructor returns. Adopt can only come last, since it needs the
  // finished object.
  void SetUp() override {
    InitUiForTests();
    ui = MakeTestDriver();
    effect = MakeEffect();
    host.Adopt(effect);
  }
  // This also runs after a failed ASSERT in the test body. The resource switch is put back here
  // because it outlives the fixture, and a later test in the same process would otherwise get an
  // effect without a dialog.
  void TearDown() override {
    if (effect != nullptr) DestroyEffect(effect);
    UseResourcesWithoutDialog(false);
  }
  RecordingHost host;
  std::unique_ptr<UiDriver> ui;
  PlugIn* effect = nullptr;
};

TEST_F(DialogTest, IsCreatedHiddenWithEveryControlDisabledAndTellsTheHostNothing) {
  void* dialog = effect->table->GetWindow(effect);
  EXPECT_EQ(dialog, effect->settingsDialog.handle);
  ExpectFreshDialog(*ui, dialog, "16");
  EXPECT_EQ(effect->settingsDialog.owner, &effect->dialogOwner);
  EXPECT_FALSE(effect->settingsDialog.closing);
  EXPECT_EQ(effect->settingsDialog.upFactorAvailable, 1);
  EXPECT_EQ(effect->settingsDialog.pinTypeAvailable, 1);
  EXPECT_EQ(effect->settingsDialog.tapsAvailable, 1);
  EXPECT_EQ(effect->settingsDialog.outputConversionAvailable, 0);
  // The edits are the numeric edits, bound with their bounds.
  EXPECT_EQ(effect->settingsDialog.upFactorEdit.lowerBound, 2.0);
  EXPECT_EQ(effect->settingsDialog.upFactorEdit.upperBound, 200.0);
  EXPECT_TRUE(effect->settingsDialog.upFactorEdit.wheelStepping);
  EXPECT_FALSE(effect->settingsDialog.upFactorEdit.allowDecimals);
  EXPECT_EQ(effect->settingsDialog.lengthEdit.lowerBound, 2.0);
  EXPECT_EQ(effect->settingsDialog.lengthEdit.upperBound, 999999.0);
  EXPECT_FALSE(effect->settingsDialog.lengthEdit.wheelStepping);
  EXPECT_EQ(effect->settingsDialog.filterTapsEdit.lowerBound, 16.0);
  // The stored text already equals the shown 16, so leaving the untouched field counts as no
  // change and commits nothing.
  EXPECT_STREQ(effect->settingsDialog.filterTapsEdit.lastText, "16");
  EXPECT_TRUE(host.requests.empty()) << host.Describe();
}

TEST_F(DialogTest, ClosesOnlyThroughTheCloseBox) {
  void* dialog = effect->table->GetWindow(effect);
  ExpectClosingRules(*ui, dialog);
  // A close that destroyed and rebuilt the window would show here as a different handle, and one
  // left half done as a closing flag that is still set.
  EXPECT_EQ(effect->table->GetWindow(effect), dialog);
  EXPECT_FALSE(effect->settingsDialog.closing);
}

TEST_F(DialogTest, DestroyingTheEffectDestroysTheWindowSilently) {
  void* dialog = effect->table->GetWindow(effect);
  // The child handle is taken now because it cannot be looked up once its dialog is gone.
  void* edit = ui->Item(dialog, IDC_UP_FACTOR);
  ASSERT_TRUE(ui->IsWindow(dialog));
  DestroyEffect(effect);
  // The cleared pointer keeps TearDown from destroying the effect again. Pumping then lets
  // messages that are still queued run before the handles are tested.
  effect = nullptr;
  ui->Pump();
  EXPECT_FALSE(ui->IsWindow(dialog));
  EXPECT_FALSE(ui->IsWindow(edit));
  EXPECT_TRUE(host.requests.empty()) << host.Describe();
}

TEST_F(DialogTest, WithoutItsTemplateTheEffectWorksWithoutWindow) {
  // The fixture's effect got its dialog in SetUp, so it has to be replaced by one made while the
  // template is withheld. The new one goes into the same member, and TearDown destroys it.
  DestroyEffect(effect);
  UseResourcesWithoutDialog(true);
  effect = MakeEffect();
  host.Adopt(effect);
  EXPECT_EQ(effect->table->GetWindow(effect), nullptr);
  // Without a window the combo box reports no selection, -1. Locking and unlocking have no result
  // to compare; the test is that both return and that the settings keep their defaults, 2 and 16.
  EXPECT_EQ(effect->settingsDialog.pinKindCombo.GetCurSel(), -1);
  effect->settingsDialog.LockSettings();
  effect->settingsDialog.UnlockSettings();
  EXPECT_EQ(effect->upFactor, 2);
  EXPECT_EQ(effect->tapCount, 16);
}

TEST_F(DialogTest, WithNoPinKindSelectedOnlyTheReportsReachTheHost) {
  // A missing selection reads as -1, whose play-buffer bit asks the block length first.
  effect->settingsDialog.pinKindCombo.SetCurSel(-1);
  // In two's complement -1 has every bit set, so a test for any single bit succeeds, the
  // play-buffer bit included. The up factor must still come out as its default of 2.
  effect->settingsDialog.ApplySettings();
  ExpectRequests(host.requests, {BlockLength(), Changed(0), Changed(1)});
  EXPECT_EQ(effect->upFactor, 2);
}

TEST_F(DialogTest, DisableAllParametersAnnouncesEachChangeOnce) {
  // The second call finds the parameters already disabled and must add nothing, so two calls give
  // three requests and not six. The output conversion starts as unavailable and has no entry in
  // the list.
  effect->settingsDialog.DisableAllParameters();
  effect->settingsDialog.DisableAllParameters();
  ExpectRequests(host.requests, {Availability(1, false), Availability(0, false), Availability(2, false)});
  // Emptying the record lets the second half be compared by itself. Enabling follows the same
  // rule: only the first of the two calls is announced.
  host.ClearRequests();
  effect->settingsDialog.EnableCoreParameters();
  effect->settingsDialog.EnableCoreParameters();
  ExpectRequests(host.requests, {Availability(1, true), Availability(0, true), Availability(2, true)});
}

TEST_F(DialogTest, TheModuleStateIsRestoredAfterCreationAndGetWindow) {
  // SetUp has already created the effect, so this pointer is the state that creation left behind.
  // Comparing addresses shows that GetWindow put it back; the check against LibraryModuleState
  // covers creation, which the first comparison alone could not.
  const ModuleState* before = &CurrentModuleState();
  effect->table->GetWindow(effect);
  EXPECT_EQ(&CurrentModuleState(), before);
  EXPECT_NE(&CurrentModuleState(), &LibraryModuleState());
}

// Template 19000 control for control, written out from the dialog's description: styles
// as named bits (child and visible for every control but the hidden buttons). On Windows the
// compiled resource is held to this same table by the test below.
TEST(DialogTemplate, HasTheCaptionFontSizeStylesAndControlsOfTheSettingsDialog) {
  using platform::ControlKind;
  EXPECT_EQ(kSettingsTemplate.id, 19000);
  EXPECT_STREQ(kSettingsTemplate.caption, "Finestra di dialogo");
  EXPECT_STREQ(kSettingsTemplate.font, "MS Sans Serif");
  EXPECT_EQ(kSettingsTemplate.pointSize, 8);
  EXPECT_EQ(kSettingsTemplate.cx, 195);
  EXPECT_EQ(kSettingsTemplate.cy, 55);
  // Pop-up with caption, system menu and modal frame, not visible; the font bit for the font.
  EXPECT_EQ(kSettingsTemplate.style,
            wm::kWsPopup | wm::kWsCaption | wm::kWsSysMenu | wm::kDsModalFrame | wm::kDsSetFont);

  const uint32_t child = wm::kWsChild | wm::kWsVisible;
  const uint32_t combo = wm::kCbsDropDownList | wm::kCbsSort | wm::kWsVScroll | wm::kWsTabStop;
  // The number style is not among the shared bits because edit 19009 lacks it, while 19002 and
  // 19006 add it themselves.
  const uint32_t edit = wm::kEsRight | wm::kEsAutoHScroll | wm::kWsBorder | wm::kWsTabStop;
  const struct {
    ControlKind kind;
    int32_t id;
    const char* text;
    int16_t x, y, cx, cy;
    uint32_t style;
  } want[] = {
      {ControlKind::ComboBox, 19000, "", 7, 7, 57, 133, child | combo | wm::kWsDisabled},
      {ControlKind::ComboBox, 19001, "", 7, 22, 57, 127, child | combo},
      {ControlKind::Edit, 19002, "", 31, 37, 33, 12, child | wm::kEsNumber | edit},
      {ControlKind::Button, 19003, "Ok", 80, 0, 14, 12,
       wm::kWsChild | wm::kBsPushButton | wm::kWsTabStop | wm::kWsDisabled},
      {ControlKind::Static, -1, "Up Factor Value:", 76, 10, 54, 8, child | wm::kSsLeft | wm::kWsGroup},
      {ControlKind::Static, -1, "Filter Taps:", 76, 25, 51, 8, child | wm::kSsLeft | wm::kWsGroup},
      {ControlKind::Edit, 19006, "", 143, 23, 45, 12, child | wm::kEsNumber | edit | wm::kWsDisabled},
      {ControlKind::Button, 19007, "Ok", 62, 0, 15, 12,
       wm::kWsChild | wm::kBsPushButton | wm::kWsTabStop | wm::kWsDisabled},
      {ControlKind::Static, -1, "Length:", 6, 39, 23, 10, child | wm::kSsLeft | wm::kWsGroup},
      {ControlKind::Button, 19008, "Output conversion to PlayBuffer", 76, 38, 112, 9,
       child | wm::kBsAutoCheckBox | wm::kWsTabStop | wm::kWsDisabled},
      {ControlKind::Edit, 19009, "", 143, 7, 45, 12, child | edit | wm::kWsDisabled},
  };
  // This has to be an ASSERT: the loop runs to the template's count and indexes the expected table
  // with it, so a longer template would read past the end.
  ASSERT_EQ(kSettingsTemplate.itemCount, static_cast<int32_t>(sizeof want / sizeof want[0]));
  for (int32_t i = 0; i < kSettingsTemplate.itemCount; ++i) {
    const DialogItemTemplate& got = kSettingsTemplate.items[i];
    SCOPED_TRACE(::testing::Message() << "item " << i << " (" << want[i].text << ", " << want[i].id << ")");
    EXPECT_EQ(static_cast<int>(got.kind), static_cast<int>(want[i].kind));
    EXPECT_EQ(got.id, want[i].id);
    EXPECT_STREQ(got.text, want[i].text);
    EXPECT_EQ(got.x, want[i].x);
    EXPECT_EQ(got.y, want[i].y);
    EXPECT_EQ(got.cx, want[i].cx);
    EXPECT_EQ(got.cy, want[i].cy);
    EXPECT_EQ(got.style, want[i].style) << std::hex << got.style << " against " << want[i].style;
  }
}

#ifndef _WIN32
TEST_F(DialogTest, TheHeadlessDialogIsBuiltFromTheTemplate) {
  void* dialog = effect->table->GetWindow(effect);
  const HeadlessOps* ops = HeadlessOpsOf(dialog);
  // The four values are left, top, width and height, not right and bottom: slots 2 and 3 are
  // compared with cx and cy.
  int32_t rect[4];
  ASSERT_TRUE(ops->rect(dialog, rect));
  EXPECT_EQ(rect[2], 195);
  EXPECT_EQ(rect[3], 55);
  ASSERT_EQ(kSettingsTemplate.itemCount, 11);
  // Items in template order: the first control with each ID, labels by their text.
  for (int32_t i = 0; i < kSettingsTemplate.itemCount; ++i) {
    const DialogItemTemplate& item = kSettingsTemplate.items[i];
    SCOPED_TRACE(item.text);
    // The labels all share this ID, so a lookup by ID could not tell one from another.
    if (item.id == IDC_STATIC) continue;
    void* control = ops->item(dialog, item.id);
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(ops->rect(control, rect));
    EXPECT_EQ(rect[0], item.x);
    EXPECT_EQ(rect[1], item.y);
    EXPECT_EQ(rect[2], item.cx);
    EXPECT_EQ(rect[3], item.cy);
    EXPECT_EQ(ops->kind(control), static_cast<int32_t>(item.kind));
  }
}
#else
// The compiled resource, read as the platform reads it, against the template in code.
TEST(DialogTemplate, TheResourceScriptAndTheCodeTableDescribeTheSameDialog) {
  // The null module name means the running program, so the dialog resource must be linked into the
  // test executable itself. RT_DIALOG is cast because its type follows the UNICODE setting, while
  // this call takes the narrow form.
  HRSRC found = FindResourceA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(19000), reinterpret_cast<LPCSTR>(RT_DIALOG));
  ASSERT_NE(found, nullptr);
  const uint8_t* p = static_cast<const uint8_t*>(LockResource(LoadResource(GetModuleHandleA(nullptr), found)));
  ASSERT_NE(p, nullptr);
  // Copying the bytes out avoids reading through a pointer that may not be aligned for the type.
  auto word = [&](size_t at) {
    uint16_t v;
    std::memcpy(&v, p + at, 2);
    return v;
  };
  auto dword = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
  };
  // Reads a zero-terminated UTF-16 string and moves the offset past its terminator, so the calls
  // must follow the order of the fields. Each unit is narrowed to a char, which is enough for the
  // ASCII texts compared here.
  auto text = [&](size_t& at) {
    std::string s;
    for (uint16_t c; (c = word(at)) != 0; at += 2) s.push_back(static_cast<char>(c));
    at += 2;
    return s;
  };
  EXPECT_EQ(dword(0), kSettingsTemplate.style);
  ASSERT_EQ(word(8), kSettingsTemplate.itemCount);
  EXPECT_EQ(static_cast<int16_t>(word(14)), kSettingsTemplate.cx);
  EXPECT_EQ(static_cast<int16_t>(word(16)), kSettingsTemplate.cy);
  // The fixed header takes 18 bytes: style and extended style of 4 each, the item count of 2, and
  // four 2-byte values for position and size.
  size_t at = 18;
  EXPECT_EQ(word(at), 0);  // no menu
  at += 2;
  EXPECT_EQ(word(at), 0);  // the dialog class
  at += 2;
  EXPECT_EQ(text(at), kSettingsTemplate.caption);
  // Point size and font name are present only when the style has the set-font bit, which the style
  // check above expects. Without it these reads would run into the first item.
  EXPECT_EQ(word(at), kSettingsTemplate.pointSize);
  at += 2;
  EXPECT_EQ(text(at), kSettingsTemplate.font);
  const uint16_t classAtoms[] = {0, 0x0081, 0x0085, 0x0080, 0x0082};  // by ControlKind
  const char* const classNames[] = {"", "EDIT", "COMBOBOX", "BUTTON", "STATIC"};
  for (int32_t i = 0; i < kSettingsTemplate.itemCount; ++i) {
    const DialogItemTemplate& item = kSettingsTemplate.items[i];
    SCOPED_TRACE(item.text);
    // Each item starts on a 4-byte boundary. With the expected caption and font the header ends at
    // 92, which stays; an empty-text item with an atom class and no creation data then ends at
    // 118, and the next starts at 120.
    at = (at + 3) & ~size_t{3};
    EXPECT_EQ(dword(at), item.style);
    EXPECT_EQ(static_cast<int16_t>(word(at + 8)), item.x);
    EXPECT_EQ(static_cast<int16_t>(word(at + 10)), item.y);
    EXPECT_EQ(static_cast<int16_t>(word(at + 12)), item.cx);
    EXPECT_EQ(static_cast<int16_t>(word(at + 14)), item.cy);
    // The resource stores the ID in 16 bits, so both sides are narrowed; the labels' -1 is stored
    // as 0xFFFF and compares equal.
    EXPECT_EQ(static_cast<int16_t>(word(at + 16)), static_cast<int16_t>(item.id));
    at += 18;
    // The class: an atom of a predefined class, or its name.
    if (word(at) == 0xFFFF) {
      EXPECT_EQ(word(at + 2), classAtoms[static_cast<int>(item.kind)]);
      at += 4;
    } else {
      std::string name = text(at);
      // The name is folded to upper case because window class names do not depend on case. The
      // cast to unsigned char keeps toupper from getting a negative value.
      for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
      EXPECT_EQ(name, classNames[static_cast<int>(item.kind)]);
    }
    EXPECT_EQ(text(at), item.text);
    const uint16_t extra = word(at);
    // The offset skips the count word and the creation data behind it, so that the next round
    // starts from the true end of this item.
    at += 2 + extra;
  }
}
#endif

}  // namespace
