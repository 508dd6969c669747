/*
 * Converts between the working picture's Format_BGR888 image with its Format_Grayscale8 alpha
 * plane and one interleaved buffer of four bytes a pixel, copying byte for byte row by row so blue
 * stays first. InterleaveBgra builds a packed buffer for an encoder; SplitBgra spreads decoded
 * rows back into an already sized picture.
 */
#include "imaging/codecs/BgraRows.h"

std::vector<std::uint8_t> InterleaveBgra(const QImage& bgr, const QImage& alpha) {
  const int width = bgr.width(), height = bgr.height();
  std::vector<std::uint8_t> bgra(std::size_t(width) * std::size_t(height) * 4);
  for (int y = 0; y < height; ++y) {
    const uchar* p = bgr.constScanLine(y);
    const uchar* a = alpha.constScanLine(y);
    // Destination rows are packed with no padding, so row y starts at y x width x 4 bytes; with
    // width 3, row 1 starts at byte 12. Source rows go through constScanLine because QImage rows
    // may be padded.
    std::uint8_t* d = bgra.data() + std::size_t(y) * std::size_t(width) * 4;
    for (int x = 0; x < width; ++x, p += 3, d += 4) {
      d[0] = p[0];
      d[1] = p[1];
      d[2] = p[2];
      d[3] = a[x];
    }
  }
  return bgra;
}

void SplitBgra(const std::uint8_t* bgra, std::size_t stride, Picture& picture) {
  for (int y = 0; y < picture.Height(); ++y) {
    // stride may be larger than width x 4 when the decoder pads its rows, so each row's start
    // comes from stride rather than from the width.
    const std::uint8_t* p = bgra + std::size_t(y) * stride;
    uchar* bgr = picture.Image.scanLine(y);
    uchar* a = picture.Alpha.scanLine(y);
    for (int x = 0; x < picture.Width(); ++x, p += 4, bgr += 3) {
      bgr[0] = p[0];
      bgr[1] = p[1];
      bgr[2] = p[2];
      a[x] = p[3];
    }
  }
}
