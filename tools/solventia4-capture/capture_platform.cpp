#include "capture_platform.h"

#include "common/files.h"

namespace sv::capture {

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
