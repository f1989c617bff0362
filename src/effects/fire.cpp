#include "effects/fire.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>

#include "common/simd_convert.h"
#endif

#include "assets/archive.h"

namespace sv {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kPaletteHeaderBytes = 8;
static_assert(kFirePalette.leastBytes == kPaletteHeaderBytes + 256 * 3);
// The ring has at most 513 spots, and m = RingStart(t) + i with |RingStart| <= 512.
constexpr int kMostSpots = 513;
constexpr int kLowestWobble = -512;
constexpr int kWobbles = 512 + 1024 + 1;
constexpr float kLastSample = kFireFieldBytes - 1;
// A rising or smoothing pass writes all of a field but two rows.
constexpr int kRisenBytes = kFireFieldBytes - 2 * kFireWidth;
// Set-up's last pass runs over every row but the last, and its farthest
// sample is 13 rows and 81 columns on.
constexpr int kSmoothedBytes = kFireFieldBytes - kFireWidth;
constexpr int kFarSample = 13 * kFireWidth + 81;

// Rest lengths by |row difference| + 3 x |column difference|.
constexpr std::array<float, 9> kRestLength = {0.0f,  16.0f,      32.0f,      16.0f,     22.627424f,
                                              35.777088f, 32.0f, 35.777088f, 45.254848f};

}  // namespace

void FireSpringStep(FireMeshView mesh) {
  for (int row = 1; row < kFireMeshRows - 1; ++row) {
    for (int col = 1; col < kFireMeshColumns - 1; ++col) {
      const FireNode& p = mesh[row * kFireMeshColumns + col];
      for (int nr = row - 1; nr <= row + 1; ++nr) {
        for (int nc = col - 1; nc <= col + 1; ++nc) {
          if (nr == row && nc == col) continue;
          FireNode& n = mesh[nr * kFireMeshColumns + nc];
          const float dx = n.x - p.x;
          const float dy = n.y - p.y;
          const float dist = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
          const float rest = kRestLength[std::abs(nr - row) + 3 * std::abs(nc - col)];
          const float k = static_cast<float>((rest - dist) * 0.0001);
          n.vx = n.vx + k * dx;
          n.vy = n.vy + k * dy;
        }
      }
    }
  }
  for (int row = 1; row < kFireMeshRows - 1; ++row) {
    for (int col = 1; col < kFireMeshColumns - 1; ++col) {
      FireNode& n = mesh[row * kFireMeshColumns + col];
      n.x = n.x + n.vx;
      n.y = n.y + n.vy;
      n.vx = static_cast<float>(n.vx * 0.9998);
      n.vy = static_cast<float>(n.vy * 0.9998);
    }
  }
}

namespace {

// Start point and per-column step of each of a cell's 16 pixel rows.
struct CellRows {
  alignas(16) float u[16];
  alignas(16) float v[16];
  alignas(16) float du[16];
  alignas(16) float dv[16];
};

// Where a sample reads the field. A sane mesh always lands inside it; a
// wild one is held at its edges rather than read outside it (and a NaN
// reads the first byte).
int WarpIndex(float u, float v) {
  const float at = 160 * v + u;
  if (!(at > 0.0f)) return 0;
  return at < kLastSample ? static_cast<int>(at) : kFireFieldBytes - 1;
}

void WarpCellPlain(const CellRows& rows, const std::uint8_t* heat, std::uint8_t* out) {
  for (int y = 0; y < 16; ++y) {
    float u = rows.u[y], v = rows.v[y];
    std::uint8_t* const row = out + y * kFireWidth;
    for (int x = 0; x < 16; ++x) {
      row[x] = heat[WarpIndex(u, v)];
      u = u + rows.du[y];
      v = v + rows.dv[y];
    }
  }
}

#if defined(__SSE2__)

// Eight pixel rows side by side in the lanes: each lane does exactly the
// float steps of its own row, so the samples are those of one row at a time.
void WarpCellSse2(const CellRows& rows, const std::uint8_t* heat, std::uint8_t* out) {
  const __m128 scale = _mm_set1_ps(160.0f);
  const __m128 low = _mm_setzero_ps();
  const __m128 high = _mm_set1_ps(kLastSample);
  for (int y = 0; y < 16; y += 8) {
    __m128 u0 = _mm_load_ps(rows.u + y), u1 = _mm_load_ps(rows.u + y + 4);
    __m128 v0 = _mm_load_ps(rows.v + y), v1 = _mm_load_ps(rows.v + y + 4);
    const __m128 du0 = _mm_load_ps(rows.du + y), du1 = _mm_load_ps(rows.du + y + 4);
    const __m128 dv0 = _mm_load_ps(rows.dv + y), dv1 = _mm_load_ps(rows.dv + y + 4);
    std::uint8_t* const row = out + y * kFireWidth;
    for (int x = 0; x < 16; ++x) {
      // Held at the edges as in WarpIndex before converting: max takes its
      // second operand, 0, for a NaN.
      const __m128 at0 = _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_mul_ps(scale, v0), u0), low), high);
      const __m128 at1 = _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_mul_ps(scale, v1), u1), low), high);
      const __m128i at = _mm_packs_epi32(TruncateToInt32(at0), TruncateToInt32(at1));
      std::uint8_t* const column = row + x;
      column[0] = heat[_mm_extract_epi16(at, 0)];
      column[kFireWidth] = heat[_mm_extract_epi16(at, 1)];
      column[2 * kFireWidth] = heat[_mm_extract_epi16(at, 2)];
      column[3 * kFireWidth] = heat[_mm_extract_epi16(at, 3)];
      column[4 * kFireWidth] = heat[_mm_extract_epi16(at, 4)];
      column[5 * kFireWidth] = heat[_mm_extract_epi16(at, 5)];
      column[6 * kFireWidth] = heat[_mm_extract_epi16(at, 6)];
      column[7 * kFireWidth] = heat[_mm_extract_epi16(at, 7)];
      u0 = _mm_add_ps(u0, du0);
      u1 = _mm_add_ps(u1, du1);
      v0 = _mm_add_ps(v0, dv0);
      v1 = _mm_add_ps(v1, dv1);
    }
  }
}

#endif

}  // namespace

void FireWarp(std::span<const FireNode, kFireMeshNodes> mesh, const std::uint8_t* heat, std::uint8_t* source,
              CodePath path) {
  auto warpCell = WarpCellPlain;
#if defined(__SSE2__)
  if (path == CodePath::kSse2) warpCell = WarpCellSse2;
#else
  (void)path;
#endif
  CellRows rows;
  for (int b = 0; b < kFireMeshRows - 1; ++b) {
    for (int a = 0; a < kFireMeshColumns - 1; ++a) {
      const FireNode& p00 = mesh[b * kFireMeshColumns + a];
      const FireNode& p01 = mesh[(b + 1) * kFireMeshColumns + a];
      const FireNode& p10 = mesh[b * kFireMeshColumns + a + 1];
      const FireNode& p11 = mesh[(b + 1) * kFireMeshColumns + a + 1];
      float lx = p00.x, ly = p00.y;
      float qx = p10.x, qy = p10.y;
      const float lsx = static_cast<float>((p01.x - p00.x) * 0.0625);
      const float lsy = static_cast<float>((p01.y - p00.y) * 0.0625);
      const float qsx = static_cast<float>((p11.x - p10.x) * 0.0625);
      const float qsy = static_cast<float>((p11.y - p10.y) * 0.0625);
      for (int y = 0; y < 16; ++y) {
        rows.u[y] = lx;
        rows.v[y] = ly;
        rows.du[y] = static_cast<float>((qx - lx) * 0.0625);
        rows.dv[y] = static_cast<float>((qy - ly) * 0.0625);
        lx = lx + lsx;
        ly = ly + lsy;
        qx = qx + qsx;
        qy = qy + qsy;
      }
      warpCell(rows, heat, source + 16 * b * kFireWidth + 16 * a);
    }
  }
}

int FireEffect::RingStart(int t) {
  return static_cast<int>(512 * std::cos(kPi * t / 128) * std::sin(kPi * t / 256));
}

void FireEffect::BuildMesh(Random& random) {
  mesh_.assign(kFireMeshNodes, FireNode{});
  float q1 = 0.0f, q2 = 0.0f, q3 = 0.0f, q4 = 0.0f;
  for (int i = 0; i < kFireMeshRows; ++i) {
    for (int j = 0; j < kFireMeshColumns; ++j) {
      q1 = q1 + 0.081f;
      q2 = q2 + 0.083f;
      q3 = q3 + 0.085f;
      q4 = q4 + 0.087f;
      FireNode& n = mesh_[i * kFireMeshColumns + j];
      const bool edge = j == 0 || j == kFireMeshColumns - 1 || i == 0 || i == kFireMeshRows - 1;
      if (edge) {
        n.x = static_cast<float>(16 * j);
        n.y = static_cast<float>(16 * i);
      } else {
        n.x = static_cast<float>(16 * j + 0.4 * std::sin(static_cast<double>(q3 - j)) *
                                              std::cos(static_cast<double>(q3 + i)) *
                                              std::sin(static_cast<double>(q1 - i)) *
                                              std::cos(static_cast<double>(q1 + j)));
        n.y = static_cast<float>(16 * i + 0.2 * std::sin(static_cast<double>(q2 - j)) *
                                              std::cos(static_cast<double>(q4 + i)) *
                                              std::sin(static_cast<double>(q4 - i)) *
                                              std::cos(static_cast<double>(q2 + j)));
      }
      n.vx = 0.0f;
      n.vy = 0.0f;
      // Drawn only to keep the shared sequence where the later set-ups
      // expect it.
      (void)RandomBelow(random, 255);
    }
  }
}

void FireEffect::BuildFields(Random& random) {
  fields_.assign(3 * kFireFieldBytes, 0);
  std::uint8_t* block = fields_.data();
  std::uint8_t* w = block;
  std::uint8_t* t = block + kFireFieldBytes;
  std::uint8_t* u = block + 2 * kFireFieldBytes;
  constexpr int kHalf = kFireFieldBytes / 2;

  for (int n = 0; n < 3500; ++n) {
    const int v = RandomBelow(random, 255);
    const int p = RandomBelow(random, kFireFieldBytes);
    w[p] = static_cast<std::uint8_t>(v);
  }

  // Each pass's last sample is the first byte of the following field.
  for (int iteration = 0; iteration < 12; ++iteration) {
    for (int c = 1; c <= kRisenBytes; ++c) t[160 + c] = static_cast<std::uint8_t>((w[159 + c] + w[160 + c] + w[161 + c] + w[320 + c]) >> 2);
    std::memcpy(w + kHalf, t, kHalf);
    std::memcpy(w, t + kHalf, kHalf);
    for (int c = 1; c <= kRisenBytes; ++c) w[160 + c] = static_cast<std::uint8_t>((t[159 + c] + t[160 + c] + t[161 + c] + t[320 + c]) >> 2);
    std::memcpy(t + kHalf, w, kHalf);
    std::memcpy(t, w + kHalf, kHalf);
  }

  for (int r = 0; r < kFireHeight; ++r) {
    for (int k = 0; k < kFireWidth; ++k) {
      const double cool = 16 * std::sin(k * kPi / 160) * std::cos(r * kPi / 200);
      u[r * kFireWidth + k] = static_cast<std::uint8_t>(std::abs(static_cast<int>(cool)));
    }
  }
  // Near the end the farthest sample runs past T into U's start, which
  // this pass has already updated.
  for (int p = 0; p < kSmoothedBytes; ++p) {
    u[p] = static_cast<std::uint8_t>(u[p] + ((t[p] + t[p + 1] + t[p + 160] + t[p + kFarSample]) >> 4));
  }
}

void FireEffect::LoadPalette(const PictureSource& pictures) {
  palette_.assign(256 * 3, 0);
  bool complete = false;
  std::int32_t size = 0;
  if (std::FILE* stream = OpenArchiveMember(pictures.archive, kFirePalette.name, &size)) {
    // The stream runs on into whatever follows the member; a short member
    // must not take its colours from the next header.
    std::int32_t taken = 0;
    auto next = [&]() {
      if (taken >= size) return EOF;
      ++taken;
      return std::fgetc(stream);
    };
    bool ok = true;
    for (int n = 0; n < kPaletteHeaderBytes && ok; ++n) ok = next() != EOF;
    int entry = 0;
    for (; entry < 256 && ok; ++entry) {
      const int blue = next();
      const int green = next();
      const int red = next();
      // An entry cut short stays black with the rest.
      if (blue == EOF || green == EOF || red == EOF) break;
      palette_[3 * entry] = static_cast<std::uint8_t>(red);
      palette_[3 * entry + 1] = static_cast<std::uint8_t>(green);
      palette_[3 * entry + 2] = static_cast<std::uint8_t>(blue);
    }
    complete = ok && entry == 256;
    std::fclose(stream);
  }
  if (!complete && pictures.console) pictures.console->Write("fire.col missing or short: missing palette entries are black\r\n");
}

void FireEffect::Setup(const SetupEnv& env) {
  BuildMesh(env.random);
  BuildFields(env.random);
  LoadPalette(env.pictures);
  spotCos_.assign(kMostSpots, 0.0);
  spotSin_.assign(kMostSpots, 0.0);
  for (int i = 0; i < kMostSpots; ++i) {
    const float a = static_cast<float>(i * kPi / 256);
    spotCos_[i] = std::cos(static_cast<double>(a));
    spotSin_[i] = std::sin(static_cast<double>(a));
  }
  wobbleCos_.assign(kWobbles, 0.0);
  wobbleSin_.assign(kWobbles, 0.0);
  for (int n = 0; n < kWobbles; ++n) {
    const int m = kLowestWobble + n;
    wobbleCos_[n] = std::cos(kPi * m / 32);
    wobbleSin_[n] = std::sin(kPi * m / 64);
  }
  for (int n = 0; n < 256; ++n) packedPalette_[n] = PackRgb565(palette_[3 * n], palette_[3 * n + 1], palette_[3 * n + 2]);
}

void FireEffect::HotRing() {
  std::uint8_t* w = fields_.data();
  const int m0 = RingStart(ringPhase_);
  const double* wobble_cos = wobbleCos_.data() + (m0 - kLowestWobble);
  const double* wobble_sin = wobbleSin_.data() + (m0 - kLowestWobble);
  const int spots = std::min(count_, kMostSpots);
  for (int i = 0; i < spots; ++i) {
    // The same products in the same order as from the functions.
    const float rho = static_cast<float>(40 + amp_ * wobble_cos[i] * wobble_sin[i]);
    const int x = static_cast<int>(80 + rho * spotCos_[i]);
    const int y = static_cast<int>(100 + rho * spotSin_[i]);
    // The ring's radius keeps every spot well inside W; the test only
    // guards against a block that would not fit.
    const int base = y * kFireWidth + x;
    if (base < 0 || base + 321 >= kFireFieldBytes) continue;
    for (int o : {0, 1, 160, 161, 320, 321}) w[base + o] = 255;
  }
}

void FireEffect::Draw(FrameBuffer frame) {
  std::uint8_t* w = fields_.data();
  std::uint8_t* t = w + kFireFieldBytes;
  std::uint8_t* u = w + 2 * kFireFieldBytes;

  ringPhase_ = ringPhase_ + 1;
  if (ringPhase_ > 700) ringPhase_ = 0;
  amp_ = amp_ + step_;
  if (amp_ < 0 || amp_ > 40) step_ = -step_;
  if (count_ < 512) count_ = count_ + 2;

  // The neighbours of the pixel one row down, so the heat rises a row; the
  // last two rows of T are never written.
  for (int k = 0; k < kRisenBytes; ++k) {
    const int s = (w[k] + w[k + 159] + w[k + 161] + w[k + 320]) >> 2;
    const int cooled = s - u[k + 160];
    t[k] = static_cast<std::uint8_t>(cooled >= 0 ? cooled : 0);
  }

  if (phase_ == 0) {
    FireSpringStep(FireMeshView(mesh_.data(), kFireMeshNodes));
    std::memcpy(w, t, kFireFieldBytes);
  } else {
    FireWarp(Mesh(), t, w);
  }
  phase_ = 1 - phase_;

  const Pixel* palette = packedPalette_.data();
  for (int r = 20; r < 180; ++r) {
    const std::uint8_t* heat = t + r * kFireWidth;
    Pixel* out = frame.data() + r * kScreenWidth + 80;
    for (int c = 0; c < kFireWidth; ++c) out[c] = palette[heat[c]];
  }

  std::memcpy(row_.data(), u, kFireWidth);
  std::memmove(u, u + kFireWidth, (kFireHeight - 1) * kFireWidth);
  std::memcpy(u + (kFireHeight - 1) * kFireWidth, row_.data(), kFireWidth);

  HotRing();
}

// All of the fire's storage lives for the whole run.
void FireEffect::Release() {}

}  // namespace sv
