// Small fixtures shared by the tests: temporary folders, pictures and
// archives made on the spot.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "assets/archive_writer.h"

namespace sv::test {

// A fresh empty folder, removed with everything in it at the end of scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Changes the working folder for the lifetime of the object.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& to);
  ~ScopedCwd();

 private:
  std::filesystem::path previous_;
};

// Sets (or, given nullptr, clears) an environment variable for the lifetime
// of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Stores `text` as the sound choice under the config folder `configHome`
// (what XDG_CONFIG_HOME would name).
void WriteSoundChoice(const std::filesystem::path& configHome, const std::string& text);

// Interleaved RGB pictures.
std::vector<std::uint8_t> SolidRgb(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b);
// Deterministic pseudo-random texture content (seeded).
std::vector<std::uint8_t> NoiseRgb(int width, int height, std::uint32_t seed);

// JPEG bytes at quality 100.
std::vector<std::uint8_t> Jpeg(const std::vector<std::uint8_t>& rgb, int width, int height);
std::vector<std::uint8_t> GreyJpeg(int width, int height, std::uint8_t level);

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
void WriteFile(const std::string& path, const std::string& text);
std::vector<std::uint8_t> ReadFile(const std::string& path);

// The 8-bit RGB samples of a PNG file, with its size when asked for; empty
// when it cannot be read (missing, cut short, not a PNG).
std::vector<std::uint8_t> ReadRgbPng(const std::filesystem::path& path, int* width = nullptr, int* height = nullptr);

// Folders of the build: where the generated data and the binaries are.
std::filesystem::path BuildDir();
std::filesystem::path SourceDir();

}  // namespace sv::test
