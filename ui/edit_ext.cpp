// CEditExt: commit, formatting, wheel stepping and notification.
#include "ui/edit_ext.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "ui/number_text.h"

namespace {

// Null counts as empty text, and longer text is cut to 2047 characters. memmove allows the source
// to be the destination buffer itself.
void CopyBounded(char* to, const char* from) {
  size_t n = from != nullptr ? std::strlen(from) : 0;
  if (n > CEditExt::kTextSize - 1) n = CEditExt::kTextSize - 1;
  if (n != 0) std::memmove(to, from, n);
  to[n] = '\0';
}

// 10^-d, correctly rounded for the exactly representable powers 10^0 to 10^22.
double UnitOfDecimals(int32_t d) {
  if (d <= 22) {
    // Each product is exact, since 5^22 still fits in 53 bits, so only the division rounds.
    double power = 1.0;
    for (int32_t i = 0; i < d; ++i) power *= 10.0;
    return 1.0 / power;
  }
  return std::pow(10.0, -static_cast<double>(d));
}

}  // namespace

CEditExt::CEditExt() noexcept
    : lastText{}, upperBound(DBL_MAX), lowerBound(-DBL_MAX), allowDecimals(true), wheelStepping(false) {}

CEditExt::~CEditExt() = default;

void CEditExt::SetText(const char* text) {
  CopyBounded(lastText, text);
  SetWindowText(lastText);
}

void CEditExt::SetNumber(int32_t v) {
  char text[12];
  numtext::FormatInt32(v, text);
  SetText(text);
}

intptr_t CEditExt::WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  switch (msg) {
    case wm::kKeyDown:
      if (wParam == wm::kVkReturn) {
        if (TextChanged()) CommitText();
        return 1;  // handled: the control never sees the key
      }
      break;
    case wm::kChar:
      if (wParam == 13) return 0;  // swallowed: no insertion, no beep
      break;
    case wm::kCreate: return OnCreate(wParam, lParam);
    case wm::kKillFocus: OnKillFocus(wParam, lParam); return 0;
    case wm::kMouseWheel: return OnMouseWheel(wParam, lParam);
    default: break;
  }
  return CEdit::WindowProc(msg, wParam, lParam);
}

intptr_t CEditExt::OnCreate(uintptr_t wParam, intptr_t lParam) {
  const intptr_t result = DefWindowProc(wm::kCreate, wParam, lParam);
  if (result == -1) return -1;
  SetLimitText(kTextSize);
  return 0;
}

void CEditExt::OnKillFocus(uintptr_t wParam, intptr_t lParam) {
  DefWindowProc(wm::kKillFocus, wParam, lParam);
  if (handle != nullptr && TextChanged()) CommitText();
}

// With stepping on, every wheel message ends in a commit, even when the step is zero, because
// ReadShownText has already overwritten lastText.
intptr_t CEditExt::OnMouseWheel(uintptr_t wParam, intptr_t lParam) {
  if (wheelStepping && handle != nullptr) {
    bool hasPoint = false;
    int32_t decimals = 0;
    const double read = ReadShownText(&hasPoint, &decimals);
    const int32_t delta = wm::WheelDelta(wParam);
    double value = read;
    if (hasPoint && allowDecimals) {
      // The step for a notch of 120 is the larger of 1.2 percent of the value and one unit of the
      // last shown decimal: 0.50 moves by 0.01 to 0.51, while 1.50 moves by 0.018 and shows 1.52.
      const double byValue = std::fabs(read * 0.0001);
      const double byUnit = UnitOfDecimals(decimals) / 120.0;
      value = read + (byValue > byUnit ? byValue : byUnit) * delta;
    } else {
      // The integer division drops partial notches: a delta of 60 moves nothing, -240 moves the
      // value by -2.
      value = read + static_cast<double>(delta / 120);
    }
    if (std::isnan(value)) value = read;  // an infinite text stepped against its sign
    FinishCommit(value, hasPoint, decimals);
  }
  return DefWindowProc(wm::kMouseWheel, wParam, lParam);
}

bool CEditExt::TextChanged() const {
  char shown[kTextSize];
  GetWindowText(shown, kTextSize);
  return std::strcmp(shown, lastText) != 0;
}

// Overwrites lastText, after which TextChanged can no longer see the user's edit; ask TextChanged
// before this call and let FinishCommit follow it.
double CEditExt::ReadShownText(bool* hasPoint, int32_t* decimals) {
  GetWindowText(lastText, kTextSize);
  const char* point = std::strchr(lastText, '.');
  *hasPoint = point != nullptr;
  *decimals = 0;
  // For 12.50 the length is 5 and the point is at 2, which leaves 2 decimals; a point at the end
  // leaves none.
  if (point != nullptr) {
    const int32_t n = static_cast<int32_t>(std::strlen(lastText));
    const int32_t i = static_cast<int32_t>(point - lastText);
    *decimals = n - i - 1 > 0 ? n - i - 1 : 0;
  }
  return numtext::ReadDecimal(lastText);
}

void CEditExt::FinishCommit(double value, bool hasPoint, int32_t decimals) {
  if (value > upperBound) value = upperBound;
  if (value < lowerBound) value = lowerBound;
  char text[kTextSize];
  // When decimals are not allowed, the value is rounded to a whole number, so 2.5 becomes 3.
  numtext::FormatFixed(value, hasPoint && allowDecimals ? decimals : 0, text, kTextSize);
  CopyBounded(lastText, text);
  SetWindowText(lastText);
  // Read back so that lastText equals what the control really holds, since TextChanged compares
  // the two character by character.
  GetWindowText(lastText, kTextSize);
  // Posted, not sent, so the parent reacts after this handler is done and can then rewrite this
  // edit.
  platform::Post(GetParentHandle(), WM_EDITEXT_COMMIT, static_cast<uintptr_t>(GetDlgCtrlID()), 0);
}

void CEditExt::CommitText() {
  bool hasPoint = false;
  int32_t decimals = 0;
  const double value = ReadShownText(&hasPoint, &decimals);
  FinishCommit(value, hasPoint, decimals);
}
