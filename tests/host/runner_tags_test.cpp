// String tags whose text is not UTF-8 (RIFF INFO text is 8-bit, mostly Windows-1252): made UTF-8
// for the containers whose comments must be (FLAC, Ogg) and named in the summary, kept byte for
// byte for the others; no such tag may fail a run or the batch it is in.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "tests/host/runner_harness.h"

namespace {

using Tags = std::vector<std::pair<int, std::string>>;

Sound Tagged(const Tags& tags) {
  Sound s;
  s.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  s.rate = 8000;
  s.channels = 1;
  s.frames = 400;
  for (int i = 0; i < 400; ++i) s.samples.push_back(0.3 * ((i * 37) % 101 - 50) / 50.0);
  s.strings = tags;
  return s;
}

std::string TagText(const Sound& s, int id) {
  for (const auto& [i, text] : s.strings) {
    if (i == id) return text;
  }
  return "(none)";
}

struct TextCase {
  const char* name;
  Tags given;      // as the input holds them
  Tags utf8;       // as a FLAC or Ogg output holds them
  std::vector<int> converted;  // the tags the summary says were made UTF-8
};

const TextCase kTexts[] = {
    {"latin1_artist_beside_a_title",
     {{SF_STR_TITLE, "Title"}, {SF_STR_ARTIST, "Caf\xe9"}},
     {{SF_STR_TITLE, "Title"}, {SF_STR_ARTIST, "Caf\xc3\xa9"}},
     {SF_STR_ARTIST}},
    {"latin1_artist_alone", {{SF_STR_ARTIST, "Caf\xe9"}}, {{SF_STR_ARTIST, "Caf\xc3\xa9"}}, {SF_STR_ARTIST}},
    {"latin1_first_then_good_ones",
     {{SF_STR_TITLE, "\xc0 la carte"}, {SF_STR_ARTIST, "Band"}, {SF_STR_COMMENT, "ok"}},
     {{SF_STR_TITLE, "\xc3\x80 la carte"}, {SF_STR_ARTIST, "Band"}, {SF_STR_COMMENT, "ok"}},
     {SF_STR_TITLE}},
    {"every_tag_latin1",
     {{SF_STR_TITLE, "\xe9t\xe9"}, {SF_STR_ARTIST, "M\xfcller"}, {SF_STR_COMMENT, "na\xefve"},
      {SF_STR_COPYRIGHT, "\xa9 them"}, {SF_STR_ALBUM, "\xbf\xf1"}, {SF_STR_GENRE, "\xff"}},
     {{SF_STR_TITLE, "\xc3\xa9t\xc3\xa9"}, {SF_STR_ARTIST, "M\xc3\xbcller"}, {SF_STR_COMMENT, "na\xc3\xafve"},
      {SF_STR_COPYRIGHT, "\xc2\xa9 them"}, {SF_STR_ALBUM, "\xc2\xbf\xc3\xb1"}, {SF_STR_GENRE, "\xc3\xbf"}},
     {SF_STR_TITLE, SF_STR_ARTIST, SF_STR_COMMENT, SF_STR_COPYRIGHT, SF_STR_ALBUM, SF_STR_GENRE}},
    // Windows-1252's own letters (euro sign, dashes, quotes) and an unassigned byte, as Latin-1.
    {"windows1252_punctuation",
     {{SF_STR_TITLE, "\x80 5 \x96 \x93quoted\x94 \x81"}, {SF_STR_ARTIST, "x"}},
     {{SF_STR_TITLE, "\xe2\x82\xac 5 \xe2\x80\x93 \xe2\x80\x9cquoted\xe2\x80\x9d \xc2\x81"}, {SF_STR_ARTIST, "x"}},
     {SF_STR_TITLE}},
    {"utf8_kept_as_it_is",
     {{SF_STR_TITLE, "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"}, {SF_STR_ARTIST, "Band"}},
     {{SF_STR_TITLE, "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"}, {SF_STR_ARTIST, "Band"}},
     {}},
    // Not UTF-8 though near it: an overlong slash, a surrogate, a sequence cut at the end.
    {"overlong_sequence",
     {{SF_STR_TITLE, "a\xc0\xaf"}, {SF_STR_ARTIST, "b"}},
     {{SF_STR_TITLE, "a\xc3\x80\xc2\xaf"}, {SF_STR_ARTIST, "b"}},
     {SF_STR_TITLE}},
    {"surrogate",
     {{SF_STR_ARTIST, "b"}, {SF_STR_COMMENT, "\xed\xa0\x80"}},
     {{SF_STR_ARTIST, "b"}, {SF_STR_COMMENT, "\xc3\xad\xc2\xa0\xe2\x82\xac"}},
     {SF_STR_COMMENT}},
    {"cut_sequence_at_the_end",
     {{SF_STR_TITLE, "Caf\xc3"}, {SF_STR_ARTIST, "b"}},
     {{SF_STR_TITLE, "Caf\xc3\x83"}, {SF_STR_ARTIST, "b"}},
     {SF_STR_TITLE}},
    // UTF-8 that FLAC still refuses: U+FFFF becomes the replacement character.
    {"noncharacter_u_ffff",
     {{SF_STR_TITLE, "a\xef\xbf\xbf"}, {SF_STR_ARTIST, "b"}},
     {{SF_STR_TITLE, "a\xef\xbf\xbd"}, {SF_STR_ARTIST, "b"}},
     {SF_STR_TITLE}},
};

struct ContainerCase {
  const char* out;
  bool utf8;  // its comments must be UTF-8
};

const ContainerCase kContainers[] = {{"o.flac", true}, {"o.ogg", true}, {"o.wav", false}, {"o.caf", false}};

std::ostream& operator<<(std::ostream& out, const TextCase& c) { return out << c.name; }
std::ostream& operator<<(std::ostream& out, const ContainerCase& c) { return out << c.out; }

class RunnerTagText : public ::testing::TestWithParam<std::tuple<TextCase, ContainerCase>> {};

TEST_P(RunnerTagText, IsMadeUtf8WhereTheContainerNeedsItAndKeptElsewhere) {
  const auto& [text, container] = GetParam();
  ScratchFolder folder;
  const std::string in = folder.Path("in.wav"), out = folder.Path(container.out);
  ASSERT_TRUE(WriteSound(in, Tagged(text.given)));
  const RunResult run = RunTarvex({"-u", "2", in, out});
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  EXPECT_EQ((std::vector<std::string>{"in.wav", container.out}), folder.Listing()) << "nothing else left";

  Sound o;
  ASSERT_TRUE(ReadSound(out, o));
  for (const auto& [id, want] : container.utf8 ? text.utf8 : text.given) {
    EXPECT_EQ(want, TagText(o, id)) << "tag " << id;
  }
  std::smatch line;
  ASSERT_TRUE(std::regex_search(run.err, line, std::regex("\n  tags:    ([^\n]*)"))) << run.err;
  const std::string summary = line[1];
  for (const auto& tag : text.given) {
    const std::string name = tag.first == SF_STR_TITLE     ? "title"
                             : tag.first == SF_STR_ARTIST  ? "artist"
                             : tag.first == SF_STR_COMMENT ? "comment"
                             : tag.first == SF_STR_COPYRIGHT ? "copyright"
                             : tag.first == SF_STR_ALBUM   ? "album"
                                                           : "genre";
    const bool converted = container.utf8 && std::count(text.converted.begin(), text.converted.end(), tag.first) > 0;
    EXPECT_EQ(converted, summary.find(name + " (read as Latin-1, made UTF-8)") != std::string::npos) << summary;
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, RunnerTagText, ::testing::Combine(::testing::ValuesIn(kTexts), ::testing::ValuesIn(kContainers)),
                         [](const ::testing::TestParamInfo<std::tuple<TextCase, ContainerCase>>& info) {
                           const std::string out = std::get<1>(info.param).out;
                           return std::string(std::get<0>(info.param).name) + "_to_" + out.substr(2);
                         });

// One such file among good ones in a batch into FLAC: every file converted, each with its tags.
TEST(RunnerTagTextBatch, EveryFileIsConverted) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder.Path("in"));
  std::filesystem::create_directory(folder.Path("out"));
  const std::vector<std::pair<std::string, Tags>> inputs = {
      {"a.wav", {{SF_STR_TITLE, "First"}}},
      {"b.wav", {{SF_STR_ARTIST, "Caf\xe9"}, {SF_STR_TITLE, "Title"}}},
      {"c.wav", {{SF_STR_COMMENT, "Third"}}},
  };
  std::vector<std::string> args = {"-u", "2", "-t", "flac"};
  for (const auto& [name, tags] : inputs) {
    ASSERT_TRUE(WriteSound(folder.Path("in/" + name), Tagged(tags)));
    args.push_back(folder.Path("in/" + name));
  }
  args.push_back(folder.Path("out/"));
  const RunResult run = RunTarvex(args);
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  for (const auto& [name, tags] : inputs) {
    Sound o;
    const std::string out = "out/" + name.substr(0, 1) + ".flac";
    ASSERT_TRUE(ReadSound(folder.Path(out), o)) << out;
    EXPECT_EQ(tags.front().second == "Caf\xe9" ? "Caf\xc3\xa9" : tags.front().second, TagText(o, tags.front().first))
        << out;
  }
  EXPECT_EQ(8u, folder.Listing().size()) << "in/, out/, three inputs and three outputs only";
}

}  // namespace
