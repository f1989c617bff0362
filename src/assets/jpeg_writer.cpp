/*
 * Compresses interleaved samples in memory with libjpeg: defaults first, then the overrides, then
 * the rows from top to bottom, with the finished stream copied into the returned vector.
 */
#include "assets/jpeg_writer.h"

#include <cstdio>
#include <cstdlib>

extern "C" {
#include <jpeglib.h>
}

namespace sv {

std::vector<std::uint8_t> EncodeJpeg(const std::vector<std::uint8_t>& samples, int width, int height, int components,
                                     int quality, int chromaQuality, bool progressive) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The standard manager exits the process on a fatal error, such as a zero width or height.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = components == 3 ? JCS_RGB : components == 4 ? JCS_CMYK : JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  if (chromaQuality > 0 && components == 3) {
    // The standard chrominance table (ITU T.81, Annex K), scaled as
    // jpeg_set_quality scales it.
    static constexpr unsigned int kChroma[64] = {
        17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
        99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
        99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
    // Cb and Cr use table 1. This must follow jpeg_set_quality, which fills both tables; a
    // chromaQuality of 75 scales by 50 percent, so 17 becomes 9 and 99 becomes 50.
    jpeg_add_quant_table(&info, 1, kChroma, jpeg_quality_scaling(chromaQuality), TRUE);
  }
  info.optimize_coding = TRUE;
  if (progressive) jpeg_simple_progression(&info);
  // For RGB input the defaults halve chroma both ways; factors of 1 keep it full size.
  for (int c = 0; c < info.num_components; ++c) {
    info.comp_info[c].h_samp_factor = 1;
    info.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&info, TRUE);
  const std::size_t stride = static_cast<std::size_t>(width) * components;
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + info.next_scanline * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // buffer and size are final only after jpeg_finish_compress; destroying info does not free the
  // buffer.
  std::vector<std::uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

}  // namespace sv
