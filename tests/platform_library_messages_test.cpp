#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/library_messages.h"

namespace sv {
namespace {

// What the libraries write while they are quieted goes nowhere, unless it
// is wanted; the show's own lines after it reach the error stream.
TEST(QuietLibraries, KeepLibraryMessagesOffTheErrorStreamUnlessWanted) {
  for (const bool wanted : {false, true}) {
    SCOPED_TRACE(wanted);
    testing::internal::CaptureStderr();
    {
      const QuietLibraries quiet(wanted);
      ASSERT_EQ(::write(2, "ALSA lib\n", 9), 9);
    }
    ASSERT_EQ(::write(2, "show\n", 5), 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), wanted ? "ALSA lib\nshow\n" : "show\n");
  }
}

}  // namespace
}  // namespace sv
