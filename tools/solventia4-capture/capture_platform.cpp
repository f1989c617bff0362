#include "capture_platform.h"

#include <cmath>

#include "common/files.h"

namespace sv::capture {

std::int64_t SampleAtFrame(std::int64_t frame, double fps) {
  // Exact for whole frame rates: frame * 44100 is an integer and the
  // quotient is rounded correctly.
  return static_cast<std::int64_t>(std::floor(static_cast<double>(frame) * kSampleRate / fps));
}

void CaptureDisplay::Present() {
  ++presented_;
  if (sink_) sink_(Frame().data());
}

bool MusicSound::LoadModule(std::FILE* file) {
  std::vector<std::uint8_t> bytes;
  return ReadRestOfStream(file, bytes) && music_.Load(bytes, nullptr);
}

SongPosition MusicSound::Position() {
  const OfflineMusic::Heard heard = music_.At(SampleAtFrame(presented_(), fps_));
  if (heard.looped) looped_ = true;
  last_ = heard.position;
  return heard.position;
}

SongPosition ListedSound::Position() {
  const auto pass = static_cast<std::size_t>(display_.Presented());
  if (pass >= lines_.size()) {
    // The pass that finds the list used up is never presented: the
    // keyboard reports ESC from now on.
    usedUp_ = true;
    return 0;
  }
  last_ = lines_[pass];
  return last_;
}

}  // namespace sv::capture
