// The user and the message loop, as a test plays them against the settings dialog or a
// stand-alone control: on Windows with real messages to real windows (and a PeekMessage pump
// as the host has), on Linux through the headless windows' driving interface. Messages posted
// to an observed window are not delivered but kept in `posted`, in order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct HeadlessOps;

class UiDriver {
 public:
  virtual ~UiDriver() = default;

  virtual intptr_t Send(void* window, uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0) = 0;
  virtual bool IsWindow(void* window) = 0;
  virtual void* Item(void* dialog, int32_t id) = 0;
  virtual bool Enabled(void* window) = 0;
  virtual bool Visible(void* window) = 0;
  virtual void Show(void* window) = 0;  // as the host shows the dialog

  // The user's acts; false when the act could not reach the window.
  virtual bool Type(void* edit, const std::string& text) = 0;  // replaces the text by typing
  virtual bool PressEnter(void* edit) = 0;
  virtual bool SendEnterChar(void* edit) = 0;
  virtual bool Leave(void* window) = 0;  // focus in, then away
  virtual bool Wheel(void* window, int32_t delta) = 0;
  virtual bool Click(void* button) = 0;
  virtual bool Choose(void* combo, int32_t index) = 0;  // the user picks an item
  virtual bool Close(void* dialog) = 0;                 // the close box
  virtual bool EnterInDialog(void* dialog) = 0;
  virtual bool EscapeInDialog(void* dialog) = 0;

  // Runs the message loop until no message is left.
  virtual void Pump() = 0;

  struct PostedMessage {
    void* window;
    uint32_t msg;
    uintptr_t wParam;
    intptr_t lParam;
  };
  void Observe(void* window) { observed_.push_back(window); }
  std::vector<PostedMessage> posted;

  // Queries through messages (the same numbers on both back-ends).
  std::string Text(void* window);
  void SetText(void* window, const std::string& text);  // WM_SETTEXT, as a program sets it
  int32_t ComboSelection(void* combo);
  int32_t ComboCount(void* combo);
  std::string ComboText(void* combo, int32_t index);
  intptr_t ComboData(void* combo, int32_t index);
  int32_t Check(void* button);
  uint32_t TextLimit(void* edit);

 protected:
  bool IsObserved(void* window) const;
  std::vector<void*> observed_;
};

#ifdef _WIN32
std::unique_ptr<UiDriver> MakeUiDriver();
#else
// ops: the driving interface of the windows (HeadlessOpsOf(handle), or HeadlessDriverOps() in
// a program linked with the window layer).
std::unique_ptr<UiDriver> MakeUiDriver(const HeadlessOps* ops);
#endif
