/*
 * Sets up and undoes test surroundings, and makes, writes and reads back test data. The scope
 * objects change things in the constructor and restore them in the destructor, so nested ones
 * unwind in reverse order. The working folder and environment belong to the whole process, not one
 * thread. The pixel makers return packed rows that the JPEG helpers encode at quality 100.
 */
#include "support/fixture.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include <stdlib.h>
#include <png.h>
#include <unistd.h>

#include "assets/jpeg_writer.h"

namespace sv::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "solventia-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so path_ is taken from pattern only afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code, a failed removal does not throw out of the destructor, which would end the
  // program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ScopedCwd::ScopedCwd(const std::filesystem::path& to) : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(to);
}

ScopedCwd::~ScopedCwd() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // Copied before the change below, which may invalidate getenv's pointer. A variable set to "" is
  // kept as such, distinct from an unset one.
  if (const char* old = std::getenv(name)) old_ = old;
  if (value != nullptr) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

void WriteSoundChoice(const std::filesystem::path& configHome, const std::string& text) {
  // Opening a file for writing creates no folders, so they must exist first.
  std::filesystem::create_directories(configHome / "solventia4");
  WriteFile((configHome / "solventia4" / "sound.conf").string(), text);
}

std::vector<std::uint8_t> SolidRgb(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < out.size(); i += 3) {
    out[i] = r;
    out[i + 1] = g;
    out[i + 2] = b;
  }
  return out;
}

std::vector<std::uint8_t> NoiseRgb(int width, int height, std::uint32_t seed) {
  std::mt19937 engine(seed);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 3);
  // The standard fixes mt19937's sequence, so a seed gives the same bytes everywhere.
  for (auto& v : out) v = static_cast<std::uint8_t>(engine() & 0xFF);
  return out;
}

std::vector<std::uint8_t> Jpeg(const std::vector<std::uint8_t>& rgb, int width, int height) {
  return EncodeJpeg(rgb, width, height, 3, 100);
}

std::vector<std::uint8_t> GreyJpeg(int width, int height, std::uint8_t level) {
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * height, level);
  return EncodeJpeg(grey, width, height, 1, 100);
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // Stream buffer iterators keep whitespace bytes; a file that cannot be opened gives an empty
  // vector.
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> ReadRgbPng(const std::filesystem::path& path, int* width, int* height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  // Must be set before the size is computed: a 4x2 picture then needs 4 * 2 * 3 = 24 bytes.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  // Reached only after a full decode, so a failure leaves the caller's sizes untouched.
  if (width != nullptr) *width = static_cast<int>(image.width);
  if (height != nullptr) *height = static_cast<int>(image.height);
  return rgb;
}

std::filesystem::path BuildDir() { return SOLVENTIA_BUILD_DIR; }
std::filesystem::path SourceDir() { return SOLVENTIA_SOURCE_DIR; }

}  // namespace sv::test
