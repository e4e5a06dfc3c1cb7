// The user and the message loop over the headless windows' driving interface.
#include "platform/headless/headless_driver.h"
#include "tests/ui/harness/ui_driver.h"

namespace {

// Forwards every call to the function table in ops_ and turns its integer answers into bool. The
// user's acts pass through Done, which empties the message queue before it reports whether the act
// reached its window. Pump moves the messages of observed windows into posted and lets the rest be
// dispatched.
class HeadlessDriver : public UiDriver {
 public:
  // Keeps the pointer, not a copy: the table must outlive the driver.
  explicit HeadlessDriver(const HeadlessOps* ops) : ops_(ops) {}

  intptr_t Send(void* w, uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
    return ops_->send(w, msg, wParam, lParam);
  }
  bool IsWindow(void* w) override { return ops_->isWindow(w) != 0; }
  void* Item(void* dialog, int32_t id) override { return ops_->item(dialog, id); }
  bool Enabled(void* w) override { return ops_->isEnabled(w) != 0; }
  bool Visible(void* w) override { return ops_->isVisible(w) != 0; }
  // Runs no message loop, unlike the acts below.
  void Show(void* w) override { ops_->show(w, 1); }

  bool Type(void* edit, const std::string& text) override { return Done(ops_->typeText(edit, text.c_str())); }
  bool PressEnter(void* edit) override { return Done(ops_->pressEnter(edit)); }
  bool SendEnterChar(void* edit) override { return Done(ops_->sendEnterChar(edit)); }
  bool Leave(void* w) override { return Done(ops_->leave(w)); }
  bool Wheel(void* w, int32_t delta) override { return Done(ops_->wheel(w, delta)); }
  bool Click(void* button) override { return Done(ops_->click(button)); }
  bool Choose(void* combo, int32_t index) override { return Done(ops_->chooseItem(combo, index)); }
  bool Close(void* dialog) override { return Done(ops_->close(dialog)); }
  bool EnterInDialog(void* dialog) override { return Done(ops_->pressEnterInDialog(dialog)); }
  bool EscapeInDialog(void* dialog) override { return Done(ops_->pressEscapeInDialog(dialog)); }

  void Pump() override {
    for (;;) {
      // Repeated before every dispatch, because a handler may have just posted to an observed
      // window, and dispatchOne must not find that message. Within one pass, messages are grouped
      // by window in the order of the Observe calls.
      for (void* w : observed_) {
        PostedMessage m{w, 0, 0, 0};
        while (ops_->takeNext(w, &m.msg, &m.wParam, &m.lParam) != 0) posted.push_back(m);
      }
      if (ops_->dispatchOne() == 0) break;
    }
  }

 private:
  // Every act ends with the message loop, as the host's loop runs after each input.
  bool Done(int32_t reached) {
    // The act has already run as the argument of this call; the loop runs even if it reached
    // nothing.
    Pump();
    return reached != 0;
  }
  const HeadlessOps* ops_;
};

}  // namespace

std::unique_ptr<UiDriver> MakeUiDriver(const HeadlessOps* ops) { return std::make_unique<HeadlessDriver>(ops); }
