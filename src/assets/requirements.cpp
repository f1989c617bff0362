/*
 * Turns the tables the show places its pictures by into one list of rules, and holds archive
 * members against it. CheckArchive walks the list and hands each member's bytes to CheckMember,
 * which decodes a JPEG and passes the result on to SizeProblem and KeyProblem. Problems travel
 * back as text, so an empty string or list means none was found. The list is made on first use and
 * then shared, and its order is the order of the reports.
 */
#include "assets/requirements.h"

#include <cstdio>
#include <cstdlib>

#include "assets/archive.h"

#include "assets/members.h"
#include "assets/picture_table.h"
#include "assets/pictures.h"
#include "common/frame.h"

namespace sv {
namespace {

// Stands for no upper limit. A JPEG side is at most 65535, so 65536 turns no picture away, and the
// texts below recognise an open range by it.
constexpr int kAny = 1 << 16;

// Where a greeting at `place` is shown.
std::string PlaceText(const Placement& place) {
  // The bottom flag is tested first, so `top` has no say for a greeting at the bottom.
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
  auto member = [](int entry) { return kPictureMembers[static_cast<std::size_t>(entry)]; };
  // Equal least and greatest sizes are what marks an exact size for SizeProblem and ReadSizeText.
  auto full = [&](int entry, const char* why) {
    list.push_back({.name = member(entry), .jpeg = true, .minWidth = 320, .maxWidth = 320, .minHeight = 200,
                    .maxHeight = 200, .why = why, .smaller = WhenSmaller::kCopiedSheared});
  };
  auto greeting = [&](int entry, const Placement& place, const std::string& why) {
    // A greeting at the bottom may use the whole height, the others just the rows from their first
    // one down: on 200 rows, a top of 50 leaves 150.
    const int tallest = place.bottom ? kScreenHeight : kScreenHeight - place.top;
    list.push_back({.name = member(entry), .jpeg = true, .minWidth = 1, .maxWidth = 320, .minHeight = 1,
                    .maxHeight = tallest, .why = why});
  };
  // Counts on the title cards having consecutive entry numbers; an entry put between these two
  // would be listed as a title card too.
  for (int entry = kPlimsic; entry <= kStreep; ++entry) full(entry, "full-screen title card");
  for (int band = 0; band < kGreetingBands; ++band) greeting(kGreet01 + band, GreetingBand(band), "greeting in the stack");
  greeting(kGreet11, kGreet11Place, PlaceText(kGreet11Place));
  // Place n belongs to entry kGreet12 + n, so the places and the entries must stay in the same
  // order.
  for (std::size_t n = 0; n < kWindowGreetingPlaces.size(); ++n) {
    greeting(kGreet12 + static_cast<int>(n), kWindowGreetingPlaces[n], PlaceText(kWindowGreetingPlaces[n]));
  }
  full(kQrbFog, "full-screen picture");
  full(kBrandt, "full-screen picture");
  for (int k = 0; k < kOverlayCount; ++k) {
    const OverlayPosition at = kOverlayPositions[static_cast<std::size_t>(k)];
    // With a 320-pixel screen and x = 100 the widest overlay is 219, covering columns 100 to 318.
    list.push_back({.name = member(kOverlay1 + k), .jpeg = true, .minWidth = 1, .maxWidth = kScreenWidth - 1 - at.x,
                    .minHeight = 1, .maxHeight = kScreenHeight - 1 - at.y, .why = "numbered overlay",
                    .key = Key::kBlack565, .pulledIn = true});
  }
  // `atLeast` opens the width and the height together, which is why later code can tell an open
  // range from maxWidth alone.
  auto effect = [&](const EffectMember& m, WhenSmaller smaller, Key key) {
    list.push_back({.name = m.name, .jpeg = true, .minWidth = m.width, .maxWidth = m.atLeast ? kAny : m.width,
                    .minHeight = m.height, .maxHeight = m.atLeast ? kAny : m.height, .why = m.why,
                    .smaller = smaller, .key = key});
  };
  // The effects' pictures fall back to black; a zoom sprite too small is
  // left out.
  for (const EffectMember& m : kEffectPictures) effect(m, WhenSmaller::kDrawnBlack, Key::kNone);
  for (const EffectMember& m : kZoomPictures) effect(m, WhenSmaller::kNotDrawn, Key::kRedZero);
  // For raw data minWidth counts bytes. The zero maximums are no limits: `jpeg` is tested before a
  // range is read.
  list.push_back({.name = kFirePalette.name, .jpeg = false, .minWidth = kFirePalette.leastBytes, .maxWidth = 0,
                  .minHeight = 0, .maxHeight = 0, .why = kFirePalette.why});
  return list;
}

std::string Size(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// Expects a keyed member, as any key but kRedZero gets the black test; KeyProblem returns early
// for kNone. For black, (7,3,7) packs to 0 and is see-through, while (8,0,0) is not.
bool IsKey(Key key, const std::uint8_t* rgb) {
  if (key == Key::kRedZero) return rgb[0] == 0;
  return PackRgb565(rgb[0], rgb[1], rgb[2]) == 0;
}

}  // namespace

// The list never changes once made, so the pointers FindShowMember gives out into it stay good.
const std::vector<MemberRequirement>& ShowMembers() {
  static const std::vector<MemberRequirement> list = MakeList();
  return list;
}

const MemberRequirement* FindShowMember(const char* name) {
  for (const MemberRequirement& r : ShowMembers()) {
    if (SameMemberName(r.name, name)) return &r;
  }
  return nullptr;
}

std::string ReadSizeText(const MemberRequirement& r) {
  if (!r.jpeg) return std::to_string(r.minWidth) + " bytes or more";
  if (r.minWidth == r.maxWidth && r.minHeight == r.maxHeight) return Size(r.minWidth, r.minHeight);
  if (r.maxWidth >= kAny) return "at least " + Size(r.minWidth, r.minHeight);
  return "up to " + Size(r.maxWidth, r.maxHeight);
}

// Tells the kind of rule from the shape of its range: open at the top, a span, or one exact size.
// Meant for JPEG members, since raw data keeps its byte count in minWidth.
std::string SizeProblem(const MemberRequirement& r, int width, int height) {
  if (width >= r.minWidth && width <= r.maxWidth && height >= r.minHeight && height <= r.maxHeight) return {};
  const std::string start = Size(width, height) + ", the " + r.why + " needs " + ReadSizeText(r) + ": ";
  const std::string resize = std::string(", for example with: convert ") + r.name + " -resize '";
  if (r.maxWidth >= kAny) {
    const char* what = r.smaller == WhenSmaller::kNotDrawn ? "the show leaves it out" : "the show draws black instead";
    return start + what + "; make it at least " + Size(r.minWidth, r.minHeight) + resize +
           Size(r.minWidth, r.minHeight) + "<' " + r.name;
  }
  if (r.minWidth != r.maxWidth || r.minHeight != r.maxHeight) {
    const char* what = r.pulledIn ? "it is moved in from its place, and what still falls past the screen's edge is cut off"
                                  : "it does not fit its place and what falls past the screen's edge is cut off";
    // The ">" makes convert shrink larger pictures only, keeping their proportions, so both sides
    // end within the limit.
    return start + what + "; make it at most " +
           Size(r.maxWidth, r.maxHeight) + resize + Size(r.maxWidth, r.maxHeight) + ">' " + r.name;
  }
  // An exact size: the draw reads the pixels in order, r.minWidth to a row.
  std::string what;
  // Two sides of 65535 multiply to 4294836225, more than a 32-bit int holds.
  const long long have = static_cast<long long>(width) * height;
  const long long needed = static_cast<long long>(r.minWidth) * r.minHeight;
  // The pixel count decides before the width does. For 320x200, 64000 pixels are needed: 300x200
  // has 60000 and is short, 320x240 has the right row length and loses its lower rows, and 640x100
  // has enough pixels but rows that break in the wrong place.
  if (have < needed && r.smaller == WhenSmaller::kDrawnBlack) {
    what = "too few pixels, so the show draws black instead";
  } else if (have < needed) {
    what = "its pixels go into the frame " + std::to_string(r.minWidth) + " to a row, so it shows sheared over part "
           "of the screen";
  } else if (width == r.minWidth) {
    what = "only its top " + Size(r.minWidth, r.minHeight) + " is shown";
  } else {
    what = "the show reads its first " + std::to_string(needed) + " pixels " + std::to_string(r.minWidth) +
           " to a row, so it shows sheared, not cropped";
  }
  // The "!" makes convert give exactly this size, even if the proportions change.
  return start + what + "; make it exactly " + Size(r.minWidth, r.minHeight) + resize +
         Size(r.minWidth, r.minHeight) + "!' " + r.name;
}

std::vector<std::string> CheckArchive(const std::string& path) {
  std::vector<std::string> lines;
  const Archive archive{path};
  for (const MemberRequirement& r : ShowMembers()) {
    std::int32_t size = 0;
    std::FILE* stream = OpenArchiveMember(archive, r.name, &size);
    if (!stream) {
      // A missing member is one more line of the report, and the remaining members are still
      // checked.
      lines.push_back(std::string(r.name) + ": missing (" + r.why + "): put a member of that name in the archive");
      continue;
    }
    const std::vector<std::uint8_t> bytes = ReadMemberData(stream, size);
    std::fclose(stream);
    // One member can add several lines, for instance one for its size and one for its background.
    for (const std::string& problem : CheckMember(r, bytes)) lines.push_back(std::string(r.name) + ": " + problem);
  }
  return lines;
}

std::string KeyProblem(const MemberRequirement& r, const std::vector<std::uint8_t>& rgb, int width, int height) {
  // Too few samples for the stated size ends here, before `at` would point past the end of the
  // buffer.
  if (r.key == Key::kNone || width < 3 || height < 3 ||
      rgb.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    return {};
  }
  // The outermost ring of pixels is where a background shows; a keyed
  // picture's should be mostly see-through.
  std::vector<const std::uint8_t*> ring;
  auto at = [&](int x, int y) { return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3; };
  for (int x = 0; x < width; ++x) {
    ring.push_back(at(x, 0));
    ring.push_back(at(x, height - 1));
  }
  // The corners were taken with the top and bottom rows, so the sides leave them out and no pixel
  // counts twice: 320x200 gives 640 + 396 = 1036.
  for (int y = 1; y + 1 < height; ++y) {
    ring.push_back(at(0, y));
    ring.push_back(at(width - 1, y));
  }
  std::size_t keyed = 0;
  long sum[3] = {0, 0, 0};
  for (const std::uint8_t* p : ring) {
    if (IsKey(r.key, p)) {
      ++keyed;
    } else {
      // Only pixels that will be shown go into the mean; see-through ones would pull it towards
      // black and hide the background's real colour.
      for (int c = 0; c < 3; ++c) sum[c] += p[c];
    }
  }
  // Half the ring see-through is enough. Past this line more than half is shown, so the division
  // by `shown` cannot be by zero.
  if (keyed * 2 >= ring.size()) return {};
  const std::size_t shown = ring.size() - keyed;
  int mean[3];
  for (int c = 0; c < 3; ++c) mean[c] = static_cast<int>(sum[c] / static_cast<long>(shown));
  std::size_t alike = 0;
  // Counts over the whole ring, see-through pixels included: with a mean of 12,12,12 a pure black
  // pixel is within 16 and counts as alike. Of 1036 pixels, 777 must be alike for the edge to pass
  // as a background.
  for (const std::uint8_t* p : ring) {
    bool close = true;
    for (int c = 0; c < 3; ++c) close = close && std::abs(p[c] - mean[c]) <= 16;
    alike += close ? 1 : 0;
  }
  // An edge of many colours is a picture, not a background.
  if (alike * 4 < ring.size() * 3) return {};
  const char* rule = r.key == Key::kRedZero ? "only pixels whose red is exactly 0 are see-through"
                                            : "only pixels that are exactly black (red and blue below 8, green below "
                                              "4) are see-through";
  return "its background is not exactly black (its edge is mostly " + std::to_string(mean[0]) + "," +
         std::to_string(mean[1]) + "," + std::to_string(mean[2]) + "): " + rule +
         ", so it shows as a box; make the background pure black (0,0,0) and save at quality 95 or more, so that "
         "JPEG's noise does not lift it";
}

std::vector<std::string> CheckMember(const MemberRequirement& r, const std::vector<unsigned char>& bytes) {
  std::vector<std::string> problems;
  if (!r.jpeg) {
    // Raw data is judged by its length alone, and more bytes than needed are accepted.
    if (bytes.size() < static_cast<std::size_t>(r.minWidth)) {
      problems.push_back(std::to_string(bytes.size()) + " bytes, needs at least " + std::to_string(r.minWidth) +
                         " (" + r.why + "): the missing entries are black; it holds an 8-byte header, then 256 "
                         "entries of blue, green and red");
    }
    return problems;
  }
  // Decode exactly as the show does, keeping what libjpeg says.
  std::FILE* stream = fmemopen(const_cast<unsigned char*>(bytes.data()), bytes.size(), "rb");
  char* said = nullptr;
  std::size_t saidSize = 0;
  std::FILE* errors = open_memstream(&said, &saidSize);
  // Either stream may have failed to open, so each is closed only if it exists. An empty member
  // gets its own message, whatever the streams did.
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
  // The text and its length are settled only when the memory stream is closed, so this must come
  // before `said` is read. The buffer is then ours to free, after the copy.
  std::fclose(errors);
  // What the console received wins; the error stream's text is used when the console got nothing.
  std::string why = console.Text().empty() ? std::string(said, saidSize) : console.Text();
  std::free(said);
  // A fault with a name has its own advice. Other failures go on to the general message with the
  // decoder's words.
  if (!decoded.Ok() && decoded.fault != PictureFault::kNone) {
    problems.push_back(PictureFaultAdvice(decoded.fault, r.name));
    return problems;
  }
  if (!decoded.Ok()) {
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
    // The trailing line breaks are gone by now, so a break found here separates two lines. Keeping
    // the first line keeps the problem to one line of the report.
    const auto newline = why.find('\n');
    if (newline != std::string::npos) why.resize(newline);
    problems.push_back("not a three-component JPEG the show can decode" + (why.empty() ? "" : ": " + why));
    return problems;
  }
  const std::string size = SizeProblem(r, decoded.width, decoded.height);
  // A wrong size does not end the check, so one run can report the size and the background
  // together.
  if (!size.empty()) problems.push_back(size);
  const std::string key = KeyProblem(r, decoded.rgb, decoded.width, decoded.height);
  if (!key.empty()) problems.push_back(key);
  return problems;
}

}  // namespace sv
