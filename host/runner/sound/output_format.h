// The output's libsndfile format word, chosen before any work: the container from --type or OUT's
// extension (IN's own container when that is IN's extension or there is none) in the
// container's own byte order, the sample encoding from --bits, else IN's encoding where the
// container holds it, else the nearest one it holds; refused with one line when the container
// cannot hold what --bits names, the rate, the channels or the size the output will reach.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How samples reach the file.
enum class SampleKind {
  kInteger,  // PCM of 8 to 32 bits: rounded to nearest (optionally dithered) and clipped here
  kFloat,    // float, double and the float codecs (Vorbis, Opus): written as computed
  kCodec,    // other encodings (A-law, µ-law, ADPCM, ...): clipped to full scale here, encoded by libsndfile
};

struct OutputEncoding {
  int format = 0;  // the libsndfile format word
  SampleKind kind = SampleKind::kFloat;
  int depth = 0;       // bits of an integer encoding, 0 otherwise
  std::string choice;  // why the encoding is not IN's own and --bits did not name it; "" otherwise
};

struct OutputRequest {
  std::string outputPath;
  std::string inputPath;  // empty for the demo signal
  int inputFormat = 0;
  std::string bits;  // --bits, empty: IN's encoding
  bool dither = false;
  int sampleRate = 0;  // the output's
  int channels = 0;
  std::string type;         // --type: the container's extension word ("flac"); empty: OUT's extension
  int64_t frames = 0;       // the output's; -1 when not known before the end (a streamed input)
  bool channelMap = false;  // IN carries a channel map: a WAV output is written as WAVEX, which holds it
};

// False with a one-line message (naming OUT) when the output cannot be written as asked: its
// container cannot hold the input's channels or rate, or what the command line asks.
bool ChooseOutputEncoding(const OutputRequest& request, OutputEncoding& encoding, std::string& error);

// The frames a file of this format and channels holds within 32-bit sizes (INT64_MAX for the
// containers with larger ones, and for encodings of no fixed size).
int64_t MaxFrames(int format, int channels);

// True for a word --type takes: an extension that names a container ("wav", "flac", ".aiff").
bool IsContainerWord(const std::string& word);
// "wav" for "WAV" or ".wav": the form --type keeps.
std::string ContainerWord(const std::string& word);
// The words --type takes, one a container, for help and messages:
// "wav, w64, rf64, aiff, caf, flac, ogg, au" (the other extensions of a container are taken too).
std::string ContainerWords();

// True for a word --bits takes.
bool IsBitsWord(const std::string& word);
// The words --bits takes, for help and messages: "8, 16, 24, 32, f32, f64".
std::string BitsWords();
// Those of one kind (kInteger: PCM, kFloat: floats), with last between the final two: "f32 or f64".
std::string BitsWords(SampleKind kind, const char* last);

// "a, b or c" for last " or ": the words with last between the final two and ", " between the others.
std::string ListWords(const std::vector<std::string>& words, const char* last);

// The kind and depth of a libsndfile format word's encoding.
OutputEncoding ClassifyEncoding(int format);

// "WAV (Microsoft), 32 bit float" for a libsndfile format word.
std::string DescribeFormat(int format);
// The container's short name: "WAV", "WAVEX", "FLAC".
std::string ContainerName(int format);

// The largest rate a FLAC stream holds.
constexpr int kMaxFlacRate = 655350;
