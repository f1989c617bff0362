// The show over hostile data in its folder: broken archives, each picture
// missing or replaced by something unusable, a broken palette. Every run
// prints what the loaders say, draws every part of the schedule and ends
// normally; an effect whose picture failed draws what it would draw from a
// black picture of the size it needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "support/robust_support.h"

namespace sv {
namespace {

using test::LoadingText;

std::string ExpectedRun(const std::string& loading) {
  return test::kBannerText + loading + "Uploading samples\r\n" + test::kClosingText;
}

// Each test gets its own folder with a module the doubles accept.
class HostileFolder : public ::testing::Test {
 protected:
  HostileFolder() : cwd_(dir_.Path()) { test::WriteModuleLookalike(dir_.File("pump2.xm")); }
  void SetUp() override {
    if (!std::filesystem::exists(test::GeneratedArchive())) GTEST_SKIP() << "the generated archive is not built";
    members_ = test::ReadMembers(test::GeneratedArchive().string());
    ASSERT_EQ(members_.size(), test::AllMembers().size());
  }
  void Write(const std::vector<ArchiveMember>& members) { ASSERT_TRUE(WriteArchive(dir_.File("pvorn.qpk"), members)); }
  void WriteBytes(const std::vector<std::uint8_t>& bytes) { test::WriteFile(dir_.File("pvorn.qpk"), bytes); }
  std::vector<ArchiveMember> With(const std::string& name, std::optional<std::vector<std::uint8_t>> data) const {
    std::vector<ArchiveMember> out;
    for (const ArchiveMember& m : members_) {
      if (m.name != name) {
        out.push_back(m);
      } else if (data) {
        out.push_back({m.name, *data});
      }
    }
    return out;
  }
  const ArchiveMember& Member(const std::string& name) const {
    return *std::find_if(members_.begin(), members_.end(), [&](const ArchiveMember& m) { return m.name == name; });
  }

  test::TempDir dir_;
  test::ScopedCwd cwd_;
  std::vector<ArchiveMember> members_;
};

// Frames compared without printing them: where the first difference is.
std::string Difference(const std::vector<std::vector<Pixel>>& a, const std::vector<std::vector<Pixel>>& b) {
  if (a.size() != b.size()) return std::to_string(a.size()) + " frames against " + std::to_string(b.size());
  for (std::size_t f = 0; f < a.size(); ++f) {
    const auto at = std::mismatch(a[f].begin(), a[f].end(), b[f].begin(), b[f].end());
    if (at.first != a[f].end()) {
      return "frame " + std::to_string(f) + " differs at pixel " + std::to_string(at.first - a[f].begin());
    }
  }
  return "";
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> Concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Whole-archive faults. `failing` lists the members that cannot be loaded.
TEST_F(HostileFolder, BrokenArchivesLeaveThePicturesEmptyAndTheShowRuns) {
  const std::vector<std::uint8_t> good = ArchiveBytes(members_);
  // Where each member's header starts, in file order.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0, at = 0; i < members_.size(); ++i) {
    starts.push_back(at);
    at += ArchiveBytes({members_[i]}).size();
  }
  std::vector<std::uint8_t> garbage(200000);
  Random random;
  for (auto& b : garbage) b = static_cast<std::uint8_t>(random.Next());

  auto after = [&](std::size_t k) {
    std::set<std::string> names;
    for (std::size_t i = k; i < members_.size(); ++i) names.insert(members_[i].name);
    return names;
  };
  const std::size_t cut = 5;  // a member well inside the file
  const std::string& cutName = members_[cut].name;
  const std::size_t dataStart = starts[cut] + cutName.size() + 1 + 10;

  struct Case {
    const char* name;
    std::optional<std::vector<std::uint8_t>> bytes;  // none: no archive at all
    std::set<std::string> failing;
  };
  const std::vector<Case> cases = {
      {"no archive", std::nullopt, test::AllMembers()},
      {"empty archive", std::vector<std::uint8_t>{}, test::AllMembers()},
      {"only white space", Bytes(" \r\n\t\n  "), test::AllMembers()},
      {"garbage", garbage, test::AllMembers()},
      {"cut inside a header", std::vector<std::uint8_t>(good.begin(), good.begin() + starts[cut] + 4), after(cut)},
      {"cut inside a picture's data",
       std::vector<std::uint8_t>(good.begin(), good.begin() + dataStart + members_[cut].data.size() / 2),
       after(cut + 1)},
      // A negative size skips nothing: the reader scans the member's text
      // data as headers and finds the real ones after it.
      {"negative size", Concat(Bytes("junk -5 some words\n"), good), {}},
      {"most negative size", Concat(Bytes("junk -2147483648 some words\n"), good), {}},
      {"size not a number", Concat(Bytes("junk many\n"), good), {}},
      {"size with a sign and no digits", Concat(Bytes("junk + \n"), good), {}},
      // Sizes past the file's end: everything behind is skipped.
      {"huge size", Concat(Bytes("junk 2147483647"), good), test::AllMembers()},
      {"ten digits past 32 bits", Concat(Bytes("junk 9999999999"), good), test::AllMembers()},
      {"name of 14 characters", Concat(Bytes("abcdefghij.jpg 0000000004\n\n\n\n"), good), {}},
      {"name of 15 characters", Concat(Bytes("abcdefghijk.jpg 0000000004\n\n\n\n"), good), {}},
      {"a 15-character name that is a show member plus one", Concat(Bytes("greet01.jpgxxxx 4\n\n\n\n"), good), {}},
      {"name and no size at the end", Concat(good, Bytes("\nlonely")), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_.File("pvorn.qpk"));
    if (c.bytes) WriteBytes(*c.bytes);
    const test::ShowOutcome run = test::RunShowHere();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, ExpectedRun(LoadingText(c.failing)));
    EXPECT_EQ(run.frames.size(), test::EveryPartOfTheSchedule().size() - 1 + 3);
  }
}

TEST_F(HostileFolder, FirePaletteMissingOrShortIsBlackWhereItEnds) {
  const std::vector<std::uint8_t>& palette = Member("fire.col").data;
  struct Case {
    const char* name;
    std::optional<std::vector<std::uint8_t>> data;
    bool complaint;
  };
  const std::vector<Case> cases = {
      {"missing", std::nullopt, true},
      {"empty", std::vector<std::uint8_t>{}, true},
      {"header only", std::vector<std::uint8_t>(palette.begin(), palette.begin() + 8), true},
      {"one entry short", std::vector<std::uint8_t>(palette.begin(), palette.end() - 3), true},
      {"half an entry short", std::vector<std::uint8_t>(palette.begin(), palette.end() - 1), true},
      {"longer than needed", Concat(palette, std::vector<std::uint8_t>(100, 7)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(With("fire.col", c.data));
    const test::ShowOutcome run = test::RunShowHere();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, ExpectedRun(LoadingText(c.complaint ? std::set<std::string>{"fire.col"}
                                                               : std::set<std::string>{})));
    const auto frames = test::DrawEverySlotHere();
    EXPECT_EQ(frames.size(), 34u);
  }
}

// One picture at a time, in every unusable form.
class PictureFaults : public HostileFolder, public ::testing::WithParamInterface<std::string> {};

// The fixed-size pictures an effect reads: a failed one is replaced by a
// zero-filled one of this size.
bool EffectPictureOfFixedSize(const std::string& name) {
  for (const char* n : {"fdt.jpg", "fab.jpg", "mech.jpg", "silver.jpg", "ranzig2.jpg", "ranzig3.jpg", "fdf.jpg"}) {
    if (name == n) return true;
  }
  return false;
}

TEST_P(PictureFaults, EveryUnusableFormLoadsAsMissingAndDrawsAsBlack) {
  const std::string name = GetParam();
  const MemberRequirement& need = test::Requirement(name);
  ASSERT_TRUE(need.jpeg);
  const int w = need.minWidth, h = need.minHeight;
  const auto bigger = [](int min, int max) { return (max < (1 << 16) ? max : min) * 2; };
  const std::vector<std::uint8_t>& real = Member(name).data;

  // The reference: the member missing altogether.
  Write(With(name, std::nullopt));
  const test::ShowOutcome missing = test::RunShowHere();
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.console, ExpectedRun(LoadingText({name})));
  EXPECT_NE(missing.errors.find("can't open " + name + "\n"), std::string::npos);
  const auto missingSlots = test::DrawEverySlotHere();

  struct Variant {
    const char* what;
    std::vector<std::uint8_t> data;
    std::optional<test::FailureText> fails;  // none: it loads
    bool cut = false;
  };
  const std::vector<Variant> variants = {
      {"not a JPEG", Bytes("GIF89a, or rather just some text that is not a picture\n"), test::Broken},
      {"empty", {}, test::Broken},
      {"greyscale JPEG", test::GreyJpeg(w, h, 128), test::Grey},
      {"JPEG cut in its header", std::vector<std::uint8_t>(real.begin(), real.begin() + 40), std::nullopt, true},
      {"JPEG cut in its data", std::vector<std::uint8_t>(real.begin(), real.begin() + real.size() * 3 / 5),
       std::nullopt, true},
      {"smaller than needed", test::Jpeg(test::NoiseRgb(std::max(1, w / 2), std::max(1, h / 2), 3),
                                          std::max(1, w / 2), std::max(1, h / 2)),
       std::nullopt},
      {"larger than needed",
       test::Jpeg(test::NoiseRgb(bigger(w, need.maxWidth), bigger(h, need.maxHeight), 5), bigger(w, need.maxWidth),
                  bigger(h, need.maxHeight)),
       std::nullopt},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.what);
    Write(With(name, v.data));
    const test::ShowOutcome run = test::RunShowHere();
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.frames.size(), missing.frames.size());
    if (v.cut) {
      // The stream runs on into the next member, so the decoder may still
      // make a picture of it: either that, or a failure like any other.
      EXPECT_TRUE(run.console == ExpectedRun(LoadingText({})) || run.console == missing.console) << run.console;
      continue;
    }
    EXPECT_EQ(run.console, ExpectedRun(v.fails ? LoadingText({name}, *v.fails) : LoadingText({})));
    if (v.fails) {
      EXPECT_EQ(Difference(run.frames, missing.frames), "") << "a failed picture is the same as a missing one";
      EXPECT_EQ(Difference(test::DrawEverySlotHere(), missingSlots), "");
    }
    if (std::string(v.what) == "smaller than needed" && EffectPictureOfFixedSize(name)) {
      EXPECT_EQ(Difference(test::DrawEverySlotHere(), missingSlots), "") << "too small counts as missing";
    }
  }

  if (EffectPictureOfFixedSize(name)) {
    Write(With(name, test::Jpeg(test::SolidRgb(w, h, 0, 0, 0), w, h)));
    EXPECT_EQ(Difference(test::DrawEverySlotHere(), missingSlots), "")
        << "a missing picture draws as a black one of the needed size";
  }
}

std::vector<std::string> JpegMembers() {
  std::vector<std::string> names;
  for (const MemberRequirement& r : ShowMembers()) {
    if (r.jpeg) names.push_back(r.name);
  }
  return names;
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name;
  for (const char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(EachPicture, PictureFaults, ::testing::ValuesIn(JpegMembers()), TestName);

}  // namespace
}  // namespace sv
