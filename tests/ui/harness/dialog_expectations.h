// Expectations on the settings dialog shared by the in-process tests and the tests through the
// loaded module: the state right after creation and the closing rules.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/ui/harness/ui_driver.h"
#include "ui/resource.h"

inline void ExpectFreshDialog(UiDriver& ui, void* dialog, const std::string& taps) {
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(ui.Visible(dialog));
  EXPECT_EQ(ui.Text(dialog), "Finestra di dialogo");

  void* pinKind = ui.Item(dialog, IDC_PIN_KIND);
  void* sampleFormat = ui.Item(dialog, IDC_SAMPLE_FORMAT);
  ASSERT_NE(pinKind, nullptr);
  ASSERT_NE(sampleFormat, nullptr);
  ASSERT_EQ(ui.ComboCount(pinKind), 2);
  EXPECT_EQ(ui.ComboText(pinKind, 0), "Vector");
  EXPECT_EQ(ui.ComboData(pinKind, 0), 1);
  EXPECT_EQ(ui.ComboText(pinKind, 1), "Play Buffer");
  EXPECT_EQ(ui.ComboData(pinKind, 1), 2);
  EXPECT_EQ(ui.ComboSelection(pinKind), 1);
  ASSERT_EQ(ui.ComboCount(sampleFormat), 1);
  EXPECT_EQ(ui.ComboText(sampleFormat, 0), "Double 64bit");
  EXPECT_EQ(ui.ComboData(sampleFormat, 0), 64);
  EXPECT_EQ(ui.ComboSelection(sampleFormat), 0);

  EXPECT_EQ(ui.Text(ui.Item(dialog, IDC_LENGTH)), "16");
  EXPECT_EQ(ui.Text(ui.Item(dialog, IDC_UP_FACTOR)), "2");
  EXPECT_EQ(ui.Text(ui.Item(dialog, IDC_FILTER_TAPS)), taps);
  EXPECT_EQ(ui.TextLimit(ui.Item(dialog, IDC_LENGTH)), 7u);
  EXPECT_EQ(ui.TextLimit(ui.Item(dialog, IDC_UP_FACTOR)), 7u);
  EXPECT_EQ(ui.Check(ui.Item(dialog, IDC_OUTPUT_CONVERSION)), 0);
  EXPECT_EQ(ui.Text(ui.Item(dialog, IDC_OUTPUT_CONVERSION)), "Output conversion to PlayBuffer");

  const int32_t controls[] = {IDC_PIN_KIND,   IDC_SAMPLE_FORMAT,     IDC_LENGTH,   IDC_APPLY, IDC_FILTER_TAPS,
                              IDC_TAPS_APPLY, IDC_OUTPUT_CONVERSION, IDC_UP_FACTOR};
  for (int32_t id : controls) {
    SCOPED_TRACE(id);
    void* control = ui.Item(dialog, id);
    ASSERT_NE(control, nullptr);
    EXPECT_FALSE(ui.Enabled(control));
  }
  // The hidden buttons stay hidden even in a shown dialog.
  ui.Show(dialog);
  EXPECT_TRUE(ui.Visible(dialog));
  EXPECT_FALSE(ui.Visible(ui.Item(dialog, IDC_APPLY)));
  EXPECT_FALSE(ui.Visible(ui.Item(dialog, IDC_TAPS_APPLY)));
  EXPECT_TRUE(ui.Visible(ui.Item(dialog, IDC_UP_FACTOR)));
}

// Enter and Escape keep the shown dialog open; the close box hides it without destroying it.
inline void ExpectClosingRules(UiDriver& ui, void* dialog) {
  ui.Show(dialog);
  ASSERT_TRUE(ui.Visible(dialog));
  ASSERT_TRUE(ui.EnterInDialog(dialog));
  EXPECT_TRUE(ui.Visible(dialog)) << "Enter closed the dialog";
  ASSERT_TRUE(ui.EscapeInDialog(dialog));
  EXPECT_TRUE(ui.Visible(dialog)) << "Escape closed the dialog";
  ASSERT_TRUE(ui.Close(dialog));
  EXPECT_FALSE(ui.Visible(dialog)) << "the close box left the dialog open";
  EXPECT_TRUE(ui.IsWindow(dialog));
  // Shown again, the dialog still keeps Escape from closing it (closing was consumed).
  ui.Show(dialog);
  ASSERT_TRUE(ui.EscapeInDialog(dialog));
  EXPECT_TRUE(ui.Visible(dialog));
  ASSERT_TRUE(ui.Close(dialog));
  EXPECT_FALSE(ui.Visible(dialog));
}
