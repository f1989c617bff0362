#include "assets/requirements.h"

#include <cstdio>
#include <cstdlib>

#include "assets/pictures.h"

namespace sv {
namespace {

constexpr int kAny = 1 << 16;

// Greeting band n sits at rows 20n.., right-aligned; numbered overlays at
// fixed places, and they must fit there without being pushed back in.
std::vector<MemberRequirement> MakeList() {
  std::vector<MemberRequirement> list;
  auto full = [&](const char* name, const char* why) { list.push_back({name, true, 320, 320, 200, 200, why}); };
  full("plimsic.jpg", "full-screen title card");
  full("we.jpg", "full-screen title card");
  full("call.jpg", "full-screen title card");
  full("it.jpg", "full-screen title card");
  full("vmach.jpg", "full-screen title card");
  full("streep.jpg", "full-screen title card");
  static const char* greet[10] = {"greet01.jpg", "greet02.jpg", "greet03.jpg", "greet04.jpg", "greet05.jpg",
                                  "greet06.jpg", "greet07.jpg", "greet08.jpg", "greet09.jpg", "greet10.jpg"};
  for (int n = 0; n < 10; ++n) list.push_back({greet[n], true, 1, 320, 1, 200 - 20 * n, "greeting in the stack"});
  list.push_back({"greet11.jpg", true, 1, 320, 1, 200, "greeting in the top-left corner"});
  list.push_back({"greet12.jpg", true, 1, 320, 1, 200, "greeting in the top-left corner"});
  list.push_back({"greet13.jpg", true, 1, 320, 1, 200, "greeting in the bottom-right corner"});
  list.push_back({"greet14.jpg", true, 1, 320, 1, 100, "greeting at the left edge from row 100"});
  list.push_back({"greet15.jpg", true, 1, 320, 1, 90, "greeting at the right edge from row 110"});
  list.push_back({"greet16.jpg", true, 1, 320, 1, 150, "greeting at the right edge from row 50"});
  full("qrb-fog.jpg", "full-screen picture");
  full("brandt!.jpg", "full-screen picture");
  static const char* overlay[11] = {"1.jpg", "2.jpg", "3.jpg", "4.jpg",  "5.jpg", "6.jpg",
                                    "7.jpg", "8.jpg", "9.jpg", "10.jpg", "11.jpg"};
  static const int place[11][2] = {{10, 10},  {10, 30},  {10, 50},  {10, 70},  {10, 90}, {10, 110},
                                   {200, 10}, {200, 30}, {200, 50}, {200, 70}, {200, 90}};
  for (int k = 0; k < 11; ++k) {
    list.push_back({overlay[k], true, 1, 319 - place[k][0], 1, 199 - place[k][1], "numbered overlay"});
  }
  list.push_back({"fdt.jpg", true, 256, 256, 256, 256, "tunnel texture"});
  list.push_back({"fab.jpg", true, 640, kAny, 400, kAny, "picture under the circling window"});
  list.push_back({"mech.jpg", true, 320, 320, 200, 200, "spring ring background"});
  list.push_back({"silver.jpg", true, 320, 320, 200, 200, "plasma background"});
  list.push_back({"ranzig3.jpg", true, 256, 256, 256, 256, "texture"});
  list.push_back({"ranzig2.jpg", true, 256, 256, 256, 256, "texture"});
  list.push_back({"fdf.jpg", true, 256, 256, 256, 256, "corridor texture"});
  list.push_back({"zm_s4.jpg", true, 2, kAny, 2, kAny, "zooming picture"});
  list.push_back({"zm_qrb.jpg", true, 2, kAny, 2, kAny, "zooming picture"});
  list.push_back({"zm_vornm.jpg", true, 2, kAny, 2, kAny, "zooming picture"});
  list.push_back({"fire.col", false, 776, 0, 0, 0, "fire palette"});
  return list;
}

std::string Range(int lo, int hi) {
  if (lo == hi) return std::to_string(lo);
  if (hi >= kAny) return "at least " + std::to_string(lo);
  return std::to_string(lo) + " to " + std::to_string(hi);
}

}  // namespace

const std::vector<MemberRequirement>& ShowMembers() {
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
  std::fclose(errors);
  std::string why = console.Text().empty() ? std::string(said, saidSize) : console.Text();
  std::free(said);
  if (!decoded.Ok()) {
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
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
