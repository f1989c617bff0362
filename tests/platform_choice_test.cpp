#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/sound_choice.h"
#include "support/fixture.h"

namespace sv {
namespace {

using test::ScopedEnv;

TEST(SoundChoiceFile, RoundTripsThroughTheFile) {
  test::TempDir dir;
  const auto path = dir.Path() / "a" / "b" / "sound.conf";
  const SoundChoice choice{"Built-in Audio Analog Stereo", 22050, false};
  ASSERT_TRUE(SaveSoundChoice(path, choice));
  EXPECT_EQ(LoadSoundChoice(path, SoundChoice{}), choice);
  EXPECT_EQ(FormatSoundChoice(SoundChoice{"none", 11025, true}), "device=none\nrate=11025\nstereo=1\n");
}

TEST(SoundChoiceFile, MissingOrMalformedMeansTheDefaults) {
  test::TempDir dir;
  const SoundChoice defaults{"auto", 44100, true};
  EXPECT_EQ(LoadSoundChoice(dir.Path() / "absent.conf", defaults), defaults);
  for (const char* text : {"device=none\nrate=fast\n", "rate=10\n", "rate=44100x\n", "stereo=yes\n",
                           "device=\n", "device=none\njunk line\n"}) {
    test::WriteFile(dir.File("bad.conf"), std::string(text));
    EXPECT_EQ(LoadSoundChoice(dir.Path() / "bad.conf", defaults), defaults) << text;
  }
}

TEST(SoundChoiceFile, SkipsUnknownKeysAndToleratesCrLf) {
  const SoundChoice defaults{"auto", 44100, true};
  const auto parsed = ParseSoundChoice("# device=x?\r\nvolume=11\r\ndevice=none\r\n\r\nstereo=0\r\n", defaults);
  // The comment-looking line has an '=' and an unknown key.
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, (SoundChoice{"none", 44100, false}));
  // A device name may hold '=': only the first one splits.
  EXPECT_EQ(ParseSoundChoice("device=A=B\n", defaults)->device, "A=B");
}

TEST(SoundChoiceFile, LivesUnderTheUsersConfigFolder) {
  {
    ScopedEnv config("XDG_CONFIG_HOME", "/tmp/cfg");
    EXPECT_EQ(SoundChoicePath(), std::filesystem::path("/tmp/cfg/solventia4/sound.conf"));
  }
  ScopedEnv config("XDG_CONFIG_HOME", "");
  ScopedEnv home("HOME", "/home/someone");
  EXPECT_EQ(SoundChoicePath(), std::filesystem::path("/home/someone/.config/solventia4/sound.conf"));
}

}  // namespace
}  // namespace sv
