// show_dialog: loads the module as the host does, shows the settings dialog that GetWindow
// returns and holds it while pumping messages, for a screenshot. Windows only.
// Usage: show_dialog [--plugin PATH] [--input-length N] [--hold MS] [--ready FILE]
//   --input-length N  tells the effect the input length first (InputLengthChanged(N, 1)), as a
//                     host does before it shows the dialog, so that the settings are enabled.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/refhost/effect_proxy.h"
#include "host/refhost/plugin_module.h"
#include "host/refhost/recording_host.h"

int main(int argc, char** argv) {
  std::string path = PluginModule::DefaultPath();
  int32_t inputLength = 0;
  DWORD hold = 4000;
  const char* ready = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--plugin") == 0)
      path = argv[i + 1];
    else if (std::strcmp(argv[i], "--input-length") == 0)
      inputLength = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--hold") == 0)
      hold = static_cast<DWORD>(std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--ready") == 0)
      ready = argv[i + 1];
  }
  PluginModule module;
  if (!module.Open(path)) {
    std::fprintf(stderr, "show_dialog: %s\n", module.error().c_str());
    return 1;
  }
  RecordingHost host;
  host.keepRequests = false;
  TeskEffect* effect = module.loadEffect(RecordingHost::Callback(), 0, 0);
  if (effect == nullptr) return 1;
  host.Adopt(effect);
  EffectProxy proxy(effect);
  if (inputLength > 0) proxy.InputLengthChanged(inputLength, 1);
  HWND dialog = static_cast<HWND>(proxy.GetWindow());
  if (dialog == nullptr) {
    std::fprintf(stderr, "show_dialog: the effect has no window\n");
    return 1;
  }
  SetWindowPos(dialog, HWND_TOP, 8, 8, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  UpdateWindow(dialog);
  const DWORD start = GetTickCount();
  bool signalled = false;
  while (GetTickCount() - start < hold) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    if (!signalled && GetTickCount() - start > 500) {
      signalled = true;
      if (ready != nullptr) {
        if (FILE* f = std::fopen(ready, "w")) std::fclose(f);
      }
    }
    Sleep(20);
  }
  proxy.Destroy(1);
  return 0;
}
