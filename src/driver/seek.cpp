#include "driver/seek.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace sv {
namespace {

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

// Every visited member's bytes one after another; vectors with their
// length first.
class StateWriter {
 public:
  explicit StateWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  template <class T>
  void operator()(T& value) {
    if constexpr (IsVector<T>::value) {
      static_assert(std::is_trivially_copyable_v<typename T::value_type>);
      const std::uint64_t n = value.size();
      Put(&n, sizeof n);
      Put(value.data(), value.size() * sizeof(typename T::value_type));
    } else {
      static_assert(std::is_trivially_copyable_v<T>);
      Put(&value, sizeof value);
    }
  }

 private:
  void Put(const void* bytes, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    out_.insert(out_.end(), p, p + n);
  }
  std::vector<std::uint8_t>& out_;
};

// The same members read back in the same order.
class StateReader {
 public:
  explicit StateReader(const std::vector<std::uint8_t>& in) : in_(in) {}
  template <class T>
  void operator()(T& value) {
    if constexpr (IsVector<T>::value) {
      std::uint64_t n = 0;
      Get(&n, sizeof n);
      value.resize(static_cast<std::size_t>(n));
      Get(value.data(), value.size() * sizeof(typename T::value_type));
    } else {
      Get(&value, sizeof value);
    }
  }

 private:
  void Get(void* bytes, std::size_t n) {
    if (n == 0) return;
    std::memcpy(bytes, in_.data() + at_, n);
    at_ += n;
  }
  const std::vector<std::uint8_t>& in_;
  std::size_t at_ = 0;
};

// Which draws share state: the tunnel and the corridor write the same
// colour planes, slots 9 and 10 are one floor, and the closing fade is the
// sectors'.
constexpr int kFadeOutGroup = SlotNumber(Slot::kSectors);
constexpr int GroupOf(Slot slot) {
  switch (slot) {
    case Slot::kCorridor: return SlotNumber(Slot::kTunnel);
    case Slot::kFloorFadeIn: return SlotNumber(Slot::kFloor);
    default: return SlotNumber(slot);
  }
}

// Whether a slot's draw writes every pixel of the frame, so that nothing
// drawn before it can show. The tunnel and the corridor leave the rays on
// their axis as they were, the fire fills a window, the zoom overlay draws
// over the sectors.
constexpr bool DrawsWholeFrame(Slot slot) {
  return slot != Slot::kTunnel && slot != Slot::kCorridor && slot != Slot::kFire && slot != Slot::kZoomOverlay;
}

// What one frame draws, without drawing it.
struct FrameDraws {
  std::uint32_t groups = 0;
  bool covered = false;  // its first draw writes every pixel
};

class DrawRecorder final : public DrawSteps {
 public:
  FrameDraws draws;
  void Draw(Slot slot, FrameBuffer, const FadeCounters&) override { Note(GroupOf(slot), DrawsWholeFrame(slot)); }
  void DrawFadeOut(FrameBuffer, const FadeCounters&) override { Note(kFadeOutGroup, true); }

 private:
  void Note(int group, bool whole) {
    if (draws.groups == 0) draws.covered = whole;
    draws.groups |= 1u << group;
  }
};

// Draws nothing: the timeline's own state still moves on.
class SkippedSteps final : public DrawSteps {
 public:
  void Draw(Slot, FrameBuffer, const FadeCounters&) override {}
  void DrawFadeOut(FrameBuffer, const FadeCounters&) override {}
};

const PictureTable& NoPictures() {
  static const PictureTable none{};
  return none;
}

}  // namespace

std::int64_t FrameAtTime(double seconds, double fps) {
  return static_cast<std::int64_t>(std::ceil(seconds * fps - 1e-9));
}

ShowFrames PlanShowFrames(OfflineMusic& music, double fps) {
  ShowFrames show;
  if (!music.Start(false)) return show;
  // It ends when the positions pass the schedule (then the fade frames,
  // which hear the music go on) or the music loops.
  std::int64_t shown = 0;
  for (std::int64_t k = 0;; ++k) {
    const OfflineMusic::Heard h = music.At(SampleAtFrame(k, fps));
    if (h.looped) {
      shown = k;
      break;
    }
    show.heard.push_back(h.position);
    if (h.position > kLastScheduledPosition) {
      shown = k + kEndFadeFrames;
      show.fade = k;
      break;
    }
  }
  while (static_cast<std::int64_t>(show.heard.size()) < shown) {
    show.heard.push_back(music.At(SampleAtFrame(static_cast<std::int64_t>(show.heard.size()), fps)).position);
  }
  return show;
}

std::size_t ShowSnapshot::OwnBytes(const ShowSnapshot* previous) const {
  std::size_t n = pixels.size() * sizeof(Pixel);
  for (std::size_t i = 0; i < effects.size(); ++i) {
    if (!previous || previous->effects[i] != effects[i]) n += effects[i] ? effects[i]->size() : 0;
  }
  return n;
}

ShowReplay::ShowReplay(std::vector<SongPosition> heard, ShowEffects& effects, const PictureTable& pictures,
                       FrameBuffer frame)
    : heard_(std::move(heard)), effects_(effects), pictures_(pictures), frame_(frame) {}

SongPosition ShowReplay::FrameSound::Position() {
  const auto k = static_cast<std::size_t>(replay_.drawing_);
  return k < replay_.heard_.size() ? replay_.heard_[k] : 0;
}

bool ShowReplay::StepWith(DrawSteps& steps, const PictureTable& pictures, ReplayPoint& point) {
  if (point.over) return false;
  // A song that loops before the schedule ends: the capture stops there.
  if (!point.ending && point.next >= static_cast<std::int64_t>(heard_.size())) {
    point.over = true;
    return false;
  }
  drawing_ = point.next;
  Stage stage{sound_, steps, pictures, point.counters, frame_, keyboard_, display_};
  if (!point.ending && !DrawScheduledFrame(stage, point.timeline)) point.ending = true;
  if (point.ending && !DrawEndFadeFrame(steps, frame_, point.counters)) {
    point.over = true;
    return false;
  }
  ++point.next;
  return true;
}

bool ShowReplay::Step() { return StepWith(effects_, pictures_, point_); }

void ShowReplay::FastForward(std::int64_t first, std::int64_t end) {
  if (first <= point_.next) return;
  // What every frame from here to the end draws, on a copy of the state.
  std::vector<FrameDraws> draws;
  {
    ReplayPoint dry = point_;
    DrawRecorder recorder;
    while (dry.next < end) {
      recorder.draws = {};
      if (!StepWith(recorder, NoPictures(), dry)) break;
      draws.push_back(recorder.draws);
    }
  }
  const std::int64_t from = point_.next;
  auto at = [&](std::int64_t k) -> FrameDraws {
    const auto i = static_cast<std::size_t>(k - from);
    return i < draws.size() ? draws[i] : FrameDraws{};
  };
  // The last frame up to `first` that covers everything before it: from
  // there on every frame is drawn.
  std::int64_t covering = from;
  for (std::int64_t k = first; k > from; --k) {
    if (at(k).covered) {
      covering = k;
      break;
    }
  }
  // Effects drawn from there on need all their earlier draws.
  std::uint32_t needed = 0;
  for (std::int64_t k = covering; k < from + static_cast<std::int64_t>(draws.size()); ++k) needed |= at(k).groups;
  SkippedSteps skipped;
  while (point_.next < first) {
    const FrameDraws d = at(point_.next);
    const bool drawn = point_.next >= covering || (d.groups & needed) != 0;
    const bool stepped = drawn ? Step() : StepWith(skipped, NoPictures(), point_);
    if (!stepped) break;
  }
}

bool ShowReplay::NextFrameCovers() {
  ReplayPoint dry = point_;
  DrawRecorder recorder;
  return StepWith(recorder, NoPictures(), dry) && recorder.draws.covered;
}

ShowSnapshot ShowReplay::Snapshot(const ShowSnapshot* previous) {
  ShowSnapshot snapshot;
  snapshot.point = point_;
  // Most of a snapshot's bytes otherwise, and most frames are drawn whole.
  if (!NextFrameCovers()) snapshot.pixels.assign(frame_.begin(), frame_.end());
  std::size_t i = 0;
  effects_.ForEachEffect([&](auto& effect) {
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    StateWriter writer(*bytes);
    effect.VisitState(writer);
    if (previous && previous->effects[i] && *previous->effects[i] == *bytes) {
      snapshot.effects[i] = previous->effects[i];
    } else {
      snapshot.effects[i] = std::move(bytes);
    }
    ++i;
  });
  return snapshot;
}

void ShowReplay::Restore(const ShowSnapshot& snapshot) {
  point_ = snapshot.point;
  std::copy(snapshot.pixels.begin(), snapshot.pixels.end(), frame_.begin());
  std::size_t i = 0;
  effects_.ForEachEffect([&](auto& effect) {
    StateReader reader(*snapshot.effects[i++]);
    effect.VisitState(reader);
  });
}

std::optional<std::int64_t> ShowReplay::FrameAtPosition(SongPosition p) const {
  for (std::size_t k = 0; k < heard_.size(); ++k) {
    if (heard_[k] >= p) return static_cast<std::int64_t>(k);
  }
  return std::nullopt;
}

std::int64_t ShowReplay::Frames() const {
  for (std::size_t k = 0; k < heard_.size(); ++k) {
    if (heard_[k] > kLastScheduledPosition) return static_cast<std::int64_t>(k) + kEndFadeFrames;
  }
  return static_cast<std::int64_t>(heard_.size());
}

// The bytes: the point, a bit for each effect state kept (the others are
// the snapshot before's), each kept state's length and bytes, the frame's
// pixel count and pixels.
static_assert(std::is_trivially_copyable_v<ReplayPoint>);
static_assert(ShowEffects::kEffectObjects <= 32);

std::vector<std::uint8_t> SnapshotBytes(const ShowSnapshot& snapshot, const ShowSnapshot* previous) {
  std::vector<std::uint8_t> out;
  auto put = [&out](const void* bytes, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    out.insert(out.end(), p, p + n);
  };
  put(&snapshot.point, sizeof snapshot.point);
  std::uint32_t kept = 0;
  for (std::size_t i = 0; i < snapshot.effects.size(); ++i) {
    if (!previous || previous->effects[i] != snapshot.effects[i]) kept |= 1u << i;
  }
  put(&kept, sizeof kept);
  for (std::size_t i = 0; i < snapshot.effects.size(); ++i) {
    if ((kept & (1u << i)) == 0) continue;
    const std::vector<std::uint8_t> none;
    const std::vector<std::uint8_t>& state = snapshot.effects[i] ? *snapshot.effects[i] : none;
    const std::uint64_t n = state.size();
    put(&n, sizeof n);
    put(state.data(), state.size());
  }
  const std::uint64_t pixels = snapshot.pixels.size();
  put(&pixels, sizeof pixels);
  put(snapshot.pixels.data(), snapshot.pixels.size() * sizeof(Pixel));
  return out;
}

std::optional<ShowSnapshot> SnapshotFromBytes(std::span<const std::uint8_t> bytes, const ShowSnapshot* previous) {
  std::size_t at = 0;
  auto get = [&](void* to, std::size_t n) {
    if (n > bytes.size() - at) return false;
    if (n > 0) std::memcpy(to, bytes.data() + at, n);
    at += n;
    return true;
  };
  ShowSnapshot snapshot;
  std::uint32_t kept = 0;
  if (!get(&snapshot.point, sizeof snapshot.point) || !get(&kept, sizeof kept)) return std::nullopt;
  for (std::size_t i = 0; i < snapshot.effects.size(); ++i) {
    if ((kept & (1u << i)) == 0) {
      if (!previous) return std::nullopt;
      snapshot.effects[i] = previous->effects[i];
      continue;
    }
    std::uint64_t n = 0;
    if (!get(&n, sizeof n) || n > bytes.size() - at) return std::nullopt;
    auto state = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(n));
    get(state->data(), state->size());
    snapshot.effects[i] = std::move(state);
  }
  std::uint64_t pixels = 0;
  if (!get(&pixels, sizeof pixels) || (pixels != 0 && pixels != static_cast<std::uint64_t>(kScreenPixels))) return std::nullopt;
  snapshot.pixels.resize(static_cast<std::size_t>(pixels));
  if (!get(snapshot.pixels.data(), snapshot.pixels.size() * sizeof(Pixel)) || at != bytes.size()) return std::nullopt;
  return snapshot;
}

bool SnapshotTrack::Add(ShowSnapshot snapshot) {
  const std::int64_t expected = snapshots_.empty() ? 0 : snapshots_.back().point.next + interval_;
  if (snapshot.point.next != expected) return false;
  bytes_ += snapshot.OwnBytes(snapshots_.empty() ? nullptr : &snapshots_.back());
  snapshots_.push_back(std::move(snapshot));
  return true;
}

void SnapshotTrack::Offer(ShowReplay& replay) {
  const std::int64_t next = replay.Point().next;
  if (next % interval_ != 0) return;
  if (!snapshots_.empty() && snapshots_.back().point.next >= next) return;
  const ShowSnapshot* previous = snapshots_.empty() ? nullptr : &snapshots_.back();
  ShowSnapshot snapshot = replay.Snapshot(previous);
  bytes_ += snapshot.OwnBytes(previous);
  snapshots_.push_back(std::move(snapshot));
}

const ShowSnapshot* SnapshotTrack::Before(std::int64_t frame) const {
  auto after = std::upper_bound(snapshots_.begin(), snapshots_.end(), frame,
                                [](std::int64_t f, const ShowSnapshot& s) { return f < s.point.next; });
  return after == snapshots_.begin() ? nullptr : &*(after - 1);
}

void ReplayTo(ShowReplay& replay, const SnapshotTrack& track, std::int64_t target) {
  const ShowSnapshot* nearest = track.Before(target);
  const std::int64_t at = replay.Point().next;
  if (nearest && (at > target || nearest->point.next > at)) replay.Restore(*nearest);
  while (replay.Point().next < target && replay.Step()) {
  }
}

}  // namespace sv
