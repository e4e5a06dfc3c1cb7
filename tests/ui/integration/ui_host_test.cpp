// The settings dialog as the host meets it: through the loaded module and its table only, with
// the real dialog under Wine and the headless one on Linux.
#include "tests/ui/harness/dialog_expectations.h"
#include "tests/ui/harness/loaded_module.h"

namespace {

TEST_F(UiHostTest, LoadEffectGivesAHiddenDialogInItsFirstStateWithoutAnyRequest) {
  EXPECT_EQ(proxy->GetWindow(), dialog);
  ExpectFreshDialog(*ui, dialog, "16");
  ui->Pump();
  EXPECT_TRUE(host.requests.empty()) << host.Describe();
}

TEST_F(UiHostTest, TheDialogClosesOnlyThroughTheCloseBoxAndKeepsItsWindow) {
  ExpectClosingRules(*ui, dialog);
  EXPECT_EQ(proxy->GetWindow(), dialog);
  EXPECT_TRUE(host.requests.empty()) << host.Describe();
}

TEST_F(UiHostTest, DestroyingTheEffectDestroysTheWindowAndTellsTheHostNothing) {
  void* taps = Item(IDC_FILTER_TAPS);
  proxy->Destroy(1);
  effect = nullptr;
  ui->Pump();
  EXPECT_FALSE(ui->IsWindow(dialog));
  EXPECT_FALSE(ui->IsWindow(taps));
  EXPECT_TRUE(host.requests.empty()) << host.Describe();
}

TEST_F(UiHostTest, EachEffectHasADialogOfItsOwn) {
  TeskEffect* second = module.loadEffect(RecordingHost::Callback(), 0, 0);
  ASSERT_NE(second, nullptr);
  host.Adopt(second);
  EffectProxy other(second, 4);
  void* secondDialog = other.GetWindow();
  EXPECT_NE(secondDialog, nullptr);
  EXPECT_NE(secondDialog, dialog);
  other.Destroy(1);
  EXPECT_EQ(other.stackErrors, 0) << other.lastStackError;
  EXPECT_TRUE(ui->IsWindow(dialog));
}

}  // namespace
