/*
 * Loads a plug-in library and resolves its two entry points, with one branch for Windows and one
 * for dlopen systems. Open succeeds only when both are found and otherwise ends closed with a
 * message. The function pointers are usable only while the handle is held.
 */
#include "host/refhost/plugin_module.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#include <climits>
#endif

bool PluginModule::Open(const std::string& path) {
  // Reopening drops the previous module first, so pointers taken from it become invalid even if
  // this load fails.
  Close();
#ifdef _WIN32
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) {
    error_ = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  handle_ = module;
#else
  // RTLD_NOW makes an unresolved function fail here instead of at its first call.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    error_ = "cannot load " + path + ": " + (why ? why : "unknown error");
    return false;
  }
#endif
  loadEffect = reinterpret_cast<LoadEffectFn>(Symbol("LoadEffect"));
  getInfoEffect = reinterpret_cast<GetInfoEffectFn>(Symbol("GetInfoEffect"));
  if (loadEffect == nullptr || getInfoEffect == nullptr) {
    error_ = path + " does not export LoadEffect and GetInfoEffect";
    // Close leaves error_ alone, so the message survives.
    Close();
    return false;
  }
  return true;
}

void PluginModule::Close() {
  if (handle_ != nullptr) {
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
  }
  // Clearing the handle makes a second Close harmless, as when the destructor follows an explicit
  // one.
  handle_ = nullptr;
  loadEffect = nullptr;
  getInfoEffect = nullptr;
}

void* PluginModule::Symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
#ifdef _WIN32
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
  return dlsym(handle_, name);
#endif
}

void* PluginModule::SymbolByOrdinal(int ordinal) const {
#ifdef _WIN32
  if (handle_ == nullptr) return nullptr;
  // Windows takes an ordinal in the low 16 bits of the name pointer, with the upper bits zero.
  return reinterpret_cast<void*>(
      GetProcAddress(static_cast<HMODULE>(handle_), reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(ordinal))));
#else
  (void)ordinal;
  return nullptr;
#endif
}

std::string PluginModule::DefaultPath() {
  if (const char* given = std::getenv("TARVEX_PLUGIN")) {
    // An empty variable counts as unset.
    if (*given != '\0') return given;
  }
  std::string folder;
#ifdef _WIN32
  char buffer[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  // A result equal to MAX_PATH means a truncated path, so folder stays empty and the bare file
  // name is returned.
  if (n > 0 && n < MAX_PATH) folder.assign(buffer, n);
  const size_t slash = folder.find_last_of("\\/");
  folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
  return folder + "tarvex.dll";
#else
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // readlink adds no terminator, so its count sets the length.
  if (n > 0) folder.assign(buffer, static_cast<size_t>(n));
  const size_t slash = folder.find_last_of('/');
  // The "./" matters: dlopen searches the library paths for a name without a slash.
  folder = slash == std::string::npos ? std::string("./") : folder.substr(0, slash + 1);
  // Beside the program (the build tree), else where an installation puts it: lib/tarvex/ of
  // the same prefix (TARVEX_INSTALLED_MODULE, relative to the program's folder unless absolute).
  const std::string beside = folder + "libtarvex.so";
#ifdef TARVEX_INSTALLED_MODULE
  if (access(beside.c_str(), F_OK) != 0) {
    const std::string installed = TARVEX_INSTALLED_MODULE;
    const std::string path = installed[0] == '/' ? installed : folder + installed;
    if (access(path.c_str(), F_OK) == 0) return path;
  }
#endif
  // Also returned when neither file exists, so Open's error names this path.
  return beside;
#endif
}
