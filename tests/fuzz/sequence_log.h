// The distinct call sequences a fuzz run has tried (each a 64-bit FNV-1a hash over what one input
// called, and for the signal-processing primitives what each call answered). At the end of the
// run the count goes to stderr; with TARVEX_FUZZ_SEQUENCES naming a folder, the hashes also go to
// a file of their own there, one per line, so that a run of several workers can count the union.
#pragma once

#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>

class SequenceLog {
 public:
  explicit SequenceLog(const char* label) : label_(label) {}
  ~SequenceLog() {
    std::fprintf(stderr, "%s: distinct %s sequences: %zu\n", program_, label_, seen_.size());
    const char* folder = std::getenv("TARVEX_FUZZ_SEQUENCES");
    if (folder == nullptr || *folder == '\0') return;
    const std::string path = std::string(folder) + "/" + program_ + "-" + std::to_string(getpid()) + ".txt";
    if (FILE* f = std::fopen(path.c_str(), "w")) {
      for (uint64_t h : seen_) std::fprintf(f, "%016" PRIx64 "\n", h);
      std::fclose(f);
    }
  }
  SequenceLog(const SequenceLog&) = delete;
  SequenceLog& operator=(const SequenceLog&) = delete;

  void Begin() { hash_ = 1469598103934665603ull; }
  void Add(uint64_t v) { hash_ = (hash_ ^ v) * 1099511628211ull; }
  void End() { seen_.insert(hash_); }
  void SetProgram(const char* program) { program_ = program; }

 private:
  const char* label_;
  const char* program_ = "fuzz";
  uint64_t hash_ = 1469598103934665603ull;
  std::unordered_set<uint64_t> seen_;
};
