// An archive written on the spot and a picture source over it that keeps
// everything the loaders say, for the tests of picture loading.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/archive_writer.h"
#include "assets/pictures.h"
#include "support/fixture.h"

namespace sv::test {

class LoaderFixture {
 public:
  explicit LoaderFixture(const std::vector<ArchiveMember>& members) {
    EXPECT_TRUE(WriteArchive(dir_.File("pvorn.qpk"), members));
    errors_ = open_memstream(&errorText_, &errorSize_);
    source_ = PictureSource{Archive{dir_.File("pvorn.qpk")}, &console_, errors_};
  }
  ~LoaderFixture() {
    std::fclose(errors_);
    std::free(errorText_);
  }
  LoaderFixture(const LoaderFixture&) = delete;
  LoaderFixture& operator=(const LoaderFixture&) = delete;

  PictureSource& Source() { return source_; }
  const PictureSource& Source() const { return source_; }
  std::string Console() const { return console_.Text(); }
  std::string Errors() {
    std::fflush(errors_);
    return std::string(errorText_, errorSize_);
  }

 private:
  TempDir dir_;
  StringConsole console_;
  char* errorText_ = nullptr;
  std::size_t errorSize_ = 0;
  std::FILE* errors_ = nullptr;
  PictureSource source_;
};

}  // namespace sv::test
