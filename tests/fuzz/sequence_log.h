// The distinct call sequences a fuzz run has tried (each a 64-bit FNV-1a hash over what one input
// called, and for the signal-processing primitives what each call answered). At the end of the
// run the count goes to stderr; with TARVEX_FUZZ_SEQUENCES naming a folder, the hashes also go to
// a file of their own there, one per line, so that a run of several workers can count the union.
//
// The hashes sit in an open-addressing table, so recording a new one allocates nothing: libFuzzer
// reruns every input after which more blocks are held than before under its leak checker, and a
// node-based set made that happen for every new sequence (a quarter of all inputs, each rerun with
// a scan of the whole heap). A table that fills past half is doubled, which frees as much as it
// takes.
#pragma once

#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

class SequenceLog {
 public:
  explicit SequenceLog(const char* label) : label_(label), slots_(size_t{1} << 20, 0) {}
  ~SequenceLog() {
    std::fprintf(stderr, "%s: distinct %s sequences: %zu\n", program_, label_, count_);
    const char* folder = std::getenv("TARVEX_FUZZ_SEQUENCES");
    if (folder == nullptr || *folder == '\0') return;
    const std::string path = std::string(folder) + "/" + program_ + "-" + std::to_string(getpid()) + ".txt";
    if (FILE* f = std::fopen(path.c_str(), "w")) {
      for (uint64_t h : slots_) {
        if (h != 0) std::fprintf(f, "%016" PRIx64 "\n", h);
      }
      if (zeroSeen_) std::fprintf(f, "%016" PRIx64 "\n", uint64_t{0});
      std::fclose(f);
    }
  }
  SequenceLog(const SequenceLog&) = delete;
  SequenceLog& operator=(const SequenceLog&) = delete;

  void Begin() { hash_ = 1469598103934665603ull; }
  void Add(uint64_t v) { hash_ = (hash_ ^ v) * 1099511628211ull; }
  void End() {
    if (hash_ == 0) {  // 0 marks a free slot, so the one hash of 0 is kept aside
      if (!zeroSeen_) ++count_;
      zeroSeen_ = true;
      return;
    }
    if (Insert(slots_, hash_)) ++count_;
    if (2 * count_ > slots_.size()) Grow();
  }
  void SetProgram(const char* program) { program_ = program; }

 private:
  // Places h in the table (linear probing from its low bits); false when it is there already.
  static bool Insert(std::vector<uint64_t>& table, uint64_t h) {
    const size_t mask = table.size() - 1;
    for (size_t i = static_cast<size_t>(h) & mask;; i = (i + 1) & mask) {
      if (table[i] == h) return false;
      if (table[i] == 0) {
        table[i] = h;
        return true;
      }
    }
  }
  void Grow() {
    std::vector<uint64_t> bigger(2 * slots_.size(), 0);
    for (uint64_t h : slots_) {
      if (h != 0) Insert(bigger, h);
    }
    slots_.swap(bigger);
  }

  const char* label_;
  const char* program_ = "fuzz";
  uint64_t hash_ = 1469598103934665603ull;
  std::vector<uint64_t> slots_;
  size_t count_ = 0;
  bool zeroSeen_ = false;
};
