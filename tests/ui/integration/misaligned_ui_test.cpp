// The settings dialog entered on a stack aligned to 4 bytes only. The host's message loop may
// call the window procedures of the dialog and its controls with any stack that keeps 4-byte
// alignment, just as it calls the table's slots. Here every message of a user's session reaches
// the procedure that our window layer installed (found from the window itself) through
// tarvex_raw_call with ESP mod 16 = 4, 0, 8 and 12 at its first instruction, the posted commits
// are pumped the same way, the slots run at the same alignment, and the whole request sequence,
// the procedures' results and the controls' states must equal those of the same session
// delivered by the system on an aligned stack. Windows: the window procedures of the real
// dialog in the DLL (stdcall, four words). Linux: the headless windows' message entry and
// dispatch (cdecl). The negative control shows that the entry really is misaligned: a
// procedure built without realignment crashes in a child process, its realigned twin does not.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/headless/headless_driver.h"
#endif

#include "host/refhost/effect_proxy.h"
#include "host/refhost/plugin_module.h"
#include "host/refhost/raw_call.h"
#include "host/refhost/recording_host.h"
#include "platform/messages.h"
#include "tests/ui/harness/request_sequence.h"
#include "tests/ui/harness/ui_driver.h"
#include "tests/ui/integration/misaligned_victim.h"
#include "ui/param_records.h"
#include "ui/resource.h"

namespace {

constexpr int kSystem = -1;           // the system delivers the messages, on an aligned stack
constexpr uint32_t kCommit = 0x8001;  // WM_EDITEXT_COMMIT
constexpr intptr_t kEnterKeyData = 1 | (0x1C << 16);
constexpr int32_t kBlock = 512;
constexpr uint32_t kAlignments[] = {4, 0, 8, 12};

uint32_t Word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

#ifdef _WIN32
HWND H(void* w) { return static_cast<HWND>(w); }
constexpr int32_t kEntryPops = 16;  // stdcall window procedure: four words
constexpr UINT kSysTimer = 0x0118;  // the caret's timer: its procedure is called by the dispatch

const void* WindowProcedure(void* window) {
  return reinterpret_cast<const void*>(GetWindowLongPtrA(H(window), GWLP_WNDPROC));
}

HMODULE ModuleOf(const void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCSTR>(address), &module)) {
    return nullptr;
  }
  return module;
}
#else
constexpr int32_t kEntryPops = 0;  // the headless entries are cdecl: the caller removes the words
#endif

// Enters a function through tarvex_raw_call and checks the bytes it removed.
uint32_t Enter(const void* fn, std::initializer_list<uint32_t> words, uint32_t align, int32_t expectedPops, int* faults,
               std::string* lastFault) {
  RawCall call;
  std::memset(&call, 0, sizeof call);
  call.fn = fn;
  call.ecx = 0xDEADBEEFu;  // no procedure here may rely on ECX
  call.entryAlign = align;
  for (uint32_t w : words) call.words[call.wordCount++] = w;
  tarvex_raw_call(&call);
  if (call.popped != expectedPops) {
    ++*faults;
    *lastFault = "an entry removed " + std::to_string(call.popped) + " bytes, expected " + std::to_string(expectedPops);
  }
  return call.eax;
}

// How messages reach the dialog: by the system (kSystem), or straight into our procedures with a
// chosen stack alignment. Pump runs the queue the same way, as the host's message loop does.
class Route {
 public:
  Route(int align, void* dialog) : align(align) {
#ifdef _WIN32
    ourProcedure = WindowProcedure(dialog);
#else
    ops = HeadlessOpsOf(dialog);
#endif
  }

  intptr_t Deliver(void* window, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
#ifdef _WIN32
    if (align == kSystem) return SendMessageA(H(window), msg, wParam, lParam);
    if (WindowProcedure(window) != ourProcedure) {
      ++faults;
      lastFault = "a window without our procedure";
      return 0;
    }
    ++entries;
    return static_cast<int32_t>(Enter(ourProcedure, {Word(window), msg, wParam, static_cast<uint32_t>(lParam)},
                                      static_cast<uint32_t>(align), kEntryPops, &faults, &lastFault));
#else
    if (align == kSystem) return ops->send(window, msg, wParam, lParam);
    ++entries;
    return static_cast<int32_t>(Enter(reinterpret_cast<const void*>(ops->send),
                                      {Word(window), msg, wParam, static_cast<uint32_t>(lParam)},
                                      static_cast<uint32_t>(align), kEntryPops, &faults, &lastFault));
#endif
  }

  void Pump() {
#ifdef _WIN32
    MSG m;
    for (int guard = 0; guard < 100000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++guard) {
      TranslateMessage(&m);
      const bool timer = m.message == WM_TIMER || m.message == kSysTimer;
      if (align != kSystem && !timer && m.hwnd != nullptr && WindowProcedure(m.hwnd) == ourProcedure) {
        ++entries;
        Enter(ourProcedure, {Word(m.hwnd), m.message, m.wParam, static_cast<uint32_t>(m.lParam)},
              static_cast<uint32_t>(align), kEntryPops, &faults, &lastFault);
      } else {
        DispatchMessageA(&m);
      }
    }
#else
    for (int guard = 0; guard < 100000; ++guard) {
      if (align == kSystem) {
        if (ops->dispatchOne() == 0) return;
        continue;
      }
      ++entries;
      if (Enter(reinterpret_cast<const void*>(ops->dispatchOne), {}, static_cast<uint32_t>(align), kEntryPops, &faults,
                &lastFault) == 0) {
        return;
      }
    }
#endif
  }

  const int align;
  int entries = 0;  // entries into our procedures made through tarvex_raw_call
  int faults = 0;   // entries that removed the wrong number of bytes, or missed our procedure
  std::string lastFault;

 private:
#ifdef _WIN32
  const void* ourProcedure = nullptr;
#else
  const HeadlessOps* ops = nullptr;
#endif
};

// What a session leaves behind, compared whole between the aligned and the misaligned runs.
struct Outcome {
  std::vector<std::string> requests;  // every request with a, b or its record's bytes, and the answer
  std::vector<std::string> steps;     // per step: the procedures' results, then the controls' state
  std::vector<std::string> upAfter, tapsAfter, lengthAfter;  // the edits' texts after each step
  int entries = 0;
  int faults = 0;
  std::string lastFault;
};

std::string Describe(const RecordedRequest& r) {
  std::ostringstream s;
  s << Show(r) << "=" << r.answer;
  if (!r.extra.empty()) s << " extra[" << Show(r.extra) << "]";
  return s.str();
}

// One user's session on the dialog of a fresh effect: the host opens it, the user edits every
// control, presses Enter, leaves, turns the wheel, picks the pin kind, ticks the check box, the
// apply buttons and commits arrive, the host sets parameters and streams, then the close box,
// and finally the host destroys the effect with the window alive.
void RunSession(PluginModule& module, int align, Outcome* out) {
  RecordingHost host;
  host.blockLength = kBlock;
  TeskEffect* effect = module.loadEffect(RecordingHost::Callback(), 0, 0);
  ASSERT_NE(effect, nullptr);
  host.Adopt(effect);
  EffectProxy proxy(effect, align == kSystem ? 12u : static_cast<uint32_t>(align));
  void* dialog = proxy.GetWindow();
  ASSERT_NE(dialog, nullptr);
#ifdef _WIN32
  std::unique_ptr<UiDriver> ui = MakeUiDriver();
#else
  std::unique_ptr<UiDriver> ui = MakeUiDriver(HeadlessOpsOf(dialog));
#endif
  Route route(align, dialog);
  void* up = ui->Item(dialog, IDC_UP_FACTOR);
  void* taps = ui->Item(dialog, IDC_FILTER_TAPS);
  void* length = ui->Item(dialog, IDC_LENGTH);
  void* pinKind = ui->Item(dialog, IDC_PIN_KIND);
  void* check = ui->Item(dialog, IDC_OUTPUT_CONVERSION);
  void* apply = ui->Item(dialog, IDC_APPLY);
  void* tapsApply = ui->Item(dialog, IDC_TAPS_APPLY);
  ASSERT_TRUE(up && taps && length && pinKind && check && apply && tapsApply);
  const int32_t controls[] = {IDC_PIN_KIND,   IDC_SAMPLE_FORMAT,     IDC_LENGTH,   IDC_APPLY, IDC_FILTER_TAPS,
                              IDC_TAPS_APPLY, IDC_OUTPUT_CONVERSION, IDC_UP_FACTOR};

  std::ostringstream line;
  auto deliver = [&](void* w, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    line << " " << std::hex << msg << std::dec << "=" << route.Deliver(w, msg, wParam, lParam);
  };
  auto text = [&](void* w, const char* t) { deliver(w, wm::kSetText, 0, reinterpret_cast<intptr_t>(t)); };
  auto command = [&](int32_t id, uint32_t code, void* from) {
    deliver(dialog, wm::kCommand, wm::MakeWParam(static_cast<uint32_t>(id), code), reinterpret_cast<intptr_t>(from));
  };
  auto step = [&](const char* name) {
    route.Pump();
    line << " |";
    line << " up=" << ui->Text(up) << " taps=" << ui->Text(taps) << " length=" << ui->Text(length)
         << " kind=" << ui->ComboSelection(pinKind) << " check=" << ui->Check(check) << " enabled=";
    for (int32_t id : controls) line << (ui->Enabled(ui->Item(dialog, id)) ? 1 : 0);
    line << " visible=" << (ui->Visible(dialog) ? 1 : 0);
    out->steps.push_back(std::string(name) + ":" + line.str());
    out->upAfter.push_back(ui->Text(up));
    out->tapsAfter.push_back(ui->Text(taps));
    out->lengthAfter.push_back(ui->Text(length));
    line.str("");
  };

  proxy.InputLengthChanged(kBlock, 1);
  ui->Show(dialog);
  step("opened");  // 0

  text(up, "3.7");
  deliver(up, wm::kKeyDown, wm::kVkReturn, kEnterKeyData);
  deliver(up, wm::kChar, 13, kEnterKeyData);
  step("up factor 3.7, Enter");  // 1
  deliver(up, wm::kKeyDown, wm::kVkReturn, kEnterKeyData);
  step("Enter again without editing");  // 2
  deliver(up, wm::kMouseWheel, wm::MakeWParam(0, static_cast<uint16_t>(240)), 0);
  step("wheel two notches up");  // 3
  deliver(up, wm::kMouseWheel, wm::MakeWParam(0, static_cast<uint16_t>(-240)), 0);
  step("wheel two notches down");  // 4

  text(taps, "1.5e3");
  deliver(taps, wm::kKillFocus, 0, 0);
  step("filter taps 1.5e3, focus lost");  // 5

  deliver(pinKind, wm::kCbSetCurSel, 0, 0);
  command(IDC_PIN_KIND, wm::kCbnSelChange, pinKind);
  step("pin kind Vector");  // 6

  text(length, "128.0");
  deliver(length, wm::kKeyDown, wm::kVkReturn, kEnterKeyData);
  deliver(length, wm::kChar, 13, kEnterKeyData);
  deliver(length, wm::kMouseWheel, wm::MakeWParam(0, 120), 0);
  step("length 128.0, Enter, wheel without stepping");  // 7

  deliver(check, wm::kBmSetCheck, static_cast<uintptr_t>(wm::kChecked), 0);
  command(IDC_OUTPUT_CONVERSION, wm::kBnClicked, check);
  step("output conversion ticked");  // 8

  command(IDC_APPLY, wm::kBnClicked, apply);
  command(IDC_TAPS_APPLY, wm::kBnClicked, tapsApply);
  deliver(dialog, kCommit, IDC_UP_FACTOR, 0);
  deliver(dialog, kCommit, IDC_FILTER_TAPS, 0);
  deliver(dialog, kCommit, IDC_LENGTH, 0);
  step("apply buttons and commits");  // 9

  const int32_t five = 5, sixtyFour = 64;
  proxy.SetParameter(PARAM_UP_FACTOR, &five);
  proxy.SetParameter(PARAM_FILTER_TAPS, &sixtyFour);
  proxy.Start();
  proxy.Stop();
  proxy.SaveState();
  deliver(dialog, wm::kCommand, wm::kIdOk, 0);
  deliver(dialog, wm::kCommand, wm::kIdCancel, 0);
  step("host parameters and stream, OK and cancel commands");  // 10

  deliver(dialog, wm::kClose, 0, 0);
  step("close");  // 11

  line << "parameters";
  for (int32_t index = 0; index < 4; ++index) {
    uint8_t value[64] = {};
    proxy.GetParameter(index, value);
    line << " [" << Show(std::vector<uint8_t>(value, value + sizeof value)) << "]";
  }
  proxy.Destroy(1);
  route.Pump();
  line << " window after destruction=" << (ui->IsWindow(dialog) ? 1 : 0);
  out->steps.push_back(line.str());

  for (const RecordedRequest& r : host.requests) out->requests.push_back(Describe(r));
  out->entries = route.entries;
  out->faults = route.faults + proxy.stackErrors;
  out->lastFault = route.faults != 0 ? route.lastFault : proxy.lastStackError;
}

class MisalignedDialog : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(module.Open(PluginModule::DefaultPath())) << module.error(); }
  PluginModule module;
};

TEST_F(MisalignedDialog, ASessionEnteredMisalignedGivesTheSameRequestsResultsAndStates) {
  Outcome reference;
  RunSession(module, kSystem, &reference);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(reference.faults, 0) << reference.lastFault;
  ASSERT_EQ(reference.upAfter.size(), 12u);
  // The session did what a user's session does: the commits formatted and applied their values.
  EXPECT_EQ(reference.upAfter[1], "4") << reference.steps[1];  // 3.7 without decimals
  EXPECT_EQ(reference.upAfter[3], "6") << reference.steps[3];  // +2 notches
  EXPECT_EQ(reference.upAfter[4], "4") << reference.steps[4];
  EXPECT_EQ(reference.tapsAfter[5], "1500") << reference.steps[5];  // 1500.000 read back as 1500
  EXPECT_EQ(reference.lengthAfter[7], "128.0") << reference.steps[7];
  EXPECT_EQ(reference.upAfter[10], "5") << reference.steps[10];
  EXPECT_EQ(reference.tapsAfter[10], "64") << reference.steps[10];
  EXPECT_NE(reference.steps[11].find("visible=0"), std::string::npos) << reference.steps[11];
  EXPECT_NE(reference.steps.back().find("window after destruction=0"), std::string::npos);
  int outputToPlayBuffer = 0, filterTapsReports = 0, availability = 0;
  for (const std::string& r : reference.requests) {
    outputToPlayBuffer += r.rfind("7(0, [0 0 0 0 2 ", 0) == 0 ? 1 : 0;
    filterTapsReports += r.rfind("29(2, 0)", 0) == 0 ? 1 : 0;
    availability += r.rfind("30(2, [", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(outputToPlayBuffer, 1);
  EXPECT_GE(filterTapsReports, 3);
  EXPECT_GT(availability, 0);

  for (uint32_t align : kAlignments) {
    SCOPED_TRACE(::testing::Message() << "entry ESP mod 16 = " << align);
    Outcome got;
    RunSession(module, static_cast<int>(align), &got);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(got.faults, 0) << got.lastFault;
    // Every message of the session, the posted ones included, entered through tarvex_raw_call.
    EXPECT_GE(got.entries, 40);
    EXPECT_EQ(got.requests, reference.requests);
    EXPECT_EQ(got.steps, reference.steps);
  }
}

#ifdef _WIN32
// The procedures the test enters are ours: the dialog's and each bound control's window
// procedure lies in the DLL and is handed back unchanged to the single-byte variant (no
// thunk), while the unbound button keeps the system's.
TEST_F(MisalignedDialog, TheDialogAndEachBoundControlRunOurWindowProcedure) {
  TeskEffect* effect = module.loadEffect(RecordingHost::Callback(), 0, 0);
  ASSERT_NE(effect, nullptr);
  EffectProxy proxy(effect, 4);
  void* dialog = proxy.GetWindow();
  ASSERT_NE(dialog, nullptr);
  HMODULE dll = ModuleOf(module.Symbol("LoadEffect"));
  ASSERT_NE(dll, nullptr);
  const void* ours = WindowProcedure(dialog);
  EXPECT_EQ(ModuleOf(ours), dll);
  EXPECT_FALSE(IsWindowUnicode(H(dialog)));
  for (int32_t id : {IDC_PIN_KIND, IDC_SAMPLE_FORMAT, IDC_LENGTH, IDC_APPLY, IDC_FILTER_TAPS, IDC_OUTPUT_CONVERSION,
                     IDC_UP_FACTOR}) {
    SCOPED_TRACE(id);
    HWND control = GetDlgItem(H(dialog), id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(WindowProcedure(control), ours);
    EXPECT_FALSE(IsWindowUnicode(control));
  }
  HWND unbound = GetDlgItem(H(dialog), IDC_TAPS_APPLY);
  ASSERT_NE(unbound, nullptr);
  EXPECT_NE(ModuleOf(WindowProcedure(unbound)), dll);
  proxy.Destroy(1);
  EXPECT_EQ(proxy.stackErrors, 0) << proxy.lastStackError;
}

// The dialog procedure of the dialog's class (the one that binds the dialog at its
// initialisation) is entered misaligned too: for a bound dialog it answers FALSE to everything
// and asks the host nothing.
TEST_F(MisalignedDialog, TheDialogProcedureRemovesItsWordsAtEveryAlignment) {
  RecordingHost host;
  TeskEffect* effect = module.loadEffect(RecordingHost::Callback(), 0, 0);
  ASSERT_NE(effect, nullptr);
  host.Adopt(effect);
  EffectProxy proxy(effect, 4);
  void* dialog = proxy.GetWindow();
  ASSERT_NE(dialog, nullptr);
  const void* dialogProcedure = reinterpret_cast<const void*>(GetWindowLongPtrA(H(dialog), DWLP_DLGPROC));
  EXPECT_EQ(ModuleOf(dialogProcedure), ModuleOf(module.Symbol("LoadEffect")));
  int faults = 0;
  std::string lastFault;
  for (uint32_t align : kAlignments) {
    SCOPED_TRACE(::testing::Message() << "entry ESP mod 16 = " << align);
    const uint32_t messages[][3] = {{wm::kInitDialog, 0, 0},
                                    {wm::kInitDialog, 0, Word(effect)},
                                    {wm::kCommand, wm::kIdCancel, 0},
                                    {wm::kClose, 0, 0}};
    for (const auto& m : messages) {
      EXPECT_EQ(Enter(dialogProcedure, {Word(dialog), m[0], m[1], m[2]}, align, kEntryPops, &faults, &lastFault), 0u)
          << std::hex << m[0];
    }
  }
  EXPECT_EQ(faults, 0) << lastFault;
  EXPECT_TRUE(IsWindowVisible(H(dialog)) == FALSE);
  EXPECT_TRUE(host.requests.empty()) << host.Describe();
  proxy.Destroy(1);
  EXPECT_EQ(proxy.stackErrors, 0) << proxy.lastStackError;
}
#endif

// ---- Negative control ---------------------------------------------------------------------
// The child enters one victim procedure (misaligned_victim.cpp) through tarvex_raw_call and
// ends with 0 when it came back with the right answer and its words removed.

// msg 3, wParam 2, lParam 1 and a window.
constexpr uint32_t kVictimAnswer = (3 + 2 + 1 + 1) * (3 * 3 + 2 * 2 + 1 * 1 + 1) + 1;

int EnterVictim(bool realigned, uint32_t align) {
  const void* fn = realigned ? reinterpret_cast<const void*>(&RealignedProcedure)
                             : reinterpret_cast<const void*>(&UnrealignedProcedure);
  int faults = 0;
  std::string lastFault;
  const uint32_t answer = Enter(fn, {0x1000u, 3, 2, 1}, align, 16, &faults, &lastFault);
  return faults == 0 && answer == kVictimAnswer ? 0 : 3;
}

#ifdef _WIN32
constexpr char kVictimFlag[] = "--tarvex-victim=";

LONG WINAPI ReportAndEnd(EXCEPTION_POINTERS* e) {
  const DWORD code = e->ExceptionRecord->ExceptionCode;
  std::fprintf(stderr, "exception 0x%08lx\n", static_cast<unsigned long>(code));
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), code);
  return EXCEPTION_EXECUTE_HANDLER;
}

// The child's part runs before the test program's main: "--tarvex-victim=<0|1>:<align>".
int RunVictimIfAsked() {
  const char* flag = std::strstr(GetCommandLineA(), kVictimFlag);
  if (flag == nullptr) return 0;
  flag += sizeof kVictimFlag - 1;
  const bool realigned = flag[0] == '1';
  const uint32_t align = static_cast<uint32_t>(std::strtoul(flag + 2, nullptr, 10));
  SetErrorMode(SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS);
  SetUnhandledExceptionFilter(&ReportAndEnd);
  ExitProcess(static_cast<UINT>(EnterVictim(realigned, align)));
}
const int g_victimChild = RunVictimIfAsked();

const char kCrash[] = "access violation";

std::string RunVictimChild(bool realigned, uint32_t align) {
  char exe[MAX_PATH] = {};
  if (GetModuleFileNameA(nullptr, exe, MAX_PATH) == 0) return "no program path";
  std::string commandLine =
      std::string("\"") + exe + "\" " + kVictimFlag + (realigned ? "1" : "0") + ":" + std::to_string(align);
  STARTUPINFOA startup;
  std::memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  std::memset(&process, 0, sizeof process);
  if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return "not started";
  }
  CloseHandle(process.hThread);
  std::string end = "no end";
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    end = code == static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION) ? kCrash : "exit " + std::to_string(code);
  } else {
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hProcess);
  return end;
}

#else
const char kCrash[] = "SIGSEGV";

std::string RunVictimChild(bool realigned, uint32_t align) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return "not started";
  if (child == 0) {
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    std::signal(SIGSEGV, SIG_DFL);  // a sanitizer's handler would turn the fault into an exit
    _exit(EnterVictim(realigned, align));
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return "no end";
  if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGSEGV ? kCrash : "signal " + std::to_string(WTERMSIG(status));
  return "exit " + std::to_string(WEXITSTATUS(status));
}

#endif

struct VictimCase {
  bool realigned;
  uint32_t align;
  const char* end;
};
const VictimCase kVictimCases[] = {{false, 4, kCrash},  {false, 0, kCrash},  {false, 8, kCrash}, {false, 12, "exit 0"},
                                   {true, 4, "exit 0"}, {true, 0, "exit 0"}, {true, 8, "exit 0"}};

TEST(MisalignedEntryControl, AProcedureWithoutRealignmentCrashesWhenEnteredMisaligned) {
  for (const VictimCase& c : kVictimCases) {
    SCOPED_TRACE(::testing::Message() << (c.realigned ? "realigned" : "unrealigned")
                                      << " procedure, entry ESP mod 16 = " << c.align);
    EXPECT_EQ(RunVictimChild(c.realigned, c.align), c.end);
  }
}

}  // namespace
