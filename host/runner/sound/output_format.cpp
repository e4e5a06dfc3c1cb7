#include "host/runner/sound/output_format.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <vector>

namespace {

struct Container {
  const char* extension;
  int major;
  bool named;  // given where the words are listed (help, messages); false: an alias, taken quietly
};

// The containers OUT's extension can name.
constexpr Container kContainers[] = {
    {"wav", SF_FORMAT_WAV, true},    {"wave", SF_FORMAT_WAV, false}, {"w64", SF_FORMAT_W64, true},
    {"rf64", SF_FORMAT_RF64, true},  {"aiff", SF_FORMAT_AIFF, true}, {"aif", SF_FORMAT_AIFF, true},
    {"aifc", SF_FORMAT_AIFF, false}, {"caf", SF_FORMAT_CAF, true},   {"flac", SF_FORMAT_FLAC, true},
    {"ogg", SF_FORMAT_OGG, true},    {"oga", SF_FORMAT_OGG, false},  {"au", SF_FORMAT_AU, true},
    {"snd", SF_FORMAT_AU, false},
};

struct BitsChoice {
  const char* word;
  int subtypes[2];  // tried in turn: the first the container takes
};

// The words --bits takes.
constexpr BitsChoice kBits[] = {
    {"8", {SF_FORMAT_PCM_S8, SF_FORMAT_PCM_U8}},
    {"16", {SF_FORMAT_PCM_16, 0}},
    {"24", {SF_FORMAT_PCM_24, 0}},
    {"32", {SF_FORMAT_PCM_32, 0}},
    {"f32", {SF_FORMAT_FLOAT, 0}},
    {"f64", {SF_FORMAT_DOUBLE, 0}},
};

// ".wav, .w64, .rf64, .aiff, .aif, .caf, .flac, .ogg, .au": every extension named.
std::string KnownExtensions() {
  std::vector<std::string> words;
  for (const Container& c : kContainers) {
    if (c.named) words.push_back(std::string(".") + c.extension);
  }
  return ListWords(words, ", ");
}

// The lower-case extension of the path's last name ("" for none or a leading dot only).
std::string Extension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = base.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return "";
  std::string ext = base.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool Writable(int format, int rate, int channels) {
  // MP3 is never written (libsndfile's format check passes it in WAV, and writing then fails).
  const int subtype = format & SF_FORMAT_SUBMASK;
  if (subtype == SF_FORMAT_MPEG_LAYER_I || subtype == SF_FORMAT_MPEG_LAYER_II || subtype == SF_FORMAT_MPEG_LAYER_III) {
    return false;
  }
  SF_INFO info{};
  info.format = format;
  info.samplerate = rate;
  info.channels = channels;
  return sf_format_check(&info) != 0;
}

std::string MajorName(int format) {
  const std::string text = DescribeFormat(format);
  return text.substr(0, text.find(','));
}

std::string SubtypeName(int format) {
  const std::string text = DescribeFormat(format);
  const size_t comma = text.find(", ");
  return comma == std::string::npos ? text : text.substr(comma + 2);
}

// The --bits words the container takes, "--bits 8, 16 or 24", or "" for none.
std::string BitsTheContainerTakes(int major, int rate, int channels) {
  std::vector<std::string> words;
  for (const BitsChoice& b : kBits) {
    for (int subtype : b.subtypes) {
      if (subtype != 0 && Writable(major | subtype, rate, channels)) {
        words.push_back(b.word);
        break;
      }
    }
  }
  return words.empty() ? "" : "--bits " + ListWords(words, " or ");
}

// Bytes per sample of the encodings whose size is known in advance, 0 for the others.
int64_t BytesPerSample(int subtype) {
  switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: return 1;
    case SF_FORMAT_PCM_16: return 2;
    case SF_FORMAT_PCM_24: return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 4;
    case SF_FORMAT_DOUBLE: return 8;
    default: return 0;
  }
}

// Containers whose sizes are 64-bit (or that have none); every other keeps 32-bit chunk sizes.
bool HasNoSizeLimit(int major) {
  return major == SF_FORMAT_W64 || major == SF_FORMAT_RF64 || major == SF_FORMAT_CAF || major == SF_FORMAT_FLAC ||
         major == SF_FORMAT_OGG || major == SF_FORMAT_RAW;
}

std::string Gigabytes(int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f GiB", static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0));
  return text;
}

// Encodings that fill their last block with silence: written in them, OUT would not have the
// length it must (and reads back longer than it was written).
bool PadsToWholeBlocks(int subtype) {
  switch (subtype) {
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_GSM610:
    case SF_FORMAT_G721_32:
    case SF_FORMAT_G723_24:
    case SF_FORMAT_G723_40:
    case SF_FORMAT_VOX_ADPCM:
    case SF_FORMAT_NMS_ADPCM_16:
    case SF_FORMAT_NMS_ADPCM_24:
    case SF_FORMAT_NMS_ADPCM_32: return true;
    default: return false;
  }
}

// The encoding for IN's samples where OUT's container cannot hold IN's own, 0 for none:
// integer PCM of IN's depth (or the deepest the container takes), floats as floats where the
// container takes them and otherwise 24 bits, a lossy or other coded input in 24 bits into FLAC
// and in 16 bits elsewhere; Ogg's own Vorbis where no PCM is held.
int NearestEncoding(int major, int inputFormat, int rate, int channels) {
  const OutputEncoding in = ClassifyEncoding(inputFormat);
  const int subtype = inputFormat & SF_FORMAT_SUBMASK;
  const bool lossy = in.kind == SampleKind::kCodec || subtype == SF_FORMAT_VORBIS || subtype == SF_FORMAT_OPUS;
  std::vector<int> order;
  if (in.kind == SampleKind::kInteger) {
    if (in.depth == 8) order = {SF_FORMAT_PCM_S8, SF_FORMAT_PCM_U8};
    if (in.depth == 16) order = {SF_FORMAT_PCM_16};
    if (in.depth == 24) order = {SF_FORMAT_PCM_24};
    if (in.depth == 32) order = {SF_FORMAT_PCM_32};
    order.insert(order.end(), {SF_FORMAT_PCM_24, SF_FORMAT_PCM_16, SF_FORMAT_PCM_S8, SF_FORMAT_PCM_U8});
  } else if (lossy) {
    order = major == SF_FORMAT_FLAC ? std::vector<int>{SF_FORMAT_PCM_24, SF_FORMAT_PCM_16}
                                    : std::vector<int>{SF_FORMAT_PCM_16, SF_FORMAT_PCM_24};
  } else {
    order = {subtype == SF_FORMAT_DOUBLE ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT, SF_FORMAT_FLOAT, SF_FORMAT_DOUBLE,
             SF_FORMAT_PCM_24, SF_FORMAT_PCM_16};
  }
  order.push_back(SF_FORMAT_VORBIS);
  for (int s : order) {
    if (Writable(major | s, rate, channels)) return s;
  }
  return 0;
}

}  // namespace

std::string DescribeFormat(int format) {
  std::string text;
  SF_FORMAT_INFO major{}, subtype{};
  major.format = format & SF_FORMAT_TYPEMASK;
  subtype.format = format & SF_FORMAT_SUBMASK;
  text = sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major) == 0 && major.name ? major.name : "unknown";
  text += ", ";
  text += sf_command(nullptr, SFC_GET_FORMAT_INFO, &subtype, sizeof subtype) == 0 && subtype.name ? subtype.name
                                                                                                  : "unknown";
  return text;
}

std::string ContainerName(int format) {
  const std::string text = DescribeFormat(format);
  return text.substr(0, text.find_first_of(" ,"));
}

int64_t MaxFrames(int format, int channels) {
  const int64_t perSample = BytesPerSample(format & SF_FORMAT_SUBMASK);
  // With room for the header and the strings.
  const int64_t limit = int64_t{0xFFFFFFFF} - 65536;
  if (HasNoSizeLimit(format & SF_FORMAT_TYPEMASK) || perSample == 0 || channels <= 0) return INT64_MAX;
  return limit / (perSample * channels);
}

std::string ContainerWord(const std::string& word) {
  std::string w = word.empty() || word[0] != '.' ? word : word.substr(1);
  for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return w;
}

bool IsContainerWord(const std::string& word) {
  const std::string w = ContainerWord(word);
  return std::any_of(std::begin(kContainers), std::end(kContainers),
                     [&](const Container& c) { return w == c.extension; });
}

std::string ContainerWords() {
  std::vector<std::string> words;
  std::vector<int> majors;
  for (const Container& c : kContainers) {
    if (!c.named || std::find(majors.begin(), majors.end(), c.major) != majors.end()) continue;
    majors.push_back(c.major);
    words.push_back(c.extension);
  }
  return ListWords(words, ", ");
}

bool IsBitsWord(const std::string& word) {
  return std::any_of(std::begin(kBits), std::end(kBits), [&](const BitsChoice& b) { return word == b.word; });
}

std::string BitsWords() {
  std::vector<std::string> words;
  for (const BitsChoice& b : kBits) words.push_back(b.word);
  return ListWords(words, ", ");
}

std::string BitsWords(SampleKind kind, const char* last) {
  std::vector<std::string> words;
  for (const BitsChoice& b : kBits) {
    if (ClassifyEncoding(b.subtypes[0]).kind == kind) words.push_back(b.word);
  }
  return ListWords(words, last);
}

std::string ListWords(const std::vector<std::string>& words, const char* last) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) text += (i == 0 ? "" : i + 1 == words.size() ? last : ", ") + words[i];
  return text;
}

OutputEncoding ClassifyEncoding(int format) {
  OutputEncoding e;
  e.format = format;
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      e.kind = SampleKind::kInteger;
      e.depth = 8;
      break;
    case SF_FORMAT_PCM_16:
      e.kind = SampleKind::kInteger;
      e.depth = 16;
      break;
    case SF_FORMAT_PCM_24:
      e.kind = SampleKind::kInteger;
      e.depth = 24;
      break;
    case SF_FORMAT_PCM_32:
      e.kind = SampleKind::kInteger;
      e.depth = 32;
      break;
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS: e.kind = SampleKind::kFloat; break;
    default: e.kind = SampleKind::kCodec; break;
  }
  return e;
}

namespace {

// The container OUT names (--type, else OUT's extension; IN's own for IN's extension or none) in
// its own byte order (a big-endian input does not make a big-endian output), when it can be
// written at the rate and channels.
bool ChooseContainer(const OutputRequest& request, int& major, std::string& error) {
  const std::string& out = request.outputPath;
  const std::string ext = request.type.empty() ? Extension(out) : ContainerWord(request.type);
  const int rate = request.sampleRate, channels = request.channels;
  const int inputMajor = request.inputFormat & SF_FORMAT_TYPEMASK;
  const int inputSubtype = request.inputFormat & SF_FORMAT_SUBMASK;
  if (ext == "mp3" || ((ext.empty() || ext == Extension(request.inputPath)) && inputMajor == SF_FORMAT_MPEG)) {
    error = out + ": MP3 output is not written (name a " + KnownExtensions() + " file)";
    return false;
  }
  if (ext.empty() || (!request.inputPath.empty() && ext == Extension(request.inputPath))) {
    major = inputMajor;
  } else {
    for (const Container& c : kContainers) {
      if (ext == c.extension) major = c.major;
    }
    if (major == 0) {
      error = out + ": the extension '." + ext + "' names no container that is written (" + KnownExtensions() +
              ", or IN's own)";
      return false;
    }
  }
  if (!Writable(major | SF_FORMAT_PCM_16, rate, channels) && !Writable(major | SF_FORMAT_VORBIS, rate, channels) &&
      !Writable(major | inputSubtype, rate, channels) && !Writable(major | SF_FORMAT_FLOAT, rate, channels)) {
    error = out + ": " + MajorName(major) + " cannot be written with " + std::to_string(channels) + " channels at " +
            std::to_string(rate) + " Hz";
    return false;
  }
  if (major == SF_FORMAT_FLAC && rate > kMaxFlacRate) {
    error = out + ": FLAC holds rates up to " + std::to_string(kMaxFlacRate) + " Hz, not " + std::to_string(rate) +
            " (choose another container)";
    return false;
  }
  return true;
}

// The sample encoding in the container: what --bits names, else IN's own where the container
// holds it, else the nearest it holds, with the reason in choice.
bool ChooseSubtype(const OutputRequest& request, int major, int& subtype, std::string& choice, std::string& error) {
  const std::string& out = request.outputPath;
  const int rate = request.sampleRate, channels = request.channels;
  const int inputSubtype = request.inputFormat & SF_FORMAT_SUBMASK;
  subtype = 0;
  if (!request.bits.empty()) {
    for (const BitsChoice& b : kBits) {
      if (request.bits != b.word) continue;
      for (int s : b.subtypes) {
        if (s != 0 && subtype == 0 && Writable(major | s, rate, channels)) subtype = s;
      }
      if (subtype == 0) {
        const std::string takes = BitsTheContainerTakes(major, rate, channels);
        error = out + ": " + MajorName(major) + " cannot hold " + SubtypeName(b.subtypes[0]) + " samples (--bits " +
                request.bits + "); " + (takes.empty() ? "leave out --bits for its own encoding" : "it takes " + takes);
        return false;
      }
    }
  } else if (Writable(major | inputSubtype, rate, channels) && !PadsToWholeBlocks(inputSubtype)) {
    subtype = inputSubtype;
  } else {
    subtype = NearestEncoding(major, request.inputFormat, rate, channels);
    if (subtype == 0) {
      const std::string takes = BitsTheContainerTakes(major, rate, channels);
      error = out + ": " + MajorName(major) + " holds no encoding that IN's " + SubtypeName(request.inputFormat) +
              " samples can be written in" + (takes.empty() ? "; choose another container" : "; choose " + takes);
      return false;
    }
    choice = SubtypeName(subtype) + ", as " +
             (PadsToWholeBlocks(inputSubtype)
                  ? "IN's " + SubtypeName(request.inputFormat) + " would round the length up to whole blocks"
                  : MajorName(major) + " cannot hold IN's " + SubtypeName(request.inputFormat)) +
             " (--bits chooses another)";
  }
  return true;
}

// The size the data will reach, with room for the header and the strings, against what the
// container's sizes hold.
bool CheckSize(const OutputRequest& request, int major, int subtype, std::string& error) {
  const std::string& out = request.outputPath;
  const int rate = request.sampleRate, channels = request.channels;
  const int64_t perSample = BytesPerSample(subtype);
  // The format chunk of WAV, W64 and RF64 gives the bytes per second in 32 bits.
  const int64_t bytesPerSecond = int64_t{rate} * channels * perSample;
  if ((major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_W64 || major == SF_FORMAT_RF64) &&
      bytesPerSecond > int64_t{0xFFFFFFFF}) {
    error = out + ": " + std::to_string(bytesPerSecond) + " bytes per second is more than a " + MajorName(major) +
            " header holds (4294967295); name a .caf file, or ask fewer --bits";
    return false;
  }
  if (request.frames > MaxFrames(major | subtype, channels)) {
    error = out + ": " + Gigabytes(request.frames * perSample * channels) + " of samples is more than " +
            MajorName(major) + " holds (4 GiB); name a .rf64 or .w64 file";
    return false;
  }
  return true;
}

}  // namespace

bool ChooseOutputEncoding(const OutputRequest& request, OutputEncoding& encoding, std::string& error) {
  int major = 0, subtype = 0;
  std::string choice;
  if (!ChooseContainer(request, major, error) || !ChooseSubtype(request, major, subtype, choice, error)) {
    return false;
  }
  if (major == SF_FORMAT_WAV && request.channelMap &&
      Writable(SF_FORMAT_WAVEX | subtype, request.sampleRate, request.channels)) {
    major = SF_FORMAT_WAVEX;
  }
  encoding = ClassifyEncoding(major | subtype);
  encoding.choice = choice;
  if (request.dither && !(encoding.kind == SampleKind::kInteger && encoding.depth <= 16)) {
    error = "--dither applies to integer outputs of 16 bits or fewer, not " + SubtypeName(encoding.format);
    return false;
  }
  return CheckSize(request, major, subtype, error);
}
