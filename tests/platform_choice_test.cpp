/*
 * Checks the sound settings as text: parsing key=value lines over a set of defaults, formatting
 * them, and merging new values into text that a person may have edited. Loading and saving put
 * files around these steps: a load passes on the parser's warnings with the path in front, and a
 * save keeps what the file already held. A bad line costs only itself, so the tests compare the
 * resulting choice and the exact warnings side by side.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>
#include <string>

#include "platform/sound_choice.h"
#include "support/fixture.h"

namespace sv {
namespace {

using test::ScopedEnv;

TEST(SoundChoiceFile, RoundTripsThroughTheFile) {
  test::TempDir dir;
  // The test does not make the directories "a" and "b"; saving has to create them.
  const auto path = dir.Path() / "a" / "b" / "sound.conf";
  const SoundChoice choice{"Built-in Audio Analog Stereo", 22050, false};
  ASSERT_EQ(SaveSoundChoice(path, choice), SettingsSaved::kSaved);
  // The defaults passed in differ from the saved choice in device, rate and stereo, so equality
  // shows that the values came from the file.
  EXPECT_EQ(LoadSoundChoice(path, SoundChoice{}), choice);
  // Volume and latency are at their defaults here and get no line.
  EXPECT_EQ(FormatSoundChoice(SoundChoice{"none", 11025, true}), "device=none\nrate=11025\nstereo=1\n");
}

TEST(SoundChoiceFile, SkipsALineThatDoesNotFitWithAWarningAndKeepsTheRest) {
  const SoundChoice defaults{"auto", 44100, true};
  // What is kept: device, rate, stereo, volume.
  struct Case {
    const char* text;
    const char* device;
    int rate;
    bool stereo;
    int volume;
    // Compared whole and in order; line numbers count from 1.
    std::vector<std::string> warnings;
  };
  // Spaces, tabs and a carriage return around key and value are dropped, while spaces inside a
  // device name stay. A rejected line leaves the value reached so far: volume=70 followed by
  // volume=101 gives 70, and rate=48000 still counts after two bad rates.
  const std::vector<Case> cases = {
      {"rate = 22050\n  device =  Built-in Audio  \r\n\tstereo\t=\t0\n", "Built-in Audio", 22050, false, 100, {}},
      {"# saved by hand\n\n   # indented comment\ndevice=none\n", "none", 44100, true, 100, {}},
      {"device=none\nrate=fast\nstereo=0\n", "none", 44100, false, 100,
       {"line 2 skipped (the mixing rate must be 4000 to 48000 Hz; mixing at 44100 Hz): rate=fast"}},
      // The music player mixes at 49170 Hz at most: higher rates would end
      // the run at the upload.
      {"rate=96000\n", "auto", 44100, true, 100,
       {"line 1 skipped (the mixing rate must be 4000 to 48000 Hz; mixing at 44100 Hz): rate=96000"}},
      {"rate=49171\nrate=3999\nrate=48000\n", "auto", 48000, true, 100,
       {"line 1 skipped (the mixing rate must be 4000 to 48000 Hz; mixing at 44100 Hz): rate=49171",
        "line 2 skipped (the mixing rate must be 4000 to 48000 Hz; mixing at 44100 Hz): rate=3999"}},
      {"stereo=yes\ndevice=\njunk line\nvolum=5\n", "auto", 44100, true, 100,
       {"line 1 skipped (stereo must be 1 or 0): stereo=yes", "line 2 skipped (no device named): device=",
        "line 3 skipped (not key=value): junk line", "line 4 skipped (unknown setting): volum=5"}},
      {"volume = 70\nvolume=101\n", "auto", 44100, true, 70,
       {"line 2 skipped (the volume must be 0 to 100): volume=101"}},
      // A device name may hold '=': only the first one splits.
      {"device=A=B\n", "A=B", 44100, true, 100, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> warnings;
    // Latency is not listed, so it takes its default and the comparison also checks that no case
    // changes it.
    EXPECT_EQ(ParseSoundChoice(c.text, defaults, &warnings), (SoundChoice{c.device, c.rate, c.stereo, c.volume}))
        << c.text;
    EXPECT_EQ(warnings, c.warnings) << c.text;
  }
}

TEST(SoundChoiceFile, LatencyIsAddedMillisecondsWithinItsRange) {
  struct Case {
    const char* text;
    // 0 is the default, and so the result when the only latency line is rejected.
    int latencyMs;
    const char* warning;  // nullptr: none
  };
  // Both ends of the range are accepted and the values one beyond them refused. The whole value
  // has to be a number, so "12ms" is refused and not read as 12.
  const Case cases[] = {
      {"latency = 120\n", 120, nullptr},
      {"latency=-500\n", -500, nullptr},
      {"latency=2000\n", 2000, nullptr},
      {"latency=40\nlatency=-501\n", 40, "line 2 skipped (the latency must be -500 to 2000 ms): latency=-501"},
      {"latency=2001\n", 0, "line 1 skipped (the latency must be -500 to 2000 ms): latency=2001"},
      {"latency=12ms\n", 0, "line 1 skipped (the latency must be -500 to 2000 ms): latency=12ms"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> warnings;
    EXPECT_EQ(ParseSoundChoice(c.text, SoundChoice{}, &warnings).latencyMs, c.latencyMs) << c.text;
    EXPECT_EQ(warnings, c.warning != nullptr ? std::vector<std::string>{c.warning} : std::vector<std::string>{})
        << c.text;
  }
  // Kept where it was set, written only when not 0, and the viewer's own
  // lines stay as they were.
  SoundChoice choice;
  choice.latencyMs = -80;
  EXPECT_EQ(FormatSoundChoice(choice), "device=auto\nrate=44100\nstereo=1\nlatency=-80\n");
  // The latency line keeps its place under the comment; settings without a line are appended in
  // the order that formatting uses.
  EXPECT_EQ(MergeSoundChoice("# tv\nlatency=-80\n", choice), "# tv\nlatency=-80\ndevice=auto\nrate=44100\nstereo=1\n");
  // 0 is written here although it is the default: leaving the line alone would bring back 30 at
  // the next load.
  EXPECT_EQ(MergeSoundChoice("latency=30\n", SoundChoice{}), "latency=0\ndevice=auto\nrate=44100\nstereo=1\n");
}

TEST(SoundChoiceFile, AMissingFileMeansTheDefaultsAndWarningsNameTheFile) {
  test::TempDir dir;
  const SoundChoice defaults{"auto", 44100, true};
  std::vector<std::string> warnings;
  // An absent file is the normal state before the first save, so it gives no warning.
  EXPECT_EQ(LoadSoundChoice(dir.Path() / "absent.conf", defaults, &warnings), defaults);
  EXPECT_TRUE(warnings.empty());
  // The number is followed by a letter, so the line is skipped as a whole.
  test::WriteFile(dir.File("bad.conf"), std::string("device=none\nrate=44100x\n"));
  EXPECT_EQ(LoadSoundChoice(dir.Path() / "bad.conf", defaults, &warnings), (SoundChoice{"none", 44100, true}));
  // Stops the test here if there is no warning, because the next line reads warnings[0].
  ASSERT_EQ(warnings.size(), 1u);
  // rfind with position 0 can match only at the start, so this asks whether the warning begins
  // with the path and line number.
  EXPECT_EQ(warnings[0].rfind((dir.Path() / "bad.conf").string() + " line 2 skipped", 0), 0u) << warnings[0];
  // Full volume is the default and is not written.
  EXPECT_EQ(FormatSoundChoice(SoundChoice{"auto", 8000, false, 30}), "device=auto\nrate=8000\nstereo=0\nvolume=30\n");
}

TEST(SoundChoiceFile, SavingKeepsTheUsersOwnLines) {
  // Differs from the defaults in all four values, so a volume line is due as well.
  const SoundChoice choice{"Speakers", 22050, false, 70};
  struct Case {
    const char* before;
    const char* after;
  };
  // In the second case the last rate line changes even though its 96000 is out of range, and the
  // earlier rate=11025 stays. Line ends are kept line by line, so the device line still ends in
  // \r\n. In the third case the text has no final newline, and one is added before the missing
  // settings follow.
  const Case cases[] = {
      {"", "device=Speakers\nrate=22050\nstereo=0\nvolume=70\n"},
      // Comments, unknown and skipped lines stay; the last line of a setting
      // is the one that counts, so that is the one changed.
      {"# my headphones\r\ndevice = Headset\r\nrate=11025\nfoo=bar\nrate = 96000\n",
       "# my headphones\r\ndevice=Speakers\r\nrate=11025\nfoo=bar\nrate=22050\nstereo=0\nvolume=70\n"},
      {"stereo=1", "stereo=0\ndevice=Speakers\nrate=22050\nvolume=70\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(MergeSoundChoice(c.before, choice), c.after) << c.before;
  // A full volume is written only where the file already has a line for it.
  EXPECT_EQ(MergeSoundChoice("volume=40\n", SoundChoice{}), "volume=100\ndevice=auto\nrate=44100\nstereo=1\n");
  // Merging into nothing has to equal formatting, so a first save and a later one write the same
  // lines.
  EXPECT_EQ(MergeSoundChoice("", SoundChoice{}), FormatSoundChoice(SoundChoice{}));

  test::TempDir dir;
  const auto path = dir.Path() / "sound.conf";
  test::WriteFile(path.string(), std::string("# kept\ndevice=none\n"));
  // The same merge through a real file: the comment survives, the device line is replaced, and the
  // other settings are added below.
  ASSERT_EQ(SaveSoundChoice(path, choice), SettingsSaved::kSaved);
  const std::vector<std::uint8_t> saved = test::ReadFile(path.string());
  EXPECT_EQ(std::string(saved.begin(), saved.end()), "# kept\ndevice=Speakers\nrate=22050\nstereo=0\nvolume=70\n");
}

}  // namespace
}  // namespace sv
