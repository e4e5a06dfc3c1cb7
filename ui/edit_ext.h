// CEditExt: a single-line edit for one number. It keeps the value within [lowerBound,
// upperBound], rewrites the text in a normal form when the user commits it (Enter, or leaving
// the control, each only when the text changed since the last commit or SetText), steps the
// value with the mouse wheel when asked to, and posts WM_EDITEXT_COMMIT (wParam = its control
// ID, lParam = 0) to its parent after every commit. The number lives only in the text.
// Written once over the window layer; it runs on the thread that owns its window.
#pragma once

#include <cstdint>

#include "platform/window.h"

constexpr uint32_t WM_EDITEXT_COMMIT = wm::kApp + 1;  // 0x8001
static_assert(WM_EDITEXT_COMMIT == 0x8001, "the commit message is WM_APP + 1");

class CEditExt : public CEdit {
 public:
  static constexpr int32_t kTextSize = 2048;  // text bytes, the terminating zero included

  CEditExt() noexcept;
  ~CEditExt() override;

  char lastText[kTextSize];  // the text as last committed or set; zero-terminated
  double upperBound;         // values above it become it
  double lowerBound;         // values below it become it
  bool allowDecimals;        // whether a text with a point keeps its decimals
  bool wheelStepping;        // whether the wheel changes the value

  // Shows text (at most 2047 characters) and remembers it as committed: no clamping, no
  // formatting, no notification.
  void SetText(const char* text);
  // SetText with the decimal form of v: how the settings routines write a number to an edit.
  void SetNumber(int32_t v);
  void SetUpperBound(double bound) { upperBound = bound; }
  void SetLowerBound(double bound) { lowerBound = bound; }
  void SetAllowDecimals(bool allow) { allowDecimals = allow; }
  void SetWheelStepping(bool stepping) { wheelStepping = stepping; }

  intptr_t WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

 protected:
  intptr_t OnCreate(uintptr_t wParam, intptr_t lParam);
  void OnKillFocus(uintptr_t wParam, intptr_t lParam);
  intptr_t OnMouseWheel(uintptr_t wParam, intptr_t lParam);

 private:
  // True when the shown text differs from lastText.
  bool TextChanged() const;
  // Reads the shown text into lastText; returns the value and the decimals it shows.
  double ReadShownText(bool* hasPoint, int32_t* decimals);
  // The end of every commit, whether the text came from the user or from the wheel: clamps the
  // value to the bounds, formats it (with the shown decimals only when decimals are allowed),
  // shows it, remembers the shown text as committed and posts WM_EDITEXT_COMMIT to the parent.
  void FinishCommit(double value, bool hasPoint, int32_t decimals);
  void CommitText();
};
