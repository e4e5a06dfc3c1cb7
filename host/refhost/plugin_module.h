// Loads a built plug-in module the way the host application does: by path, then its two
// exports by name (and, on Windows, by ordinal). Used by the tests and the runner.
#pragma once

#include <string>

#include "effect/abi.h"

class PluginModule {
 public:
  PluginModule() = default;
  ~PluginModule() { Close(); }
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  // Opens the module and finds both exports; false with error() set otherwise.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }

  LoadEffectFn loadEffect = nullptr;
  GetInfoEffectFn getInfoEffect = nullptr;

  // Looks up any exported name; null when it is not exported.
  void* Symbol(const char* name) const;
  // Windows only: the export at an ordinal (null elsewhere or when there is none).
  void* SymbolByOrdinal(int ordinal) const;

  // The module built beside the running program: tarvex.dll or libtarvex.so in the program's
  // folder (on Linux, when there is none there, the installed one in ../lib/tarvex/), unless
  // TARVEX_PLUGIN names another path (tests and the runner's --plugin).
  static std::string DefaultPath();

 private:
  void* handle_ = nullptr;
  std::string error_;
};
