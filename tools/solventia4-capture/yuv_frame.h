// The show's frames as the encoder takes them: planar YUV 4:2:0 (ffmpeg's
// yuv420p), BT.709 studio range, scale*320 by scale*240. Sending this
// instead of RGB halves the bytes through ffmpeg's pipe and spares ffmpeg a
// conversion of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/frame.h"

namespace sv::capture {

class YuvScaler {
 public:
  static constexpr int kMaxScale = 16;
  static constexpr int kRows = 240;  // 4:3 at the frame's width
  explicit YuvScaler(int scale);  // 1 to kMaxScale

  struct Size {
    int width, height;
  };
  static constexpr Size SizeAt(int scale) { return {scale * kScreenWidth, scale * kRows}; }

  int Width() const { return width_; }
  int Height() const { return height_; }
  std::size_t FrameBytes() const { return static_cast<std::size_t>(width_) * height_ * 3 / 2; }

  // Writes FrameBytes() bytes to `out`: the Y plane, then Cb, then Cr. The
  // scaling is nearest neighbour (output row y shows source row
  // y * 200 / height, column x source column x / scale); each chroma sample
  // is the mean of the 2 by 2 output pixels it covers.
  void Make(const Pixel* pixels, std::uint8_t* out);
  // The same from 8-bit RGB (kScreenPixels * 3 samples), each pixel
  // converted as an RGB565 colour widened to those values would be.
  void MakeRgb(const std::uint8_t* rgb, std::uint8_t* out);

 private:
  template <typename Luma, typename Blue, typename Red>
  void MakeFrom(Luma luma, Blue blue, Red red, std::uint8_t* out);
  void StretchRow(const std::uint8_t* in, int by, std::uint8_t* out) const;
  template <typename Value>
  void ChromaRow(Value valueOf, int top, int bottom, std::uint8_t* out);

  int scale_, width_, height_;
  // Every RGB565 colour's Y, and its Cb and Cr in 1/256 steps so that the
  // mean of four is rounded once.
  std::vector<std::uint8_t> lumaOf_;
  std::vector<std::uint16_t> blueOf_, redOf_;
  std::vector<int> sourceRow_;  // per output row
  std::vector<unsigned> columnSums_;  // one chroma row's two source rows added
  std::vector<std::uint8_t> narrowRow_;  // one row at the source's width, before stretching
  // MakeRgb's frame as Y, Cb and Cr per source pixel.
  std::vector<std::uint8_t> lumaPlane_;
  std::vector<std::uint16_t> bluePlane_, redPlane_;
};

}  // namespace sv::capture
