// CEditExt on this target's back-end: commits by Enter and by focus loss, formatting and
// clamping, the wheel rules, creation, and the bounds of the text.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "platform/backend.h"
#include "tests/ui/harness/in_process.h"
#include "ui/edit_ext.h"

namespace {

// One CEditExt is created in a plain parent window and driven through a UiDriver that types,
// presses Enter, moves the focus away and turns the wheel. The tests then compare three things:
// the text on show, the copy in lastText, and the commit messages posted to the parent. That copy
// decides whether Enter or a loss of focus counts as a change, so many tests first set it through
// SetText. The commit rules run twice, once for each way to commit.
constexpr int32_t kEditId = 4711;

class EditExtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitUiForTests();
    ui = MakeTestDriver();
    parent = platform::CreatePlainWindow();
    ASSERT_NE(parent, nullptr);
    // The parent is observed because the commit messages go to it and not to the edit.
    ui->Observe(parent);
    ASSERT_TRUE(edit.Create(wm::kWsVisible | wm::kWsBorder | wm::kWsTabStop | wm::kEsAutoHScroll, parent, kEditId));
    ui->Pump();
    // Whatever creation posted is dropped, so a test counts only what it caused itself.
    ui->posted.clear();
  }
  void TearDown() override {
    // The edit goes before the parent that contains it, and the last pump clears out what the two
    // destructions queued.
    edit.DestroyWindow();
    platform::Destroy(parent);
    ui->Pump();
  }

  // Commit notifications posted since the last call; each must name the edit.
  int TakeCommits() {
    int n = 0;
    for (const auto& m : ui->posted) {
      if (m.msg != WM_EDITEXT_COMMIT) continue;
      EXPECT_EQ(m.window, parent);
      EXPECT_EQ(m.wParam, static_cast<uintptr_t>(kEditId));
      EXPECT_EQ(m.lParam, 0);
      ++n;
    }
    // The whole list is emptied, other messages included, so the next call starts from nothing.
    ui->posted.clear();
    return n;
  }
  // The bounds may be given in the wrong order: one commit case passes 10 as the lower and 5 as
  // the upper.
  void Configure(double lower, double upper, bool decimals, bool wheel) {
    edit.SetLowerBound(lower);
    edit.SetUpperBound(upper);
    edit.SetAllowDecimals(decimals);
    edit.SetWheelStepping(wheel);
  }

  std::unique_ptr<UiDriver> ui;
  void* parent = nullptr;
  CEditExt edit;
};

TEST_F(EditExtTest, StartsWithTheDocumentedFieldsAndLimitsItsTextAtCreation) {
  // This object never gets a window, so it shows the constructor's values alone. The text limit is
  // read from the fixture's edit, which has been created.
  CEditExt fresh;
  EXPECT_EQ(fresh.lastText[0], '\0');
  EXPECT_EQ(fresh.upperBound, DBL_MAX);
  EXPECT_EQ(fresh.lowerBound, -DBL_MAX);
  EXPECT_TRUE(fresh.allowDecimals);
  EXPECT_FALSE(fresh.wheelStepping);
  EXPECT_EQ(ui->TextLimit(edit.handle), 2048u);
}

struct CommitCase {
  const char* name;
  double lower, upper;
  bool decimals;
  const char* typed;
  const char* shown;
};

const CommitCase kCommitCases[] = {
    {"250 above 200", 2, 200, false, "250", "200"},
    {"abc reads 0, then the lower bound", 2, 200, false, "abc", "2"},
    {"2.6 without decimals", 2, 200, false, "2.6", "3"},
    {"7 stays", 2, 200, false, "7", "7"},
    {"point last", -DBL_MAX, DBL_MAX, true, "12.", "12"},
    {"two decimals kept", -DBL_MAX, DBL_MAX, true, "1.50", "1.50"},
    {"decimals from the first point", -DBL_MAX, DBL_MAX, true, "1.2.3", "1.200"},
    {"exponent", -DBL_MAX, DBL_MAX, true, "1.5e3", "1500.000"},
    {"tie rounds away from zero", -DBL_MAX, DBL_MAX, false, "2.5", "3"},
    {"negative tie rounds away from zero", -DBL_MAX, DBL_MAX, false, "-2.5", "-3"},
    {"exact binary tie at two decimals", -DBL_MAX, DBL_MAX, true, "125e-3.00", "0.13"},
    {"below a tie in binary", -DBL_MAX, DBL_MAX, true, "1005e-3.00", "1.00"},
    {"leading blanks and sign", -DBL_MAX, DBL_MAX, false, "  +41", "41"},
    {"negative small rounds to minus zero", -DBL_MAX, DBL_MAX, false, "-0.4", "-0"},
    {"overflow clamps to the largest double", -DBL_MAX, DBL_MAX, false, "1e999",
     "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955863276687817154045895351"
     "4382"
     "46423432132688946418276846754670353751698604991057655128207624549009038932894407586850845513394230458323690322294"
     "8165"
     "808559332123348274797826204144723168738177180919299881250404026184124858368"},
    {"lower bound after the upper", 10, 5, false, "7", "10"},
};

enum class CommitBy { Enter, FocusLoss };

class EditExtCommitTest : public EditExtTest, public ::testing::WithParamInterface<CommitBy> {
 protected:
  // A failed ASSERT leaves only this helper, not the test that called it; the checks after the
  // call still run.
  void Commit() {
    if (GetParam() == CommitBy::Enter) {
      ASSERT_TRUE(ui->PressEnter(edit.handle));
    } else {
      ASSERT_TRUE(ui->Leave(edit.handle));
    }
  }
};

TEST_P(EditExtCommitTest, FormatsClampsAndNotifiesOncePerCommit) {
  for (const CommitCase& c : kCommitCases) {
    SCOPED_TRACE(c.name);
    Configure(c.lower, c.upper, c.decimals, false);
    // Emptying the edit also resets its stored text. Without this, a case that typed what the
    // previous one had left would count as unchanged and not commit.
    edit.SetText("");
    ASSERT_TRUE(ui->Type(edit.handle, c.typed));
    ui->posted.clear();
    Commit();
    EXPECT_EQ(ui->Text(edit.handle), c.shown);
    EXPECT_STREQ(edit.lastText, c.shown);
    EXPECT_EQ(TakeCommits(), 1);
  }
}

TEST_P(EditExtCommitTest, CommitsOnlyWhenTheTextChanged) {
  ASSERT_TRUE(ui->Type(edit.handle, "12"));
  Commit();
  EXPECT_EQ(TakeCommits(), 1);
  Commit();  // the same text again
  EXPECT_EQ(TakeCommits(), 0);
  // Both ways compare with the same stored text, so a commit made by one is not repeated by the
  // other.
  ASSERT_TRUE(ui->PressEnter(edit.handle));
  ASSERT_TRUE(ui->Leave(edit.handle));
  EXPECT_EQ(TakeCommits(), 0);
  EXPECT_EQ(ui->Text(edit.handle), "12");
}

INSTANTIATE_TEST_SUITE_P(Both, EditExtCommitTest, ::testing::Values(CommitBy::Enter, CommitBy::FocusLoss),
                         [](const auto& info) { return info.param == CommitBy::Enter ? "Enter" : "FocusLoss"; });

TEST_F(EditExtTest, SetTextShowsWithoutClampingOrCommitting) {
  Configure(2, 200, false, false);
  // The value breaks both settings, being above 200 and having decimals. It still survives leaving
  // and Enter, because SetText stores it as the last text and neither then sees a change.
  edit.SetText("16000.75");
  EXPECT_EQ(ui->Text(edit.handle), "16000.75");
  ASSERT_TRUE(ui->Leave(edit.handle));
  ASSERT_TRUE(ui->PressEnter(edit.handle));
  EXPECT_EQ(TakeCommits(), 0);
  EXPECT_EQ(ui->Text(edit.handle), "16000.75");
}

TEST_F(EditExtTest, TheFirstCommitOfAnUntouchedControlTakesItsShownText) {
  ui->SetText(edit.handle, "250");  // shown, but never committed or set through SetText
  Configure(2, 200, false, false);
  // The stored text is still empty here, so 250 counts as a change and is clamped to 200.
  ASSERT_TRUE(ui->Leave(edit.handle));
  EXPECT_EQ(ui->Text(edit.handle), "200");
  EXPECT_EQ(TakeCommits(), 1);
}

TEST_F(EditExtTest, TheEnterCharacterIsSwallowed) {
  edit.SetText("5");
  // Only the character message is sent, apart from the key press that commits; the text must not
  // gain a line break from it.
  ASSERT_TRUE(ui->SendEnterChar(edit.handle));
  EXPECT_EQ(ui->Text(edit.handle), "5");
  EXPECT_EQ(TakeCommits(), 0);
}

struct WheelCase {
  const char* name;
  bool decimals;
  double lower, upper;
  const char* start;
  int32_t delta;
  const char* shown;
};

// A notch is 120. In integer mode -240 takes 7 to 5, and 60 gives no whole step, yet still posts
// one commit, unlike Enter or focus loss with an unchanged text. In decimal mode one notch moves
// 1000.0 by 12.0 either way and keeps the single decimal. Clamping follows the step: 199 plus 3 is
// 202, shown as 200.
TEST_F(EditExtTest, WheelStepsByTheRulesAndAlwaysNotifies) {
  const WheelCase cases[] = {
      {"integer one notch up", false, -DBL_MAX, DBL_MAX, "7", 120, "8"},
      {"integer two notches down", false, -DBL_MAX, DBL_MAX, "7", -240, "5"},
      {"integer less than a notch", false, -DBL_MAX, DBL_MAX, "7", 60, "7"},
      {"integer mode drops decimals", false, -DBL_MAX, DBL_MAX, "7.4", 120, "8"},
      {"decimal unit step", true, -DBL_MAX, DBL_MAX, "1.50", 120, "1.52"},
      {"decimal relative step", true, -DBL_MAX, DBL_MAX, "1000.0", 120, "1012.0"},
      {"decimal relative step down", true, -DBL_MAX, DBL_MAX, "1000.0", -120, "988.0"},
      {"stops at the upper bound", false, 2, 200, "199", 360, "200"},
      {"stops at the lower bound", false, 2, 200, "3", -600, "2"},
  };
  for (const WheelCase& c : cases) {
    SCOPED_TRACE(c.name);
    Configure(c.lower, c.upper, c.decimals, true);
    edit.SetText(c.start);
    ASSERT_TRUE(ui->Wheel(edit.handle, c.delta));
    EXPECT_EQ(ui->Text(edit.handle), c.shown);
    EXPECT_STREQ(edit.lastText, c.shown);
    EXPECT_EQ(TakeCommits(), 1);
  }
}

TEST_F(EditExtTest, WheelWithoutSteppingLeavesTheTextAlone) {
  Configure(2, 200, false, false);
  // 250 lies above the upper bound on purpose, so a clamp without a step would show as well.
  edit.SetText("250");
  ASSERT_TRUE(ui->Wheel(edit.handle, 120));
  EXPECT_EQ(ui->Text(edit.handle), "250");
  EXPECT_EQ(TakeCommits(), 0);
}

TEST_F(EditExtTest, FormattingNeverGoesBeyondTheText) {
  // 2047 characters whose decimals would make a longer text: cut to 2047.
  std::string typed = "2e3." + std::string(2043, '0');
  ASSERT_EQ(typed.size(), 2047u);
  ui->SetText(edit.handle, typed);
  ASSERT_TRUE(ui->Leave(edit.handle));
  // The typed text has 2043 characters after the point, which asks for 2043 decimals. "2000." is
  // one character longer than "2e3.", so the full result would need 2048 characters and loses its
  // last zero.
  const std::string expected = "2000." + std::string(2042, '0');
  EXPECT_EQ(ui->Text(edit.handle), expected);
  EXPECT_STREQ(edit.lastText, expected.c_str());
  EXPECT_EQ(TakeCommits(), 1);

  // The largest value with all decimals the text allows.
  std::string huge = "1e308." + std::string(2041, '0');
  ui->SetText(edit.handle, huge);
  ASSERT_TRUE(ui->Leave(edit.handle));
  const std::string shown = ui->Text(edit.handle);
  // The value has 309 integer digits, so with its point and 2041 decimals it would need 2351
  // characters. Only 17 leading digits are compared, because the double nearest 1e308 is not an
  // exact power of ten.
  EXPECT_EQ(shown.size(), 2047u);
  EXPECT_EQ(shown.substr(0, 17), "10000000000000000");
  EXPECT_EQ(TakeCommits(), 1);
}

TEST_F(EditExtTest, SetTextKeepsAtMost2047Characters) {
  const std::string longText(5000, '9');
  edit.SetText(longText.c_str());
  // The stored copy and the window must be cut at the same place; if they differed, leaving the
  // edit would look like a change.
  EXPECT_EQ(std::string(edit.lastText), longText.substr(0, 2047));
  EXPECT_EQ(ui->Text(edit.handle), longText.substr(0, 2047));
}

}  // namespace
