// The finished output read back as any reader will see it, before it may replace anything: a
// file libsndfile wrote without complaint can still fail to read back as it was meant (a codec's
// last frames, a header rewritten when the file closed). Knows nothing of the effect or the
// command line.
#pragma once

#include <cstdint>
#include <string>

#include "host/runner/sound/sound_tags.h"

// What is wrong with the finished file at fd (which stays the caller's; -1 when it could not be
// opened): "" when it reads back in the format word's container and encoding, with the channels,
// rate and frames written; otherwise "it reads back as ...". The tags it holds go into strings
// when it can be read at all.
std::string ReadBackProblem(int fd, int format, int channels, int sampleRate, int64_t frames, SoundStrings& strings);
