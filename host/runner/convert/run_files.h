// How a run commits what it writes: the output sound and, with --save-state, the saved state.
// Each is written under a temporary name beside its path (AtomicFile) and replaces nothing until
// CommitRunFiles puts them in place together. A batch commits each of its files so, on its own,
// into a folder that BatchFolder makes when it is missing and removes again should no file
// reach it, also when a fatal signal ends the batch (it is registered in temporary_files.h).
#pragma once

#include <string>
#include <vector>

#include "host/runner/sound/output_sound.h"
#include "host/runner/sound/sound_metadata.h"
#include "host/runner/system/atomic_file.h"

// The output of one conversion while it is written: the sound at its path in its encoding, and
// what it carries beside the samples.
struct RunOutput {
  std::string path;  // as OUT names it ("-": standard output)
  OutputEncoding encoding;
  OutputSound sound;
  std::vector<std::string> tagsRefused;   // by the container, as the tags were set
  SoundMetadata metadata;                 // at the output's rate, as far as the container holds it
  std::vector<std::string> metadataLost;  // what of IN's metadata the output does not carry
};

// Both files finished and checked before either replaces anything, so that a saved state
// appears only with the output it was saved for; state null: no state is saved. False with a
// one-line message, neither file in place, otherwise.
bool CommitRunFiles(OutputSound& output, AtomicFile* state, std::string& error);

// The folder of a batch (DIR). A name with a trailing slash is made when missing.
class BatchFolder {
 public:
  BatchFolder() = default;
  ~BatchFolder() { Keep(); }
  BatchFolder(const BatchFolder&) = delete;
  BatchFolder& operator=(const BatchFolder&) = delete;

  // False with a one-line message when there is no such folder and it cannot be made.
  bool Open(const std::string& path, std::string& error);
  // The batch ends with no file in the folder: a folder it made is removed again.
  void Unmake();
  // The folder stays as it is: no longer removed on interruption. A process that converts one
  // file of the batch calls it, so that its own end never takes the folder from the others.
  void Keep();

 private:
  std::string path_;
  bool made_ = false;
  int slot_ = -1;  // its registration while it may still be removed
};
