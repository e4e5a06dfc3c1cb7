// CTarvexApp: the library's one application object. It keeps CWinApp as it is, except that its
// start-up runs CWinApp's and then reports success.
#pragma once

#include "platform/app.h"

class CTarvexApp : public CWinApp {
 public:
  CTarvexApp() noexcept = default;
  bool InitInstance() override;
};
