// PLACEHOLDER (to be replaced by the window layer): the module state scope.
#pragma once
class ModuleStateScope {
 public:
  ModuleStateScope() noexcept {}
  ~ModuleStateScope() {}
};
