// The real-time contract of Process: on every path (the direct form, the fast-convolution path,
// the per-sample loop, a skipped block) with either input pin kind and output to a vector or the
// play buffer, Process allocates nothing, takes no lock and makes no system call. The module's
// objects are linked into this program (as in start_oom_test.cpp), so that the allocator and the
// lock functions defined here are the ones the module calls, and so that the per-sample loop can
// be reached (it runs when Start cannot make the block kernel's state). The effect runs in a
// child process that this test traces (ptrace), counting the system calls it makes while a
// Process call is under way; the time spent in the host's callback, which is the host's, is left
// out of all three counts. Linux build only (glibc's allocator entry points, ptrace).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "dsp/engine.h"
#include "effect/abi.h"
#include "effect/plugin.h"
#include "host/refhost/effect_proxy.h"
#include "host/refhost/recording_host.h"
#include "tests/dsp/heap_spy.h"
#include "tests/ui/harness/in_process.h"
#include "ui/param_records.h"

extern "C" TARVEX_STDCALL TeskEffect* LoadEffect(HostCallback callback, int32_t loadArg1, int32_t loadArg2) noexcept;

// ---- what the child process records, in memory shared with the tracing parent -----------------

namespace {

constexpr int kMaxCases = 16;

struct CaseCounts {
  char name[80];
  int processCalls;
  int allocations, locks, syscalls;
  long firstSyscall;  // its number, -1 for none
  int wrongPath;      // the engine was not on the path the case is for
  int untouched;      // blocks a processing case left unwritten
};

struct Shared {
  volatile int watching;  // a Process call is under way (and not in the host's callback)
  volatile int current;   // the case under way
  int cases;
  int traced;  // the child is traced: its system calls are counted
  CaseCounts counts[kMaxCases];
};

Shared* gShared = nullptr;

inline bool Watching() { return gShared != nullptr && gShared->watching != 0; }

}  // namespace

// ---- the interposed allocator and locks -------------------------------------------------------

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t size) {
  if (Watching()) ++gShared->counts[gShared->current].allocations;
  return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
  if (Watching()) ++gShared->counts[gShared->current].allocations;
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
  if (Watching()) ++gShared->counts[gShared->current].allocations;
  return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) {
  if (Watching()) ++gShared->counts[gShared->current].allocations;
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  if (Watching()) ++gShared->counts[gShared->current].allocations;
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
  if (Watching()) ++gShared->counts[gShared->current].allocations;
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
void free(void* p) {
  if (Watching() && p != nullptr) ++gShared->counts[gShared->current].allocations;
  __libc_free(p);
}
}  // extern "C"

namespace {

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void CountLock() {
  if (Watching()) ++gShared->counts[gShared->current].locks;
}

}  // namespace

extern "C" {
int pthread_mutex_lock(pthread_mutex_t* m) {
  CountLock();
  static auto next = Next<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
  return next(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
  CountLock();
  static auto next = Next<int (*)(pthread_mutex_t*)>("pthread_mutex_trylock");
  return next(m);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
  CountLock();
  static auto next = Next<int (*)(pthread_rwlock_t*)>("pthread_rwlock_rdlock");
  return next(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
  CountLock();
  static auto next = Next<int (*)(pthread_rwlock_t*)>("pthread_rwlock_wrlock");
  return next(l);
}
int pthread_spin_lock(pthread_spinlock_t* l) {
  CountLock();
  static auto next = Next<int (*)(pthread_spinlock_t*)>("pthread_spin_lock");
  return next(l);
}
int sem_wait(sem_t* s) {
  CountLock();
  static auto next = Next<int (*)(sem_t*)>("sem_wait");
  return next(s);
}
}  // extern "C"

namespace {

// ---- the cases, run in the traced child -------------------------------------------------------

// The host's callback, outside the contract: the counts pause while it runs.
int32_t TARVEX_STDCALL WatchedCallback(TeskEffect* effect, int32_t code, int32_t a, intptr_t b) {
  const int was = gShared->watching;
  gShared->watching = 0;
  const int32_t answer = RecordingHost::Callback()(effect, code, a, b);
  gShared->watching = was;
  return answer;
}

enum class Skip { kNone, kWrongOutputLength, kNullOutput, kNotToBeProcessed, kStopped };

struct Case {
  const char* name;
  int32_t up, taps;
  bool vectorInput;       // false: the host's play buffer
  bool playBufferOutput;  // the output pin a play buffer (its length the host block's)
  int32_t hostBlock;      // request 11's answer
  int32_t inputLength;    // a vector input's length at Start; blocks take 1 to it
  int32_t kernelFailure;  // the Start allocation (from 1) to refuse, so that the per-sample loop runs; 0: none
  int32_t path;           // ENGINE_PATH_ the case is for
  Skip skip;
  int blocks;
};

const Case kCases[] = {
    {"direct form, play buffer in, vector out, 2:16", 2, 16, false, false, 64, 0, 0, ENGINE_PATH_DIRECT, Skip::kNone,
     200},
    {"direct form, vector in (1 to 64), vector out, 7:1001", 7, 1001, true, false, 512, 64, 0, ENGINE_PATH_DIRECT,
     Skip::kNone, 200},
    {"direct form, vector in, play buffer out, 4:64", 4, 64, true, true, 256, 64, 0, ENGINE_PATH_DIRECT, Skip::kNone,
     200},
    {"direct form, play buffer in, 200:16384", 200, 16384, false, false, 64, 0, 0, ENGINE_PATH_DIRECT, Skip::kNone, 8},
    {"fast path, play buffer in, vector out, 2:4096", 2, 4096, false, false, 512, 0, 0, ENGINE_PATH_FAST, Skip::kNone,
     100},
    {"fast path, vector in (1 to 4096), vector out, 2:16384", 2, 16384, true, false, 512, 4096, 0, ENGINE_PATH_FAST,
     Skip::kNone, 60},
    {"fast path, vector in, play buffer out, 4:16384", 4, 16384, true, true, 1024, 256, 0, ENGINE_PATH_FAST,
     Skip::kNone, 60},
    {"per-sample loop, play buffer in, 3:33", 3, 33, false, false, 64, 0, -1, ENGINE_PATH_LOOP, Skip::kNone, 200},
    {"per-sample loop, vector in, play buffer out, 2:16", 2, 16, true, true, 128, 64, -1, ENGINE_PATH_LOOP, Skip::kNone,
     200},
    {"skipped: output of the wrong length", 2, 16, false, false, 64, 0, 0, ENGINE_PATH_DIRECT, Skip::kWrongOutputLength,
     50},
    {"skipped: no output samples", 2, 4096, true, false, 512, 64, 0, ENGINE_PATH_FAST, Skip::kNullOutput, 50},
    {"skipped: not to be processed", 2, 16, false, false, 64, 0, 0, ENGINE_PATH_DIRECT, Skip::kNotToBeProcessed, 50},
    {"skipped: stopped", 2, 16, false, false, 64, 0, 0, ENGINE_PATH_NONE, Skip::kStopped, 50},
};
static_assert(sizeof kCases / sizeof kCases[0] <= kMaxCases, "room for every case's counts");

constexpr double kUntouched = -4242.0;

struct Effect {
  std::unique_ptr<RecordingHost> host;
  std::unique_ptr<EffectProxy> proxy;
  PlugIn* plugin = nullptr;
};

Effect Make(const Case& c) {
  Effect e;
  e.host.reset(new RecordingHost());
  e.host->blockLength = c.hostBlock;
  e.host->keepRequests = false;
  TeskEffect* effect = LoadEffect(&WatchedCallback, 0, 0);
  e.host->Adopt(effect);
  e.plugin = static_cast<PlugIn*>(effect);
  e.proxy.reset(new EffectProxy(effect));
  int32_t taps = c.taps, up = c.up;
  e.proxy->SetParameter(PARAM_FILTER_TAPS, &taps);
  if (c.vectorInput) {
    PinFormat vector = RecordingHost::MakeFormat(PF_VECTOR_DOUBLE, c.inputLength);
    e.proxy->SetParameter(PARAM_PIN_TYPE, &vector);
  }
  e.proxy->SetParameter(PARAM_UP_FACTOR, &up);
  return e;
}

// Start, refusing the kernel state's allocation for the per-sample loop: the first allocation
// whose refusal leaves the engine on that path.
void StartFor(const Case& c, Effect& e) {
  if (c.kernelFailure == 0) {
    e.proxy->Start();
    return;
  }
  for (int k = 1; k < 64; ++k) {
    {
      HeapSpy heap(k, 1);
      e.proxy->Start();
    }
    if (e.plugin->engine.path == ENGINE_PATH_LOOP) return;
    e.proxy->Stop();
  }
}

void RunCase(int index, const Case& c) {
  CaseCounts& counts = gShared->counts[index];
  std::strncpy(counts.name, c.name, sizeof counts.name - 1);
  counts.firstSyscall = -1;
  Effect e = Make(c);
  if (c.skip != Skip::kStopped) StartFor(c, e);
  if (e.plugin->engine.path != c.path) counts.wrongPath = 1;

  const int32_t most = c.vectorInput ? c.inputLength : c.hostBlock;
  std::vector<double> in(static_cast<size_t>(most)), out(static_cast<size_t>(most) * static_cast<size_t>(c.up));
  const uint32_t process = kRunFlagProcess, dontProcess = 0;
  for (int b = 0; b < c.blocks; ++b) {
    // A vector input's blocks take every length from the pin's down to 1 (with a play buffer
    // output, whose length is the host's block, only the pin's own).
    const int32_t n = c.vectorInput && !c.playBufferOutput ? most - (b * 37) % most : most;
    for (int32_t i = 0; i < n; ++i) in[static_cast<size_t>(i)] = ((i * 13 + b * 7) % 17) / 8.0 - 1.0;
    const size_t produced = static_cast<size_t>(n) * static_cast<size_t>(c.up);
    std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(produced), kUntouched);
    PinFormat inRecord = RecordingHost::MakeFormat(c.vectorInput ? PF_VECTOR_DOUBLE : PF_PLAY_BUFFER, n);
    PinFormat outRecord = RecordingHost::MakeFormat(c.playBufferOutput ? PF_PLAY_BUFFER : PF_VECTOR_DOUBLE,
                                                    static_cast<int32_t>(produced));
    inRecord.data = in.data();
    outRecord.data = out.data();
    if (c.skip == Skip::kWrongOutputLength) outRecord.length -= 1;
    if (c.skip == Skip::kNullOutput) outRecord.data = nullptr;
    PinFormat* inputs[1] = {&inRecord};
    PinFormat* outputs[1] = {&outRecord};
    const uint32_t* flags = c.skip == Skip::kNotToBeProcessed ? &dontProcess : &process;
    gShared->current = index;
    gShared->watching = 1;
    e.proxy->Process(inputs, outputs, flags);
    gShared->watching = 0;
    ++counts.processCalls;
    if (c.skip == Skip::kNone && (out[0] == kUntouched || out[produced - 1] == kUntouched)) ++counts.untouched;
  }
  if (c.skip != Skip::kStopped) e.proxy->Stop();
  e.proxy->Destroy(1);
}

void RunCases() {
  InitUiForTests();
  gShared->cases = static_cast<int>(sizeof kCases / sizeof kCases[0]);
  for (int i = 0; i < gShared->cases; ++i) RunCase(i, kCases[i]);
}

long SyscallNumber(pid_t child) {
  struct user_regs_struct regs {};
  if (ptrace(PTRACE_GETREGS, child, nullptr, &regs) != 0) return -1;
#if defined(__i386__)
  return regs.orig_eax;
#else
  return static_cast<long>(regs.orig_rax);
#endif
}

TEST(RealTimeContract, ProcessAllocatesNothingTakesNoLockAndMakesNoSystemCall) {
  void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(MAP_FAILED, memory);
  gShared = new (memory) Shared();
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    gShared->traced = ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0;
    if (gShared->traced) raise(SIGSTOP);
    RunCases();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  if (WIFSTOPPED(status)) {
    ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    bool entering = true;
    int pass = 0;
    for (;;) {
      ASSERT_EQ(0, ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(pass))));
      ASSERT_EQ(child, waitpid(child, &status, 0));
      if (WIFEXITED(status) || WIFSIGNALED(status)) break;
      pass = 0;
      if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
        if (entering && gShared->watching) {
          CaseCounts& counts = gShared->counts[gShared->current];
          if (counts.syscalls++ == 0) counts.firstSyscall = SyscallNumber(child);
        }
        entering = !entering;
      } else {
        pass = WSTOPSIG(status);  // a signal of the child's own: delivered
      }
    }
  } else {
    std::printf("[ SKIPPED ] system calls not counted: this machine lets no process be traced\n");
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with status " << status;
  ASSERT_EQ(static_cast<int>(sizeof kCases / sizeof kCases[0]), gShared->cases);
  for (int i = 0; i < gShared->cases; ++i) {
    const CaseCounts& c = gShared->counts[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kCases[i].blocks, c.processCalls);
    EXPECT_EQ(0, c.wrongPath) << "the engine ran another path than the case is for";
    EXPECT_EQ(0, c.untouched) << "blocks left unwritten";
    EXPECT_EQ(0, c.allocations) << "allocations or releases in Process";
    EXPECT_EQ(0, c.locks) << "locks taken in Process";
    EXPECT_EQ(0, c.syscalls) << "system calls in Process, the first number " << c.firstSyscall;
  }
  munmap(memory, sizeof(Shared));
  gShared = nullptr;
}

}  // namespace
