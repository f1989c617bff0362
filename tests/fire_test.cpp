/*
 * Runs the fire effect on small archives written to a temporary folder and checks its palette,
 * mesh, heat and cooling fields, counters and frame. The fixture writes the archive and calls
 * Setup once; from then on the state carries over from one Draw to the next, so expected values
 * depend on how many draws came before. Tests of a single step copy the fields before Draw and
 * compute the result themselves. The FireWarp tests bypass the effect and pass in their own mesh
 * and buffers. Hashes pin the whole state over longer runs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "effects/fire.h"
#include "support/alloc_counter.h"
#include "support/effect_fixture.h"

namespace sv {
namespace {

// A palette member: 8 header bytes, then blue, green, red per entry, cut
// after `entries` entries plus `extra` loose bytes.
std::vector<std::uint8_t> PaletteFile(int entries, int extra = 0) {
  // Each channel follows its own formula, so a swapped order shows: entry 1 is blue 84, green 254,
  // red 7. The products wrap at 256, so entry 128 has red 896 - 768 = 128.
  std::vector<std::uint8_t> bytes(8, 'h');
  for (int n = 0; n < entries; ++n) {
    bytes.push_back(static_cast<std::uint8_t>(n ^ 0x55));  // blue
    bytes.push_back(static_cast<std::uint8_t>(255 - n));   // green
    bytes.push_back(static_cast<std::uint8_t>(n * 7));     // red
  }
  // Two loose bytes are one short of an entry; more than that after entry 255 tests that trailing
  // data is ignored.
  for (int n = 0; n < extra; ++n) bytes.push_back(1);
  return bytes;
}

// The field's bytes, each hashed as a pixel of that value.
std::uint32_t Fnv(const std::uint8_t* bytes, std::size_t size) {
  // The range constructor widens each byte to a Pixel, so this hash differs from one over the raw
  // bytes and the pinned values depend on it.
  return test::Fnv(std::vector<Pixel>(bytes, bytes + size));
}

using test::Fnv;

std::uint32_t MeshHash(std::span<const FireNode, kFireMeshNodes> mesh) {
  // A further field or padding would change what is hashed and make the pinned mesh values
  // meaningless.
  static_assert(sizeof(FireNode) == 4 * sizeof(float), "hashed as its four floats");
  return test::FrameHash32().Add(mesh).Value();
}

// googletest builds a new fixture for each test, so every test starts with a fresh random
// generator, fresh counters and an empty console.
class FireTest : public ::testing::Test {
 protected:
  // The archive has to be on disk before Setup, which reads the palette from it. ASSERT_TRUE
  // returns from the enclosing function, so this one must return void.
  void SetUpWith(const std::vector<ArchiveMember>& members) {
    pictures.archive.path = dir.File("f.qpk");
    pictures.errors = nullptr;
    pictures.console = &console;
    ASSERT_TRUE(WriteArchive(pictures.archive.path, members));
    effect.Setup(SetupEnv{random, pictures});
  }
  FrameBuffer Frame() { return FrameBuffer(pixels.data(), kScreenPixels); }
  // The model test hashes three fields' worth of bytes from here, so Source() must be the first of
  // three fields lying back to back.
  const std::uint8_t* Block() const { return effect.Source(); }

  test::TempDir dir;
  StringConsole console;
  Random random;
  PictureSource pictures;
  FireEffect effect;
  std::vector<Pixel> pixels = std::vector<Pixel>(kScreenPixels, 0);
};

// The generator is handed in through SetupEnv and can be shared, so one number more or less here
// would shift everything drawn from it later. Comparing states catches both.
TEST_F(FireTest, SetupDrawsItsShareOfRandomNumbers) {
  SetUpWith({{"fire.col", PaletteFile(256)}});
  Random fresh;
  for (int n = 0; n < 143 + 7000; ++n) fresh.Next();
  EXPECT_EQ(random.State(), fresh.State());
  EXPECT_EQ(console.Text(), "");
}

TEST_F(FireTest, MeshStartsNearRestWithFixedEdges) {
  SetUpWith({{"fire.col", PaletteFile(256)}});
  const auto mesh = effect.Mesh();
  for (int i = 0; i < kFireMeshRows; ++i) {
    for (int j = 0; j < kFireMeshColumns; ++j) {
      // Nodes are stored row by row with rest positions 16 apart: row 2, column 3 is index 2 * 11
      // + 3 = 25 and rests at (48, 32).
      const FireNode& n = mesh[i * kFireMeshColumns + j];
      const bool edge = j == 0 || j == 10 || i == 0 || i == 12;
      if (edge) {
        EXPECT_EQ(n.x, 16.0f * j);
        EXPECT_EQ(n.y, 16.0f * i);
      } else {
        // Inner nodes may start off their rest position, by up to 0.4 across but only 0.2 down;
        // the edge nodes must match exactly.
        EXPECT_LE(std::abs(n.x - 16.0f * j), 0.4f);
        EXPECT_LE(std::abs(n.y - 16.0f * i), 0.2f);
      }
      EXPECT_EQ(n.vx, 0.0f);
      EXPECT_EQ(n.vy, 0.0f);
    }
  }
}

TEST_F(FireTest, PaletteIsReadAsBlueGreenRed) {
  SetUpWith({{"fire.col", PaletteFile(256, 5)}});
  for (int n : {0, 1, 128, 255}) {
    const auto rgb = effect.PaletteEntry(n);
    EXPECT_EQ(rgb[0], static_cast<std::uint8_t>(n * 7)) << n;
    EXPECT_EQ(rgb[1], 255 - n) << n;
    EXPECT_EQ(rgb[2], n ^ 0x55) << n;
  }
}

// An entry counts only when all three of its bytes are there. In "ten and a bit" entry 10 has its
// blue and green bytes but no red, and must still be wholly black. "header only" is 5 bytes, less
// than the 8-byte header.
TEST_F(FireTest, MissingOrShortPaletteLeavesTheRestBlackWithOneMessage) {
  struct Case {
    const char* name;
    std::vector<ArchiveMember> members;
    int good;  // entries read in full
  };
  const std::vector<Case> cases = {
      {"missing", {}, 0},
      {"header only", {{"fire.col", std::vector<std::uint8_t>(5, 9)}}, 0},
      {"ten and a bit", {{"fire.col", PaletteFile(10, 2)}}, 10},
      {"one short", {{"fire.col", PaletteFile(255, 2)}}, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so the exact comparison below proves that one Setup gives one
    // message.
    console.Clear();
    // A new effect per case, so no palette entry can be left over from the case before.
    FireEffect fire;
    pictures.archive.path = dir.File(std::string(c.name) + ".qpk");
    pictures.console = &console;
    pictures.errors = nullptr;
    ASSERT_TRUE(WriteArchive(pictures.archive.path, c.members));
    fire.Setup(SetupEnv{random, pictures});
    EXPECT_EQ(console.Text(), "fire.col missing or short: missing palette entries are black\r\n");
    for (int n = 0; n < 256; ++n) {
      const auto rgb = fire.PaletteEntry(n);
      if (n < c.good) {
        // Green alone is enough to tell a read entry from a black one: the highest index checked
        // here is 254, where it is still 1.
        EXPECT_EQ(rgb[1], 255 - n);
      } else {
        EXPECT_EQ(rgb[0] | rgb[1] | rgb[2], 0) << n;
      }
    }
  }
}

TEST_F(FireTest, FirstCallState) {
  SetUpWith({{"fire.col", PaletteFile(256)}});
  EXPECT_EQ(FireEffect::RingStart(1), 6);
  EXPECT_EQ(FireEffect::RingStart(0), 0);
  effect.Draw(Frame());
  EXPECT_EQ(effect.RingPhase(), 1);
  EXPECT_EQ(effect.Amp(), 0.2f);
  EXPECT_EQ(effect.Count(), 3);
  EXPECT_EQ(effect.Phase(), 1);  // this call did the spring step and copy
  // Spot 0 (angle 0, m = 6): radius 40.05, so its block starts at (120, 100).
  for (int o : {0, 1, 160, 161, 320, 321}) EXPECT_EQ(effect.Source()[100 * 160 + 120 + o], 255) << o;
}

// Count is 2n + 1 after call n until it stops at 513, reached on call 256. RingPhase follows n up
// to 700 and then restarts at 0, a cycle of 701 calls.
TEST_F(FireTest, CountersRunAndWrap) {
  SetUpWith({{"fire.col", PaletteFile(256)}});
  for (int n = 1; n <= 702; ++n) {
    effect.Draw(Frame());
    if (n == 255) {
      EXPECT_EQ(effect.Count(), 511);
    }
    if (n == 256) {
      EXPECT_EQ(effect.Count(), 513);
    }
    if (n == 699) {
      EXPECT_EQ(effect.RingPhase(), 699);
    }
    if (n == 700) {
      EXPECT_EQ(effect.RingPhase(), 700);
    }
    if (n == 701) {
      EXPECT_EQ(effect.RingPhase(), 0);
    }
    if (n == 702) {
      EXPECT_EQ(effect.RingPhase(), 1);
    }
    // Odd calls leave 1 and even calls 0; only the odd ones move the mesh.
    EXPECT_EQ(effect.Phase(), n % 2);
  }
  EXPECT_EQ(effect.Count(), 513);
  // The amplitude turns after passing 40 and after dipping under 0.
  EXPECT_GT(effect.Amp(), -0.5f);
  EXPECT_LT(effect.Amp(), 40.5f);
}

// Heat byte k is the mean of the four source neighbours of byte k + 160, less the cooling there,
// so heat climbs one row per step. Neighbours 10, 20, 30 and 41 give 101 >> 2 = 25; cooling 7
// leaves 18, cooling 30 leaves 0 and not a wrapped 251.
TEST_F(FireTest, FireStepCoolsWithoutWrappingAndKeepsTheLastTwoRows) {
  SetUpWith({{"fire.col", PaletteFile(256)}});
  // The field has 200 rows of 160 bytes. The step reads two rows ahead, so the last byte it can
  // write is 31679, which reads 31999; rows 198 and 199 keep their values.
  const std::vector<std::uint8_t> lastRows(effect.Heat() + 31680, effect.Heat() + 32000);
  for (int frame = 0; frame < 6; ++frame) {
    // Copied before Draw, because the call works from the fields as the last one left them and
    // then changes both.
    const std::vector<std::uint8_t> w(effect.Source(), effect.Source() + kFireFieldBytes);
    const std::vector<std::uint8_t> u(effect.Cooling(), effect.Cooling() + kFireFieldBytes);
    effect.Draw(Frame());
    int clipped = 0;
    for (int k = 0; k < 31680; ++k) {
      const int s = (w[k] + w[k + 159] + w[k + 161] + w[k + 320]) >> 2;
      const int expected = s >= u[k + 160] ? s - u[k + 160] : 0;
      if (s < u[k + 160]) ++clipped;
      ASSERT_EQ(effect.Heat()[k], expected) << "frame " << frame << " k " << k;
    }
    // Makes sure the clipped case really occurred in this frame, otherwise the check above would
    // prove only the subtraction.
    EXPECT_GT(clipped, 0);
    EXPECT_TRUE(std::equal(lastRows.begin(), lastRows.end(), effect.Heat() + 31680));
    // The cooling map moved up one row, its top row wrapped to the bottom.
    EXPECT_EQ(std::memcmp(effect.Cooling(), u.data() + 160, 31840), 0);
    EXPECT_EQ(std::memcmp(effect.Cooling() + 31840, u.data(), 160), 0);
  }
}

// The picture is a 160 by 160 window at column 80, row 20; pixels outside must keep the marker
// value. Heat is not shifted vertically, so frame pixel (80, 20) shows heat byte 20 * 160 = 3200,
// and the top and bottom 20 rows of the field stay hidden.
TEST_F(FireTest, DrawsTheWindowOnlyThroughThePalette) {
  SetUpWith({{"fire.col", PaletteFile(256)}});
  std::fill(pixels.begin(), pixels.end(), Pixel{0x1234});
  effect.Draw(Frame());
  for (int r = 0; r < 200; ++r) {
    for (int c = 0; c < 320; ++c) {
      const Pixel got = pixels[r * 320 + c];
      if (r < 20 || r >= 180 || c < 80 || c >= 240) {
        ASSERT_EQ(got, 0x1234) << c << "," << r;
      } else {
        const auto rgb = effect.PaletteEntry(effect.Heat()[r * 160 + c - 80]);
        ASSERT_EQ(got, PackRgb565(rgb[0], rgb[1], rgb[2])) << c << "," << r;
      }
    }
  }
}

TEST(FireWarp, RestingMeshCopiesTheRowsUnchanged) {
  std::vector<FireNode> mesh(kFireMeshNodes);
  for (int i = 0; i < kFireMeshRows; ++i)
    for (int j = 0; j < kFireMeshColumns; ++j) mesh[i * kFireMeshColumns + j] = {16.0f * j, 16.0f * i, 0, 0};
  std::vector<std::uint8_t> heat(kFireFieldBytes);
  // Neighbouring bytes differ by 37, so a sample taken one off shows. The shifted term breaks the
  // repeat every 256 bytes: byte 0 is 0, byte 256 is 2.
  for (int k = 0; k < kFireFieldBytes; ++k) heat[k] = static_cast<std::uint8_t>(k * 37 + (k >> 7));
  std::vector<std::uint8_t> source(kFireFieldBytes, 0xAB);
  FireWarp(std::span<const FireNode, kFireMeshNodes>(mesh.data(), kFireMeshNodes), heat.data(), source.data());
  EXPECT_TRUE(std::equal(heat.begin(), heat.begin() + 192 * 160, source.begin()));
  // Twelve cells of 16 rows cover 192 of the 200 rows; the warp must leave the last 8 alone.
  EXPECT_TRUE(std::all_of(source.begin() + 192 * 160, source.end(), [](std::uint8_t b) { return b == 0xAB; }));
}

// Every path of the warp against the plain one. Fractional offsets shear
// the samples along the rows; the wild nodes send whole cells before the
// field's start, past its end and beyond the int range, and a NaN node
// reads the first byte.
TEST(FireWarp, EveryPathSamplesLikeThePlainOneForDisplacedAndWildMeshes) {
  std::vector<std::uint8_t> heat(kFireFieldBytes);
  for (int k = 0; k < kFireFieldBytes; ++k) heat[k] = static_cast<std::uint8_t>(k * 37 + (k >> 7));
  const std::vector<std::uint8_t> before(kFireFieldBytes, 0xAB);
  for (const float reach : {0.37f, 3.1f, 900.0f, 4.0e9f, std::numeric_limits<float>::quiet_NaN()}) {
    std::vector<FireNode> mesh(kFireMeshNodes);
    for (int i = 0; i < kFireMeshRows; ++i) {
      for (int j = 0; j < kFireMeshColumns; ++j) {
        // Runs from -1 to 1 in steps of 0.2, varied by row and column. Node (0, 0) has -1, so
        // reach 3.1 moves it to (-3.1, 1.55). With a NaN reach every node is NaN, even where the
        // wobble is 0.
        const float wobble = static_cast<float>(((i * 7 + j * 3) % 11) - 5) / 5.0f;
        mesh[i * kFireMeshColumns + j] = {16.0f * j + reach * wobble, 16.0f * i - reach * wobble * 0.5f, 0, 0};
      }
    }
    const std::span<const FireNode, kFireMeshNodes> nodes(mesh.data(), kFireMeshNodes);
    std::vector<std::uint8_t> plain = before;
    FireWarp(nodes, heat.data(), plain.data(), CodePath::kPlain);
    for (const CodePath path : kFireWarpPaths) {
      if (!PathRuns(path)) continue;
      SCOPED_TRACE(PathName(path));
      std::vector<std::uint8_t> source = before;
      FireWarp(nodes, heat.data(), source.data(), path);
      // Both buffers start from the same fill, so comparing them whole also catches a path that
      // writes outside the warped rows.
      EXPECT_EQ(source, plain) << "reach " << reach;
    }
  }
}

// Hashes of the heat block, the mesh and the frame from an independent model
// of the whole effect: set-up, both kinds of mesh frame, the amplitude's turn
// at frames 200 and 401 and the full ring from frame 256 on.
TEST_F(FireTest, MatchesTheModelOverManyFrames) {
  SetUpWith({{"fire.col", PaletteFile(256)}});
  EXPECT_EQ(Fnv(Block(), 3 * kFireFieldBytes), 0x7717850du);
  EXPECT_EQ(MeshHash(effect.Mesh()), 0xe5e5fad0u);
  struct Expected {
    int frame;
    std::uint32_t block, mesh, picture;
  };
  // Frames must be listed in rising order: the loop below moves on only when it meets the next
  // listed frame and would never end otherwise. The mesh hash is equal within the pairs 1 and 2, 3
  // and 4, 401 and 402, because even frames leave the mesh alone.
  const std::vector<Expected> expected = {
      {1, 0xccc58b0au, 0x159f09ddu, 0x53664c75u},   {2, 0xc5d0ebfdu, 0x159f09ddu, 0x5fb2da5cu},
      {3, 0xcf50e80fu, 0xd79b62adu, 0x75c52cecu},   {4, 0x78a66d90u, 0xd79b62adu, 0x82aa2572u},
      {200, 0xa05df788u, 0x1bcf3ae3u, 0xb2a99560u}, {201, 0x6e430b92u, 0x3103b132u, 0xa0fc1097u},
      {256, 0x790a895cu, 0xf705e3d2u, 0xf603b29eu}, {257, 0xd99423e6u, 0x2f0ff551u, 0xd9c9df74u},
      {401, 0x6d97bea6u, 0xa39cb620u, 0x9722ee36u}, {402, 0x7abeedfau, 0xa39cb620u, 0x42f2c834u},
  };
  std::size_t next = 0;
  for (int frame = 1; next < expected.size(); ++frame) {
    effect.Draw(Frame());
    if (frame != expected[next].frame) continue;
    EXPECT_EQ(Fnv(Block(), 3 * kFireFieldBytes), expected[next].block) << frame;
    EXPECT_EQ(MeshHash(effect.Mesh()), expected[next].mesh) << frame;
    EXPECT_EQ(Fnv(pixels), expected[next].picture) << frame;
    ++next;
  }
}

TEST_F(FireTest, DrawAllocatesNothing) {
  SetUpWith({{"fire.col", PaletteFile(256)}});
  // Two draws cover both kinds of frame, with and without the mesh step.
  for (int n = 0; n < 2; ++n) EXPECT_EQ(test::AllocationsDuring([&] { effect.Draw(Frame()); }), 0u);
}

}  // namespace
}  // namespace sv
