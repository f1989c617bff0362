/*
 * Lists the members with the sizes each may have, and tests a member's bytes against its entry.
 * The size limits come from the placement and effect tables, so a change there moves the check
 * with it. CheckMember decodes through DecodeJpegStream into a console and an error stream of its
 * own, and turns what they caught into the text of a problem. Raw data is only measured.
 */
#include "assets/requirements.h"

#include <cstdio>
#include <cstdlib>

#include "assets/members.h"
#include "assets/picture_table.h"
#include "assets/pictures.h"
#include "common/frame.h"

namespace sv {
namespace {

// Serves as "no upper limit" in a range: 65536 lies far above kMaxJpegSide, and Range words it as
// "at least".
constexpr int kAny = 1 << 16;

// Where a greeting at `place` is shown.
std::string PlaceText(const Placement& place) {
  if (place.bottom) return place.right ? "greeting in the bottom-right corner" : "greeting in the bottom-left corner";
  if (place.top == 0) return place.right ? "greeting in the top-right corner" : "greeting in the top-left corner";
  return std::string("greeting at the ") + (place.right ? "right" : "left") + " edge from row " +
         std::to_string(place.top);
}

// The show's list: the picture table in its order, then every effect's
// members. A greeting must fit below its first row, a numbered overlay
// before column 319 and row 199 from its place without being pushed back.
std::vector<MemberRequirement> MakeList() {
  std::vector<MemberRequirement> list;
  auto full = [&](int entry, const char* why) {
    list.push_back({kPictureMembers[static_cast<std::size_t>(entry)], true, 320, 320, 200, 200, why});
  };
  auto greeting = [&](int entry, const Placement& place, const std::string& why) {
    // A greeting placed from the top may use the rows from there down, so top 150 leaves 50; one
    // set at the bottom may be as tall as the screen.
    const int tallest = place.bottom ? kScreenHeight : kScreenHeight - place.top;
    list.push_back({kPictureMembers[static_cast<std::size_t>(entry)], true, 1, 320, 1, tallest, why});
  };
  // The loops here step through table indices, so the entries of each group must stay adjacent and
  // in order.
  for (int entry = kPlimsic; entry <= kStreep; ++entry) full(entry, "full-screen title card");
  for (int band = 0; band < kGreetingBands; ++band) greeting(kGreet01 + band, GreetingBand(band), "greeting in the stack");
  greeting(kGreet11, kGreet11Place, PlaceText(kGreet11Place));
  for (std::size_t n = 0; n < kWindowGreetingPlaces.size(); ++n) {
    greeting(kGreet12 + static_cast<int>(n), kWindowGreetingPlaces[n], PlaceText(kWindowGreetingPlaces[n]));
  }
  full(kQrbFog, "full-screen picture");
  full(kBrandt, "full-screen picture");
  for (int k = 0; k < kOverlayCount; ++k) {
    const OverlayPosition at = kOverlayPositions[static_cast<std::size_t>(k)];
    // An overlay at x 300, y 180 may be at most 19 by 19: 320 - 1 - 300 and 200 - 1 - 180.
    list.push_back({kPictureMembers[static_cast<std::size_t>(kOverlay1 + k)], true, 1, kScreenWidth - 1 - at.x, 1,
                    kScreenHeight - 1 - at.y, "numbered overlay"});
  }
  auto effect = [&](const EffectMember& m) {
    list.push_back({m.name, true, m.width, m.atLeast ? kAny : m.width, m.height, m.atLeast ? kAny : m.height, m.why});
  };
  for (const EffectMember& m : kEffectPictures) effect(m);
  for (const EffectMember& m : kZoomPictures) effect(m);
  // Raw data has its least byte count in minWidth; the zeros are not read, since CheckMember
  // returns before the size ranges.
  list.push_back({kFirePalette.name, false, kFirePalette.leastBytes, 0, 0, 0, kFirePalette.why});
  return list;
}

std::string Range(int lo, int hi) {
  if (lo == hi) return std::to_string(lo);
  if (hi >= kAny) return "at least " + std::to_string(lo);
  return std::to_string(lo) + " to " + std::to_string(hi);
}

}  // namespace

const std::vector<MemberRequirement>& ShowMembers() {
  // Built on the first call and kept until the program ends, so the reference stays valid.
  static const std::vector<MemberRequirement> list = MakeList();
  return list;
}

std::vector<std::string> CheckMember(const MemberRequirement& r, const std::vector<unsigned char>& bytes) {
  std::vector<std::string> problems;
  if (!r.jpeg) {
    if (bytes.size() < static_cast<std::size_t>(r.minWidth)) {
      problems.push_back(std::to_string(bytes.size()) + " bytes, needs at least " + std::to_string(r.minWidth) +
                         " (" + r.why + ")");
    }
    return problems;
  }
  // Decode exactly as the show does, keeping what libjpeg says.
  std::FILE* stream = fmemopen(const_cast<unsigned char*>(bytes.data()), bytes.size(), "rb");
  char* said = nullptr;
  std::size_t saidSize = 0;
  std::FILE* errors = open_memstream(&said, &saidSize);
  // An empty member gets its own message, whether or not a stream could be opened on it.
  if (!stream || !errors || bytes.empty()) {
    if (stream) std::fclose(stream);
    if (errors) std::fclose(errors);
    std::free(said);
    problems.push_back(bytes.empty() ? "empty" : "cannot read it");
    return problems;
  }
  StringConsole console;
  const DecodedJpeg decoded = DecodeJpegStream(stream, PictureSource{Archive{}, &console, errors});
  std::fclose(stream);
  // open_memstream brings said and saidSize up to date on a flush or close, so they are read only
  // after this. The buffer is then ours to free, once its text is copied.
  std::fclose(errors);
  std::string why = console.Text().empty() ? std::string(said, saidSize) : console.Text();
  std::free(said);
  if (!decoded.Ok()) {
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
    // Only the first line is reported: "a\nb\n" has lost its last newline above and is cut to "a"
    // here.
    const auto newline = why.find('\n');
    if (newline != std::string::npos) why.resize(newline);
    problems.push_back("not a three-component JPEG the show can decode" + (why.empty() ? "" : ": " + why));
    return problems;
  }
  if (decoded.width < r.minWidth || decoded.width > r.maxWidth || decoded.height < r.minHeight ||
      decoded.height > r.maxHeight) {
    problems.push_back(std::to_string(decoded.width) + "x" + std::to_string(decoded.height) + ", needs width " +
                       Range(r.minWidth, r.maxWidth) + " and height " + Range(r.minHeight, r.maxHeight) + " (" +
                       r.why + ")");
  }
  return problems;
}

}  // namespace sv
